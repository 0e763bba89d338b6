#include "RecordText.h"

#include "Files.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace records {
namespace {

// Bit k of `cr` and `lf` is set when byte k of the 16 at p is a CR or an LF.
void breakMasks(const char* p, uint32_t& cr, uint32_t& lf)
{
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    cr = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
    lf = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
#else
    cr = lf = 0;
    for (int k = 0; k < 16; ++k) {
        cr |= static_cast<uint32_t>(p[k] == '\r') << k;
        lf |= static_cast<uint32_t>(p[k] == '\n') << k;
    }
#endif
}

// Calls visit(position, cr, lf) for each block of 16 bytes of `bytes`; the last block
// is padded with bytes that are no line break.
template <class Visit>
void forEachBlock(std::string_view bytes, Visit visit)
{
    const std::size_t whole = bytes.size() / 16 * 16;
    uint32_t cr, lf;
    for (std::size_t at = 0; at < whole; at += 16) {
        breakMasks(bytes.data() + at, cr, lf);
        visit(at, cr, lf);
    }
    if (whole < bytes.size()) {
        char last[16] = {};
        std::memcpy(last, bytes.data() + whole, bytes.size() - whole);
        breakMasks(last, cr, lf);
        visit(whole, cr, lf);
    }
}

} // namespace

std::vector<std::size_t> findLineStarts(std::string_view bytes, bool& allCrLf)
{
    // First count the breaks: every CR and every LF, less the LF of each CR LF. A block
    // holds few of them, so they are counted one by one.
    const auto bits = [](uint32_t mask) {
        std::size_t n = 0;
        for (; mask != 0; mask &= mask - 1)
            ++n;
        return n;
    };
    std::size_t crs = 0, lfs = 0, pairs = 0;
    uint32_t crCarry = 0; // a CR in the last byte of the block before
    forEachBlock(bytes, [&](std::size_t, uint32_t cr, uint32_t lf) {
        if ((cr | lf | crCarry) == 0)
            return;
        crs += bits(cr);
        lfs += bits(lf);
        pairs += bits(lf & ((cr << 1) | crCarry));
        crCarry = cr >> 15;
    });
    allCrLf = crs == pairs && lfs == pairs;

    std::vector<std::size_t> starts;
    starts.reserve(crs + lfs - pairs + 2);
    starts.push_back(0);
    const char* const data = bytes.data();
    forEachBlock(bytes, [&](std::size_t at, uint32_t cr, uint32_t lf) {
        for (uint32_t found = cr | lf; found != 0; found &= found - 1) {
            const std::size_t p = at + static_cast<std::size_t>(std::countr_zero(found));
            // The LF of a CR LF only moves the start of the line the CR began.
            if (data[p] == '\n' && p > 0 && data[p - 1] == '\r')
                starts.back() = p + 1;
            else
                starts.push_back(p + 1);
        }
    });
    starts.push_back(bytes.size());
    return starts;
}

void forEachRecordLine(const std::function<std::size_t(char*, std::size_t)>& read,
                       const std::function<void(std::string_view)>& visit)
{
    constexpr std::size_t kPiece = 1 << 20;
    std::string buffer;
    std::size_t kept = 0; // the start of a line not yet ended, from the piece before
    for (;;) {
        buffer.resize(kept + kPiece);
        const std::size_t got = read(buffer.data() + kept, kPiece);
        const std::size_t size = kept + got;
        if (got == 0) { // the last line, unless it is the final empty line
            const std::size_t end = size > 0 && buffer[size - 1] == '\r' ? size - 1 : size;
            if (size > 0)
                visit(std::string_view(buffer.data(), end));
            return;
        }
        // The bytes kept hold no line break but a CR at their end, held back in case an
        // LF follows it; only the new bytes are searched, so a long line costs no more.
        const std::size_t from = kept > 0 && buffer[kept - 1] == '\r' ? kept - 1 : kept;
        const std::size_t limit = buffer[size - 1] == '\r' ? size - 1 : size;
        bool allCrLf = true;
        std::vector<std::size_t> starts = findLineStarts(std::string_view(buffer).substr(from, limit - from), allCrLf);
        starts.pop_back(); // the end of the bytes searched
        for (std::size_t& start : starts)
            start += from;
        starts.front() = 0;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            std::size_t end = starts[i + 1] - 1;
            if (buffer[end] == '\n' && end > starts[i] && buffer[end - 1] == '\r')
                --end;
            visit(std::string_view(buffer.data() + starts[i], end - starts[i]));
        }
        kept = size - starts.back();
        std::memmove(buffer.data(), buffer.data() + starts.back(), kept);
    }
}

