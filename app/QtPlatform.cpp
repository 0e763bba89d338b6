/*
 * Implements the application's dialogs and printer access with Qt. QtDialogs wraps Qt's file
 * dialogs, message boxes and input dialog, turning a cancel into an empty optional, and runs the
 * dialogs of PrintDialogs, returning their value only when accepted. QtProgressWindow shows a
 * window-modal progress dialog that the caller updates and polls for a cancel. QtPrinters owns one
 * QPrinter: select picks the device, setUp applies a profile and keeps the duplex mode, and
 * beginJob builds a QtPrintJob from both, so setUp comes before beginJob for a job to use the
 * current profile.
 */
#include "QtPlatform.h"
#include "PageSetup.h"
#include "PrintDialogs.h"
#include "QtPrintJob.h"

#include "Errors.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QCoreApplication>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QString applicationTitle() { return QStringLiteral("Morvel"); }

// A filter "description (*.csv, *.xls)" as Qt's dialog reads it: the description is shown
// as it stands, and the patterns match their extensions in any letter case.
QString dialogFilter(const QString& filter)
{
    // The pattern list is the last parenthesised group, at the very end of the filter.
    static const QRegularExpression patternList(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const auto match = patternList.match(filter);
    // A filter without such a group is passed on unchanged.
    if (!match.hasMatch())
        return filter;
    QStringList patterns;
    // Commas and whitespace both separate patterns, and each letter becomes a bracket of both
    // cases, so "Таблици (*.csv, *.xls)" becomes "Таблици (*.csv, *.xls) (*.[cC][sS][vV]
    // *.[xX][lL][sS])".
    for (QString pattern : match.captured(1).split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                    Qt::SkipEmptyParts)) {
        QString anyCase;
        for (const QChar c : pattern)
            anyCase += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
        patterns << anyCase;
    }
    // The description keeps its own list, so once the appended one is hidden it reads as before.
    return filter + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QFileDialog::Options dialogOptions()
{
    // Qt's own dialog shows the description without the pattern list that makes it work.
    return QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
}

} // namespace

std::optional<QString> QtDialogs::openFile(QWidget* parent, const OpenFileRequest& request)
{
    // An empty path means the user cancelled.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), request.folder,
                                                      dialogFilter(request.filter), nullptr, dialogOptions());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const SaveFileRequest& request)
{
    QFileDialog dialog(parent);
    dialog.setOptions(dialogOptions());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    // The request holds several filters separated by ";;", each converted as in the open dialog.
    for (const QString& filter : request.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts))
        filters << dialogFilter(filter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // With one filter there is nothing to switch, so the request's default suffix stays.
    if (filters.size() > 1) {
        // The chosen filter's first pattern gives the suffix: of a name typed without
        // one, and of the name in the dialog, which follows the choice.
        static const QRegularExpression firstSuffix(QStringLiteral("\\(\\*\\.([^ ,)]+)"));
        // The chosen text is a converted filter, which begins with the original one, so startsWith
        // finds its request entry. With "data.csv" typed and "Excel (*.xls)" chosen, the suffix
        // becomes "xls" and the name "data.xls"; a name without a suffix is left to the new
        // default suffix.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, request](const QString& chosen) {
            for (const QString& filter : request.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
                const auto match = firstSuffix.match(filter);
                if (!chosen.startsWith(filter) || !match.hasMatch())
                    continue;
                const QString suffix = match.captured(1);
                dialog.setDefaultSuffix(suffix);
                const QStringList names = dialog.selectedFiles();
                const QFileInfo name(names.isEmpty() ? QString() : names.constFirst());
                // The comparison ignores case, so "DATA.XLS" under an xls filter is not renamed.
                if (!name.suffix().isEmpty() && name.suffix().compare(suffix, Qt::CaseInsensitive) != 0)
                    dialog.selectFile(name.completeBaseName() + QLatin1Char('.') + suffix);
            }
        });
    }
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // Cancelling, or accepting with no file, both give no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, folder, dialogOptions());
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

namespace {

void setIcon(QMessageBox& box, Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Dialogs::Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Dialogs::Icon::None: break;
    }
}

} // namespace

void QtDialogs::message(QWidget* parent, Icon icon, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(applicationTitle());
    box.setText(text);
    setIcon(box, icon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool QtDialogs::offer(QWidget* parent, Icon icon, const QString& text, const QString& action)
{
    QMessageBox box(parent);
    box.setWindowTitle(applicationTitle());
    box.setText(text);
    setIcon(box, icon);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    QPushButton* chosen = box.addButton(action, QMessageBox::ActionRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // Only the action button takes the offer; Ok, Escape or closing the box all return false.
    return box.clickedButton() == chosen;
}

Dialogs::Answer QtDialogs::ask(QWidget* parent, const QString& text, Buttons buttons, Answer defaultAnswer)
{
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::translate("QtDialogs", "Confirm"));
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    // Qt's standard buttons, so they speak the user's language where Qt has it.
    const bool withCancel = buttons == Buttons::YesNoCancel;
    // Cancel is added only for YesNoCancel; otherwise NoButton adds nothing.
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton));
    switch (defaultAnswer) {
    case Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case Answer::No: box.setDefaultButton(QMessageBox::No); break;
    // A Cancel default without a Cancel button falls to No.
    case Answer::Cancel: box.setDefaultButton(withCancel ? QMessageBox::Cancel : QMessageBox::No); break;
    }
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Any other result counts as Cancel where there is one and as No otherwise.
    default: return withCancel ? Answer::Cancel : Answer::No;
    }
}

