/*
 * Runs one command's command line through Qt's parser. The constructor registers --help, the
 * command's own options and --quiet, and records every name they answer to. parse() must run
 * before any query. It rejects unknown options and surplus arguments and handles --help and
 * --quiet. Arguments are held as one character per byte: value() and arguments() decode them in
 * the local encoding, while text() and argumentBytes() give the raw bytes back. The file also
 * turns --encoding into a records::TextEncoding, reads a record file with a note on its
 * conversion, and holds the tool's general help.
 */
#include "CommandLine.h"

#include "Progress.h"

#include <cstdio>

namespace batch {

namespace {

// Text of the bytes an argument was given in.
QString decoded(const QString& bytes) { return QString::fromLocal8Bit(bytes.toLatin1()); }

// Bytes of the command line in a message: as they are where they are UTF-8, escaped
// where not.
std::string shown(const QString& bytes) { return base::shownPath(bytes.toLatin1().toStdString()); }

} // namespace

CommandLine::CommandLine(CommandInfo info, const QList<QCommandLineOption>& options)
    : info_(std::move(info))
{
    // With this mode a single dash before a word is read as a long option, so "-dpi 300" is read
    // as "--dpi 300" and not as the letters d, p and i.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QList<QCommandLineOption> common {{{"h", "help"}, "Show this help and exit."},
                                            {"quiet", "Write no progress lines to standard error."}};
    // Qt's help lists options in the order they were added: --help first, then the command's own
    // options, then --quiet last.
    parser_.addOption(common[0]);
    parser_.addOptions(options);
    parser_.addOption(common[1]);
    // names_ holds every spelling, short ones such as "h" and "o" included. isSet checks it first,
    // so Qt is never asked about an option this command does not have.
    for (const QList<QCommandLineOption>& list : {common, options})
        for (const QCommandLineOption& option : list)
            names_ += option.names();
}

bool CommandLine::parse(const QStringList& arguments, int maxArguments)
{
    // Qt's parser takes the program's name first.
    if (!parser_.parse(QStringList {"morvel-batch"} + arguments)) {
        // Qt's message may quote the raw bytes of the bad option. The trailing period is dropped,
        // and shown() escapes any bytes that are not UTF-8.
        QString error = parser_.errorText(); // "Unknown option 'x'."
        if (error.endsWith('.'))
            error.chop(1);
        throw UsageError(shown(error));
    }
    // --help is looked at only after a successful parse, so "--help --bogus" is still a usage
    // error and not help.
    if (parser_.isSet("help")) {
        std::fputs(helpText().toStdString().c_str(), stdout);
        return false;
    }
    const QStringList given = parser_.positionalArguments();
    // Only surplus arguments are refused here; callers check for a missing one themselves. For
    // example, with maxArguments 1 and the arguments "a b", the error names "b", the entry at
    // index 1.
    if (given.size() > maxArguments)
        throw UsageError("unexpected argument '" + shown(given.at(maxArguments)) + "'");
    // The setting is a static shared by every Progress object, so it is in place before any
    // progress line of the command is written.
    Progress::setQuiet(parser_.isSet("quiet"));
    return true;
}

QString CommandLine::value(const QString& option) const { return decoded(parser_.value(option)); }

QStringList CommandLine::arguments() const
{
    QStringList texts;
    for (const QString& bytes : parser_.positionalArguments())
        texts << decoded(bytes);
    return texts;
}

std::string CommandLine::argumentBytes(int index) const
{
    // `index` must be below the number of positional arguments; callers check for an empty list
    // before asking for index 0.
    return parser_.positionalArguments().at(index).toLatin1().toStdString();
}

// The value is read as decoded text. "--dpi 50" against a range of 72 to 4800 fails, and so does a
// value that is not a number, such as "6OO". The error message quotes the raw bytes that were
// given.
int CommandLine::number(const QString& option, int min, int max, int fallback) const
{
    if (!isSet(option))
        return fallback;
    bool ok = false;
    const int n = value(option).toInt(&ok);
    if (!ok || n < min || n > max)
        throw UsageError("--" + option.toStdString() + " must be a whole number from " + std::to_string(min)
                         + " to " + std::to_string(max) + ", not '" + shown(parser_.value(option)) + "'");
    return n;
}

