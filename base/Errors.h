#pragma once
// Errors raised by the modules. Their texts are the ones the operator sees in the
// error box, so they are kept in UTF-8 (paths included) rather than Windows-1251.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file name as a message shows it: valid UTF-8 as it is, every other byte as \xNN,
// so a name in another encoding still reads as the bytes it is.
std::string shownPath(std::string_view path);
inline std::string shownPath(const std::string& path) { return shownPath(std::string_view(path)); }
inline std::string shownPath(const char* path) { return shownPath(std::string_view(path)); }
inline std::string shownPath(const std::filesystem::path& path) { return shownPath(std::string_view(path.native())); }

// The system's reason for an errno value ("No such file or directory").
std::string systemReason(int error);

// The standard texts of the file errors, with the reason in parentheses after them
// when one is given: "Cannot open file list.csv (No such file or directory)".
std::string cannotOpenFile(const std::filesystem::path& path, std::string_view reason = {});
std::string cannotCreateFile(const std::filesystem::path& path, std::string_view reason = {});
inline constexpr const char* ReadBeyondEndOfFile = "Read beyond end of file";

} // namespace base
