// morvel-batch normalise: the window's name normalisation pass ("Старт") over a record
// file, with its three check boxes as options.
#include "Commands.h"

#include "CommandLine.h"
#include "NamePass.h"
#include "OutputFiles.h"
#include "RecordText.h"
#include "WorkbookServers.h"

#include "Files.h"

namespace batch {

namespace {

const CommandInfo Info {
    "normalise", "[options] FILE",
    "Runs the name normalisation pass over the record file FILE, as the window's Start\n"
    "button does with its three check boxes (by default as they start: extra words\n"
    "cleared, a space after the title, no initial), and writes the resulting record text,\n"
    "Windows-1251 with CR LF line ends, to OUT or to standard output. FILE itself is\n"
    "left as it is unless OUT names it. FILE may be in UTF-8 or UTF-16 (see --encoding)."};

records::NamePassOptions passOptions(const CommandLine& line)
{
    records::NamePassOptions options; // the check boxes as the window starts with them
    options.clearExtraWords = !line.isSet("keep-extra");
    options.titleSpace = !line.isSet("no-title-space");
    options.middleInitial = line.isSet("initial");
    return options;
}

} // namespace

int runNormalise(const QStringList& arguments)
{
    CommandLine line(Info, {
        {{"o", "output"}, "Write the record text to OUT instead of standard output.", "OUT"},
        {"keep-extra", "Keep the words after the surname (the first check box cleared)."},
        {"no-title-space", "Put no space after a leading \"инж.\" (the second check box cleared)."},
        {"initial", "Reduce the middle name to its initial (the third check box ticked)."},
        encodingOption(),
    });
    if (!line.parse(arguments, 1))
        return 0;
    if (line.arguments().isEmpty())
        throw UsageError("no record file given");
    const std::string file = line.argumentBytes(0);
    if (records::isWorkbookPath(file))
        throw UsageError(base::shownPath(file) + " is a workbook: turn it into a record file with 'morvel-batch import' first");
    const records::TextEncoding encoding = textEncoding(line);

    // The file is read and the result written piece by piece, so memory does not grow
    // with the list; a file in UTF-8 or UTF-16 is converted on the way. An output that
    // names the input replaces it only at the end.
    base::FileReader input(file);
    records::RecordFileReader text(input, encoding);
    const auto read = [&text](char* buffer, std::size_t size) { return text.read(buffer, size); };
    const records::NamePassOptions options = passOptions(line);
    writeOutput(line.isSet("output") ? line.text("output") : std::string(StandardOutput),
                [&](const base::ByteSink& write) { records::streamNamePass(read, write, options); });
    noteConversion(line, file, text.report());
    return 0;
}

} // namespace batch
