#pragma once
// Errors raised by the modules. Their texts are the ones the operator sees in the
// error box, so they are kept in UTF-8 (paths included) rather than Windows-1251.
#include <stdexcept>
#include <string>

namespace base {

class AppError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard texts of the file errors.
std::string cannotOpenFile(const std::string& path);
std::string cannotCreateFile(const std::string& path);
inline constexpr const char* ReadBeyondEndOfFile = "Read beyond end of file";

} // namespace base
