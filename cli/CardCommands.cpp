// morvel-batch cards and print: the window's printed card pages, for many records at once.
#include "Commands.h"

#include "CardPages.h"
#include "CommandLine.h"
#include "Files.h"
#include "OutputFiles.h"

#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

namespace batch {

namespace {

// The job title the window's Print button gives its jobs.
const QString JobTitle = "PrintTarsel";

constexpr int DefaultDpi = 600;

} // namespace

int runCards(const QStringList& arguments)
{
    const CommandInfo info {
        "cards", QString("[options] FILE -o OUT.pdf\n       morvel-batch cards --sample -o OUT.pdf [options]"),
        QString("Writes cards to the PDF file OUT.\n") + PagesHelp
            + "\nThe page is the default page of a PDF printer; --dpi sets the resolution the\n"
              "texts are placed at, so the layout's pixel positions can be checked in the output."};
    QList<QCommandLineOption> options {
        {{"o", "output"}, "Write the PDF file OUT (required).", "OUT"},
        {"dpi", "Place the texts at N dots per inch, 72 to 4800 (default 600).", "N"},
    };
    options += pageOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 1))
        return 0;
    if (!line.isSet("output"))
        throw UsageError("no output file: -o OUT.pdf is required");
    const std::string output = line.text("output");
    const int dpi = line.number("dpi", 72, 4800, DefaultDpi);
    if (!line.arguments().isEmpty())
        refuseToReplaceInput(output, line.arguments().constFirst().toStdString());
    const CardPages cards = cardPagesFrom(line);

    // The PDF is made aside and then written whole, so a failure leaves no part of it.
    QTemporaryDir work;
    if (!work.isValid())
        throw base::AppError(base::cannotCreateFile(output));
    const QString pdf = work.filePath("cards.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(dpi);
    printer.setDocName(JobTitle);
    Progress progress("cards");
    printPages(printer, cards, progress);
    base::writeFileAtomically(output, base::readFileBytes(pdf.toStdString()));
    return 0;
}

int runPrint(const QStringList& arguments)
{
    const CommandInfo info {
        "print", "--printer NAME [options] FILE\n       morvel-batch print --printer NAME --sample [options]",
        QString("Sends cards to the printer NAME as one print job titled \"PrintTarsel\".\n") + PagesHelp
            + "\nThe texts are placed at the printer's resolution."};
    QList<QCommandLineOption> options {
        {"printer", "The printer, by its name in the system's printer list (required).", "NAME"},
        {"copies", "Print N copies of the job, 1 to 999 (default 1).", "N"},
    };
    options += pageOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 1))
        return 0;
    if (!line.isSet("printer"))
        throw UsageError("no printer: --printer NAME is required");
    const QString name = line.value("printer");
    const int copies = line.number("copies", 1, 999, 1);
    const CardPages cards = cardPagesFrom(line);
    if (!QPrinterInfo::availablePrinterNames().contains(name))
        throw base::AppError("there is no printer named '" + name.toStdString() + "'");

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    printer.setDocName(JobTitle);
    printer.setCopyCount(copies);
    Progress progress("print");
    printPages(printer, cards, progress);
    return 0;
}

} // namespace batch
