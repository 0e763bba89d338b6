#pragma once
// The text of BIFF5 workbooks (Excel 5.0 and 95): bytes in the code page named by the
// workbook's CODEPAGE record, Windows-1252 when it names none.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace records::xls {

class CodePageText {
public:
    // `codePage`: the Windows code page number of the CODEPAGE record (1251, 1252, 932 ...;
    // 32768 is Mac Roman, 32769 Windows-1252). One that iconv does not know counts as
    // Windows-1252.
    explicit CodePageText(uint16_t codePage = 1252);

    // The bytes as Windows-1251 appended to `out`: Windows-1251 bytes as they are, other
    // code pages converted, each character Windows-1251 lacks a '?'.
    void append(std::string_view bytes, std::string& out) const;
    // The bytes as Unicode.
    std::u16string toUtf16(std::string_view bytes) const;

    uint16_t codePage() const { return codePage_; }

private:
    uint16_t codePage_;
    std::shared_ptr<void> converter_; // iconv to UTF-16LE; none for Windows-1251
};

} // namespace records::xls