QString CommandLine::helpText() const
{
    // Qt's help lists the options; its usage line names the program alone.
    QString options = parser_.helpText();
    // Only the text from "Options:" on is kept, which drops Qt's usage line because it names the
    // program without the command.
    options = options.mid(options.indexOf("Options:"));
    if (!options.endsWith('\n'))
        options += '\n';
    // The result is the usage line with the command and its synopsis, a blank line, the summary, a
    // blank line and then the options.
    return QString("Usage: morvel-batch %1 %2\n\n%3\n\n%4")
        .arg(info_.name, info_.synopsis, info_.summary, options);
}

QCommandLineOption encodingOption()
{
    return {"encoding",
            "Read FILE in ENC: auto (default: UTF-8 or UTF-16 by a byte-order mark, UTF-8 when the bytes are valid "
            "UTF-8, Windows-1251 otherwise), utf-8, utf-16 or cp1251. Text in UTF-8 or UTF-16 is converted to "
            "Windows-1251, a character it lacks to '?', and standard error says so.",
            "ENC"};
}

// The value is compared in lower case, so "UTF-8" and "Cp1251" are accepted. Each encoding also
// takes a second spelling: utf8, utf16 or windows-1251.
records::TextEncoding textEncoding(const CommandLine& line)
{
    if (!line.isSet("encoding"))
        return records::TextEncoding::Auto;
    const QString name = line.value("encoding").toLower();
    if (name == "auto")
        return records::TextEncoding::Auto;
    if (name == "utf-8" || name == "utf8")
        return records::TextEncoding::Utf8;
    if (name == "utf-16" || name == "utf16")
        return records::TextEncoding::Utf16;
    if (name == "cp1251" || name == "windows-1251")
        return records::TextEncoding::Cp1251;
    throw UsageError("--encoding is auto, utf-8, utf-16 or cp1251, not '" + base::shownPath(line.text("encoding")) + "'");
}

records::RecordText loadRecordFile(const CommandLine& line, const std::string& path)
{
    // The file is opened with the chosen encoding, any conversion is reported on standard error,
    // and the converted text is moved out to the caller.
    records::LoadedRecordFile file = records::openRecordFile(path, textEncoding(line));
    noteConversion(line, path, file.encoding);
    return std::move(file.text);
}

void noteConversion(const CommandLine& line, const std::string& path, const records::EncodingReport& report)
{
    // The note is empty when nothing was converted; the line is then left out and the command says
    // nothing.
    if (const std::string note = records::conversionNote(report); !note.empty())
        std::fprintf(stderr, "morvel-batch %s: %s %s\n", line.name().toStdString().c_str(), base::shownPath(path).c_str(),
                     note.c_str());
}

QString toolHelp()
{
    return "Usage: morvel-batch COMMAND [options] ...\n"
           "\n"
           "Morvel's work on identity cards, for scripts: the same record lines as the\n"
           "window's import and normalisation pass, the same printed pages as its Print button.\n"
           "\n"
           "Commands:\n"
           "  import     turn a workbook (.xls, .xlsx, .ods) into a record file\n"
           "  normalise  run the name normalisation pass over a record file\n"
           "  cards      write cards of a record file to a PDF file, one page per card side\n"
           "  print      send cards of a record file to a printer as one job\n"
           "  check      list the cards of a record file that would print wrong\n"
           "  calibration  print the calibration card of a printer\n"
           "  register   list or export the issuing register of printed cards, refresh its outcomes\n"
           "\n"
           "'morvel-batch COMMAND --help' describes a command.\n"
           "Exit status: 0 done, 1 failed (the reason on standard error), 2 bad command line.\n";
}

} // namespace batch
