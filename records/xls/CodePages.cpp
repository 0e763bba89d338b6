#include "CodePages.h"

#include <iconv.h>

#include <cerrno>

#include "Cp1251.h"

namespace records::xls {
namespace {

constexpr uint16_t Windows1251 = 1251;

// iconv's name of a code page of the CODEPAGE record.
std::string iconvName(uint16_t codePage)
{
    switch (codePage) {
    case 367:   // "ASCII", as some writers label Windows-1252 text
    case 1200:  // UTF-16, which BIFF5 text never is
    case 32769: // Windows-1252 in the numbering of older Excel versions
        return "CP1252";
    case 10000:
    case 32768:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    default:
        return "CP" + std::to_string(codePage);
    }
}

iconv_t openConverter(uint16_t codePage)
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-16LE", "CP1252");
    return cd;
}

} // namespace

CodePageText::CodePageText(uint16_t codePage) : codePage_(codePage)
{
    if (codePage == Windows1251)
        return;
    iconv_t cd = openConverter(codePage);
    if (cd != reinterpret_cast<iconv_t>(-1))
        converter_ = std::shared_ptr<void>(cd, [](void* c) { iconv_close(static_cast<iconv_t>(c)); });
}

std::u16string CodePageText::toUtf16(std::string_view bytes) const
{
    if (!converter_)
        return cp1251::toUtf16(bytes);
    auto cd = static_cast<iconv_t>(converter_.get());
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A byte is one character at most, in one UTF-16 unit or two.
    std::u16string text(bytes.size() * 2, u'\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(text.data());
    size_t outLeft = text.size() * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG || outLeft < 2)
            break;
        // A byte that is no character of the code page, or a character cut short.
        ++in;
        --inLeft;
        *reinterpret_cast<char16_t*>(out) = u'?';
        out += 2;
        outLeft -= 2;
    }
    text.resize(text.size() - outLeft / 2);
    return text;
}

void CodePageText::append(std::string_view bytes, std::string& out) const
{
    if (!converter_) {
        out += bytes;
        return;
    }
    cp1251::appendFromUtf16(toUtf16(bytes), out);
}

} // namespace records::xls
