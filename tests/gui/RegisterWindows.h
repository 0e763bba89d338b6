#pragma once
// The Регистър window in the tests: waiting for its worker, reading what it shows, and a
// register whose calls a test can hold or make fail.
#include "RegisterWindow.h"
#include "Store.h"
#include "Worker.h"

#include "Cp1251.h"

#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Lets the window's events run until its worker has nothing left to do.
inline void settle(RegisterWindow& window)
{
    while (window.worker()->busy()) {
        QEventLoop loop;
        QObject::connect(window.worker(), &Worker::busyChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// A column of the rows listed, as shown (UTF-8).
inline std::vector<std::string> shownColumn(const RegisterWindow& window, RegisterColumn column)
{
    std::vector<std::string> shown;
    for (int i = 0; i < window.model()->rowCount(); ++i)
        shown.push_back(window.model()->index(i, static_cast<int>(column)).data().toString().toStdString());
    return shown;
}

// A register that hands every call to a real one, after a hook a test sets: to hold a
// listing until the test lets it go, or to fail as a server gone away fails. It counts
// the calls that ran at once.
class HookedStore : public issuing::Store {
public:
    explicit HookedStore(std::unique_ptr<issuing::Store> store) : store_(std::move(store)) {}

    // Called (on the worker's thread) before each listing, with its number from 1.
    std::function<void(int)> beforeRows;
    int listings() const
    {
        std::lock_guard lock(mutex_);
        return listings_;
    }
    // The most calls that ran at the same time.
    int mostAtOnce() const
    {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

    const std::string& where() const override { return store_->where(); }
    issuing::JobKey recordJob(const std::vector<issuing::IssueRow>& rows, const issuing::PlanContext* context) override
    {
        Call call(*this);
        return store_->recordJob(rows, context);
    }
    void recordEvent(issuing::JobKey job, const issuing::JobEvent& event) override
    {
        Call call(*this);
        store_->recordEvent(job, event);
    }
    void forEachRow(const issuing::ListFilter& filter, const std::function<void(const issuing::IssueRow&)>& row) override
    {
        Call call(*this);
        int listing = 0;
        {
            std::lock_guard lock(mutex_);
            listing = ++listings_;
        }
        if (beforeRows)
            beforeRows(listing);
        store_->forEachRow(filter, row);
    }
    std::vector<issuing::IssueMark> marks(const std::vector<std::string>& numbers) override
    {
        Call call(*this);
        return store_->marks(numbers);
    }
    issuing::JobKey desksLastJob(const std::string& desk, const std::string& operatorName) override
    {
        Call call(*this);
        return store_->desksLastJob(desk, operatorName);
    }
    std::vector<issuing::UnfinishedJob> unfinishedJobs(const std::string& desk, const std::string& operatorName) override
    {
        Call call(*this);
        return store_->unfinishedJobs(desk, operatorName);
    }
    issuing::CardRow recordChange(const issuing::CardName& card, issuing::Change change, const issuing::IssueRow& details,
                                  const std::string& day) override
    {
        Call call(*this);
        return store_->recordChange(card, change, details, day);
    }
    void forEachCard(const issuing::CardFilter& filter, const std::function<void(const issuing::CardRow&)>& card) override
    {
        Call call(*this);
        store_->forEachCard(filter, card);
    }

private:
    struct Call {
        HookedStore& store;
        explicit Call(HookedStore& s) : store(s)
        {
            std::lock_guard lock(store.mutex_);
            store.mostAtOnce_ = std::max(store.mostAtOnce_, ++store.atOnce_);
        }
        ~Call()
        {
            std::lock_guard lock(store.mutex_);
            --store.atOnce_;
        }
    };
    std::unique_ptr<issuing::Store> store_;
    mutable std::mutex mutex_;
    int listings_ = 0;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
};

// A gate a worker waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits for the gate; false when it stayed shut for `seconds` (a window that never
    // let its test run), so that a broken window fails its test rather than hangs it.
    bool pass(int seconds = 120)
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return open_; });
    }
    bool reached()
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool reached_ = false;
};
