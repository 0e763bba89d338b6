#pragma once
// The services of the operating system that the window uses: file dialogs, message
// boxes, the error box, printers and the print dialog. The program runs on the Qt
// implementations; the tests answer through doubles, so nothing blocks on a modal window.
#include "PrintJob.h"
#include "PrintPages.h"
#include "PrinterProfile.h"
#include "IssueRow.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BatchCheck;
class QWidget;

struct OpenFileRequest {
    QString filter; // one entry, "description (patterns)"
    QString folder; // where the dialog opens; empty: the dialog's own choice
};

struct SaveFileRequest {
    QString filter;        // one entry, or several apart by ";;" (the first chosen at the start)
    QString defaultSuffix; // added to a name typed without one
    QString fileName;      // the name the dialog starts with
    QString folder;        // where the dialog opens when the name has no folder
};

// What the batch print dialog asks.
struct BatchChoice {
    output::Sides sides = output::Sides::Front;
    QString backText;
    int copies = 1;
    int printer = -1; // an index into the printer list, -1 the default printer
    output::SideOrder order = output::SideOrder::CardByCard;
    bool operator==(const BatchChoice&) const = default;
};

// Pages done of pages total, and a Cancel button; setProgress lets the window handle
// its events, so it stays responsive.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void setProgress(int done, int total) = 0;
    virtual bool cancelled() = 0;
};

// The question before cards are printed again for service numbers the register shows
// as issued: why (Изгубена, Повредена, Променени данни, Друга) with a note, or for a
// batch, whether to leave those cards out.
struct ReprintQuestion {
    QString text;          // which cards, and what the register shows of them
    bool offerLeaveOut = false; // a batch: the issued cards may be left out
};
struct ReprintAnswer {
    bool leaveOut = false;
    issuing::Reason reason = issuing::Reason::Lost;
    QString note;
    bool operator==(const ReprintAnswer&) const = default;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent, const OpenFileRequest& request) = 0;
    // Asks before replacing an existing file.
    // With several filters, a name typed without a suffix takes the chosen filter's.
    virtual std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) = 0;
    // A folder, chosen in a dialog titled `caption` that starts in `folder`.
    virtual std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;

    enum class Icon { None, Information, Error };
    // A modal message with one OK button.
    virtual void message(QWidget* parent, Icon icon, const QString& text) = 0;
    // The question box titled "Confirm": Yes and No, and Cancel when asked for. Enter
    // answers `defaultAnswer`: a question whose Yes loses work names the answer that
    // keeps it. Escape or closing the box answers Cancel where there is one, else No.
    enum class Answer { Yes, No, Cancel };
    enum class Buttons { YesNo, YesNoCancel };
    virtual Answer ask(QWidget* parent, const QString& text, Buttons buttons = Buttons::YesNo,
                       Answer defaultAnswer = Answer::Yes)
        = 0;
    // A message that offers one thing to do about it: OK (the default) and a button
    // captioned `action`. True when the operator chose the action.
    virtual bool offer(QWidget* parent, Icon icon, const QString& text, const QString& action) = 0;
    // The error box that reports an error a handler did not expect.
    virtual void errorBox(QWidget* parent, const QString& text) = 0;
    // A question answered with a line of text, which starts as `initial`; nothing when
    // the operator cancels.
    virtual std::optional<QString> askText(QWidget* parent, const QString& text, const QString& initial) = 0;

    // The batch print dialog: what to print of the chosen cards and where. `check`
    // checks a choice, asked again whenever the operator changes it (in the background
    // where it has to measure the cards); with any line the dialog offers to print
    // anyway. Nothing when cancelled.
    virtual std::optional<BatchChoice> batchPrint(QWidget* parent, const BatchChoice& initial,
                                                   const QStringList& printers, BatchCheck& check)
        = 0;
    // The profile dialog of a printer; the profile as edited, or nothing when cancelled.
    // "Пробна карта" calls `printCalibration` with the profile as it stands in the dialog.
    virtual std::optional<layout::PrinterProfile>
    printerProfile(QWidget* parent, const QString& printer, const layout::PrinterProfile& profile,
                   const std::function<void(const layout::PrinterProfile&)>& printCalibration)
        = 0;
    // Asks about printing issued cards again; nothing when the operator cancels.
    virtual std::optional<ReprintAnswer> reprint(QWidget* parent, const ReprintQuestion& question) = 0;
    // A progress window with Cancel, shown until it is destroyed; with `text` and no
    // count while the work's total is 0.
    virtual std::unique_ptr<ProgressWindow> progress(QWidget* parent, const QString& text) = 0;
};

class Printers {
public:
    virtual ~Printers() = default;

    // The installed printers, in the system's order.
    virtual QStringList names() = 0;
    // Makes a printer current for printing: an index into names(), -1 the default.
    virtual void select(int index) = 0;
    // The current printer's name, as the print system spells it: its profile's key.
    virtual QString currentName() = 0;
    // Sets the current printer's page up by its profile: paper, orientation, origin,
    // and two-sided printing for a job of each card's front and back. Throws
    // base::AppError when the printer does not take the paper.
    virtual void setUp(const layout::PrinterProfile& profile, bool twoSidedJob) = 0;
    // The current printer's resolution in dots per inch, across and down.
    virtual QPoint resolution() = 0;
    // The print dialog for the current printer, starting at `copies`; the number of
    // copies, or nothing when the user cancels. The user may pick another printer there,
    // and the dialog puts a page of its own on the printer: set it up again after it.
    virtual std::optional<int> printDialog(QWidget* parent, int copies = 1) = 0;
    // Whether a job now goes to a file (the print dialog's print to file, or no printer
    // at all) rather than to a printer: such a job issues no card.
    virtual bool printsToFile() = 0;
    // Begins a job on the printer the dialog left current, as it is set up.
    virtual std::unique_ptr<PrintJob> beginJob(const QString& title, int copies) = 0;
};

struct Platform {
    Dialogs& dialogs;
    Printers& printers;
};
