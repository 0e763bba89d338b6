#pragma once
// Work a window must not wait for on its own thread (a database, a server, a file
// share): run on a thread of Qt's pool, one piece at a time in the order given, and
// what each piece gives back handed to the window's thread, where Qt's events go on
// meanwhile.
//
// Destroying the worker never waits: pieces not begun are dropped, and the one running
// ends on its own with its result dropped. A piece must therefore own (or share) what it
// uses, never point into the window.
#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>

template <typename T>
class QFutureWatcher;

class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;

    // Runs `work` on the pool after the pieces given before; then, on this object's
    // thread, `done` with its result, or `failed` with the text of what `work` (or
    // `done`) threw. Nothing of either escapes into Qt's event loop.
    template <typename Result>
    void run(std::function<Result()> work, std::function<void(Result)> done,
             std::function<void(const QString&)> failed)
    {
        post([work = std::move(work), done = std::move(done), failed = std::move(failed)]() -> Delivery {
            try {
                auto result = std::make_shared<Result>(work());
                return [done, failed, result] {
                    try {
                        done(std::move(*result));
                    } catch (const std::exception& e) {
                        failed(QString::fromUtf8(e.what()));
                    }
                };
            } catch (const std::exception& e) {
                return [failed, text = QString::fromUtf8(e.what())] { failed(text); };
            } catch (...) {
                return [failed] { failed(QStringLiteral("unknown error")); };
            }
        });
    }

    // Whether a piece runs or waits.
    bool busy() const;

signals:
    // The worker began work while idle (true), or has none left (false).
    void busyChanged(bool busy);

private:
    // What a piece hands to the window's thread.
    using Delivery = std::function<void()>;
    void post(std::function<Delivery()> piece);
    void startNext();

    std::deque<std::function<Delivery()>> waiting_;
    QFutureWatcher<Delivery>* running_ = nullptr;
};
