/*
 * Formats the error texts for files: every path goes through shownPath so that it can always be
 * displayed, and withReason adds a non-empty reason in parentheses after the phrase.
 */
#include "Errors.h"

#include "Utf8.h"

#include <system_error>

namespace base {

namespace {

std::string withReason(std::string text, std::string_view reason)
{
    if (!reason.empty())
        text.append(" (").append(reason).append(")");
    return text;
}

} // namespace

std::string shownPath(std::string_view path)
{
    static const char* const Hex = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(path.size());
    while (!path.empty()) {
        char32_t codePoint;
        const int length = utf8Sequence(reinterpret_cast<const unsigned char*>(path.data()), path.size(), codePoint);
        // A length of 0 (a sequence cut short at the end) or a negative one (invalid) escapes only
        // the first byte and retries from the next.
        if (length > 0) {
            shown.append(path.substr(0, static_cast<std::size_t>(length)));
            path.remove_prefix(static_cast<std::size_t>(length));
        } else {
            const auto b = static_cast<unsigned char>(path.front());
            shown += "\\x";
            // High nibble, then low: a lone byte 0xE9 shows as \xE9.
            shown += Hex[b >> 4];
            shown += Hex[b & 15];
            path.remove_prefix(1);
        }
    }
    return shown;
}

std::string systemReason(int error) { return std::generic_category().message(error); }

std::string cannotOpenFile(const std::filesystem::path& path, std::string_view reason)
{
    return withReason("Cannot open file " + shownPath(path), reason);
}

std::string cannotCreateFile(const std::filesystem::path& path, std::string_view reason)
{
    return withReason("Cannot create file " + shownPath(path), reason);
}

} // namespace base
