#include "CardPrinting.h"

#include "CalibrationCard.h"
#include "CardBackground.h"
#include "CardCode.h"
#include "CardDrawing.h"
#include "CardPhoto.h"
#include "Errors.h"
#include "QtSurface.h"
#include "Seams.h"

#include <array>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

// A back page of a printer that turns the card end for end is drawn turned by 180
// degrees about the middle of the paper, so that it comes out upright.
void turnPage(QPainter& painter, const QRectF& paper)
{
    const QPointF middle = paper.center();
    painter.translate(2 * middle.x(), 2 * middle.y());
    painter.rotate(180);
}

// Why the card of a job cannot lie on its paper, if it cannot: the paper the profile
// asks for (which a printer may not take, giving another), and the paper as the job
// has it, with the card drawn where the pages draw it.
std::optional<std::string> cardOffThePaper(PrintJob& job, const layout::PrinterProfile& profile,
                                           const layout::CardLayout& card, bool fronts, bool backs)
{
    if (auto problem = layout::cardOffTheProfilesPaper(profile, {card.CardW, card.CardH}))
        return problem;
    const QPaintDevice* device = job.painter().device();
    if (!device)
        return std::nullopt;
    const QRectF paper = job.paper();
    const auto mmAcross = [&](double pixels) { return pixels * 25.4 / device->logicalDpiX(); };
    const auto mmDown = [&](double pixels) { return pixels * 25.4 / device->logicalDpiY(); };
    for (const bool back : {false, true}) {
        if (!(back ? backs : fronts))
            continue;
        // The card's corner is its offset from the drawing surface's origin, which lies
        // inside the paper by the printable area's margins.
        const output::PageOffset offset = output::pageOffset(profile, back);
        const layout::CardOnPaper where {{mmAcross(paper.width()), mmDown(paper.height())},
                                         {static_cast<double>(offset.x) - mmAcross(paper.left()),
                                          static_cast<double>(offset.y) - mmDown(paper.top())},
                                         {card.CardW, card.CardH}};
        if (auto problem = layout::cardOffThePaper(where))
            return problem;
    }
    return std::nullopt;
}

// The page loop of every job: new pages, turned backs, progress, cancel, and the end
// or the abort of the job. A job whose card lies off its paper prints nothing.
PrintOutcome runPages(PrintJob& job, std::size_t count, const layout::PrinterProfile& profile,
                      const layout::CardLayout& card, const std::function<bool(std::size_t)>& isBack,
                      const std::function<void(output::Surface&, std::size_t, output::PageOffset)>& draw,
                      const PrintProgress& progress, const CancelCheck& cancelled)
{
    if (count == 0) {
        job.abort(); // a job of no pages would print one blank sheet
        throw base::AppError("there are no cards to print");
    }
    bool fronts = false, backs = false;
    for (std::size_t i = 0; i < count; ++i)
        (isBack(i) ? backs : fronts) = true;
    if (const auto problem = cardOffThePaper(job, profile, card, fronts, backs)) {
        job.abort();
        throw base::AppError(*problem + ": nothing printed");
    }
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (cancelled && cancelled()) {
                job.abort();
                return {true, {}};
            }
            if (i > 0)
                job.newPage();
            const bool back = isBack(i);
            QPainter& painter = job.painter();
            painter.resetTransform();
            if (back && profile.backRotated)
                turnPage(painter, job.paper());
            {
                // A surface for each page, as each print of one card gets one.
                QtSurface surface(painter);
                draw(surface, i, output::pageOffset(profile, back));
            }
            if (progress)
                progress(i + 1, count);
            seams::reach("page-drawn");
        }
        if (cancelled && cancelled()) {
            job.abort();
            return {true, {}};
        }
        job.end();
    } catch (...) {
        job.abort();
        throw;
    }
    return {false, job.note(), job.printSystemJob()};
}

// The pages of a request, given as pages or as cards read one at a time.
class RequestPages {
public:
    explicit RequestPages(const CardPrintRequest& request) : request_(request) {}

