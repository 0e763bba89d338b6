/*
 * Pieces wait in a deque and run one at a time. post appends a piece, announces busy when idle and
 * calls startNext. startNext ties the front piece to a QPromise, runs it on Qt's global pool and
 * watches the future. The watcher's finished handler runs on this object's thread: it runs the
 * returned delivery, starts the next piece and announces idle once nothing runs or waits. A
 * non-null running_ marks a piece in flight.
 */
#include "Worker.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

Worker::Worker(QObject* parent) : QObject(parent) {}

// The running piece's watcher goes with this object: its result, when it comes, finds
// no one.
Worker::~Worker() = default;

bool Worker::busy() const { return running_ || !waiting_.empty(); }

void Worker::post(std::function<Delivery()> piece)
{
    const bool wasBusy = busy();
    waiting_.push_back(std::move(piece));
    if (!wasBusy)
        emit busyChanged(true);
    startNext();
}

void Worker::startNext()
{
    if (running_ || waiting_.empty())
        return;
    std::function<Delivery()> piece = std::move(waiting_.front());
    waiting_.pop_front();
    auto promise = std::make_shared<QPromise<Delivery>>();
    running_ = new QFutureWatcher<Delivery>(this);
    connect(running_, &QFutureWatcherBase::finished, this, [this, watcher = running_] {
        // A future with no result yields an empty delivery, which is skipped.
        const Delivery delivery = watcher->future().resultCount() > 0 ? watcher->result() : Delivery();
        watcher->deleteLater();
        running_ = nullptr;
        if (delivery)
            delivery(); // may give more work, begun at once
        startNext();
        if (!busy())
            emit busyChanged(false);
    });
    running_->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, piece = std::move(piece)] {
        promise->addResult(piece());
        promise->finish();
    });
}
