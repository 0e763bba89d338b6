#pragma once
// Importing a workbook: one record line per row of its first sheet, columns A to E.
//
// The window supplies the progress panel, the message boxes and the record text
// through ImportHooks, the spreadsheet server through a ServerFactory (for .xls files:
// records::xls::startXlsServer) and the regional settings through CellTextLocale.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "CellText.h"
#include "SpreadsheetServer.h"

namespace records {

// The texts the import shows, in UTF-8. The wait text's line break is one CR.
inline constexpr std::string_view ImportWaitText = "Моля почакайте.\rДанните се импортират.";
inline constexpr std::string_view ImportSuccessMessage = "Данните импортирани успешно.";
inline constexpr std::string_view ImportFailureMessage = "Грешка при импортирането на данните от Excel.";

// Columns A to E.
inline constexpr int32_t ImportColumnCount = 5;

// The most record text one import makes: its lines with their line breaks. A workbook
// whose rows would make more is refused, and so is one whose shared strings would take
// more memory (SharedStrings.h).
inline constexpr uint64_t DefaultRecordTextLimit = uint64_t {512} << 20;

// What a successful import did.
struct ImportSummary {
    int32_t rows = 0;                 // record lines appended
    uint64_t cellsWithLineBreaks = 0; // cells whose line breaks became spaces
};
// The success message for it (UTF-8): ImportSuccessMessage, then a line on the cells
// with line breaks when there were any. The window shows it.
std::string importSuccessMessage(const ImportSummary& summary);
// The same in English for morvel-batch's standard error ("1 cell held a line break,
// which became a space"); empty when there is nothing to say.
std::string importNote(const ImportSummary& summary);

// What the import needs from the window.
class ImportHooks {
public:
    virtual ~ImportHooks() = default;

    // Shows the progress panel with the wait text; the gauge's maximum is 100.
    virtual void showProgressPanel(std::string_view waitText) = 0;
    // Sets the gauge, 0 to 100.
    virtual void setGauge(int progress) = 0;
    // Lets the window handle its pending messages (redraws above all).
    virtual void processMessages() = 0;
    // Appends a record line (Windows-1251) after the last line of the record text. An
    // exception thrown here (a full disk) ends the import as a failure, but no row's.
    virtual void appendRecordLine(const std::string& line) = 0;
    // What the import did, just before the success message.
    virtual void noteSuccess(const ImportSummary&) {}
    // An information message box with one OK button: importSuccessMessage().
    virtual void showSuccessMessage(std::string_view text) = 0;
    // An error message box with one OK button.
    virtual void showFailureMessage(std::string_view text) = 0;
    virtual void hideProgressPanel() = 0;
    // Why the import failed, just before the failure message: the error's own text,
    // after "row N: " when it came from a row's cells. The message box does not show it.
    virtual void noteFailureReason(std::string_view) {}
};

// Imports the workbook at `path`, appending its rows to the record text. Returns true
// after the success message, false after the failure message; the rows appended
// before a failure stay in the record text.
//
// Order: the panel is shown; messages are processed; the server is started, opens the
// workbook, activates the first sheet and reads it; for each row it hands over, the rows
// above it that it skipped (empty in columns A to E) and then the row itself are
// appended, each after the gauge is set to the share of the sheet read and messages are
// processed; when the read ends, empty rows follow up to the row of the sheet's last
// cell. Any error on the way ends the import with the failure message; so does a record
// text (or a workbook's shared strings) that would pass `recordTextLimit`, and then the
// message names that reason.
// Either ending quits the server (when one was started), resets the gauge and hides
// the panel. Only an error of the server's quit escapes, after the panel is put away.
bool importWorkbook(const std::filesystem::path& path, const ServerFactory& startServer,
                    const CellTextLocale& locale, ImportHooks& hooks,
                    uint64_t recordTextLimit = DefaultRecordTextLimit);

} // namespace records
