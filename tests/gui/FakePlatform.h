#pragma once
// Test doubles of the window's system services: the dialogs answer from queues and
// everything shown is recorded.
#include "BatchCheck.h"
#include "Platform.h"

#include <QEventLoop>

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
    std::deque<std::optional<QString>> folderAnswers;
    QStringList folderCaptions;
    std::optional<QString> chooseFolder(QWidget*, const QString& caption, const QString&) override
    {
        folderCaptions << caption;
        return next(folderAnswers);
    }
    void message(QWidget*, Icon, const QString& text) override { messages << text; }
    std::vector<Answer> confirmDefaults; // what Enter would have answered, by question
    Answer ask(QWidget*, const QString& text, Buttons buttons, Answer defaultAnswer) override
    {
        confirmations << text;
        confirmDefaults.push_back(defaultAnswer);
        if (confirmAnswers.empty())
            return buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
        const Answer answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    void errorBox(QWidget*, const QString& text) override { errors << text; }
    // A message with an action: kept among the messages, its action's caption beside it;
    // the action is chosen when the front answer says so (an empty queue: OK).
    QStringList offeredActions;
    std::deque<bool> offerAnswers;
    bool offer(QWidget*, Icon, const QString& text, const QString& action) override
    {
        messages << text;
        offeredActions << action;
        if (offerAnswers.empty())
            return false;
        const bool chosen = offerAnswers.front();
        offerAnswers.pop_front();
        return chosen;
    }

    // The text question: answered from the queue (nothing: Cancel); the questions asked.
    std::deque<std::optional<QString>> textAnswers;
    QStringList textQuestions;
    std::optional<QString> askText(QWidget*, const QString& text, const QString&) override
    {
        textQuestions << text;
        return next(textAnswers);
    }

    // The batch print dialog: the check's lines for the initial choice are kept, and the
    // next answer (nothing: cancelled) is checked too, as the dialog would on a change.
    std::deque<std::optional<BatchChoice>> batchAnswers;
    std::vector<BatchChoice> batchInitial;
    std::vector<std::size_t> batchCards; // the cards each batch was asked for
    std::vector<QStringList> batchChecks;
    // The real dialog instead, when a test drives it.
    std::function<std::optional<BatchChoice>(QWidget*, const BatchChoice&, const QStringList&, BatchCheck&)> batchDialog;
    std::optional<BatchChoice> batchPrint(QWidget* parent, const BatchChoice& initial, const QStringList& printers,
                                          BatchCheck& check) override
    {
        if (batchDialog)
            return batchDialog(parent, initial, printers, check);
        batchInitial.push_back(initial);
        batchCards.push_back(check.cardCount());
        batchChecks.push_back(checked(check, initial));
        const std::optional<BatchChoice> answer = next(batchAnswers);
        if (answer)
            batchChecks.push_back(checked(check, *answer));
        return answer;
    }
    // The check's lines for a choice, waited for as the dialog waits.
    static QStringList checked(BatchCheck& check, const BatchChoice& choice)
    {
        check.check(choice);
        if (check.running()) {
            QEventLoop loop;
            QObject::connect(&check, &BatchCheck::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return check.lines().value_or(QStringList {"<stopped>"});
    }

    // The profile dialog: answers from the queue; "Пробна карта" pressed first when asked.
    std::deque<std::optional<layout::PrinterProfile>> profileAnswers;
    std::vector<layout::PrinterProfile> profilesShown;
    bool pressCalibration = false;
    std::optional<layout::PrinterProfile>
    printerProfile(QWidget*, const QString&, const layout::PrinterProfile& profile,
                   const std::function<void(const layout::PrinterProfile&)>& printCalibration) override
    {
        profilesShown.push_back(profile);
        const std::optional<layout::PrinterProfile> answer = next(profileAnswers);
        if (pressCalibration)
            printCalibration(answer.value_or(profile));
        return answer;
    }

    // The reprint question: answered from the queue (nothing: Cancel); the texts asked.
    // An empty queue prints the cards again (Друга), as printing did before the register.
    std::deque<std::optional<ReprintAnswer>> reprintAnswers;
    std::vector<ReprintQuestion> reprintQuestions;
    std::optional<ReprintAnswer> reprint(QWidget*, const ReprintQuestion& question) override
    {
        reprintQuestions.push_back(question);
        if (reprintAnswers.empty())
            return ReprintAnswer {false, issuing::Reason::Other, {}};
        return next(reprintAnswers);
    }

    // The progress window: Cancel is pressed once `cancelAtPage` pages are done (0: never),
    // or at once on a busy window (no count) when `cancelBusy`. The texts shown.
    int cancelAtPage = 0;
    bool cancelBusy = false;
    QStringList progressTexts;
    std::vector<std::pair<int, int>> progressShown;
    struct FakeProgress : ProgressWindow {
        FakeDialogs& owner;
        bool pressed = false;
        explicit FakeProgress(FakeDialogs& dialogs) : owner(dialogs) {}
        void setProgress(int done, int total) override
        {
            owner.progressShown.emplace_back(done, total);
            pressed = pressed || (owner.cancelAtPage > 0 && done >= owner.cancelAtPage)
                || (total == 0 && owner.cancelBusy);
        }
        bool cancelled() override { return pressed; }
    };
    std::unique_ptr<ProgressWindow> progress(QWidget*, const QString& text) override
    {
        progressTexts << text;
        return std::make_unique<FakeProgress>(*this);
    }

private:
    // The front answer, taken off its queue; nothing when the queue is empty.
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& answers)
    {
        if (answers.empty() || !answers.front()) {
            if (!answers.empty())
                answers.pop_front();
            return std::nullopt;
        }
        T answer = std::move(*answers.front());
        answers.pop_front();
        return answer;
    }
};

// A printer that draws its page into an image.
struct FakePrintJob : PrintJob {
    FakePrintJob(QImage& page, int& pages, bool& ended) : painter_(&page), pages_(pages), ended_(ended) { pages_ = 1; }
    QPainter& painter() override { return painter_; }
    void newPage() override { ++pages_; }
    void end() override
    {
        painter_.end();
        ended_ = true;
    }
    void abort() override { painter_.end(); }
    QPainter painter_;
    int& pages_;
    bool& ended_;
};

struct FakePrinters : Printers {
    QStringList installed;
    QPoint dpi {600, 600};
    std::optional<int> dialogAnswer = 1;
    std::vector<int> selections;
    int dialogs = 0;
    QString jobTitle;
    int jobCopies = 0;
    int jobPages = 0;     // pages of the last job
    bool jobEnded = false; // the last job was sent, not aborted
    QImage page;          // every page of the last job, drawn over one another
    std::vector<std::pair<layout::PrinterProfile, bool>> setUps; // profile, two-sided job
    // The profile the printer's page is set up by. The system's print dialog puts a page
    // of its own on the printer, so it holds after the dialog only when set up again.
    std::optional<layout::PrinterProfile> pageSetUp;
    std::optional<layout::PrinterProfile> jobPageSetUp; // the page the last job began on

    bool toFile = false; // the print dialog was left printing to a file
    bool printsToFile() override { return toFile; }
    QStringList names() override { return installed; }
    void select(int index) override { selections.push_back(index); }
    QString currentName() override
    {
        const int index = selections.empty() ? -1 : selections.back();
        return index >= 0 && index < installed.size() ? installed[index] : QStringLiteral("Default");
    }
    void setUp(const layout::PrinterProfile& profile, bool twoSidedJob) override
    {
        setUps.emplace_back(profile, twoSidedJob);
        pageSetUp = profile;
    }
    QPoint resolution() override { return dpi; }
    std::optional<int> printDialog(QWidget*, int copies) override
    {
        ++dialogs;
        pageSetUp.reset();
        return dialogAnswer ? std::optional<int>(std::max(copies, *dialogAnswer)) : std::nullopt;
    }
    std::unique_ptr<PrintJob> beginJob(const QString& title, int copies) override
    {
        jobTitle = title;
        jobCopies = copies;
        jobPageSetUp = pageSetUp;
        jobEnded = false;
        page = QImage(dpi.x() * 8, dpi.y() * 11, QImage::Format_RGB32);
        page.fill(Qt::white);
        return std::make_unique<FakePrintJob>(page, jobPages, jobEnded);
    }
};