void QtDialogs::errorBox(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, applicationTitle(), text);
}

std::optional<QString> QtDialogs::askText(QWidget* parent, const QString& text, const QString& initial)
{
    bool accepted = false;
    // An accepted empty text gives an empty string, unlike a cancel.
    const QString answer = QInputDialog::getText(parent, applicationTitle(), text, QLineEdit::Normal, initial, &accepted);
    if (!accepted)
        return std::nullopt;
    return answer;
}

std::optional<BatchChoice> QtDialogs::batchPrint(QWidget* parent, const BatchChoice& initial,
                                                 const QStringList& printers, BatchCheck& check)
{
    BatchPrintDialog dialog(parent, initial, printers, check);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<layout::PrinterProfile>
QtDialogs::printerProfile(QWidget* parent, const QString& printer, const layout::PrinterProfile& profile,
                          const std::function<void(const layout::PrinterProfile&)>& printCalibration)
{
    PrinterProfileDialog dialog(parent, printer, profile, printCalibration);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.profile();
}

std::optional<ReprintAnswer> QtDialogs::reprint(QWidget* parent, const ReprintQuestion& question)
{
    ReprintDialog dialog(parent, question);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.answer();
}

namespace {

class QtProgressWindow : public ProgressWindow {
public:
    // The range 0 to 1 holds only until the first setProgress.
    QtProgressWindow(QWidget* parent, const QString& text)
        : dialog_(text, QStringLiteral("Откажи"), 0, 1, parent), text_(text)
    {
        dialog_.setWindowTitle(applicationTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        // Shown at once; with autoClose and autoReset off, reaching the maximum neither hides nor
        // resets it, so it stays until the object is destroyed.
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.show();
    }
    void setProgress(int done, int total) override
    {
        dialog_.setMaximum(total);
        dialog_.setValue(done);
        // Without a count the bar runs as busy and the text stays the work's own.
        dialog_.setLabelText(total > 0 ? QStringLiteral("Страница %1 от %2").arg(done).arg(total) : text_);
        // Pumping events here repaints the dialog and lets a click on its cancel button reach
        // cancelled().
        QCoreApplication::processEvents();
    }
    bool cancelled() override { return dialog_.wasCanceled(); }

private:
    QProgressDialog dialog_;
    QString text_;
};

} // namespace

std::unique_ptr<ProgressWindow> QtDialogs::progress(QWidget* parent, const QString& text)
{
    // The window shows as soon as it is built and closes when the returned pointer is destroyed.
    return std::make_unique<QtProgressWindow>(parent, text);
}

// Starts on the system's default printer, or on the fallbacks of select.
QtPrinters::QtPrinters() { select(-1); }

QStringList QtPrinters::names() { return QPrinterInfo::availablePrinterNames(); }

// An index into names() picks that printer; -1 or any index out of range falls back to the system
// default, then to the first printer, and with no printer to PDF output. The list is read again on
// each call.
void QtPrinters::select(int index)
{
    const QStringList all = names();
    if (index >= 0 && index < all.size()) {
        printer_.setPrinterName(all[index]);
        return;
    }
    const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    if (!fallback.isNull()) {
        printer_.setPrinterName(fallback.printerName());
    } else if (!all.isEmpty()) {
        printer_.setPrinterName(all.constFirst());
    } else {
        // No printer at all: the job becomes a PDF file.
        printer_.setOutputFormat(QPrinter::PdfFormat);
    }
}

QString QtPrinters::currentName() { return printer_.printerName(); }

void QtPrinters::setUp(const layout::PrinterProfile& profile, bool twoSidedJob)
{
    // Back to the printer's own page first, so nothing of an earlier printer's profile stays.
    const QPrinterInfo info(printer_);
    if (!info.isNull())
        printer_.setPageSize(info.defaultPageSize());
    printer_.setPageOrientation(QPageLayout::Portrait);
    printer_.setFullPage(false);
    printer_.setDuplex(QPrinter::DuplexNone);
    applyPageSetup(printer_, profile, twoSidedJob);
    // The duplex mode is kept for beginJob, which passes it to the job.
    duplex_ = duplexFor(profile, twoSidedJob);
}

QPoint QtPrinters::resolution() { return {printer_.logicalDpiX(), printer_.logicalDpiY()}; }

std::optional<int> QtPrinters::printDialog(QWidget* parent, int copies)
{
    // Copies are set first so the dialog opens with them; the result is the count left in the
    // dialog, or nullopt on cancel.
    printer_.setCopyCount(copies);
    return runPrintDialog(printer_, parent);
}

std::optional<int> QtPrinters::runPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.copyCount();
}

bool QtPrinters::printsToFile()
{
    // True for PDF output, including the no-printer fallback, and whenever an output file name is
    // set.
    return printer_.outputFormat() == QPrinter::PdfFormat || !printer_.outputFileName().isEmpty();
}

std::unique_ptr<PrintJob> QtPrinters::beginJob(const QString& title, int copies)
{
    // Title and copies go on the printer just before the job is built from it and from the duplex
    // mode of the last setUp.
    printer_.setDocName(title);
    printer_.setCopyCount(copies);
    return std::make_unique<QtPrintJob>(printer_, duplex_);
}
