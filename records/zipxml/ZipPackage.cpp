#include "ZipPackage.h"

#include <gsf/gsf-infile-zip.h>
#include <gsf/gsf-infile.h>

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

// The number of entries the package's end records state, or 0 when they cannot be
// found (the container then refuses the file itself). The container files its entries
// into folders one by one, each time searching the folder's entries so far: a package
// of very many entries would take it hours, so their number is read first.
uint64_t statedEntries(GsfInput* source)
{
    constexpr std::size_t EndRecord = 22, Locator = 20, MaxComment = 65535;
    const gsf_off_t size = gsf_input_size(source);
    if (size < static_cast<gsf_off_t>(EndRecord))
        return 0;
    const std::size_t tail = static_cast<std::size_t>(std::min<gsf_off_t>(size, EndRecord + Locator + MaxComment));
    std::vector<unsigned char> bytes(tail);
    if (gsf_input_seek(source, size - static_cast<gsf_off_t>(tail), G_SEEK_SET)
        || !gsf_input_read(source, tail, bytes.data()))
        return 0;
    // The end record is the last one with its signature.
    for (std::size_t at = tail - EndRecord + 1; at-- > 0;) {
        if (std::memcmp(&bytes[at], "PK\x05\x06", 4) != 0)
            continue;
        uint64_t entries = le(&bytes[at + 10], 2);
        // Zip64: a locator before it points at the end record that holds the count.
        if (at >= Locator && std::memcmp(&bytes[at - Locator], "PK\x06\x07", 4) == 0) {
            const auto offset = static_cast<gsf_off_t>(le(&bytes[at - Locator + 8], 8));
            unsigned char zip64[40];
            if (offset >= 0 && offset < size && !gsf_input_seek(source, offset, G_SEEK_SET)
                && gsf_input_read(source, sizeof zip64, zip64) && std::memcmp(zip64, "PK\x06\x06", 4) == 0)
                entries = le(zip64 + 32, 8);
        }
        return entries;
    }
    return 0;
}

GsfPtr<GsfInfile> openZip(GsfInput* source)
{
    if (statedEntries(source) > MaxPackageEntries)
        throw WorkbookError("the workbook's package holds more than " + std::to_string(MaxPackageEntries) + " parts");
    gsf_input_seek(source, 0, G_SEEK_SET);
    GError* error = nullptr;
    GsfPtr<GsfInfile> zip(gsf_infile_zip_new(source, &error));
    if (error)
        g_error_free(error);
    if (!zip)
        throw WorkbookError("not a zip package");
    return zip;
}

} // namespace

std::string partKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (const char c : name)
        key += c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    while (!key.empty() && key.front() == '/')
        key.erase(0, 1);
    return key;
}

ZipPart::ZipPart(GsfPtr<GsfInput> input, std::string name) : input_(std::move(input)), name_(std::move(name))
{
    const gsf_off_t size = gsf_input_size(input_.get());
    if (size < 0 || static_cast<uint64_t>(size) > MaxPartSize)
        throw WorkbookError("the part " + name_ + " would pass 1 GB unpacked");
    size_ = static_cast<uint64_t>(size);
}

std::size_t ZipPart::read(char* buffer, std::size_t size)
{
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, size_ - position_));
    if (n == 0)
        return 0;
    // The container answers a read that its data ends before with what it has, the rest
    // of the buffer left as it was: bytes that are no text in any encoding make the
    // part no well-formed XML then.
    std::memset(buffer, 0xFF, n);
    if (!gsf_input_read(input_.get(), n, reinterpret_cast<guint8*>(buffer)))
        throw WorkbookError("the part " + name_ + " is damaged");
    position_ += n;
    return n;
}

ZipPackage::ZipPackage(const std::filesystem::path& path) : file_(std::make_unique<base::FileReader>(path))
{
    source_ = gsfInputOf(*file_, path);
    zip_ = openZip(source_.get());
    std::vector<int> indexes;
    index(zip_.get(), "", indexes);
}

ZipPackage::ZipPackage(std::string_view bytes) : source_(gsfInputOf(bytes))
{
    zip_ = openZip(source_.get());
    std::vector<int> indexes;
    index(zip_.get(), "", indexes);
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::index(GsfInfile* directory, const std::string& prefix, std::vector<int>& path)
{
    const int count = gsf_infile_num_children(directory);
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(directory, i);
        if (!name)
            continue;
        path.push_back(i);
        const std::string key = prefix + partKey(name);
        GsfPtr<GsfInput> child(gsf_infile_child_by_index(directory, i));
        if (child && GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
            index(GSF_INFILE(child.get()), key + "/", path);
        else
            parts_.emplace(key, path);
        path.pop_back();
    }
}

bool ZipPackage::has(std::string_view name) const { return parts_.find(partKey(name)) != parts_.end(); }

std::unique_ptr<ZipPart> ZipPackage::open(std::string_view name) const
{
    const auto found = parts_.find(partKey(name));
    if (found == parts_.end())
        throw WorkbookError("the workbook has no part " + std::string(name));
    // The folders on the way stay open until the part is.
    std::vector<GsfPtr<GsfInput>> way;
    GsfInfile* directory = zip_.get();
    for (const int index : found->second) {
        way.emplace_back(gsf_infile_child_by_index(directory, index));
        if (!way.back())
            throw WorkbookError("the part " + std::string(name) + " is damaged");
        if (GSF_IS_INFILE(way.back().get()))
            directory = GSF_INFILE(way.back().get());
    }
    return std::make_unique<ZipPart>(std::move(way.back()), found->first);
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
