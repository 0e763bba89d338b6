/*
 * Reads and writes the two settings files: a preferences file of three text lines (charset name,
 * font specs joined by '^', printer name) and a dimensions file of little-endian doubles in
 * forEachDimension's order. loadSettings reads the preferences first, passes the list selections
 * to applySelections, then reads the dimensions; after each file it puts out-of-range values back
 * to CardLayout defaults and collects one warning per value. saveSettings writes both files in the
 * same order from preferencesBytes and dimensionsBytes, so each reader and its writer must agree
 * on order and byte layout.
 */
#include "SettingsFiles.h"

#include "Charset.h"
#include "FontSpec.h"
#include "MyUtils.h"

#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace layout {
namespace {


// Splits text into its first three lines; a missing line is empty.
std::array<std::string_view, 3> firstThreeLines(std::string_view bytes)
{
    // Lines the text does not reach stay as empty views.
    std::array<std::string_view, 3> lines {};
    size_t pos = 0;
    for (auto& line : lines) {
        if (pos >= bytes.size())
            break;
        // Any CR or LF ends a line and a CR directly followed by LF counts as one break, so
        // "a\r\nb" gives "a", "b", "" while "a\n\nb" gives "a", "", "b".
        const size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            line = bytes.substr(pos);
            pos = bytes.size();
            break;
        }
        line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
    }
    return lines;
}

// The geometry values in the order of the dimensions file.
template <typename Layout, typename Fn>
void forEachDimension(Layout& layout, Fn fn)
{
    // The order is the file's: every slot of FieldX, then FieldY, FieldW and FieldH, then CardW
    // and CardH. Reading and writing both walk through here, and the template lets the same walk
    // serve a const layout.
    for (auto* array : {&layout.FieldX, &layout.FieldY, &layout.FieldW, &layout.FieldH})
        for (auto& value : *array)
            fn(value);
    fn(layout.CardW);
    fn(layout.CardH);
}

// The shortest text that reads back as `value`.
std::string numberText(double value)
{
    char text[32];
    // to_chars with no format gives the shortest text that reads back exactly, e.g. 1e308 gives
    // "1e+308"; an error gives an empty string.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, ec == std::errc() ? end : text);
}

// Puts every font size above MaxFontPoints back to its default.
void boundFonts(CardLayout& layout, const std::string& file, std::vector<std::string>& warnings)
{
    // Defaults come from a fresh CardLayout, slot by slot.
    const CardLayout defaults;
    for (int k = 0; k < SlotCount; ++k) {
        const std::int32_t spec = layout.FieldFont[k];
        if (fontPointSize(spec) <= MaxFontPoints)
            continue;
        const std::string written = fontSpecWriteForm(spec); // "-5^0^": the size as the file has it
        // The warning shows the size as the file wrote it and in points, with k + 1 as the field's
        // number.
        warnings.push_back(file + ": the font size of field " + std::to_string(k + 1) + " is "
                           + written.substr(0, written.find('^')) + " (" + std::to_string(fontPointSize(spec))
                           + " pt), above " + std::to_string(MaxFontPoints) + " pt; the default "
                           + std::to_string(fontPointSize(defaults.FieldFont[k])) + " pt is used");
        layout.FieldFont[k] = defaults.FieldFont[k];
    }
}

// Puts every position and size beyond MaxMillimetres back to its default.
void boundDimensions(CardLayout& layout, const std::string& file, std::vector<std::string>& warnings)
{
    const CardLayout defaults;
    const auto bound = [&](double& value, double fallback, const std::string& what) {
        // A NaN fails this comparison as well, so it is replaced too.
        if (std::abs(value) <= MaxMillimetres)
            return;
        warnings.push_back(file + ": " + what + " is " + numberText(value) + " mm, beyond ±"
                           + numberText(MaxMillimetres) + " mm; the default " + numberText(fallback) + " mm is used");
        value = fallback;
    };
    // Pairs each array with its defaults and wording so one loop covers all four, e.g. FieldY at k
    // = 2 is "the Y position of field 3".
    const struct {
        std::array<double, SlotCount>& values;
        const std::array<double, SlotCount>& defaults;
        const char* name;
    } fields[] {
        {layout.FieldX, defaults.FieldX, "the X position"},
        {layout.FieldY, defaults.FieldY, "the Y position"},
        {layout.FieldW, defaults.FieldW, "the width"},
        {layout.FieldH, defaults.FieldH, "the height"},
    };
    for (const auto& field : fields)
        for (int k = 0; k < SlotCount; ++k)
            bound(field.values[k], field.defaults[k], field.name + std::string(" of field ") + std::to_string(k + 1));
    bound(layout.CardW, defaults.CardW, "the card width");
    bound(layout.CardH, defaults.CardH, "the card height");
}

} // namespace

int findItemIgnoringCase(const std::vector<std::string>& items, std::string_view text)
{
    // Empty text matches nothing, not even an empty item; otherwise the first item equal
    // regardless of case wins.
    if (text.empty())
        return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (cp1251::equalsIgnoringCase(items[i], text))
            return static_cast<int>(i);
    return -1;
}

