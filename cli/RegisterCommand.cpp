// morvel-batch register, and print's part in the issuing register.
#include "RegisterCommand.h"

#include "Commands.h"
#include "Cp1251.h"
#include "IssuedPrinting.h"
#include "OptionsFile.h"
#include "OutputFiles.h"
#include "ListSearch.h"
#include "RegisterText.h"
#include "ServiceNumber.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <unordered_set>

namespace batch {

namespace {

// Appended to the help of every register subcommand, so each one describes how the register is
// chosen.
const char* const RegisterHelp =
    "The register is the SQLite file ~/.local/share/Morvel/register.sqlite unless Options.ini\n"
    "in the settings directory names another (register-database=FILE or a postgresql:// URI)\n"
    "or says register=off; --register names one for this run.";

// Shared by print's options, the list/export filters, refresh and card, so --register reads the
// same everywhere.
QCommandLineOption registerOption()
{
    return {"register", "The register: an SQLite FILE, or a PostgreSQL URI (postgresql://host/dbname).", "URI|FILE"};
}

// The register this run uses; nothing when it is off. A name that is no register is
// refused here, before anything else is done.
std::optional<std::string> registerOf(const CommandLine& line)
{
    // The spec is chosen from Options.ini in the settings directory and the --register text, which
    // overrides it for this run; an empty optional means the register is off.
    const std::filesystem::path settings = settingsDir(line);
    const auto spec = registerSpec(layout::loadOptions(settings), settings, line.text("register"));
    // A spec that cannot name a register throws here, before any register is opened or made, so a
    // bad name never leaves a new file behind.
    if (spec)
        if (const auto misnamed = issuing::misnamedRegister(*spec))
            throw base::AppError(*misnamed);
    return spec;
}

// forReading is passed through to openRegister. The notes go to standard error so that standard
// output stays free for a listing's rows.
OpenedRegister openedRegister(const CommandLine& line, const std::string& spec, const char* command,
                              bool forReading = false)
{
    OpenedRegister opened = openRegister(spec, layout::loadOptions(settingsDir(line)), forReading);
    if (opened.made)
        std::fprintf(stderr, "morvel-batch %s: a new register was made at %s\n", command,
                     opened.store->where().c_str());
    // Replayed outcomes are ones kept on this desk that are now written into the register. The
    // count picks singular or plural: 1 gives "1 job outcome", 3 gives "3 job outcomes".
    if (opened.replayed > 0)
        std::fprintf(stderr, "morvel-batch %s: %d job outcome%s kept on this desk written into the register\n",
                     command, opened.replayed, opened.replayed == 1 ? "" : "s");
    return opened;
}

// For example, 1 gives "1 card" and 4 gives "4 cards".
std::string cardCount(int cards) { return std::to_string(cards) + (cards == 1 ? " card" : " cards"); }

// What the register shows of an issued number, for the line that refuses it.
std::string issuedText(const std::string& number, const issuing::IssueMark& mark)
{
    std::string text = cardCount(mark.issued);
    // newest() may give no card, and then the text is only the count, such as "2 cards"; otherwise
    // the newest card's identity, local time, desk, operator and outcome follow.
    if (const issuing::CardFacts* newest = mark.newest())
        text += ", the newest " + cp1251::toUtf8(issuing::cardIdentity(number, newest->issue)) + " of "
            + issuing::localTimeText(newest->time) + " at desk " + newest->desk + " by " + newest->operatorName
            + ", " + issuing::outcomeName(newest->outcome);
    return text;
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

// The options are checked first, so a misused --reason or --note is reported even in setup mode or
// when the register is off. Only then is the register opened and each card planned against it.
std::optional<IssuedCards> issuedCards(const CommandLine& line, CardJob& job, const std::string& printer, int copies)
{
    std::optional<issuing::Reason> reason;
    if (line.isSet("reason")) {
        reason = issuing::parseReason(line.text("reason"));
        // An unknown reason and Reason::First are both refused: a reprint needs one of the four
        // reprint reasons.
        if (!reason || *reason == issuing::Reason::First)
            throw UsageError("--reason is lost, damaged, changed or other, not '" + base::shownPath(line.text("reason"))
                             + "'");
        if (line.isSet("skip-issued"))
            throw UsageError("--reason prints the issued cards again and --skip-issued leaves them out: give one");
    }
    if (line.isSet("note") && !reason)
        throw UsageError("--note goes with --reason");
    // In setup mode no register rows are made and nothing is opened.
    if (job.request.setupMode)
        return std::nullopt;
    const auto spec = registerOf(line);
    if (!spec)
        return std::nullopt;

    const layout::Options options = layout::loadOptions(settingsDir(line));
    IssueDetails details;
    details.printer = printer;
    details.sides = job.sides;
    details.copies = copies;
    // The list file is recorded as an absolute, lexically normal path built from the first
    // argument's bytes, so a relative name run from different folders gives the same path.
    details.listFile = std::filesystem::absolute(line.argumentBytes(0)).lexically_normal().native();
    // Without --reason, Other is what goes into the details.
    details.reprintReason = reason.value_or(issuing::Reason::Other);
    details.note = cp1251::fromUtf16(line.value("note").toStdU16String());
    details.validity = cardValidity(options);

    IssuedCards issued;
    // "print" names the command in the stderr notes of openedRegister; only the store is kept from
    // the opened register.
    issued.store = openedRegister(line, *spec, "print").store;
    issued.context = planContext(*issued.store, options);
    // The plan holds a mark per card index of job.cards; reprints() gives the indices whose number
    // the register shows as issued.
    CardsPlan plan = planJob(*issued.store, *job.cards, job.sides, issued.context);
    const std::vector<std::size_t> reprints = plan.reprints();
    if (!reprints.empty() && !reason) {
        if (line.isSet("skip-issued")) {
            // keepCards changes job.cards, so the plan is made again: its marks must line up with
            // the new indices before issueRows reads them.
            keepCards(job, withoutReprints(plan));
            plan = planJob(*issued.store, *job.cards, job.sides, issued.context);
        } else {
            // Each refused card is named with its list row and what the register holds for it, all
            // before the throw, so one run reports every clash.
            for (const std::size_t i : reprints) {
                const std::string number = job.cards->serviceNumber(i);
                std::fprintf(stderr, "row %d: %s is issued (%s)\n", job.cards->row(i), cp1251::toUtf8(number).c_str(),
                             issuedText(number, plan.marks[i]).c_str());
            }
            // The count picks the verb: 1 gives "1 card is issued already", 3 gives "3 cards are
            // issued already".
            throw base::AppError(std::to_string(reprints.size()) + (reprints.size() == 1 ? " card is" : " cards are")
                                 + " issued already, nothing printed: --reason lost|damaged|changed|other prints "
                                   "them again, --skip-issued leaves them out");
        }
    }
    // The rows are built from the final plan, so with --skip-issued they cover only the cards left
    // in the job.
    issued.rows = issueRows(*job.cards, plan, details, issued.context);
    return issued;
}

namespace {

std::string dayStart(const CommandLine& line, const char* option, bool dayAfter)
{
    // dayAfter moves the start to the following day, which --until uses so that the day it names
    // is included.
    const auto start = dayStartTime(line.text(option), dayAfter);
    if (!start)
        throw UsageError(std::string("--") + option + " takes a day as YYYY-MM-DD, not '"
                         + base::shownPath(line.text(option)) + "'");
    return *start;
}

// An unset --number converts to an empty number; --since and --until stay unset unless given.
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

// Used by both list and export, so the two select rows the same way.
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

// The register to read (or, `forWriting`, to add to): it must be there already.
std::unique_ptr<issuing::Store> openRegister(const CommandLine& line, const char* command, bool forWriting = false)
{
    // This overload refuses an off register, where print would simply skip it.
    const auto spec = registerOf(line);
    if (!spec)
        throw base::AppError("the register is off (register=off in Options.ini): --register names one to read");
    // Server addresses skip the file check. std::filesystem::exists follows links, so a dangling
    // symbolic link counts as missing; is_symlink tells that case apart so the message can name
    // the link's target.
    if (!issuing::isServerAddress(*spec) && !std::filesystem::exists(*spec)) {
        std::error_code unread;
        if (std::filesystem::is_symlink(*spec, unread))
            throw base::AppError("there is no register " + base::shownPath(*spec) + ": it is a symbolic link to "
                                 + base::shownPath(std::filesystem::read_symlink(*spec, unread))
                                 + ", which does not exist");
        throw base::AppError("there is no register " + base::shownPath(*spec) + " (nothing was printed with it yet)");
    }
    // forWriting is inverted into openedRegister's forReading flag.
    return openedRegister(line, *spec, command, !forWriting).store;
}

std::string formatOf(const CommandLine& line)
{
    // Without --format the text form is used; any value other than text, csv or json is a usage
    // error.
    const std::string format = line.isSet("format") ? line.text("format") : "text";
    if (format != "text" && format != "csv" && format != "json")
        throw UsageError("--format is text, csv or json, not '" + base::shownPath(format) + "'");
    return format;
}

// Writes rows of a table in a format to standard output: `each` hands each row's
// fields to the function it is given.
void writeTable(const std::string& format, const issuing::TextTable& table,
                const std::function<void(const std::function<void(const std::vector<std::string>&)>&)>& each)
{
    writeOutput(std::string(StandardOutput), [&](const base::ByteSink& sink) {
        // `first` records that no row has been written yet. It puts the json separator before
        // every object but the first, and makes the closing bracket differ.
        bool first = true;
        if (format == "csv") {
            sink(issuing::Utf8Bom);
            sink(issuing::csvHeader(table));
        } else if (format == "json") {
            sink("[");
        } else {
            sink(issuing::textHeader(table));
        }
        each([&](const std::vector<std::string>& fields) {
            if (format == "csv")
                sink(issuing::csvLine(fields));
            else if (format == "json")
                sink((first ? "\n" : ",\n") + issuing::jsonObject(table, fields));
            else
                sink(issuing::textLine(fields));
            first = false;
        });
        // With no rows, json gives "[]\n"; with two rows it gives "[\n{...},\n{...}\n]\n".
        if (format == "json")
            sink(first ? "]\n" : "\n]\n");
    });
}

int runList(const QStringList& arguments)
{
    const CommandInfo info {"register list", "[options]",
                            QString("Lists the cards of the issuing register, newest first: every card printed, with its\n"
                                    "printer, print job, outcome and reason, its card (number/issue) and the card's\n"
                                    "state today. The csv form has the columns\n")
                                + QString::fromStdString(issuing::csvHeader(issuing::RowTable)).trimmed()
                                + "\n(UTF-8 with a byte-order mark, as spreadsheet programs open it; a cell that a\n"
                                  "spreadsheet would take for a formula starts with '). Times are UTC in the csv\n"
                                  "and json forms, local in the text form.\n"
                                + RegisterHelp};
    QList<QCommandLineOption> options {{"format", "text (default), csv or json.", "FORMAT"}};
    options += filterOptions();
    CommandLine line(info, options);
    // When parse returns false the command ends with 0 without opening the register.
    if (!line.parse(arguments, 0))
        return 0;
    // The format and filter are checked before the register is opened, so a usage error never
    // opens or reports a register.
    const std::string format = formatOf(line);
    const issuing::ListFilter filter = filterFrom(line);
    const auto store = openRegister(line, "register list");
    writeTable(format, issuing::RowTable, [&](const auto& write) {
        store->forEachRow(filter, [&](const issuing::IssueRow& row) {
            // Passing true for the text form is what gives local times there, where csv and json
            // use UTC.
            write(issuing::rowFields(row, format == "text"));
        });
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
    // -o is required, and its absence is caught before the register is opened.
    if (!line.isSet("output"))
        throw UsageError("no output file: -o FILE.csv is required");
    const issuing::ListFilter filter = filterFrom(line);
    const auto store = openRegister(line, "register export");
    // The true argument goes to writeOutput together with this file; the help says the file is
    // written whole or not at all.
    writeOutput(line.text("output"), [&](const base::ByteSink& sink) { issuing::writeCsv(*store, filter, sink); }, true);
    return 0;
}

int runRefresh(const QStringList& arguments)
{
    const CommandInfo info {"register refresh", "[options]",
                            QString("Asks the print system what became of the jobs printed from this desk by this\n"
                                    "operator that it had not finished (sent, pending or held), and records their\n"
                                    "outcomes: completed, cancelled, aborted, or still pending or held. One line per\n"
                                    "job whose outcome changed. Outcomes kept on this desk because the register\n"
                                    "could not be written are written into it first.\n")
                                + RegisterHelp};
    QList<QCommandLineOption> options {registerOption(), {"settings", "Read Options.ini from DIR.", "DIR"}};
    CommandLine line(info, options);
    if (!line.parse(arguments, 0))
        return 0;
    // Refresh opens the register for writing, so outcomes kept on this desk are written first, as
    // the help says.
    const auto store = openRegister(line, "register refresh", true);
    int changed = 0;
    // Only the jobs returned for this desk's name, read from Options.ini, are asked about.
    for (const RefreshedJob& job : refreshOutcomes(*store, deskName(layout::loadOptions(settingsDir(line))))) {
        // A job prints a line only when its new outcome differs from the recorded one, and only
        // those are counted.
        if (job.now != job.job.outcome) {
            std::printf("job %d on %s: %s\n", job.job.printJob, job.job.printer.c_str(), issuing::outcomeName(job.now));
            ++changed;
        }
    }
    // The summary goes to standard error, while standard output holds only the changed jobs.
    std::fprintf(stderr, "morvel-batch register refresh: %s\n",
                 changed == 0 ? "no outcome changed" : (std::to_string(changed) + " changed").c_str());
    return 0;
}

// The service number keys of a record file's lines.
std::unordered_set<std::string> listedNumberKeys(const CommandLine& line, const std::string& path)
{
    // Each line's second field, index 1, is taken as the service number and passed through
    // serviceNumberKey. The same function keys the card numbers in runCardList, so both sides
    // compare alike; a number listed twice gives one key.
    const records::RecordText list = loadRecordFile(line, path);
    std::unordered_set<std::string> keys;
    keys.reserve(list.count());
    for (std::size_t i = 0; i < list.count(); ++i)
        keys.insert(records::serviceNumberKey(records::recordField(list.line(i), 1)));
    return keys;
}

// A day given to an option, checked.
std::string dayOption(const CommandLine& line, const char* option, const std::string& otherwise)
{
    // When the option is unset, `otherwise` is returned unchecked; a given day must pass isDate.
    if (!line.isSet(option))
        return otherwise;
    const std::string day = line.text(option);
    if (!issuing::isDate(day))
        throw UsageError(std::string("--") + option + " takes a day as YYYY-MM-DD, not '" + base::shownPath(day) + "'");
    return day;
}

int runCardChange(const QStringList& arguments)
{
    const CommandInfo info {"register card", "NUMBER[/ISSUE] --state STATE [options]",
                            QString("Records what happened to a card: NUMBER's newest issued card, or its card ISSUE.\n"
                                    "STATE is lost, stolen, damaged, returned, revoked (the person left or the card was\n"
                                    "withdrawn), suspended or reinstated (a lost, stolen or suspended card back in use).\n"
                                    "A change that makes no sense for the card (a returned card lost) is refused.\n")
                                + RegisterHelp};
    QList<QCommandLineOption> options {
        {"state", "What happened to the card.", "STATE"},
        {"note", "A note kept with the change.", "TEXT"},
        registerOption(),
        {"settings", "Read Options.ini from DIR.", "DIR"},
    };
    CommandLine line(info, options);
    // Exactly one positional argument is expected: the card, as NUMBER or NUMBER/ISSUE.
    if (!line.parse(arguments, 1))
        return 0;
    const auto card = issuing::parseCardName(cp1251::fromUtf16(line.arguments().value(0).toStdU16String()));
    // A parse that succeeds with an empty number, such as "/2", is refused as well.
    if (!card || card->number.empty())
        throw UsageError("a card is named NUMBER or NUMBER/ISSUE, not '" + base::shownPath(line.argumentBytes(0)) + "'");
    if (!line.isSet("state"))
        throw UsageError("no state: --state lost|stolen|damaged|returned|revoked|suspended|reinstated is required");
    const auto change = issuing::parseChange(line.text("state"));
    if (!change)
        throw UsageError("--state is lost, stolen, damaged, returned, revoked, suspended or reinstated, not '"
                         + base::shownPath(line.text("state")) + "'");
    // The name, state and note are all checked before the register is opened for writing.
    const auto store = openRegister(line, "register card", true);
    issuing::IssueRow details;
    details.note = cp1251::fromUtf16(line.value("note").toStdU16String());
    details.operatorName = issuing::thisOperator();
    details.desk = deskName(layout::loadOptions(settingsDir(line)));
    // The change is recorded as of today's local date, and the card row it returns is the one
    // whose state is printed.
    const issuing::CardRow changed = store->recordChange(*card, *change, details, issuing::localToday());
    // The state shown is the card's state on today's local date after the change.
    std::printf("%s: %s\n", cp1251::toUtf8(issuing::cardIdentity(changed.number, changed.facts.issue)).c_str(),
                issuing::stateName(issuing::stateOn(changed.facts, issuing::localToday())));
    return 0;
}

int runCardList(const QStringList& arguments)
{
    const CommandInfo info {"register cards", "[options]",
                            QString("Lists the cards that exist, one line per card, with the columns\n")
                                + QString::fromStdString(issuing::csvHeader(issuing::CardTable)).trimmed()
                                + "\nThe state is the card's on the day of --on (today unless given): valid, lost,\n"
                                  "stolen, damaged, returned, revoked, suspended, replaced (by a newer card),\n"
                                  "expired (past valid_until) or void (its job never printed); state_since is when\n"
                                  "it took that state. This is the file an access-control or canteen system\n"
                                  "imports (see the README).\n"
                                + RegisterHelp};
    QList<QCommandLineOption> options {
        {"valid", "Only the valid cards."},
        {"blocked", "Only the cards a reader must refuse: every state but valid and void."},
        {"expiring-before", "Only the valid cards whose last valid day is before DATE (YYYY-MM-DD).", "DATE"},
        {"not-in", "Only the valid cards whose service number is not in the record file LIST (people who left).",
         "LIST"},
        {"on", "The states on the day DATE (YYYY-MM-DD) rather than today.", "DATE"},
        {"number", "Only the cards of the service number N.", "N"},
        {"format", "text (default), csv or json.", "FORMAT"},
        registerOption(),
        {"settings", "Read Options.ini from DIR.", "DIR"},
    };
    CommandLine line(info, options);
    if (!line.parse(arguments, 0))
        return 0;
    const std::string format = formatOf(line);
    // --on defaults to today's local date. --expiring-before defaults to empty, which is never
    // compared, because the filter runs only when the option is set.
    const std::string day = dayOption(line, "on", issuing::localToday());
    const std::string expiring = dayOption(line, "expiring-before", {});
    // Counting the set options allows at most one of the four choices; none lists every card.
    if (int(line.isSet("valid")) + int(line.isSet("blocked")) + int(line.isSet("expiring-before"))
            + int(line.isSet("not-in"))
        > 1)
        throw UsageError("--valid, --blocked, --expiring-before and --not-in choose the cards: give one");
    std::unordered_set<std::string> present;
    // The LIST file is read before the register is opened, so an unreadable list stops the command
    // first.
    if (line.isSet("not-in"))
        present = listedNumberKeys(line, line.text("not-in"));
    issuing::CardFilter filter;
    filter.number = cp1251::fromUtf16(line.value("number").toStdU16String());
    const auto store = openRegister(line, "register cards");
    writeTable(format, issuing::CardTable, [&](const auto& write) {
        store->forEachCard(filter, [&](const issuing::CardRow& card) {
            // Each card's state is taken on `day`, and that state both chooses the card and is
            // written in its row.
            const issuing::CardState state = issuing::stateOn(card.facts, day);
            const bool valid = state == issuing::CardState::Valid;
            if (line.isSet("valid") && !valid)
                return;
            // A blocked card is one in any state but valid or void.
            if (line.isSet("blocked") && (valid || state == issuing::CardState::Void))
                return;
            // validUntil and the given day are compared as text; for two YYYY-MM-DD strings text
            // order is day order. A valid card with no validUntil is left out.
            if (line.isSet("expiring-before")
                && (!valid || card.facts.validUntil.empty() || card.facts.validUntil >= expiring))
                return;
            // Only valid cards whose service number key is not in the list pass, that is, cards of
            // people the list no longer holds.
            if (line.isSet("not-in") && (!valid || present.contains(records::serviceNumberKey(card.number))))
                return;
            write(issuing::cardFields(card, state, format == "text"));
        });
    });
    return 0;
}

} // namespace

int runRegister(const QStringList& arguments)
{
    const QString help = "Usage: morvel-batch register list|export|refresh|card|cards [options]\n"
                         "\n"
                         "The issuing register: every card printed, for whom, on which printer, why, what\n"
                         "became of its job, and what happened to the card since.\n"
                         "\n"
                         "  list     list the printed cards, newest first (text, csv or json)\n"
                         "  export   write them to a CSV file\n"
                         "  refresh  record the outcomes of unfinished jobs from the print system\n"
                         "  card     record that a card was lost, stolen, damaged, returned, revoked,\n"
                         "           suspended or reinstated\n"
                         "  cards    list the cards that exist with their states (valid, blocked ...)\n"
                         "\n"
                         "'morvel-batch register COMMAND --help' describes each.\n";
    // The first argument names the subcommand; the rest is passed on without it through mid(1).
    if (arguments.isEmpty())
        throw UsageError("no register command: list, export, refresh, card or cards");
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
    if (command == "card")
        return runCardChange(arguments.mid(1));
    if (command == "cards")
        return runCardList(arguments.mid(1));
    // An unknown subcommand is converted with toLatin1 for the message and is a usage error naming
    // the five subcommands.
    throw UsageError("unknown register command '" + base::shownPath(command.toLatin1().toStdString())
                     + "': list, export, refresh, card or cards");
}

} // namespace batch
