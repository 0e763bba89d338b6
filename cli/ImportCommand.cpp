// morvel-batch import: the window's workbook import, written to a record file.
#include "Commands.h"

#include "CommandLine.h"
#include "Files.h"
#include "LocaleCellText.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "RecordText.h"
#include "WorkbookImport.h"
#include "WorkbookServers.h"

#include <glib.h>

#include <algorithm>
#include <string>

namespace batch {

namespace {

const CommandInfo Info {
    "import", "[options] WORKBOOK",
    "Reads the first sheet of a workbook (.xls, .xlsx or .ods), columns A to E, one record\n"
    "line per row, exactly as the window's Open does, and writes the record file next to\n"
    "the workbook (the same name with .csv) or to OUT. Numbers and dates are written as\n"
    "the regional settings of the environment (LC_ALL, LC_TIME, LANG) write them. A failed\n"
    "import writes nothing."};

// What the window's progress panel and record text do during an import: the record
// lines go to the record file as they come, in pieces. The messages are left to the
// exit status and standard error.
class BatchImportHooks : public records::ImportHooks {
public:
    BatchImportHooks(Progress& progress, const base::ByteSink& write) : progress_(progress), write_(write)
    {
        pending_.reserve(Piece + Piece / 8);
    }

    std::string failureReason;

    void showProgressPanel(std::string_view) override {}
    void setGauge(int progress) override
    {
        // The import sets the gauge back to 0 when it ends: that is no progress to show.
        if (progress > gauge_)
            progress_.update(std::to_string(progress) + "%");
        gauge_ = std::max(gauge_, progress);
    }
    void processMessages() override {}
    void appendRecordLine(const std::string& line) override
    {
        pending_ += line;
        pending_ += "\r\n"; // the line break the record text gives each appended line
        if (pending_.size() >= Piece)
            flush();
    }
    void showSuccessMessage(std::string_view) override {}
    void showFailureMessage(std::string_view) override {}
    void hideProgressPanel() override {}
    void noteFailureReason(std::string_view reason) override { failureReason = reason; }

    void flush()
    {
        if (!pending_.empty())
            write_(pending_);
        pending_.clear();
    }

    Progress& progress_;
    const base::ByteSink& write_;
    static constexpr std::size_t Piece = 1 << 16;

    std::string pending_;
    int gauge_ = -1;
};

// The container library complains on standard error about the damaged workbooks it is
// given; the import's failure line already says what went wrong.
void dropLibraryMessages(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

} // namespace

int runImport(const QStringList& arguments)
{
    CommandLine line(Info, {{{"o", "output"}, "Write the record file to OUT (\"-\": standard output).", "OUT"}});
    if (!line.parse(arguments, 1))
        return 0;
    if (line.arguments().isEmpty())
        throw UsageError("no workbook given");
    const std::string workbook = line.argumentBytes(0);
    if (!records::isWorkbookPath(workbook))
        throw UsageError("import reads .xls workbooks; " + base::shownPath(workbook)
                         + " is none, nor an .xlsx or .ods workbook");
    const std::string output = line.isSet("output") ? line.text("output") : records::csvPathFor(workbook);
    refuseToReplaceInput(output, workbook);

    const LocaleCellText locale;
    g_log_set_default_handler(dropLibraryMessages, nullptr);
    Progress progress("import");
    // The record file is written while the workbook is read, and replaces the old one
    // only when the import succeeded.
    writeOutput(output, [&](const base::ByteSink& write) {
        BatchImportHooks hooks(progress, write);
        if (!records::importWorkbook(workbook, records::startWorkbookServer, locale, hooks))
            throw base::AppError(std::string(records::ImportFailureMessage) + " (" + hooks.failureReason + ")");
        hooks.flush();
    }, true);
    return 0;
}

} // namespace batch
