#pragma once
// An .xls file is a compound document (OLE2 structured storage), a small file system
// of its own; the workbook is its stream named "Workbook" (or "Book"). libgsf reads the
// container.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Biff8Reader.h"

namespace records::xls {

// The workbook stream of an .xls file, read from the container piece by piece. Throws
// base::AppError when the file cannot be read, WorkbookError when it is no compound
// document (saying so for a workbook of Excel 2.x to 4.0, TooOldFormat) or holds no
// workbook (saying so for an encrypted package of Office 2007 and later,
// PasswordProtected).
std::unique_ptr<ByteSource> openWorkbookStream(const std::filesystem::path& path);

// The bytes of the workbook stream of a file in memory.
std::string workbookStreamOf(std::string_view fileBytes);

} // namespace records::xls
