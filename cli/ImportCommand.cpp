// morvel-batch import: the window's workbook import, written to a record file.
#include "Commands.h"

#include "CommandLine.h"
#include "LocaleCellText.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "RecordText.h"
#include "WorkbookImport.h"
#include "XlsServer.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

namespace batch {

namespace {

const CommandInfo Info {
    "import", "[options] WORKBOOK.xls",
    "Reads the first sheet of an .xls workbook, columns A to E, one record line per row,\n"
    "exactly as the window's Open does, and writes the record file next to the workbook\n"
    "(the same name with .csv) or to OUT. Numbers and dates are written as the regional\n"
    "settings of the environment (LC_ALL, LC_TIME, LANG) write them. A failed import\n"
    "writes nothing."};

// What the window's progress panel and record text do during an import. The messages
// are left to the exit status and standard error.
class BatchImportHooks : public records::ImportHooks {
public:
    explicit BatchImportHooks(Progress& progress) : progress_(progress) {}

    records::RecordText text;
    int rowsAppended = 0;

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
        text.appendLine(line);
        ++rowsAppended;
    }
    void showSuccessMessage(std::string_view) override {}
    void showFailureMessage(std::string_view) override {}
    void hideProgressPanel() override {}

private:
    Progress& progress_;
    int gauge_ = -1;
};

// Why an import failed: the import itself shows only its failure message.
struct FailureTrace {
    std::string cause;        // the text of the server's error, if it was the server's
    records::CellBlock block; // the values read, to name a cell that has no text
};

// Passes every call on to the .xls server and notes the text of its error.
class TracingServer : public records::SpreadsheetServer {
public:
    TracingServer(std::unique_ptr<records::SpreadsheetServer> server, FailureTrace& trace)
        : server_(std::move(server)), trace_(trace)
    {
    }
    void openWorkbook(const std::filesystem::path& path) override
    {
        traced([&] { server_->openWorkbook(path); });
    }
    void activateFirstSheet() override { traced([&] { server_->activateFirstSheet(); }); }
    int32_t lastCellRow() override { return traced([&] { return server_->lastCellRow(); }); }
    records::CellBlock readBlock(int32_t rows, int32_t columns) override
    {
        return traced([&] { return trace_.block = server_->readBlock(rows, columns); });
    }
    void quit() override { traced([&] { server_->quit(); }); }

private:
    template <class Call>
    std::invoke_result_t<Call&> traced(Call call)
    {
        try {
            return call();
        } catch (const std::exception& e) {
            trace_.cause = e.what();
            throw;
        }
    }

    std::unique_ptr<records::SpreadsheetServer> server_;
    FailureTrace& trace_;
};

std::string failureReason(const FailureTrace& trace, int rowsAppended, const records::CellTextLocale& locale)
{
    if (!trace.cause.empty())
        return trace.cause;
    // Otherwise the import stopped at the row after the last one it appended, on a cell
    // whose value has no text.
    const int row = rowsAppended + 1;
    try {
        records::recordLine(trace.block, row, locale);
    } catch (const std::exception& e) {
        return "row " + std::to_string(row) + ": " + e.what();
    }
    return {};
}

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
    if (records::lowerExtension(workbook) != ".xls")
        throw UsageError("import reads .xls workbooks; " + base::shownPath(workbook) + " is none");
    const std::string output = line.isSet("output") ? line.text("output") : records::csvPathFor(workbook);
    refuseToReplaceInput(output, workbook);

    const LocaleCellText locale;
    FailureTrace trace;
    const records::ServerFactory startServer = [&trace]() -> std::unique_ptr<records::SpreadsheetServer> {
        try {
            return std::make_unique<TracingServer>(records::xls::startXlsServer(), trace);
        } catch (const std::exception& e) {
            trace.cause = e.what();
            throw;
        }
    };
    g_log_set_default_handler(dropLibraryMessages, nullptr);
    Progress progress("import");
    BatchImportHooks hooks(progress);
    if (!records::importWorkbook(workbook, startServer, locale, hooks)) {
        const std::string reason = failureReason(trace, hooks.rowsAppended, locale);
        throw base::AppError(std::string(records::ImportFailureMessage) + (reason.empty() ? "" : " (" + reason + ")"));
    }
    writeOutput(output, hooks.text.toBytes());
    return 0;
}

} // namespace batch
