/*
 * Options is a sorted key-to-value map. parseOptions and optionsBytes turn it into and out of
 * key=value lines, and loadOptions and saveOptions add the file read and the atomic write.
 */
#include "OptionsFile.h"

#include "Files.h"

#include <algorithm>

namespace layout {

std::string Options::get(const std::string& key, const std::string& otherwise) const
{
    const auto found = values.find(key);
    return found == values.end() ? otherwise : found->second;
}

void Options::set(const std::string& key, std::string value) { values[key] = std::move(value); }

Options parseOptions(std::string_view bytes)
{
    Options options;
    while (!bytes.empty()) {
        // CR or LF ends a line, so CRLF leaves an empty line between them, which is skipped for
        // lacking '='.
        const std::size_t end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        const std::size_t equals = line.find('=');
        // The line is split at its first '=', so "a=b=c" gives key "a" and value "b=c". Keys are
        // not trimmed, and an empty key is skipped.
        if (equals == std::string_view::npos || equals == 0)
            continue;
        // Plain assignment, so a later line with the same key replaces an earlier one.
        options.values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return options;
}

std::string optionsBytes(const Options& options)
{
    std::string bytes;
    for (const auto& [key, value] : options.values) {
        // Keys that could not read back as one key=value line are left out.
        if (key.empty() || key.find_first_of("=\r\n") != std::string::npos)
            continue;
        std::string oneLine = value;
        std::replace_if(oneLine.begin(), oneLine.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
        bytes += key + '=' + oneLine + '\n';
    }
    return bytes;
}

Options loadOptions(const std::filesystem::path& dir, const char* name)
{
    try {
        return parseOptions(base::readFileBytes(dir / name, base::SettingsFileLimit));
    } catch (const std::exception&) {
        return {};
    }
}

void saveOptions(const std::filesystem::path& dir, const Options& options, const char* name)
{
    base::writeFileAtomically(dir / name, optionsBytes(options));
}

} // namespace layout
