/*
 * On first use, iconv builds three Windows-1251 tables: byte to UTF-16 unit, every UTF-16 unit
 * back to a byte, and each byte to its small-letter byte. The per-byte and per-string conversions
 * read only these tables, except fromUtf8, which first has iconv turn UTF-8 into UTF-16LE through
 * convertUnicode. codePage() keeps the tables in a function-local static, so they are built once,
 * and a failing iconv_open throws from the first call that needs them.
 */
#include "Cp1251.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace cp1251 {
namespace {

struct CodePage {
    // Indexed by byte.
    std::array<char16_t, 256> toUnicode {};
    // Every UTF-16 unit to its byte; '?' for what the code page lacks.
    std::array<unsigned char, 65536> fromUnicode;
    // Each byte's small-letter byte, or the byte itself.
    std::array<unsigned char, 256> folded {};

    CodePage()
    {
        // Little-endian output is explicit, so the two bytes are joined low byte first below.
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert from WINDOWS-1251");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            unsigned char out[4] = {};
            char* inPtr = &in;
            char* outPtr = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            // Resets the converter's state before each byte, so one failed byte cannot affect the
            // next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            // An unassigned byte stands for the C1 control of the same value.
            toUnicode[b] = (r == static_cast<size_t>(-1) || sizeof out - outLeft != 2)
                ? static_cast<char16_t>(b)
                : static_cast<char16_t>(out[0] | (out[1] << 8));
        }
        iconv_close(cd);
        fromUnicode.fill('?');
        // The table is first filled with '?', so units no byte decodes to give '?'. Walking down
        // from 255, the lowest byte is written last for any unit that two bytes share.
        for (int b = 255; b >= 0; --b)
            fromUnicode[toUnicode[b]] = static_cast<unsigned char>(b);

        for (int b = 0; b < 256; ++b) {
            const char16_t u = toUnicode[b];
            char16_t lower = u;
            // A-Z gains 0x20, and so does А..Я (U+0410..U+042F, giving а..я). Ѐ..Џ gains 0x50, so
            // Ё U+0401 becomes ё U+0451. Even units from U+0490 to U+04BF gain 1, so Ґ U+0490
            // becomes ґ U+0491.
            if (u >= u'A' && u <= u'Z')
                lower = u + 0x20;
            else if (u >= 0x0410 && u <= 0x042F) // А..Я
                lower = u + 0x20;
            else if (u >= 0x0400 && u <= 0x040F) // Ѐ..Џ
                lower = u + 0x50;
            else if (u >= 0x0490 && u <= 0x04BF && u % 2 == 0) // Ґ and the like
                lower = u + 1;
            // A small letter the page lacks encodes as '?', so the byte keeps itself; the second
            // test admits '?' itself.
            const bool inPage = fromUnicode[lower] != '?' || lower == u'?';
            folded[b] = inPage ? fromUnicode[lower] : static_cast<unsigned char>(b);
        }
    }
};

const CodePage& codePage()
{
    // Initialised once, on first call, and thread-safely under C++11 rules.
    static const CodePage page;
    return page;
}

// Converts between Unicode forms with iconv; a sequence it cannot read becomes U+FFFD
// (or its UTF-8 form) and the conversion goes on after it.
std::string convertUnicode(const char* to, const char* from, std::string_view in, size_t unit,
                           std::string_view replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv cannot convert Unicode forms");
    // A first guess at the size; it doubles whenever iconv reports E2BIG.
    std::string out(in.size() * 2 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        // A successful call has consumed all the input.
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else { // EILSEQ or EINVAL: skip one unit of the input
            // The unreadable input is passed over `unit` bytes at a time, each skip writing one
            // replacement, so "a\xFFb" from UTF-8 gives a, U+FFFD, b.
            const size_t skip = std::min(unit, inLeft);
            inPtr += skip;
            inLeft -= skip;
            if (out.size() - used < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            out.replace(used, replacement.size(), replacement);
            used += replacement.size();
        }
    }
    iconv_close(cd);
    out.resize(used);
    return out;
}

} // namespace

char16_t decode(unsigned char byte) { return codePage().toUnicode[byte]; }

