/*
 * Chooses a workbook reader from the file's first bytes and passes the import's calls on to it.
 * openWorkbook reads up to eight bytes. A zip package goes to the .ods or .xlsx reader, which is
 * handed the package already opened. Any other file gets a server chosen by the compound-document
 * check or the extension, and that server opens the path itself. Later calls go through opened(),
 * which refuses them until a workbook is open. quit closes the chosen reader and forgets it.
 */
#include "WorkbookServers.h"

#include <algorithm>
#include <utility>

#include "Files.h"
#include "OdsServer.h"
#include "RecordText.h"
#include "SharedStrings.h"
#include "XlsServer.h"
#include "XlsxServer.h"
#include "ZipPackage.h"

namespace records {
namespace {

constexpr std::string_view CompoundDocument = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

bool isZip(std::string_view head)
{
    return head.size() >= 4 && head.substr(0, 2) == "PK"
        && (head.substr(2, 2) == "\x03\x04" || head.substr(2, 2) == "\x05\x06" || head.substr(2, 2) == "\x07\x08");
}

// The server that chooses its reader when the workbook is opened, then hands every
// call on to it.
class WorkbookServer : public SpreadsheetServer {
public:
    void openWorkbook(const std::filesystem::path& path) override
    {
        // Reads until eight bytes are in or read returns 0, then cuts head to what arrived, so a
        // file shorter than eight bytes matches neither check below. The reader lives only inside
        // this block, before any server opens the path.
        std::string head(8, '\0');
        {
            base::FileReader file(path);
            std::size_t used = 0;
            while (const std::size_t n = file.read(head.data() + used, head.size() - used))
                used += n;
            head.resize(used);
        }
        if (isZip(head)) {
            auto package = std::make_unique<zipxml::ZipPackage>(path);
            // A package holding [Content_Types].xml goes to the .xlsx reader even when it also
            // holds content.xml. A package with none of the three names goes there too, and its
            // openPackage reports what it is.
            if ((package->has("content.xml") || package->has("mimetype")) && !package->has("[Content_Types].xml")) {
                auto ods = std::make_unique<zipxml::OdsServer>();
                // The limit is set before openPackage because the .xlsx reader builds its shared
                // strings with textLimit() while the package is opened.
                ods->limitText(textLimit());
                ods->openPackage(std::move(package));
                server_ = std::move(ods);
            } else {
                auto xlsx = std::make_unique<zipxml::XlsxServer>();
                xlsx->limitText(textLimit());
                xlsx->openPackage(std::move(package));
                server_ = std::move(xlsx);
            }
            return;
        }
        const std::string extension = lowerExtension(path.string());
        // The first bytes decide before the extension, so a compound document named .xlsx still
        // goes to the .xls reader.
        if (head.starts_with(CompoundDocument))
            server_ = xls::startXlsServer();
        else if (extension == ".xlsx" || extension == ".xlsm" || extension == ".xltx" || extension == ".xltm")
            server_ = zipxml::startXlsxServer();
        else if (extension == ".ods" || extension == ".ots")
            server_ = zipxml::startOdsServer();
        else
            server_ = xls::startXlsServer();
        server_->limitText(textLimit());
        server_->openWorkbook(path);
    }

    void activateFirstSheet() override { opened().activateFirstSheet(); }
    int32_t readRows(int32_t columns, SheetRows& rows) override { return opened().readRows(columns, rows); }
    void quit() override
    {
        // std::exchange empties server_ before quit runs, so the server is forgotten even if its
        // quit throws, and a second quit does nothing.
        if (server_)
            std::exchange(server_, nullptr)->quit();
    }

private:
    SpreadsheetServer& opened()
    {
        if (!server_)
            throw WorkbookError("no workbook is open");
        return *server_;
    }

    std::unique_ptr<SpreadsheetServer> server_;
};

} // namespace

// Compares the lower-cased extension against WorkbookExtensions, so ".XLSX" counts as ".xlsx".
bool isWorkbookPath(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    return std::find(WorkbookExtensions.begin(), WorkbookExtensions.end(), extension) != WorkbookExtensions.end();
}

// Nothing is opened here; the reader is chosen only when openWorkbook is called.
std::unique_ptr<SpreadsheetServer> startWorkbookServer() { return std::make_unique<WorkbookServer>(); }

} // namespace records
