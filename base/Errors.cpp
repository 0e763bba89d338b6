#include "Errors.h"

#include <system_error>

namespace base {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no valid UTF-8.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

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
        const std::size_t length = utf8SequenceLength(path);
        if (length > 0) {
            shown.append(path.substr(0, length));
            path.remove_prefix(length);
        } else {
            const auto b = static_cast<unsigned char>(path.front());
            shown += "\\x";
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
