#pragma once
// The services of the operating system that the window uses: file dialogs, message
// boxes, the error box, printers and the print dialog. The program runs on the Qt
// implementations; the tests answer through doubles, so nothing blocks on a modal window.
#include "PrintJob.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

struct OpenFileRequest {
    QString filter; // one entry, "description (patterns)"
    QString folder; // where the dialog opens; empty: the dialog's own choice
};

struct SaveFileRequest {
    QString filter;
    QString defaultSuffix; // added to a name typed without one
    QString fileName;      // the name the dialog starts with
    QString folder;        // where the dialog opens when the name has no folder
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen path, or nothing when the user cancels.
    virtual std::optional<QString> openFile(QWidget* parent, const OpenFileRequest& request) = 0;
    // Asks before replacing an existing file.
    virtual std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) = 0;

    enum class Icon { None, Information, Error };
    // A modal message with one OK button.
    virtual void message(QWidget* parent, Icon icon, const QString& text) = 0;
    // The question box titled "Confirm": Yes (the default) and No, and Cancel when asked
    // for. Escape or closing the box answers Cancel where there is one, else No.
    enum class Answer { Yes, No, Cancel };
    enum class Buttons { YesNo, YesNoCancel };
    virtual Answer ask(QWidget* parent, const QString& text, Buttons buttons = Buttons::YesNo) = 0;
    // The error box that reports an error a handler did not expect.
    virtual void errorBox(QWidget* parent, const QString& text) = 0;
};

class Printers {
public:
    virtual ~Printers() = default;

    // The installed printers, in the system's order.
    virtual QStringList names() = 0;
    // Makes a printer current for printing: an index into names(), -1 the default.
    virtual void select(int index) = 0;
    // The current printer's resolution in dots per inch, across and down.
    virtual QPoint resolution() = 0;
    // The print dialog for the current printer; the number of copies, or nothing when
    // the user cancels. The user may pick another printer there.
    virtual std::optional<int> printDialog(QWidget* parent) = 0;
    // Begins a job of one page on the printer the dialog left current.
    virtual std::unique_ptr<PrintJob> beginJob(const QString& title, int copies) = 0;
};

struct Platform {
    Dialogs& dialogs;
    Printers& printers;
};
