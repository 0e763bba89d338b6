#include "ZipPackage.h"

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace records::zipxml {
namespace {

uint64_t le(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// `size` bytes of the file at `offset`; false when the file ends sooner.
bool readAt(GsfInput* source, uint64_t offset, std::size_t size, unsigned char* buffer)
{
    return !gsf_input_seek(source, static_cast<gsf_off_t>(offset), G_SEEK_SET)
        && (size == 0 || gsf_input_read(source, size, buffer));
}

[[noreturn]] void notAZipPackage() { throw WorkbookError("not a zip package"); }

// Where the package's directory lies and how many entries it has, as its end records
// state them; the container reads them alike.
struct DirectoryPlace {
    uint64_t entries = 0;
    uint64_t offset = 0;
};

DirectoryPlace directoryPlace(GsfInput* source)
{
    constexpr std::size_t EndRecord = 22, Locator = 20, MaxComment = 65535;
    const gsf_off_t size = gsf_input_size(source);
    if (size < static_cast<gsf_off_t>(EndRecord))
        notAZipPackage();
    const std::size_t tail = static_cast<std::size_t>(std::min<gsf_off_t>(size, EndRecord + Locator + MaxComment));
    std::vector<unsigned char> bytes(tail);
    if (!readAt(source, static_cast<uint64_t>(size) - tail, tail, bytes.data()))
        notAZipPackage();
    // The end record is the last one with its signature.
    for (std::size_t at = tail - EndRecord + 1; at-- > 0;) {
        if (std::memcmp(&bytes[at], "PK\x05\x06", 4) != 0)
            continue;
        DirectoryPlace place {le(&bytes[at + 10], 2), le(&bytes[at + 16], 4)};
        // Zip64: a locator before it points at the end record that holds both.
        if (at >= Locator && std::memcmp(&bytes[at - Locator], "PK\x06\x07", 4) == 0) {
            unsigned char zip64[56];
            if (!readAt(source, le(&bytes[at - Locator + 8], 8), sizeof zip64, zip64)
                || std::memcmp(zip64, "PK\x06\x06", 4) != 0)
                notAZipPackage();
            place = {le(zip64 + 32, 8), le(zip64 + 48, 8)};
        }
        return place;
    }
    notAZipPackage();
}

// The 64-bit sizes and offset of a Zip64 extra field, each there only when its 32-bit
// field in the directory is all ones.
void readZip64Fields(const unsigned char* extra, std::size_t length, ZipEntry& entry, bool sizeFull,
                     bool packedFull, bool offsetFull)
{
    while (length >= 4) {
        const uint64_t id = le(extra, 2), fieldLength = std::min<uint64_t>(le(extra + 2, 2), length - 4);
        const unsigned char* field = extra + 4;
        if (id == 1) {
            std::size_t at = 0;
            for (auto [full, value] : {std::pair {sizeFull, &entry.size}, std::pair {packedFull, &entry.packedSize},
                                       std::pair {offsetFull, &entry.headerOffset}})
                if (full && at + 8 <= fieldLength) {
                    *value = le(field + at, 8);
                    at += 8;
                }
            return;
        }
        extra += 4 + fieldLength;
        length -= static_cast<std::size_t>(4 + fieldLength);
    }
}

// The entries of the package's directory, read one by one with their names bounded.
std::vector<ZipEntry> readDirectory(GsfInput* source)
{
    const DirectoryPlace place = directoryPlace(source);
    if (place.entries > MaxPackageEntries)
        throw WorkbookError("the workbook's package holds more than " + std::to_string(MaxPackageEntries) + " parts");
    std::vector<ZipEntry> entries;
    entries.reserve(static_cast<std::size_t>(place.entries));
    std::vector<unsigned char> variable(MaxEntryName + 65535);
    uint64_t offset = place.offset;
    for (uint64_t n = 0; n < place.entries; ++n) {
        unsigned char header[46];
        if (!readAt(source, offset, sizeof header, header) || std::memcmp(header, "PK\x01\x02", 4) != 0)
            notAZipPackage();
        const std::size_t nameLength = le(header + 28, 2), extraLength = le(header + 30, 2);
        if (nameLength > MaxEntryName)
            throw WorkbookError("the workbook's package holds a part name longer than " + std::to_string(MaxEntryName)
                                + " bytes");
        if (!readAt(source, offset + sizeof header, nameLength + extraLength, variable.data()))
            notAZipPackage();
        ZipEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(variable.data()), nameLength);
        entry.flags = static_cast<uint16_t>(le(header + 8, 2));
        entry.method = static_cast<uint16_t>(le(header + 10, 2));
        entry.crc = static_cast<uint32_t>(le(header + 16, 4));
        entry.packedSize = le(header + 20, 4);
        entry.size = le(header + 24, 4);
        entry.headerOffset = le(header + 42, 4);
        readZip64Fields(variable.data() + nameLength, extraLength, entry, entry.size == 0xFFFFFFFF,
                        entry.packedSize == 0xFFFFFFFF, entry.headerOffset == 0xFFFFFFFF);
        entries.push_back(std::move(entry));
        offset += sizeof header + nameLength + extraLength + le(header + 32, 2);
    }
    return entries;
}

// The parts of the package by their keys; throws for the names no package holds.
std::map<std::string, ZipEntry, std::less<>> partsOf(std::vector<ZipEntry> entries)
{
    const auto damaged = [](const std::string& why) { return WorkbookError("the workbook is damaged: " + why); };
    // Every entry by its key, folders ("xl/") too.
    std::map<std::string, ZipEntry, std::less<>> all;
    for (ZipEntry& entry : entries) {
        std::string key = partKey(entry.name);
        if (entry.name.find('\0') != std::string::npos)
            throw damaged("its package names a part with a NUL byte");
        if (static_cast<std::size_t>(std::count(key.begin(), key.end() - (key.ends_with('/') ? 1 : 0), '/'))
            > MaxEntryDepth)
            throw WorkbookError("the workbook's package names a part deeper than " + std::to_string(MaxEntryDepth)
                                + " folders");
        const std::string shown = base::shownPath(entry.name);
        if (!all.emplace(std::move(key), std::move(entry)).second)
            throw damaged("its package holds the part " + shown + " twice");
    }
    std::map<std::string, ZipEntry, std::less<>> parts;
    for (auto& [key, entry] : all) {
        if (key.empty() || key.ends_with('/'))
            continue;
        // A part is no folder of another: the container would find one for the other.
        const auto within = all.lower_bound(key + '/');
        if (within != all.end() && within->first.starts_with(key + '/'))
            throw damaged(base::shownPath(entry.name) + " is both a part and a folder of its package");
        parts.emplace(key, std::move(entry));
    }
    return parts;
}

GsfPtr<GsfInfile> openZip(GsfInput* source)
{
    GError* error = nullptr;
    GsfPtr<GsfInfile> zip(gsf_infile_zip_new(source, &error));
    if (error)
        g_error_free(error);
    if (!zip)
        notAZipPackage();
    return zip;
}

} // namespace

std::string partKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (const char c : name)
        key += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t leading = key.find_first_not_of('/');
    key.erase(0, std::min(leading, key.size()));
    return key;
}