RecordText::RecordText()
    : bytes_(std::make_shared<std::string>()), starts_(std::make_shared<std::vector<std::size_t>>(2, 0))
{
}

RecordText RecordText::fromBytes(std::string bytes)
{
    bool allCrLf = true;
    std::vector<std::size_t> starts = findLineStarts(bytes, allCrLf);
    RecordText text;
    if (allCrLf) {
        *text.bytes_ = std::move(bytes);
        *text.starts_ = std::move(starts);
        return text;
    }
    // Lone CRs and LFs become CR LF: the lines are copied with the new breaks.
    std::string& out = *text.bytes_;
    std::vector<std::size_t>& outStarts = *text.starts_;
    outStarts.clear();
    out.reserve(bytes.size() + starts.size());
    const std::size_t lines = starts.size() - 1;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t end = starts[i + 1];
        if (i + 1 < lines) {
            const bool crLf = bytes[end - 1] == '\n' && end >= starts[i] + 2 && bytes[end - 2] == '\r';
            end -= crLf ? 2 : 1;
        }
        outStarts.push_back(out.size());
        out.append(bytes, starts[i], end - starts[i]);
        if (i + 1 < lines)
            out += "\r\n";
    }
    outStarts.push_back(out.size());
    return text;
}

std::size_t RecordText::lineEnd(std::size_t i) const
{
    const std::vector<std::size_t>& starts = *starts_;
    return i + 1 < lineCount() ? starts[i + 1] - 2 : starts[i + 1];
}

std::string_view RecordText::rawLine(std::size_t i) const
{
    const std::size_t begin = (*starts_)[i];
    return std::string_view(*bytes_).substr(begin, lineEnd(i) - begin);
}

std::string& RecordText::ownBytes()
{
    if (bytes_.use_count() > 1)
        bytes_ = std::make_shared<std::string>(*bytes_);
    return *bytes_;
}

std::vector<std::size_t>& RecordText::ownStarts()
{
    if (starts_.use_count() > 1)
        starts_ = std::make_shared<std::vector<std::size_t>>(*starts_);
    return *starts_;
}

std::size_t RecordText::count() const
{
    const std::size_t lines = lineCount();
    return rawLine(lines - 1).empty() ? lines - 1 : lines;
}

std::string_view RecordText::line(std::size_t i) const { return rawLine(i); }

void RecordText::replaceLine(std::size_t i, std::string_view text)
{
    if (i >= lineCount())
        return;
    const std::size_t begin = (*starts_)[i];
    const std::size_t oldLength = lineEnd(i) - begin;
    ownBytes().replace(begin, oldLength, text);
    std::vector<std::size_t>& starts = ownStarts();
    const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(oldLength);
    for (std::size_t k = i + 1; k < starts.size(); ++k)
        starts[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts[k]) + shift);
}

void RecordText::appendLine(std::string_view text)
{
    const bool finalLineEmpty = rawLine(lineCount() - 1).empty();
    std::string& bytes = ownBytes();
    std::vector<std::size_t>& starts = ownStarts();
    if (finalLineEmpty) {
        // Fill the final empty line and open a new one after it.
        bytes += text;
        bytes += "\r\n";
        starts.back() = bytes.size();
    } else {
        bytes += "\r\n";
        starts.back() = bytes.size();
        bytes += text;
    }
    starts.push_back(bytes.size());
}

void RecordText::clear() { *this = RecordText(); }

LoadedRecordFile openRecordFile(const std::string& path, TextEncoding encoding)
{
    LoadedRecordFile file;
    file.text = RecordText::fromBytes(recordFileText(base::readFileBytes(path), encoding, file.encoding));
    return file;
}

RecordText loadRecordFile(const std::string& path, TextEncoding encoding)
{
    return openRecordFile(path, encoding).text;
}

void saveRecordFile(const std::string& path, const RecordText& text)
{
    base::writeFileAtomically(path, text.bytes());
}

namespace {

// Where the extension starts, or npos when the file name has no dot.
std::size_t extensionStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string csvPathFor(const std::string& path)
{
    const std::size_t dot = extensionStart(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".csv";
}

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = extensionStart(path);
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace records