    std::size_t size() const
    {
        return request_.cards ? output::pageCount(request_.cards->size(), request_.sides) : request_.pages.size();
    }
    output::PageOfJob page(std::size_t i) const
    {
        if (request_.cards)
            return output::pageOfJob(i, request_.cards->size(), request_.sides, request_.order);
        return {request_.pages[i].card, request_.pages[i].back};
    }
    // The texts of page i: the request's own, or its card's, read into `card`.
    const output::CardTexts& texts(std::size_t i, output::RowCard& card) const
    {
        if (!request_.cards)
            return request_.pages[i].texts;
        card = request_.cards->card(page(i).card);
        return card.texts;
    }
    std::string serviceNumber(std::size_t i) const
    {
        return request_.cards ? request_.cards->serviceNumber(page(i).card) : request_.pages[i].texts.cells[0];
    }

private:
    const CardPrintRequest& request_;
};

// The photos of a job's fronts, listed once for the job. Each is decoded straight to the
// size it prints at, on another thread while the page before it is drawn: decoding a
// photo takes about as long as embedding one in the PDF.
class JobPhotos {
public:
    JobPhotos(const CardPrintRequest& request, const RequestPages& pages)
        : pages_(pages), folder_(request.photoFolder)
    {
        const output::FieldBox box = output::printedBox(request.layout, layout::PhotoSlot, request.dpi,
                                                        output::pageOffset(request.profile, false));
        box_ = QSize(box.right - box.left, box.bottom - box.top);
    }

    // The photo of the front page `i`; the next front's starts being read.
    PhotoLoad photoOf(std::size_t i, const std::string& serviceNumber)
    {
        PhotoLoad photo = pending_ == i && next_.valid() ? next_.get() : read(serviceNumber);
        pending_ = i + 1;
        while (pending_ < pages_.size() && pages_.page(pending_).back)
            ++pending_;
        if (pending_ < pages_.size())
            next_ = std::async(std::launch::async,
                               [this, number = pages_.serviceNumber(pending_)] { return read(number); });
        return photo;
    }

private:
    PhotoLoad read(const std::string& serviceNumber) const { return loadPhoto(folder_, serviceNumber, box_); }

    const RequestPages& pages_;
    const records::PhotoFolder folder_;
    QSize box_;
    std::size_t pending_ = 0;
    std::future<PhotoLoad> next_;
};

// The codes of a job's pages, encoded on another thread a block of pages ahead of the
// page drawn: encoding a QR code (libzint's choice of its mask) takes about as long as
// drawing the rest of the card.
class JobCodes {
public:
    JobCodes(const CardPrintRequest& request, const RequestPages& pages) : request_(request), pages_(pages)
    {
        next_ = encodeBlock(0);
    }

    // The code of page i, or none when its side has none. Pages are asked for in order.
    const output::EncodedCode* codeOf(std::size_t i)
    {
        while (i >= first_ + codes_.size() && first_ + codes_.size() < pages_.size()) {
            first_ += codes_.size();
            codes_ = next_.get();
            next_ = encodeBlock(first_ + codes_.size());
        }
        if (i < first_ || i >= first_ + codes_.size() || !codes_[i - first_])
            return nullptr;
        return &*codes_[i - first_];
    }

private:
    static constexpr std::size_t Block = 32;
    using Codes = std::vector<std::optional<output::EncodedCode>>;

    // The values are read here, the codes encoded on another thread.
    std::future<Codes> encodeBlock(std::size_t first)
    {
        static const output::CardTexts sample = output::sampleCodeTexts();
        std::vector<std::optional<std::string>> values;
        for (std::size_t i = first; i < std::min(first + Block, pages_.size()); ++i) {
            if (pages_.page(i).back != request_.code.back) {
                values.emplace_back();
                continue;
            }
            output::RowCard card;
            values.emplace_back(output::codeValue(request_.code.field,
                                                  request_.setupMode ? sample : pages_.texts(i, card)));
        }
        return std::async(std::launch::async, [code = request_.code, values = std::move(values)] {
            Codes codes;
            for (const auto& value : values)
                codes.push_back(value ? std::optional(output::encodeCode(code.symbology, *value, code.shape))
                                      : std::nullopt);
            return codes;
        });
    }

    const CardPrintRequest& request_;
    const RequestPages& pages_;
    std::size_t first_ = 0; // the page of codes_[0]
    Codes codes_;
    std::future<Codes> next_;
};

