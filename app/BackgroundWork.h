#pragma once
// Work the window must not wait for on its own thread (the register, a server, a file
// share): run on a thread of its own while the window goes on, with a progress window and
// Cancel once it takes longer than a moment.
#include "Platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The threads of work the operator gave up on: each ends on its own (the register's
// statements are bounded), and the program waits for them before it ends.
class AbandonedWork {
public:
    static void keep(std::thread thread);
    ~AbandonedWork();

private:
    std::vector<std::thread> threads_;
};

// Runs `work` on a thread and waits for it while the window's events go on; after
// `quiet` milliseconds a progress window with `text` and Cancel is shown. Returns the
// work's result, or nothing when the operator cancelled: the work then ends on its own
// and its result is dropped, so it must own what it uses. The work's exception is thrown
// here.
template <typename Result>
std::optional<Result> waitForWork(Dialogs& dialogs, QWidget* parent, const QString& text,
                                  std::function<Result()> work, int quiet = 300)
{
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    std::thread thread([task] { (*task)(); });

    std::unique_ptr<ProgressWindow> progress;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    bool cancelled = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            loop.quit();
            return;
        }
        if (!progress && waited.elapsed() >= quiet) {
            progress = dialogs.progress(parent, text);
            progress->setProgress(0, 0); // no count: busy
        }
        if (progress && progress->cancelled()) {
            cancelled = true;
            loop.quit();
        }
    });
    poll.start(10);
    if (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        loop.exec();
    poll.stop();
    progress.reset();
    if (cancelled) {
        AbandonedWork::keep(std::move(thread));
        return std::nullopt;
    }
    thread.join();
    return result.get();
}