ZipPart::ZipPart(GsfPtr<GsfInput> input, std::string name, uint32_t crc)
    : input_(std::move(input)), name_(std::move(name)), statedCrc_(crc)
{
    const gsf_off_t size = gsf_input_size(input_.get());
    if (size < 0 || static_cast<uint64_t>(size) > MaxPartSize)
        throw WorkbookError("the part " + name_ + " would pass 1 GB unpacked");
    size_ = static_cast<uint64_t>(size);
}

std::size_t ZipPart::read(char* buffer, std::size_t size)
{
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, size_ - position_));
    if (n > 0) {
        // The container answers a read that its data ends before with what it has, the
        // rest of the buffer left as it was: bytes that are no text in any encoding
        // make the part no well-formed XML then, and fail its check.
        std::memset(buffer, 0xFF, n);
        if (!gsf_input_read(input_.get(), n, reinterpret_cast<guint8*>(buffer)))
            throw WorkbookError("the part " + name_ + " is damaged");
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
        position_ += n;
    }
    if (position_ == size_ && !checked_) {
        checked_ = true;
        if (crc_ != statedCrc_)
            throw WorkbookError("the part " + name_ + " is damaged (its bytes do not match their CRC)");
    }
    return n;
}

void ZipPart::readToEnd()
{
    std::vector<char> buffer(1 << 16);
    while (read(buffer.data(), buffer.size()) > 0) {
    }
}