// The area a side's background fills, in the page's coordinates: the whole paper when
// the page is the card itself, else the card's outline.
output::Rect backgroundArea(PrintJob& job, const CardPrintRequest& request, bool back)
{
    if (layout::pageIsTheCard(request.profile, {request.layout.CardW, request.layout.CardH})) {
        const QRect paper = job.paper().toAlignedRect();
        return {paper.left(), paper.top(), paper.width(), paper.height()};
    }
    const output::CardOutline outline =
        output::cardOutline(request.layout, request.dpi, output::pageOffset(request.profile, back));
    return {outline.x0, outline.y0, outline.x1 - outline.x0, outline.y1 - outline.y0};
}

// The job's two sides' art: each background read once, before the first page.
struct JobArt {
    std::array<BackgroundLoad, 2> loads;
    std::array<output::SideArt, 2> sides;
    std::vector<output::CheckProblem> leftOut;

    JobArt(PrintJob& job, const CardPrintRequest& request, const RequestPages& pages)
    {
        std::array<bool, 2> printed {};
        for (std::size_t i = 0; i < pages.size() && !(printed[0] && printed[1]); ++i)
            printed[pages.page(i).back ? 1 : 0] = true;
        for (const bool back : {false, true}) {
            const std::size_t side = back ? 1 : 0;
            sides[side].shrink = request.artwork.shrink;
            if (!printed[side] || request.artwork.backgrounds[side].empty())
                continue;
            const output::Rect area = backgroundArea(job, request, back);
            loads[side] = loadBackground(backgroundFile(request.artwork, back), QSize(area.width, area.height));
            if (!loads[side].loaded()) {
                leftOut.push_back(backgroundProblem(request.artwork, back, loads[side].reason));
                continue;
            }
            sides[side].background = loads[side].image.get();
            sides[side].backgroundArea = area;
        }
    }
};

} // namespace

PrintOutcome printCards(PrintJob& job, const CardPrintRequest& request, const PrintProgress& progress,
                        const CancelCheck& cancelled)
{
    layout::PanelState panel;
    panel.SetupMode = request.setupMode;
    panel.PrnDpiX = request.dpi.x;
    panel.PrnDpiY = request.dpi.y;
    const RequestPages pages(request);
    std::optional<JobPhotos> photos;
    std::optional<JobArt> art;
    std::optional<JobCodes> codes;
    try {
        if (request.printPhotos && !request.setupMode)
            photos.emplace(request, pages);
        art.emplace(job, request, pages);
        if (request.code.symbology != layout::Symbology::None)
            codes.emplace(request, pages);
    } catch (...) {
        job.abort();
        throw;
    }
    std::vector<PhotoLeftOut> leftOut;
    PrintOutcome outcome = runPages(
        job, pages.size(), request.profile, request.layout, [&](std::size_t i) { return pages.page(i).back; },
        [&](output::Surface& surface, std::size_t i, output::PageOffset offset) {
            const output::PageOfJob page = pages.page(i);
            output::RowCard card;
            const output::CardTexts& texts = pages.texts(i, card);
            panel.BackSide = page.back ? 1 : 0;
            // Let go with its page.
            const PhotoLoad photo = photos && !page.back ? photos->photoOf(i, texts.cells[0]) : PhotoLoad {};
            if (photos && !page.back)
                if (auto problem = photoProblem(photo, texts.cells[0]))
                    leftOut.push_back({page.card, std::move(*problem)});
            output::SideArt side = art->sides[page.back ? 1 : 0];
            side.code = codes ? codes->codeOf(i) : nullptr;
            output::printCardSide(surface, request.layout, panel, request.charset, texts, offset, photo.photo.get(),
                                  side, &request.code);
        },
        progress, cancelled);
    if (!outcome.cancelled) {
        outcome.photosLeftOut = std::move(leftOut);
        outcome.backgroundsLeftOut = std::move(art->leftOut);
    }
    return outcome;
}

PrintOutcome printCalibrationCard(PrintJob& job, const layout::CardLayout& layout, int charset,
                                  const layout::PrinterProfile& profile, output::Dpi dpi, output::Sides sides)
{
    std::vector<bool> backs;
    if (output::hasFronts(sides))
        backs.push_back(false);
    if (output::hasBacks(sides))
        backs.push_back(true);
    return runPages(
        job, backs.size(), profile, layout, [&](std::size_t i) { return backs[i]; },
        [&](output::Surface& surface, std::size_t, output::PageOffset offset) {
            output::drawCalibrationCard(surface, layout, dpi, charset, offset);
        },
        {}, {});
}
