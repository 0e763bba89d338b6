#pragma once
// Reading UTF-8 strictly, one sequence at a time, for the places that must tell valid
// UTF-8 from other bytes (a record file's encoding, a file name in a message).
#include <cstddef>

namespace base {

// The UTF-8 sequence at p, of which `left` bytes are there: its length (1 to 4) with
// its code point; 0 when the bytes end inside a sequence that is valid so far; minus the
// length of the invalid part (the longest valid beginning, at least one byte) otherwise.
// Overlong forms, surrogates and code points past U+10FFFF are invalid.
inline int utf8Sequence(const unsigned char* p, std::size_t left, char32_t& codePoint)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    codePoint = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= left)
            return 0;
        const unsigned char next = p[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return -i;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    return length;
}

} // namespace base
