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
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace batch {

namespace {

const CommandInfo Info {
    "import", "[options] WORKBOOK",
    "Reads the first sheet of a workbook (.xls, .xlsx, .xlsm, .xltx, .xltm, .ods or .ots;\n"
    "its content decides which it is), columns A to E, one record line per row, exactly\n"
    "as the window's Open does, and writes the record file next to the workbook (the same\n"
    "name with .csv) or to OUT. Numbers and dates are written as the regional settings of\n"
    "the environment (LC_ALL, LC_TIME, LANG) write them; a line break inside a cell\n"
    "becomes a space, and standard error says how many cells held one. A failed import\n"
    "writes nothing."};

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
    // A record file that could not be written is said as such: no fault of the workbook.
    std::exception_ptr writeFailure;
    std::string note; // what the import has to say after a success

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
        if (pending_.size() >= Piece) {
            try {
                flush();
            } catch (...) {
                writeFailure = std::current_exception();
                throw;
            }
        }
    }
    void noteSuccess(const records::ImportSummary& summary) override { note = records::importNote(summary); }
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
    if (!records::isWorkbookPath(workbook)) {
        // A device, a FIFO or a folder is said to be what it is, whatever its name.
        std::error_code error;
        if (std::filesystem::exists(workbook, error) && !std::filesystem::is_regular_file(workbook, error))
            base::FileReader {workbook};
        throw UsageError("import reads .xls workbooks; " + base::shownPath(workbook) + " is none, nor "
                         + records::OtherWorkbookExtensions);
    }
    const std::string output = line.isSet("output") ? line.text("output") : records::csvPathFor(workbook);
    refuseToReplaceInput(output, workbook);

    const LocaleCellText locale;
    g_log_set_default_handler(dropLibraryMessages, nullptr);
    std::string note;
    {
        Progress progress("import");
        // The record file is written while the workbook is read, and replaces the old one
        // only when the import succeeded.
        writeOutput(output, [&](const base::ByteSink& write) {
            BatchImportHooks hooks(progress, write);
            if (!records::importWorkbook(workbook, records::startWorkbookServer, locale, hooks)) {
                if (hooks.writeFailure)
                    std::rethrow_exception(hooks.writeFailure);
                throw base::AppError(std::string(records::ImportFailureMessage) + " (" + hooks.failureReason + ")");
            }
            hooks.flush();
            note = hooks.note;
        }, true);
    }
    if (!note.empty())
        std::fprintf(stderr, "morvel-batch import: %s: %s\n", base::shownPath(workbook).c_str(), note.c_str());
    return 0;
}

} // namespace batch
