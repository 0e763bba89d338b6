#pragma once
// A zip package (an .xlsx or .ods workbook), read with libgsf's zip container: its parts
// by name, each read piece by piece.
//
// Names are found as the packages mean them: ignoring ASCII letter case, and with a
// '\' (as some writers store the names) read as '/'. The package's directory is read
// here first, before the container is given the file, and the package is refused as
// damaged or too large when it holds more than MaxPackageEntries entries, a name longer
// than MaxEntryName bytes or deeper than MaxEntryDepth folders, a name given twice (in
// any letter case), or a name that is both a part and a folder. A part whose size passes
// MaxPartSize is refused before a byte of it is inflated; no part gives more bytes than
// its stated size, and a part read to its end whose bytes do not match the CRC that the
// directory states for them, or whose local header disagrees with the directory, is
// damaged.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "GsfFiles.h"
#include "SharedStrings.h"

struct _GsfInfile;

namespace records::zipxml {

inline constexpr uint64_t MaxPartSize = uint64_t {1} << 30;
inline constexpr uint64_t MaxPackageEntries = 20000;
inline constexpr std::size_t MaxEntryName = 4096;
inline constexpr std::size_t MaxEntryDepth = 32;

// What the package's directory states about one entry.
struct ZipEntry {
    std::string name; // as stored
    uint32_t crc = 0;
    uint64_t size = 0;           // unpacked
    uint64_t packedSize = 0;
    uint64_t headerOffset = 0;   // of its local header
    uint16_t method = 0;         // 0 stored, 8 deflated
    uint16_t flags = 0;
};

// One part, read piece by piece.
class ZipPart {
public:
    ZipPart(GsfPtr<GsfInput> input, std::string name, uint32_t crc);

    // Up to `size` bytes into `buffer`; 0 at the end of the part. Throws WorkbookError
    // when the part is damaged, at the latest when its last byte is read.
    std::size_t read(char* buffer, std::size_t size);
    // Reads what is left, for the check of its bytes.
    void readToEnd();
    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    const std::string& name() const { return name_; }

private:
    GsfPtr<GsfInput> input_;
    std::string name_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    uint32_t statedCrc_;
    unsigned long crc_ = 0;
    bool checked_ = false;
};

class ZipPackage {
public:
    // Opens the package in the file at `path`: throws base::AppError when the file cannot
    // be read, WorkbookError when it is no zip package or a damaged one.
    explicit ZipPackage(const std::filesystem::path& path);
    // The same over bytes in memory, which must outlive the package.
    explicit ZipPackage(std::string_view bytes);
    ~ZipPackage();

    // Whether the package holds the part `name` ("xl/workbook.xml").
    bool has(std::string_view name) const;
    // The part `name`; throws WorkbookError when the package lacks it, it is too large or
    // its local header disagrees with the directory.
    std::unique_ptr<ZipPart> open(std::string_view name) const;
    // The whole of a small part (at most `limit` bytes, or the part is refused).
    std::string readSmallPart(std::string_view name, std::size_t limit) const;

private:
    void openContainer();

    std::unique_ptr<base::FileReader> file_; // the file the container reads, kept open
    GsfPtr<GsfInput> source_;
    GsfPtr<_GsfInfile> zip_;
    // Each part by its name as found (lower case, '/' between folders).
    std::map<std::string, ZipEntry, std::less<>> parts_;
};

// A part's name as the package lookup takes it: lower case, '/' for '\', no leading '/'.
std::string partKey(std::string_view name);

} // namespace records::zipxml
