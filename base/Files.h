#pragma once
// Whole-file reads and all-or-nothing writes.
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// The file's bytes. Throws AppError("Cannot open file <path>") when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames
// it over `path`, so the old file stays whole when anything fails on the way.
// Throws AppError("Cannot create file <path>") on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace base
