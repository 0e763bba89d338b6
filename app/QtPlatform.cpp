#include "QtPlatform.h"
#include "QtPrintJob.h"

#include "Errors.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>

namespace {

QString applicationTitle() { return QStringLiteral("Morvel"); }

// A filter "description (*.csv, *.xls)" as Qt's dialog reads it: the description is shown
// as it stands, and the patterns match their extensions in any letter case.
QString dialogFilter(const QString& filter)
{
    static const QRegularExpression patternList(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const auto match = patternList.match(filter);
    if (!match.hasMatch())
        return filter;
    QStringList patterns;
    for (QString pattern : match.captured(1).split(QRegularExpression(QStringLiteral("[,\\s]+")),
                                                    Qt::SkipEmptyParts)) {
        QString anyCase;
        for (const QChar c : pattern)
            anyCase += c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
        patterns << anyCase;
    }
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
    dialog.setNameFilter(dialogFilter(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.folder.isEmpty())
        dialog.setDirectory(request.folder);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtDialogs::message(QWidget* parent, Icon icon, const QString& text)
{
    QMessageBox box(parent);
    box.setWindowTitle(applicationTitle());
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

Dialogs::Answer QtDialogs::ask(QWidget* parent, const QString& text, Buttons buttons)
{
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Confirm"));
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    // Qt's standard buttons, so they speak the user's language where Qt has it.
    const bool withCancel = buttons == Buttons::YesNoCancel;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | (withCancel ? QMessageBox::Cancel : QMessageBox::NoButton));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return withCancel ? Answer::Cancel : Answer::No;
    }
}

void QtDialogs::errorBox(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, applicationTitle(), text);
}

QtPrinters::QtPrinters() { select(-1); }

QStringList QtPrinters::names() { return QPrinterInfo::availablePrinterNames(); }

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

QPoint QtPrinters::resolution() { return {printer_.logicalDpiX(), printer_.logicalDpiY()}; }

std::optional<int> QtPrinters::printDialog(QWidget* parent) { return runPrintDialog(printer_, parent); }

std::optional<int> QtPrinters::runPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.copyCount();
}

std::unique_ptr<PrintJob> QtPrinters::beginJob(const QString& title, int copies)
{
    printer_.setDocName(title);
    printer_.setCopyCount(copies);
    return std::make_unique<QtPrintJob>(printer_);
}
