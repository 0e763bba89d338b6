// morvel-batch cards and print: the window's printed card pages, for many records at once.
#include "Commands.h"

#include "CardPages.h"
#include "CommandLine.h"
#include "Files.h"
#include "OutputFiles.h"
#include "PrintJob.h"
#include "PrintSystem.h"
#include "RegisterCommand.h"

#include <QPrinter>

#include <cstdio>

namespace batch {

namespace {

// The resolution `cards` places the texts at when --dpi is not given; `print` sets none and takes
// the printer's own, which printJob reads back through printerResolution.
constexpr int DefaultDpi = 600;

} // namespace

// Builds the card job and profile from the options, then writes the whole PDF through printJob.
// When parse returns false the command stops with status 0 and writes nothing.
int runCards(const QStringList& arguments)
{
    const CommandInfo info {
        "cards", QString("[options] FILE -o OUT.pdf\n       morvel-batch cards --sample -o OUT.pdf [options]"),
        QString("Writes cards to the PDF file OUT.\n") + PagesHelp
            + "\nThe page is the default page of a PDF printer; --dpi sets the resolution the\n"
              "texts are placed at, so the layout's pixel positions can be checked in the output.\n"
              "No printer profile applies unless --profile names one.\n"
            + ProfileHelp};
    QList<QCommandLineOption> options {
        {{"o", "output"}, "Write the PDF file OUT (required).", "OUT"},
        {"dpi", "Place the texts at N dots per inch, 72 to 4800 (default 600).", "N"},
        {"profile", "Place the cards as the printer profile NAME of Printers.ini does.", "NAME"},
    };
    options += cardOptions() + pageOptions() + profileOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 1))
        return 0;
    if (!line.isSet("output"))
        throw UsageError("no output file: -o OUT.pdf is required");
    const std::string output = line.text("output");
    // --dpi must lie from 72 to 4800; without it the texts are placed at DefaultDpi.
    const int dpi = line.number("dpi", 72, 4800, DefaultDpi);
    // The output name is compared with the record file's bytes before the job is built, so this
    // check happens before the record file is read or the PDF opened. With --sample there is no
    // argument and no check.
    if (!line.arguments().isEmpty())
        refuseToReplaceInput(output, line.argumentBytes(0));
    CardJob job = cardJobFrom(line);
    // Without a printer name, profileFrom takes the --profile NAME profile, or the default one,
    // with the override options applied on top.
    const layout::PrinterProfile profile = profileFrom(line);

    // The job is made aside, verified, and then written whole: a failure leaves no
    // part of it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(output));
    // This resolution is the one printJob reads back as the job's dpi, so --dpi decides where the
    // texts land in the PDF.
    printer.setResolution(dpi);
    printer.setDocName(PrintJobTitle);
    PrintOutcome outcome;
    {
        // The block ends the Progress before reportOutcome writes, so the outcome lines follow the
        // finished progress line.
        Progress progress("cards");
        outcome = printJob(printer, job, profile, line, progress);
    }
    reportOutcome(line, job, outcome);
    return 0;
}

int runPrint(const QStringList& arguments)
{
    const CommandInfo info {
        "print", "--printer NAME [options] FILE\n       morvel-batch print --printer NAME --sample [options]",
        QString("Sends cards to the printer NAME as one print job titled \"") + PrintJobTitle + "\".\n" + PagesHelp
            + "\nThe texts are placed at the printer's resolution, the card as the printer's\n"
              "profile in Printers.ini places it.\n"
            + ProfileHelp
            + "\nEvery card is recorded in the issuing register before the job is sent (see\n"
              "'morvel-batch register --help'); cards whose service number it shows as issued\n"
              "are refused unless --reason or --skip-issued says what to do with them.\n"};
    QList<QCommandLineOption> options {
        {"printer", "The printer, by its name in the system's printer list (required).", "NAME"},
        {"copies", "Print N copies of the job, 1 to 999 (default 1).", "N"},
    };
    options += cardOptions() + pageOptions() + profileOptions() + registerPrintOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 1))
        return 0;
    if (!line.isSet("printer"))
        throw UsageError("no printer: --printer NAME is required");
    const std::string name = line.text("printer");
    // --copies must lie from 1 to 999 and defaults to 1; the same count goes to issuedCards and to
    // the printer.
    const int copies = line.number("copies", 1, 999, 1);
    CardJob job = cardJobFrom(line);
    // With a printer name, the profile is that printer's entry in Printers.ini; --profile is not
    // consulted.
    const layout::PrinterProfile profile = profileFrom(line, name);
    // The printer is checked before issuedCards, so the register is only reached for a printer
    // that passes this check.
    print_system::requirePrinter(name);
    std::optional<IssuedCards> issued = issuedCards(line, job, name, copies);
    // issuedCards can leave the job with no cards when --skip-issued drops every issued one; the
    // run then ends with status 0 and sends no job.
    if (job.cards->size() == 0) {
        std::fprintf(stderr, "morvel-batch print: every card is issued already: nothing printed (--skip-issued)\n");
        return 0;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(name));
    printer.setDocName(PrintJobTitle);
    printer.setCopyCount(copies);
    PrintOutcome outcome;
    {
        Progress progress("print");
        // The register is handed to printJob only when issuedCards returned one; otherwise the
        // cards print without recording.
        outcome = printJob(printer, job, profile, line, progress, issued ? &*issued : nullptr);
    }
    reportOutcome(line, job, outcome);
    return 0;
}

} // namespace batch
