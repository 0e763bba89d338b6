#pragma once
// A zip package (an .xlsx or .ods workbook), read with libgsf's zip container: its parts
// by name, each read piece by piece.
//
// Names are found as the packages mean them: ignoring ASCII letter case, and with a
// '\' (as some writers store the names) read as '/'. The package is refused when it
// holds more than MaxPackageEntries entries; a part whose size passes MaxPartSize is
// refused before a byte of it is inflated, and no part gives more bytes than its
// stated size.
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

// One part, read piece by piece.
class ZipPart {
public:
    ZipPart(GsfPtr<GsfInput> input, std::string name);

    // Up to `size` bytes into `buffer`; 0 at the end of the part. Throws WorkbookError
    // when the part is damaged.
    std::size_t read(char* buffer, std::size_t size);
    uint64_t size() const { return size_; }
    uint64_t position() const { return position_; }
    const std::string& name() const { return name_; }

private:
    GsfPtr<GsfInput> input_;
    std::string name_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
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
    // The part `name`; throws WorkbookError when the package lacks it or it is too large.
    std::unique_ptr<ZipPart> open(std::string_view name) const;
    // The whole of a small part (at most `limit` bytes, or the part is refused).
    std::string readSmallPart(std::string_view name, std::size_t limit) const;

private:
    void index(_GsfInfile* directory, const std::string& prefix, std::vector<int>& path);

    std::unique_ptr<base::FileReader> file_; // the file the container reads, kept open
    GsfPtr<GsfInput> source_;
    GsfPtr<_GsfInfile> zip_;
    // Each part by its name as found (lower case, '/' between folders), with the indexes
    // that lead to it from the top of the package.
    std::map<std::string, std::vector<int>, std::less<>> parts_;
};

// A part's name as the package lookup takes it: lower case, '/' for '\', no leading '/'.
std::string partKey(std::string_view name);

} // namespace records::zipxml
