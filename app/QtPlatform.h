#pragma once
// The Qt implementations of the window's system services.
#include "Platform.h"

#include <QPrinter>

class QtDialogs : public Dialogs {
public:
    std::optional<QString> openFile(QWidget* parent, const OpenFileRequest& request) override;
    std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) override;
    std::optional<QString> chooseFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    void message(QWidget* parent, Icon icon, const QString& text) override;
    Answer ask(QWidget* parent, const QString& text, Buttons buttons, Answer defaultAnswer) override;
    bool offer(QWidget* parent, Icon icon, const QString& text, const QString& action) override;
    void errorBox(QWidget* parent, const QString& text) override;
    std::optional<QString> askText(QWidget* parent, const QString& text, const QString& initial) override;
    std::optional<BatchChoice> batchPrint(QWidget* parent, const BatchChoice& initial, const QStringList& printers,
                                          BatchCheck& check) override;
    std::optional<layout::PrinterProfile>
    printerProfile(QWidget* parent, const QString& printer, const layout::PrinterProfile& profile,
                   const std::function<void(const layout::PrinterProfile&)>& printCalibration) override;
    std::optional<ReprintAnswer> reprint(QWidget* parent, const ReprintQuestion& question) override;
    std::unique_ptr<ProgressWindow> progress(QWidget* parent, const QString& text) override;
};

// The process's one printer, as the system's printing offers it: CUPS on Linux, and a
// PDF file when no printer is installed.
class QtPrinters : public Printers {
public:
    QtPrinters();
    QStringList names() override;
    void select(int index) override;
    QString currentName() override;
    void setUp(const layout::PrinterProfile& profile, bool twoSidedJob) override;
    QPoint resolution() override;
    std::optional<int> printDialog(QWidget* parent, int copies) override;
    bool printsToFile() override;
    std::unique_ptr<PrintJob> beginJob(const QString& title, int copies) override;

protected:
    // Shows the system print dialog for the printer; the copies, or nothing on cancel.
    virtual std::optional<int> runPrintDialog(QPrinter& printer, QWidget* parent);

private:
    QPrinter printer_ {QPrinter::HighResolution};
    QPrinter::DuplexMode duplex_ = QPrinter::DuplexNone; // what the set-up asks of the print system
};
