#include "BatchCheck.h"

#include "CardCheck.h"
#include "CheckParts.h"
#include "QtText.h"

#include <QMetaObject>

#include <algorithm>
#include <exception>

BatchCheck::BatchCheck(BatchCheckInputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs))
{
    rows_.reserve(inputs_.cards->size());
    for (const output::RowCard& card : *inputs_.cards)
        rows_.push_back(card.row);
}

BatchCheck::~BatchCheck() { stop(); }

void BatchCheck::check(const BatchChoice& choice)
{
    choice_ = choice;
    lines_.reset();
    const auto samePrinting = [](const BatchChoice& a, const BatchChoice& b) {
        return a.printer == b.printer && a.sides == b.sides && a.order == b.order;
    };
    if (!setUpFor_ || !samePrinting(*setUpFor_, choice)) {
        try {
            setUpFor_.reset();
            dpi_ = inputs_.printerDpi(choice);
            setUpFor_ = choice;
        } catch (const std::exception& e) {
            stop();
            lines_ = QStringList {QString::fromUtf8(e.what())};
            emit finished();
            return;
        }
    }
    if (cardsParts_.count({dpi_.x, dpi_.y})) {
        stop(); // a part for another printer is not needed now
        showLines();
    } else if (!running() || workerDpi_.x != dpi_.x || workerDpi_.y != dpi_.y) {
        startCardsPart(dpi_);
    } // else the part under way is this choice's: its end shows the lines
}

void BatchCheck::stop()
{
    ++job_; // whatever it still sends counts no more
    joinWorker();
}

void BatchCheck::joinWorker()
{
    if (stopWorker_)
        *stopWorker_ = true;
    if (worker_.joinable())
        worker_.join();
    stopWorker_.reset();
}

void BatchCheck::startCardsPart(output::Dpi dpi)
{
    stop();
    const int job = job_;
    workerDpi_ = dpi;
    stopWorker_ = std::make_shared<std::atomic<bool>>(false);
    // Pieces of about a hundredth of the list: progress to follow, a stop heard soon.
    const std::size_t total = inputs_.cards->size();
    const std::size_t piece = std::clamp<std::size_t>(total / 100, 20, 500);
    worker_ = std::thread([this, job, dpi, total, piece, inputs = inputs_, stopped = stopWorker_] {
        std::vector<output::CheckProblem> problems;
        QString failure;
        try {
            for (std::size_t done = 0; done < total && !*stopped; done += piece) {
                // The first piece holds the first row and those below it that the heading
                // row is told by.
                const std::span<const output::RowCard> cards(inputs.cards->data() + done, std::min(piece, total - done));
                layout::CardArtwork artwork = inputs.artwork;
                if (done > 0) // the background once, not with every piece
                    artwork.backgrounds = {};
                // Both sides, without the back text: whichever sides are chosen, their
                // problems are among these.
                std::vector<output::CheckProblem> part =
                    checkBeforePrinting(inputs.layout, inputs.charset, dpi, cards, output::Sides::Both,
                                        inputs.photoFolder, inputs.code, artwork);
                problems.insert(problems.end(), part.begin(), part.end());
                const int shown = static_cast<int>(std::min(done + piece, total));
                QMetaObject::invokeMethod(this, [this, job, shown, total] {
                    if (job == job_)
                        emit progress(shown, static_cast<int>(total));
                }, Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what()); // a photo folder that cannot be listed
        }
        if (*stopped)
            return;
        QMetaObject::invokeMethod(this, [this, job, problems = std::move(problems), failure]() mutable {
            cardsPartDone(job, std::move(problems), failure);
        }, Qt::QueuedConnection);
    });
}

void BatchCheck::cardsPartDone(int job, std::vector<output::CheckProblem> problems, const QString& failure)
{
    if (job != job_)
        return;
    joinWorker();
    if (!failure.isEmpty()) {
        lines_ = QStringList {failure};
        emit finished();
        return;
    }
    cardsParts_[{dpi_.x, dpi_.y}] = std::move(problems);
    showLines();
}

bool BatchCheck::backTooLong(output::Dpi dpi, const QString& back)
{
    if (!back_ || back_->first != back || backDpi_.x != dpi.x || backDpi_.y != dpi.y) {
        // The back text on a card of its own, with a name, so that only the back speaks.
        output::CardTexts texts;
        texts.cells[3] = std::string(1, '-');
        texts.back = toCp1251(back);
        const output::RowCard probe {0, std::move(texts)};
        layout::CardArtwork shrinking;
        shrinking.shrink = inputs_.artwork.shrink;
        const bool tooLong = !checkBeforePrinting(inputs_.layout, inputs_.charset, dpi, {&probe, 1},
                                                  output::Sides::Back, std::nullopt, {}, shrinking)
                                  .empty();
        back_ = {back, tooLong};
        backDpi_ = dpi;
    }
    return back_->second;
}

void BatchCheck::showLines()
{
    const std::vector<output::CheckProblem>& cardsPart = cardsParts_.at({dpi_.x, dpi_.y});
    const bool backs = output::hasBacks(choice_.sides);
    QStringList lines;
    for (const output::CheckProblem& problem :
         output::batchProblems(cardsPart, rows_, backs && backTooLong(dpi_, choice_.backText), choice_.sides,
                               inputs_.code.back))
        lines << fromCp1251(output::problemTextBg(problem));
    lines_ = lines;
    emit finished();
}
