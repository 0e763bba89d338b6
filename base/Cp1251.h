#pragma once
// The one converter between Windows-1251 bytes and Unicode.
//
// The code page comes from the C library's iconv, read once into a table of the 256
// byte values. The byte 0x98, which Windows-1251 leaves unassigned, stands for U+0098
// both ways, so any record file survives a round trip through the window unchanged.
// Characters that Windows-1251 lacks become '?'.
#include <string>
#include <string_view>

namespace cp1251 {

std::u16string toUtf16(std::string_view bytes);
std::string fromUtf16(std::u16string_view text);
// The same, appended to `out`.
void appendFromUtf16(std::u16string_view text, std::string& out);

std::string toUtf8(std::string_view bytes);
std::string fromUtf8(std::string_view utf8);
// Valid UTF-8 (as an XML parser hands it over) appended to `out` in Windows-1251; a byte
// that starts no valid sequence becomes '?' too.
void appendFromUtf8(std::string_view utf8, std::string& out);

// The Unicode code point of one byte.
char16_t decode(unsigned char byte);
// The byte of one Unicode character: '?' for a character the code page lacks (and for
// '?' itself).
unsigned char encode(char32_t codePoint);

// A byte with its letter case folded to small letters (Latin and Cyrillic), for
// comparisons that ignore letter case.
unsigned char foldCase(unsigned char byte);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace cp1251
