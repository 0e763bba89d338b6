// morvel-batch register, and print's part in the issuing register.
#include "RegisterCommand.h"

#include "Commands.h"
#include "Cp1251.h"
#include "IssuedPrinting.h"
#include "OptionsFile.h"
#include "OutputFiles.h"
#include "RegisterText.h"

#include <cstdio>
#include <filesystem>

namespace batch {

namespace {

const char* const RegisterHelp =
    "The register is the SQLite file ~/.local/share/Morvel/register.sqlite unless Options.ini\n"
    "in the settings directory names another (register-database=FILE or a postgresql:// URI)\n"
    "or says register=off; --register names one for this run.";

QCommandLineOption registerOption()
{
    return {"register", "The register: an SQLite FILE, or a PostgreSQL URI (postgresql://host/dbname).", "URI|FILE"};
}

// The register this run uses; nothing when it is off.
std::optional<std::string> registerOf(const CommandLine& line)
{
    const std::filesystem::path settings = settingsDir(line);
    return registerSpec(layout::loadOptions(settings), settings, line.text("register"));
}

std::string cardCount(int cards) { return std::to_string(cards) + (cards == 1 ? " card" : " cards"); }

// What the register shows of an issued number, for the line that refuses it.
std::string issuedText(const issuing::IssueMark& mark)
{
    if (mark.completed > 0)
        return cardCount(mark.completed) + " printed, the last at " + mark.lastCompleted;
    return cardCount(mark.issued) + (mark.pending ? " in the print queue" : " sent, not known as printed");
}

} // namespace

QList<QCommandLineOption> registerPrintOptions()
{
    return {
        registerOption(),
        {"reason",
         "Print the cards whose service number the register shows as issued again, for the REASON: lost, "
         "damaged, changed (data changed) or other.",
         "REASON"},
        {"note", "A note on the reprinted cards' rows in the register (with --reason).", "TEXT"},
        {"skip-issued", "Leave out the cards whose service number the register shows as issued."},
    };
}

std::optional<IssuedCards> issuedCards(const CommandLine& line, CardJob& job, const std::string& printer, int copies)
{
    std::optional<issuing::Reason> reason;
    if (line.isSet("reason")) {
        reason = issuing::parseReason(line.text("reason"));
        if (!reason || *reason == issuing::Reason::First)
            throw UsageError("--reason is lost, damaged, changed or other, not '" + base::shownPath(line.text("reason"))
                             + "'");
        if (line.isSet("skip-issued"))
            throw UsageError("--reason prints the issued cards again and --skip-issued leaves them out: give one");
    }
    if (line.isSet("note") && !reason)
        throw UsageError("--note goes with --reason");
    if (job.request.setupMode)
        return std::nullopt;
    const auto spec = registerOf(line);
    if (!spec)
        return std::nullopt;

    IssuedCards issued;
    issued.store = issuing::openStore(*spec);
    std::vector<issuing::IssueMark> marks = cardMarks(*issued.store, *job.cards);
    const std::vector<std::size_t> reprints = issuing::issuedPositions(marks);
    if (!reprints.empty() && !reason) {
        if (line.isSet("skip-issued")) {
            std::vector<std::size_t> kept;
            std::vector<issuing::IssueMark> keptMarks;
            for (std::size_t i = 0; i < marks.size(); ++i) {
                if (!marks[i].isIssued()) {
                    kept.push_back(i);
                    keptMarks.push_back(marks[i]);
                }
            }
            keepCards(job, std::move(kept));
            marks = std::move(keptMarks);
        } else {
            for (const std::size_t i : reprints)
                std::fprintf(stderr, "row %d: %s is issued (%s)\n", job.cards->row(i),
                             cp1251::toUtf8(job.cards->serviceNumber(i)).c_str(), issuedText(marks[i]).c_str());
            throw base::AppError(std::to_string(reprints.size()) + (reprints.size() == 1 ? " card is" : " cards are")
                                 + " issued already, nothing printed: --reason lost|damaged|changed|other prints "
                                   "them again, --skip-issued leaves them out");
        }
    }

    IssueDetails details;
    details.printer = printer;
    details.sides = job.sides;
    details.copies = copies;
    details.listFile = std::filesystem::absolute(line.argumentBytes(0)).lexically_normal().native();
    details.reprintReason = reason.value_or(issuing::Reason::Other);
    details.note = cp1251::fromUtf16(line.value("note").toStdU16String());
    issued.rows = issueRows(*job.cards, marks, details);
    return issued;
}

namespace {

std::string dayStart(const CommandLine& line, const char* option, bool dayAfter)
{
    const auto start = dayStartTime(line.text(option), dayAfter);
    if (!start)
        throw UsageError(std::string("--") + option + " takes a day as YYYY-MM-DD, not '"
                         + base::shownPath(line.text(option)) + "'");
    return *start;
}

issuing::ListFilter filterFrom(const CommandLine& line)
{
    issuing::ListFilter filter;
    filter.number = cp1251::fromUtf16(line.value("number").toStdU16String());
    if (line.isSet("since"))
        filter.since = dayStart(line, "since", false);
    if (line.isSet("until"))
        filter.until = dayStart(line, "until", true);
    return filter;
}

QList<QCommandLineOption> filterOptions()
{
    return {
        {"number", "Only the cards of the service number N (spaces around it and letter case aside).", "N"},
        {"since", "Only cards from the day DATE (YYYY-MM-DD, local time) on.", "DATE"},
        {"until", "Only cards up to the day DATE, that day included.", "DATE"},
        registerOption(),
        {"settings", "Read Options.ini from DIR.", "DIR"},
    };
}

// The register to read: it must be there already.
std::unique_ptr<issuing::Store> openRegister(const CommandLine& line)
{
    const auto spec = registerOf(line);
    if (!spec)
        throw base::AppError("the register is off (register=off in Options.ini): --register names one to read");
    if (!issuing::isServerAddress(*spec) && !std::filesystem::exists(*spec))
        throw base::AppError("there is no register " + base::shownPath(*spec) + " (nothing was printed with it yet)");
    return issuing::openStore(*spec);
}

int runList(const QStringList& arguments)
{
    const CommandInfo info {"register list", "[options]",
                            QString("Lists the cards of the issuing register, newest first: every card printed, with its\n"
                                    "printer, print job, outcome and reason. The csv form has the columns\n")
                                + QString::fromUtf8(issuing::CsvHeader.data(), issuing::CsvHeader.size() - 2)
                                + "\n(UTF-8 with a byte-order mark, as spreadsheet programs open it).\n" + RegisterHelp};
    QList<QCommandLineOption> options {{"format", "text (default), csv or json.", "FORMAT"}};
    options += filterOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 0))
        return 0;
    const std::string format = line.isSet("format") ? line.text("format") : "text";
    if (format != "text" && format != "csv" && format != "json")
        throw UsageError("--format is text, csv or json, not '" + base::shownPath(format) + "'");
    const issuing::ListFilter filter = filterFrom(line);
    const auto store = openRegister(line);
    writeOutput(std::string(StandardOutput), [&](const base::ByteSink& sink) {
        if (format == "csv")
            return issuing::writeCsv(*store, filter, sink);
        bool first = true;
        if (format == "json")
            sink("[");
        store->forEachRow(filter, [&](const issuing::IssueRow& row) {
            if (format == "json")
                sink((first ? "\n" : ",\n") + issuing::jsonObject(row));
            else
                sink(issuing::textLine(row));
            first = false;
        });
        if (format == "json")
            sink(first ? "]\n" : "\n]\n");
    });
    return 0;
}