PreferencesRead applyPreferences(std::string_view bytes, const std::vector<std::string>& charsetItems,
                                 const std::vector<std::string>& printerItems, CardLayout& layout)
{
    const auto lines = firstThreeLines(bytes);
    PreferencesRead result;
    // found is true whenever bytes were applied, even when they select nothing.
    result.found = true;
    result.charsetItem = findItemIgnoringCase(charsetItems, lines[0]);

    // The second line holds a size and a bold field for each slot in turn: slot k reads fields
    // 2k+1 and 2k+2, e.g. slot 0 fields 1 and 2, slot 1 fields 3 and 4.
    const std::string specs = std::string(lines[1]) + "^";
    for (int k = 0; k < SlotCount; ++k) {
        const std::string size = MyUtils::CopyFields(specs, 2 * k + 1, 1, '^');
        const std::string bold = MyUtils::CopyFields(specs, 2 * k + 2, 1, '^');
        layout.FieldFont[k] = fontSpecReadForm(layout.FieldFont[k], size, bold);
    }

    result.printerItem = findItemIgnoringCase(printerItems, lines[2]);
    return result;
}

std::string preferencesBytes(std::string_view charsetText, const CardLayout& layout,
                             std::string_view printerText)
{
    std::string bytes(charsetText);
    bytes += "\r\n";
    // The write forms are joined with nothing between, each bringing its own '^' separators, which
    // is what applyPreferences' field numbering reads back.
    for (const std::int32_t spec : layout.FieldFont)
        bytes += fontSpecWriteForm(spec);
    bytes += "\r\n";
    bytes += printerText;
    bytes += "\r\n";
    return bytes;
}

void applyDimensions(std::string_view bytes, CardLayout& layout)
{
    size_t offset = 0;
    bool complete = true;
    forEachDimension(layout, [&](double& value) {
        // forEachDimension cannot stop early, so once a record is missing every later value is
        // left alone here.
        if (!complete)
            return;
        // A tail of fewer than 8 bytes counts as missing; bytes after the last record are ignored.
        if (offset + 8 > bytes.size()) {
            complete = false;
            return;
        }
        std::uint64_t bits = 0;
        // The byte at offset ends up least significant, so the file reads as little-endian on any
        // host.
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | static_cast<unsigned char>(bytes[offset + i]);
        offset += 8;
        const double read = std::bit_cast<double>(bits);
        // NaN and infinities keep the earlier value, which boundDimensions then checks.
        if (std::isfinite(read))
            value = read;
    });
    if (!complete)
        throw base::AppError(base::ReadBeyondEndOfFile);
}

std::string dimensionsBytes(const CardLayout& layout)
{
    std::string bytes;
    bytes.reserve(DimensionsRecordCount * 8);
    forEachDimension(layout, [&](const double& value) {
        // Written low byte first, mirroring applyDimensions; bit_cast keeps every bit, so each
        // value, negative zero and tenths included, reads back exactly.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    });
    return bytes;
}

std::vector<std::string> loadSettings(const std::filesystem::path& dir, const std::vector<std::string>& charsetItems,
                                      const std::vector<std::string>& printerItems, CardLayout& layout,
                                      const std::function<void(const PreferencesRead&)>& applySelections)
{
    std::vector<std::string> warnings;
    const auto prefsFile = dir / PreferencesFileName;
    PreferencesRead prefs;
    // A failure reading the preferences throws here, before applySelections and the dimensions
    // file.
    if (std::filesystem::exists(prefsFile)) {
        prefs = applyPreferences(base::readFileBytes(prefsFile, base::SettingsFileLimit), charsetItems, printerItems,
                                 layout);
        // Checked after applying, so a font size the file set above MaxFontPoints is put back
        // before use.
        boundFonts(layout, base::shownPath(prefsFile), warnings);
    } else {
        // found stays false, so the caller can tell no file from a file that selects nothing.
        prefs.charsetItem = DefaultCharsetItem;
    }
    // Called before the dimensions are read, so the selections stand even if that read throws.
    applySelections(prefs);

    const auto dimsFile = dir / DimensionsFileName;
    if (std::filesystem::exists(dimsFile)) {
        const std::string bytes = base::readFileBytes(dimsFile, base::SettingsFileLimit);
        try {
            applyDimensions(bytes, layout);
        } catch (...) {
            // A short file fails after its complete values are taken: bound those as well.
            boundDimensions(layout, base::shownPath(dimsFile), warnings);
            throw;
        }
        // The warnings reach the caller only on this path; when the read throws, the values are
        // bounded but their warnings are not returned.
        boundDimensions(layout, base::shownPath(dimsFile), warnings);
    }
    return warnings;
}

std::string invalidCharsetMessage(const std::filesystem::path& dir)
{
    return "Invalid CharSet in " + base::shownPath(dir / PreferencesFileName);
}

void saveSettings(const std::filesystem::path& dir, std::string_view charsetText,
                  const CardLayout& layout, std::string_view printerText)
{
    // Preferences first; a throw here leaves the dimensions file unwritten.
    base::writeFileAtomically(dir / PreferencesFileName,
                              preferencesBytes(charsetText, layout, printerText));
    base::writeFileAtomically(dir / DimensionsFileName, dimensionsBytes(layout));
}

} // namespace layout
