/*
 * Reads the register's mark for each line of a record text on one background thread and hands the
 * list back on the object's own thread through `finished`. `start` always calls `stop` first, so
 * at most one worker runs at a time. `stop` raises `job_`, and the queued reply compares against
 * it, so a result sent by an older worker is dropped when it arrives. The shared stop flag lets a
 * running worker end between queries without reporting anything.
 */
#include "RegisterMarks.h"

#include "ListSearch.h"
#include "Store.h"

#include <algorithm>
#include <filesystem>

RegisterMarks::RegisterMarks(QObject* parent) : QObject(parent) {}

RegisterMarks::~RegisterMarks() { joinWorker(); }

void RegisterMarks::stop()
{
    // Raised before the join, so a reply the old worker has already queued no longer matches and
    // is ignored.
    ++job_;
    joinWorker();
}

void RegisterMarks::joinWorker()
{
    // The flag ends the worker's loop at its next batch; the join then waits for the thread to
    // return.
    if (stopWorker_)
        *stopWorker_ = true;
    if (worker_.joinable())
        worker_.join();
    stopWorker_.reset();
}

void RegisterMarks::start(const std::string& spec, records::RecordText text)
{
    stop();
    // The job number is taken after `stop` has raised it; the worker's reply carries it back for
    // comparison.
    const int job = job_;
    stopWorker_ = std::make_shared<std::atomic<bool>>(false);
    // The lambda keeps its own copy of the flag's pointer, so `joinWorker` resetting `stopWorker_`
    // does not free the flag the thread still reads.
    worker_ = std::thread([this, job, spec, text = std::move(text), stopped = stopWorker_] {
        auto marks = std::make_shared<std::vector<RowMark>>();
        const std::string today = issuing::localToday();
        QString failure;
        try {
            // A register file not made yet has issued nothing, and reading it makes none.
            std::error_code missing;
            // An error while checking also counts as missing, because the `error_code` overload of
            // `exists` returns false instead of throwing; every line then gets a default
            // `RowMark`.
            if (!issuing::isServerAddress(spec) && !std::filesystem::exists(spec, missing)) {
                marks->assign(text.count(), RowMark {});
            } else {
                const std::unique_ptr<issuing::Store> store
                    = issuing::openStore(spec, nullptr, issuing::DefaultTimeoutSeconds, true);
                marks->reserve(text.count());
                constexpr std::size_t RowsAQuery = 100'000;
                std::vector<std::string> numbers;
                // Numbers go to the store in batches of `RowsAQuery`: 250 000 lines make queries
                // for rows 0–99 999, 100 000–199 999 and 200 000–249 999. The stop flag is checked
                // before each batch.
                for (std::size_t first = 0; first < text.count() && !*stopped; first += RowsAQuery) {
                    numbers.clear();
                    for (std::size_t i = first; i < std::min(first + RowsAQuery, text.count()); ++i)
                        numbers.emplace_back(records::recordField(text.line(i), 1));
                    for (const issuing::IssueMark& mark : store->marks(numbers))
                        marks->push_back(RowMark::of(mark, today));
                }
                store->verify(); // marks of a damaged file are no marks
            }
        } catch (const std::exception& e) {
            // On failure the receiver gets an empty list together with the reason.
            marks->clear();
            failure = QString::fromUtf8(e.what());
        }
        // A stopped worker sends nothing, not even a failure.
        if (*stopped)
            return;
        // The queued call with `this` as context runs on the object's thread, where `job_` is read
        // and compared without racing the worker.
        QMetaObject::invokeMethod(this, [this, job, marks, failure] {
            if (job == job_)
                emit finished(marks, failure);
        }, Qt::QueuedConnection);
    });
}