int runExport(const QStringList& arguments)
{
    const CommandInfo info {"register export", "-o FILE.csv [options]",
                            QString("Writes the cards of the issuing register to FILE as 'register list --format csv'\n"
                                    "lists them, whole or not at all.\n")
                                + RegisterHelp};
    QList<QCommandLineOption> options {{{"o", "output"}, "Write the CSV file FILE (required).", "FILE"}};
    options += filterOptions();
    CommandLine line(info, options);
    if (!line.parse(arguments, 0))
        return 0;
    if (!line.isSet("output"))
        throw UsageError("no output file: -o FILE.csv is required");
    const issuing::ListFilter filter = filterFrom(line);
    const auto store = openRegister(line);
    writeOutput(line.text("output"), [&](const base::ByteSink& sink) { issuing::writeCsv(*store, filter, sink); }, true);
    return 0;
}

int runRefresh(const QStringList& arguments)
{
    const CommandInfo info {"register refresh", "[options]",
                            QString("Asks the print system what became of the jobs printed from this desk that it had\n"
                                    "not finished (sent, pending or held), and records their outcomes: completed,\n"
                                    "cancelled, aborted, or still pending or held. One line per job whose outcome\n"
                                    "changed.\n")
                                + RegisterHelp};
    QList<QCommandLineOption> options {registerOption(), {"settings", "Read Options.ini from DIR.", "DIR"}};
    CommandLine line(info, options);
    if (!line.parse(arguments, 0))
        return 0;
    const auto store = openRegister(line);
    for (const RefreshedJob& job : refreshOutcomes(*store))
        if (job.now != job.job.outcome)
            std::printf("job %d on %s: %s\n", job.job.printJob, job.job.printer.c_str(), issuing::outcomeName(job.now));
    return 0;
}

} // namespace

int runRegister(const QStringList& arguments)
{
    const QString help = "Usage: morvel-batch register list|export|refresh [options]\n"
                         "\n"
                         "The issuing register: every card printed, for whom, on which printer, why, and\n"
                         "what became of its job.\n"
                         "\n"
                         "  list     list the cards, newest first (text, csv or json)\n"
                         "  export   write them to a CSV file\n"
                         "  refresh  record the outcomes of unfinished jobs from the print system\n"
                         "\n"
                         "'morvel-batch register COMMAND --help' describes each.\n";
    if (arguments.isEmpty())
        throw UsageError("no register command: list, export or refresh");
    const QString command = arguments.first();
    if (command == "--help" || command == "-h") {
        std::fputs(help.toStdString().c_str(), stdout);
        return 0;
    }
    if (command == "list")
        return runList(arguments.mid(1));
    if (command == "export")
        return runExport(arguments.mid(1));
    if (command == "refresh")
        return runRefresh(arguments.mid(1));
    throw UsageError("unknown register command '" + base::shownPath(command.toLatin1().toStdString())
                     + "': list, export or refresh");
}

} // namespace batch
