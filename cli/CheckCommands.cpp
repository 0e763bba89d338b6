// morvel-batch check and calibration: the check before printing, and the card that
// shows how far a printer moves its output.
#include "Commands.h"

#include "CardPages.h"
#include "CommandLine.h"
#include "Cp1251.h"
#include "OutputFiles.h"
#include "PageSetup.h"
#include "PrintJob.h"
#include "PrintSystem.h"
#include "QtPrintJob.h"
#include "QtText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>

#include <cstdio>

namespace batch {

namespace {

// This value is both the resolution check measures at without --printer and the resolution
// calibration sets on a PDF; it is passed as number()'s fallback.
constexpr int DefaultDpi = 600;

// The problems as the text form's lines, or as one JSON array of {row, field, problem}
// where "problem" is the line's words after "row N: ".
std::string problemReport(const std::vector<output::CheckProblem>& problems, bool json)
{
    // Each problem is converted from Windows-1251 to UTF-8 and ended by \n. An empty list gives an
    // empty string, so nothing is written.
    if (!json) {
        std::string lines;
        for (const auto& problem : problems)
            lines += cp1251::toUtf8(output::problemText(problem)) + "\n";
        return lines;
    }
    // The field and the problem's words go through fromCp1251 so that JSON carries them as Unicode
    // text. An empty list still gives an empty array.
    QJsonArray array;
    for (const auto& problem : problems)
        array.append(QJsonObject {
            {"row", problem.row},
            {"field", fromCp1251(output::problemField(problem))},
            {"problem", fromCp1251(output::problemWords(problem))},
        });
    return QJsonDocument(array).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace

// Options are checked first, then the resolution is chosen, the cards are measured, and the report
// is written. The exit status says whether any problem was found.
int runCheck(const QStringList& arguments)
{
    const CommandInfo info {
        "check", "[options] FILE",
        "Checks the cards of a record file before they are printed: one line on standard\n"
        "output for each text too long for its box (measured at the printer's resolution,\n"
        "as the window's preview warns) and for each row whose name is empty, such as\n"
        "  row 12: \"Фамилия\" is too long\n"
        "With --photos DIR, also for each card whose photo is not in DIR or cannot be read:\n"
        "  row 4: no photo \"К-5000\" in the photo folder\n"
        "With a code on the card (Card.ini, or --code), also for each value the code cannot hold:\n"
        "  row 3: \"Код\" (К-5111) holds characters Code 128 cannot hold\n"
        "And for a side's background image of Card.ini that cannot be read (row 0 in JSON):\n"
        "  the front's background /srv/art/front.svg cannot be read (reason)\n"
        "Exit status 1 when there is any, 0 when there is none. With --format json, standard\n"
        "output is one JSON array of {row, field, problem}, the problem in the line's words.\n"
        "The resolution is --dpi N (600 by default), or that of --printer NAME."};
    QList<QCommandLineOption> options {
        {"dpi", "Measure the texts at N dots per inch, 72 to 4800 (default 600).", "N"},
        {"printer", "Measure at the resolution of the printer NAME, set up with its profile.", "NAME"},
        {"format", "Write the problems as text, a line each (default), or as json.", "FORM"},
    };
    options += cardOptions();
    CommandLine line(info, options);
    // One FILE argument is allowed. parse() returns false only after printing the help, and the
    // command then ends with 0 without checking anything.
    if (!line.parse(arguments, 1))
        return 0;
    // Both options choose the resolution, so only one may be given. This is checked before
    // number() so that the conflict is reported first.
    if (line.isSet("dpi") && line.isSet("printer"))
        throw UsageError("--dpi and --printer do not go together");
    // The format is compared as decoded text, but the error quotes the raw bytes given.
    const QString format = line.isSet("format") ? line.value("format") : "text";
    if (format != "text" && format != "json")
        throw UsageError("--format is text or json, not '" + base::shownPath(line.text("format")) + "'");
    // Without --dpi this is 600. With --printer it is replaced below, since --dpi cannot be set
    // alongside it.
    const int dpi = line.number("dpi", 72, 4800, DefaultDpi);
    const CardJob job = cardJobFrom(line);

    // A --dpi value applies to both axes; a printer's own resolution may differ between them.
    output::Dpi resolution {dpi, dpi};
    if (line.isSet("printer")) {
        const std::string name = line.text("printer");
        print_system::requirePrinter(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(QString::fromStdString(name));
        // The profile and the two-sidedness are applied before the resolution is read, so the
        // texts are measured at the resolution that page setup leaves the printer with.
        applyPageSetup(printer, profileFrom(line, name), job.sides == output::Sides::Both);
        resolution = printerResolution(printer);
    }
    const auto problems = checkCards(job, resolution);
    const std::string report = problemReport(problems, format == "json");
    // A list that does not reach its reader is a failure of its own, said as such.
    writeOutput(std::string(StandardOutput), [&](const base::ByteSink& write) { write(report); });
    // A failed write has already thrown by this point, so exit status 1 here means only that
    // problems were found.
    return problems.empty() ? 0 : 1;
}

// Exactly one destination is taken: a PDF file or a printer. The card layout is loaded from the
// settings, the page is set up with the profile, and the calibration card is printed. A note from
// the print job goes to standard error.
int runCalibration(const QStringList& arguments)
{
    const CommandInfo info {
        "calibration", "-o OUT.pdf [options]\n       morvel-batch calibration --printer NAME [options]",
        "Prints the calibration card: the card's outline with a cross on each corner and\n"
        "rulers of 1 mm ticks along its top and left edges, numbered every 5 mm, placed as\n"
        "cards are placed. Lay a card on the print and read how far it is off: the\n"
        "correction for the printer's profile. It goes to the PDF file OUT (with the profile\n"
        "of --profile NAME, or none) or to the printer NAME (with that printer's profile).\n"
        + QString(ProfileHelp)};
    QList<QCommandLineOption> options {
        {{"o", "output"}, "Write the PDF file OUT.", "OUT"},
        {"printer", "Print on the printer NAME, by its name in the system's printer list.", "NAME"},
        {"profile", "With -o: place the card as the printer profile NAME of Printers.ini does.", "NAME"},
        {"dpi", "With -o: place it at N dots per inch, 72 to 4800 (default 600).", "N"},
        {"side", "The side the correction is for: front (default), back, or both (two pages).", "SIDE"},
        {"settings", "Read Morvel.ini, Dim.ini and Printers.ini from DIR.", "DIR"},
    };
    options += profileOptions();
    CommandLine line(info, options);
    // No positional argument is taken, so any argument is a usage error.
    if (!line.parse(arguments, 0))
        return 0;
    // The two option tests are equal both when neither is given and when both are, and those two
    // cases are the ones refused.
    if (line.isSet("output") == line.isSet("printer"))
        throw UsageError("one of -o OUT.pdf and --printer NAME is required");
    // A printer brings its own profile and resolution, so these options are refused with it rather
    // than ignored.
    if (line.isSet("printer") && (line.isSet("profile") || line.isSet("dpi")))
        throw UsageError("--profile and --dpi go with -o: a printer has its own");
    const int dpi = line.number("dpi", 72, 4800, DefaultDpi);
    const output::Sides sides = sidesFrom(line);
    layout::CardLayout card;
    int charset = 0;
    // The settings directory fills both `card` and `charset`; charset starts at 0 before it is
    // loaded.
    loadLayout(settingsDir(line), card, charset);

    QPrinter printer(QPrinter::HighResolution);
    layout::PrinterProfile profile;
    // For a printer, the profile is looked up by the printer's name. For a PDF, it comes from
    // --profile, which may be absent.
    if (line.isSet("printer")) {
        const std::string name = line.text("printer");
        profile = profileFrom(line, name);
        print_system::requirePrinter(name);
        printer.setPrinterName(QString::fromStdString(name));
    } else {
        profile = profileFrom(line);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(line.value("output"));
        // Only the PDF has its resolution set; a printer keeps its own.
        printer.setResolution(dpi);
    }
    printer.setDocName(PrintJobTitle);
    const bool twoSided = sides == output::Sides::Both;
    // Page setup comes after the output and resolution are chosen, so printerResolution() below
    // reports what the card is placed at.
    applyPageSetup(printer, profile, twoSided);
    // The output path is given only for a PDF; for a printer an empty string is passed.
    QtPrintJob job(printer, duplexFor(profile, twoSided), QDir::tempPath(),
                   line.isSet("printer") ? std::string() : line.text("output"));
    const PrintOutcome outcome = printCalibrationCard(job, card, charset, profile, printerResolution(printer), sides);
    // A note does not change the exit status, which stays 0.
    if (!outcome.note.empty())
        std::fprintf(stderr, "morvel-batch calibration: %s\n", outcome.note.c_str());
    return 0;
}

} // namespace batch