ZipPackage::ZipPackage(const std::filesystem::path& path) : file_(std::make_unique<base::FileReader>(path))
{
    source_ = gsfInputOf(*file_, path);
    openContainer();
}

ZipPackage::ZipPackage(std::string_view bytes) : source_(gsfInputOf(bytes)) { openContainer(); }

ZipPackage::~ZipPackage() = default;

void ZipPackage::openContainer()
{
    // The directory is checked before the container files its entries into folders,
    // which it does by recursion, searching each folder's entries so far.
    parts_ = partsOf(readDirectory(source_.get()));
    gsf_input_seek(source_.get(), 0, G_SEEK_SET);
    zip_ = openZip(source_.get());
}

bool ZipPackage::has(std::string_view name) const { return parts_.find(partKey(name)) != parts_.end(); }

std::unique_ptr<ZipPart> ZipPackage::open(std::string_view name) const
{
    const auto found = parts_.find(partKey(name));
    if (found == parts_.end())
        throw WorkbookError("the workbook has no part " + std::string(name));
    const std::string& key = found->first;
    const ZipEntry& entry = found->second;
    const auto damaged = [&](const char* why) {
        return WorkbookError("the part " + key + " is damaged (" + why + ")");
    };

    // Its local header must say what the directory says.
    unsigned char header[30];
    std::string localName(entry.name.size(), '\0');
    if (!readAt(source_.get(), entry.headerOffset, sizeof header, header) || std::memcmp(header, "PK\x03\x04", 4) != 0
        || le(header + 26, 2) != entry.name.size()
        || !readAt(source_.get(), entry.headerOffset + sizeof header, localName.size(),
                   reinterpret_cast<unsigned char*>(localName.data()))
        || localName != entry.name || le(header + 8, 2) != entry.method)
        throw damaged("its headers disagree");
    // Without a data descriptor (flag 8), the local header states the CRC and sizes too.
    if (!(le(header + 6, 2) & 8)
        && (le(header + 14, 4) != entry.crc
            || (le(header + 18, 4) != 0xFFFFFFFF && le(header + 18, 4) != entry.packedSize)
            || (le(header + 22, 4) != 0xFFFFFFFF && le(header + 22, 4) != entry.size)))
        throw damaged("its headers disagree");
    if (entry.method == 0 && entry.packedSize != entry.size)
        throw damaged("its sizes disagree");

    // The container's folders are the name's parts between '/'.
    std::vector<std::string> segments;
    for (std::size_t start = 0;;) {
        const std::size_t slash = entry.name.find('/', start);
        segments.push_back(entry.name.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::vector<const char*> names;
    for (const std::string& segment : segments)
        names.push_back(segment.c_str());
    names.push_back(nullptr);
    GsfPtr<GsfInput> input(gsf_infile_child_by_aname(zip_.get(), names.data()));
    if (!input || (GSF_IS_INFILE(input.get()) && gsf_infile_num_children(GSF_INFILE(input.get())) >= 0))
        throw WorkbookError("the part " + key + " is damaged");
    return std::make_unique<ZipPart>(std::move(input), key, entry.crc);
}

std::string ZipPackage::readSmallPart(std::string_view name, std::size_t limit) const
{
    const std::unique_ptr<ZipPart> part = open(name);
    if (part->size() > limit)
        throw WorkbookError("the part " + part->name() + " is larger than such a part can be");
    std::string bytes(static_cast<std::size_t>(part->size()), '\0');
    std::size_t used = 0;
    while (const std::size_t n = part->read(bytes.data() + used, bytes.size() - used))
        used += n;
    return bytes;
}

} // namespace records::zipxml
