/*
 * Runs checkBeforePrinting over the list's cards on one std::thread, a piece at a time, and posts
 * progress and the final notes back to the object's thread as queued calls. Each stop raises job_,
 * so calls from an older thread that are still queued are ignored. stopWorker_ is a flag shared
 * with the thread, so a stop ends it between pieces and the join returns soon. start always stops
 * and joins any earlier thread before it begins.
 */
#include "RowProblems.h"

#include "CardCheck.h"

#include <algorithm>
#include <span>

RowProblems::RowProblems(QObject* parent) : QObject(parent) {}

RowProblems::~RowProblems() { joinWorker(); }

void RowProblems::stop()
{
    ++job_; // whatever it still sends counts no more
    joinWorker();
    done_ = false;
}

void RowProblems::joinWorker()
{
    // The flag is set before the join so the loop ends after its current piece instead of checking
    // the whole list.
    if (stopWorker_)
        *stopWorker_ = true;
    if (worker_.joinable())
        worker_.join();
    stopWorker_.reset();
}

void RowProblems::start(Inputs inputs)
{
    stop();
    notes_.clear();
    failure_.clear();
    // The job number after stop's increment; the thread compares it with job_ before anything it
    // posts is used.
    const int job = job_;
    stopWorker_ = std::make_shared<std::atomic<bool>>(false);
    worker_ = std::thread([this, job, inputs = std::move(inputs), stopped = stopWorker_] {
        std::vector<std::string> notes;
        QString failure;
        const std::size_t total = inputs.cards.size();
        // Pieces of about a hundredth of the list: progress to follow, a stop heard soon.
        const std::size_t piece = std::clamp<std::size_t>(total / 100, 20, 500);
        try {
            for (std::size_t done = 0; done < total && !*stopped; done += piece) {
                const std::span<const output::RowCard> cards(inputs.cards.data() + done, std::min(piece, total - done));
                for (const output::CheckProblem& problem : checkBeforePrinting(
                         inputs.layout, inputs.charset, inputs.dpi, cards, output::Sides::Front, inputs.photoFolder,
                         inputs.code.back ? layout::CodeSettings {} : inputs.code, {{}, inputs.shrink})) {
                    // Problems name 1-based list rows, so a row's notes sit at row - 1; notes only
                    // grow to the highest row with a problem, so the vector can be shorter than
                    // the list.
                    const auto at = static_cast<std::size_t>(problem.row - 1);
                    if (notes.size() <= at)
                        notes.resize(at + 1);
                    if (!notes[at].empty())
                        notes[at] += '\n';
                    notes[at] += output::problemTextBg(problem);
                }
                // Capped at total, for the last piece, which can be shorter than the others.
                const int shown = static_cast<int>(std::min(done + piece, total));
                QMetaObject::invokeMethod(this, [this, job, shown, total] {
                    if (job == job_)
                        emit progress(shown, static_cast<int>(total));
                }, Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        // A stopped thread posts nothing: its partial notes and any failure are dropped.
        if (*stopped)
            return;
        QMetaObject::invokeMethod(this, [this, job, notes = std::move(notes), failure]() mutable {
            if (job != job_)
                return;
            notes_ = std::move(notes);
            failure_ = failure;
            done_ = true;
            emit finished();
        }, Qt::QueuedConnection);
    });
}
