#pragma once
// The problems of the list's cards as the check before printing names them, for the
// list's filter "Редове с проблем": measured in the background, a piece at a time, so the
// window never waits however long the list.
#include "CardLayout.h"
#include "PrintCheck.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class RowProblems : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        layout::CardLayout layout;
        int charset = 0;
        output::Dpi dpi {};
        std::optional<std::filesystem::path> photoFolder; // when photos print
        layout::CodeSettings code {};     // the card's code, checked with each front
        layout::TextShrink shrink {};     // texts that shrink are measured as they print
        std::vector<output::RowCard> cards;               // the list's cards, by their rows
    };

    explicit RowProblems(QObject* parent = nullptr);
    ~RowProblems() override; // stops the background and waits for it

    // Checks the cards in the background; what an earlier start found is dropped.
    void start(Inputs inputs);
    void stop();
    bool running() const { return worker_.joinable() && !done_; }
    // Whether notes() hold the last start's result.
    bool done() const { return done_; }
    // Each row's problems (Windows-1251, one line each), by list number - 1; empty for a
    // row without any.
    const std::vector<std::string>& notes() const { return notes_; }
    // Why the check could not be made (a photo folder that cannot be listed); empty when it was.
    const QString& failure() const { return failure_; }

signals:
    void progress(int done, int total);
    void finished();

private:
    void joinWorker();

    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> stopWorker_;
    int job_ = 0; // the background job whose result counts
    bool done_ = false;
    std::vector<std::string> notes_;
    QString failure_;
};
