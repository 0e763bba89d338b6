/*
 * Checks cards before printing by drawing them on a PDF page that is thrown away, set to the
 * printer's resolution so texts measure as a job would draw them. The span overload wraps the
 * cards in output::CardsInMemory and forwards to the CardList overload. That overload adds a photo
 * check when a folder is given and runs output::checkCards. It then puts a heading-row problem in
 * front, and the background problems in front of all. checkBackgrounds reads each printed side's
 * background and reports only those that fail.
 */
#include "CardCheck.h"

#include "CardBackground.h"
#include "CardPhoto.h"
#include "CardRows.h"
#include "QtSurface.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      std::span<const output::RowCard> cards, output::Sides sides,
                                                      const std::optional<std::filesystem::path>& photoFolder,
                                                      const layout::CodeSettings& code, const layout::CardArtwork& artwork)
{
    return checkBeforePrinting(layout, charset, dpi, output::CardsInMemory(cards), sides, photoFolder, code, artwork);
}

std::vector<output::CheckProblem> checkBackgrounds(const layout::CardLayout& layout, output::Dpi dpi,
                                                   output::Sides sides, const layout::CardArtwork& artwork)
{
    std::vector<output::CheckProblem> problems;
    const output::ImageSize card = output::previewImageSize(layout, dpi);
    for (const bool back : {false, true}) {
        // A side is skipped when it is not printed or names no background.
        if (!(back ? output::hasBacks(sides) : output::hasFronts(sides)) || artwork.backgrounds[back ? 1 : 0].empty())
            continue;
        // The image is read only to learn whether it loads, then dropped; the size is the card's
        // preview size at `dpi`.
        const BackgroundLoad load = loadBackground(backgroundFile(artwork, back), QSize(card.width, card.height));
        if (!load.loaded())
            problems.push_back(backgroundProblem(artwork, back, load.reason));
    }
    return problems;
}

std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      const output::CardList& cards, output::Sides sides,
                                                      const std::optional<std::filesystem::path>& photoFolder,
                                                      const layout::CodeSettings& code, const layout::CardArtwork& artwork)
{
    output::PhotoCheck photoCheck;
    std::optional<records::PhotoFolder> photos;
    if (photoFolder) {
        photos.emplace(*photoFolder);
        const output::FieldBox box = output::printedBox(layout, layout::PhotoSlot, dpi);
        const QSize boxSize(box.right - box.left, box.bottom - box.top);
        // The box by value: the check runs after this block has ended.
        photoCheck = [&photos, boxSize](const output::RowCard& card) {
            // The first cell is the service number the photo folder is searched by.
            const std::string& serviceNumber = card.texts.cells[0];
            return photoProblem(loadPhoto(*photos, serviceNumber, boxSize), serviceNumber);
        };
    }
    // A page that is measured on and never kept.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    // The buffer must be open before the writer uses it, and the resolution set before the painter
    // begins the page.
    QPdfWriter page(&scratch);
    page.setResolution(dpi.x);
    QPainter painter(&page);
    QtSurface surface(painter);
    std::vector<output::CheckProblem> problems = output::checkCards(surface, layout, charset, dpi, cards, sides, photoCheck,
                                                                      code, artwork.shrink);
    // A heading row printed with the list would be a card for nobody.
    if (cards.size() > 0 && cards.row(0) == 1) {
        const std::string first = cards.serviceNumber(0);
        std::vector<std::string> below;
        std::size_t filled = 0;
        // Gathers numbers below until the lookahead's count of non-blank ones is reached; blanks
        // are kept but not counted, so if the lookahead were 2 and row 2 were blank, rows 2 to 4
        // would be gathered.
        for (std::size_t i = 1; i < cards.size() && filled < records::HeadingRowLookahead; ++i) {
            below.push_back(cards.serviceNumber(i));
            filled += below.back().find_first_not_of(' ') != std::string::npos;
        }
        // The views point into `below`, which lives until the end of this block.
        const std::vector<std::string_view> views(below.begin(), below.end());
        if (records::isHeadingRow(first, views))
            problems.insert(problems.begin(), {1, output::CheckProblem::Kind::HeadingRow, 0, first});
    }
    std::vector<output::CheckProblem> backgrounds = checkBackgrounds(layout, dpi, sides, artwork);
    // Inserted at the front, after the heading row's insert, so background problems come first.
    problems.insert(problems.begin(), backgrounds.begin(), backgrounds.end());
    return problems;
}