unsigned char encode(char32_t codePoint)
{
    // Characters beyond U+FFFF are never in the page.
    return codePoint <= 0xFFFF ? codePage().fromUnicode[codePoint] : '?';
}

std::u16string toUtf16(std::string_view bytes)
{
    const auto& table = codePage().toUnicode;
    // Each byte decodes to exactly one UTF-16 unit, so the lengths match.
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = table[static_cast<unsigned char>(bytes[i])];
    return out;
}

std::string fromUtf16(std::u16string_view text)
{
    std::string out;
    appendFromUtf16(text, out);
    return out;
}

void appendFromUtf16(std::u16string_view text, std::string& out)
{
    const auto& table = codePage().fromUnicode;
    const size_t start = out.size();
    // One byte per unit at most; surrogate pairs use two units for one byte, and the surplus is
    // cut off at the end.
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A surrogate pair is one character outside the code page.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF)
            ++i;
        *to++ = static_cast<char>(table[u]);
    }
    out.resize(static_cast<size_t>(to - out.data()));
}

std::string toUtf8(std::string_view bytes)
{
    // Every byte is one character of the Basic Multilingual Plane: its UTF-8 form straight
    // from the table, with no converter to open for each text.
    const auto& table = codePage().toUnicode;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const char16_t u = table[static_cast<unsigned char>(byte)];
        // UTF-8 from the unit: 'А' U+0410 gives D0 90, and U+20AC gives E2 82 AC; no unit is a
        // surrogate, so three bytes always suffice.
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string fromUtf8(std::string_view utf8)
{
    // The replacement is U+FFFD as UTF-16LE bytes, which fromUtf16 then turns into '?'.
    const std::string raw = convertUnicode("UTF-16LE", "UTF-8", utf8, 1, std::string("\xFD\xFF", 2));
    // Joins each pair of bytes low byte first.
    std::u16string text(raw.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i])
                                        | (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    return fromUtf16(text);
}

void appendFromUtf8(std::string_view utf8, std::string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    const auto& table = codePage().fromUnicode;
    out.reserve(out.size() + size);
    for (size_t i = 0; i < size;) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            // A run of ASCII is copied whole.
            size_t end = i + 1;
            while (end < size && p[end] < 0x80)
                ++end;
            out.append(utf8.data() + i, end - i);
            i = end;
            continue;
        }
        // Cyrillic А to я (U+0410 to U+044F) as most list texts hold it: the bytes
        // C0 to FF.
        if ((lead == 0xD0 || lead == 0xD1) && i + 1 < size) {
            // D0 90 gives (0x10 << 6) | 0x10 = 0x410, which maps to byte 0xC0; D1 8F gives 0x44F,
            // which maps to 0xFF.
            const unsigned codePoint = (lead & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
            if ((p[i + 1] & 0xC0) == 0x80 && codePoint >= 0x410 && codePoint <= 0x44F) {
                out += static_cast<char>(codePoint - 0x410 + 0xC0);
                i += 2;
                continue;
            }
        }
        // The length the lead byte announces, and the bits it carries.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // A stray continuation byte (0x80..0xBF) or a sequence cut short at the end gives '?', and
        // decoding resumes at the next byte.
        if (length == 0 || i + length > size) {
            out += '?';
            ++i;
            continue;
        }
        // The lead keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4.
        char32_t codePoint = lead & (0x7F >> length);
        size_t k = 1;
        for (; k < length && (p[i + k] & 0xC0) == 0x80; ++k)
            codePoint = codePoint << 6 | (p[i + k] & 0x3F);
        // A missing continuation byte gives '?' for the lead only, and the following bytes are
        // read afresh.
        if (k < length) {
            out += '?';
            ++i;
            continue;
        }
        out += static_cast<char>(codePoint <= 0xFFFF ? table[codePoint] : '?');
        i += length;
    }
}

unsigned char foldCase(unsigned char byte) { return codePage().folded[byte]; }

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Texts of different lengths never match; otherwise each byte pair is compared after folding.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(static_cast<unsigned char>(a[i])) != foldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace cp1251
