#pragma once
// Test doubles of the window's system services: the dialogs answer from queues and
// everything shown is recorded.
#include "Platform.h"

#include <QPainter>
#include <QImage>

#include <deque>
#include <vector>

struct FakeDialogs : Dialogs {
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<Answer> confirmAnswers; // an empty queue answers No, or Cancel where offered

    std::vector<OpenFileRequest> openRequests;
    std::vector<SaveFileRequest> saveRequests;
    QStringList messages;
    QStringList confirmations;
    QStringList errors;

    std::optional<QString> openFile(QWidget*, const OpenFileRequest& request) override
    {
        openRequests.push_back(request);
        return next(openAnswers);
    }
    std::optional<QString> saveFile(QWidget*, const SaveFileRequest& request) override
    {
        saveRequests.push_back(request);
        return next(saveAnswers);
    }
    void message(QWidget*, Icon, const QString& text) override { messages << text; }
    Answer ask(QWidget*, const QString& text, Buttons buttons) override
    {
        confirmations << text;
        if (confirmAnswers.empty())
            return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
        const Answer answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void errorBox(QWidget*, const QString& text) override { errors << text; }

private:
    static std::optional<QString> next(std::deque<std::optional<QString>>& answers)
    {
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return std::nullopt;
        }
        const QString answer = *answers.front();
        answers.pop_front();
        return answer;
    }
};

// A printer that draws its page into an image.
struct FakePrintJob : PrintJob {
    explicit FakePrintJob(QImage& page) : painter_(&page) {}
    QPainter& painter() override { return painter_; }
    void newPage() override {}
    void end() override { painter_.end(); }
    void abort() override { painter_.end(); }
    QPainter painter_;
};

struct FakePrinters : Printers {
    QStringList installed;
    QPoint dpi {600, 600};
    std::optional<int> dialogAnswer = 1;
    std::vector<int> selections;
    int dialogs = 0;
    QString jobTitle;
    int jobCopies = 0;
    QImage page;

    QStringList names() override { return installed; }
    void select(int index) override { selections.push_back(index); }
    QPoint resolution() override { return dpi; }
    std::optional<int> printDialog(QWidget*) override
    {
        ++dialogs;
        return dialogAnswer;
    }
    std::unique_ptr<PrintJob> beginJob(const QString& title, int copies) override
    {
        jobTitle = title;
        jobCopies = copies;
        page = QImage(dpi.x() * 8, dpi.y() * 11, QImage::Format_RGB32);
        page.fill(Qt::white);
        return std::make_unique<FakePrintJob>(page);
    }
};
