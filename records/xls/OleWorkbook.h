#pragma once
// An .xls file is a compound document (OLE2 structured storage), a small file system
// of its own; the workbook is its stream named "Workbook". libgsf reads the container.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Biff8Reader.h"

namespace records::xls {

// The "Workbook" stream of an .xls file, read from the container piece by piece. Throws
// base::AppError when the file cannot be read, WorkbookError when it is no compound
// document, holds no workbook, or holds only the "Book" stream of the BIFF5 format
// and before.
std::unique_ptr<ByteSource> openWorkbookStream(const std::filesystem::path& path);

// The bytes of the "Workbook" stream of a file in memory.
std::string workbookStreamOf(std::string_view fileBytes);

} // namespace records::xls
