#include "OleWorkbook.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>

#include <algorithm>
#include <strings.h>

#include "Files.h"
#include "GsfFiles.h"

namespace records::xls {
namespace {

// The child stream of `ole` whose name matches, ignoring letter case as the
// container does.
GsfPtr<GsfInput> child(GsfInfile* ole, const char* name)
{
    const int count = gsf_infile_num_children(ole);
    for (int i = 0; i < count; ++i) {
        const char* childName = gsf_infile_name_by_index(ole, i);
        if (childName && strcasecmp(childName, name) == 0)
            return GsfPtr<GsfInput>(gsf_infile_child_by_index(ole, i));
    }
    return nullptr;
}

// The first bytes of `file`, at most `count`.
std::string firstBytes(GsfInput* file, size_t count)
{
    std::string bytes(std::min<size_t>(count, static_cast<size_t>(std::max<gsf_off_t>(gsf_input_size(file), 0))), '\0');
    if (gsf_input_seek(file, 0, G_SEEK_SET)
        || (!bytes.empty() && !gsf_input_read(file, bytes.size(), reinterpret_cast<guint8*>(bytes.data()))))
        return {};
    return bytes;
}

// The workbook stream inside the container read from `file`: "Workbook", or "Book" as
// Excel 5.0 and 95 and some other writers name it; its first record tells the format.
GsfPtr<GsfInput> workbookStream(GsfInput* file, uint64_t fileSize)
{
    GError* error = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(file, &error));
    if (error)
        g_error_free(error);
    if (!ole) {
        if (startsAsOldWorkbook(firstBytes(file, 16)))
            throw WorkbookError(TooOldFormat);
        throw WorkbookError("not a compound document");
    }

    GsfPtr<GsfInput> stream = child(ole.get(), "Workbook");
    if (!stream)
        stream = child(ole.get(), "Book");
    if (!stream) {
        // A workbook of Office 2007 and later saved with a password: its package is
        // encrypted inside a compound document.
        if (child(ole.get(), "EncryptedPackage"))
            throw WorkbookError(PasswordProtected);
        throw WorkbookError("the file holds no workbook");
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || static_cast<uint64_t>(size) > fileSize)
        throw WorkbookError("the workbook is larger than its file");
    return stream;
}

// The workbook stream as the reader takes it, read from the container piece by piece.
class ContainerSource : public ByteSource {
public:
    explicit ContainerSource(const std::filesystem::path& path) : file_(path)
    {
        const GsfPtr<GsfInput> input = gsfInputOf(file_, path);
        stream_ = workbookStream(input.get(), file_.size());
    }

    std::size_t read(char* buffer, std::size_t size) override
    {
        const auto left = static_cast<std::size_t>(gsf_input_remaining(stream_.get()));
        const std::size_t n = std::min(size, left);
        if (n > 0 && !gsf_input_read(stream_.get(), n, reinterpret_cast<guint8*>(buffer)))
            throw WorkbookError("the workbook's stream is cut short");
        return n;
    }
    bool seek(uint64_t offset) override
    {
        return offset <= size() && !gsf_input_seek(stream_.get(), static_cast<gsf_off_t>(offset), G_SEEK_SET);
    }
    uint64_t size() const override { return static_cast<uint64_t>(gsf_input_size(stream_.get())); }

private:
    base::FileReader file_;
    GsfPtr<GsfInput> stream_;
};

} // namespace

std::unique_ptr<ByteSource> openWorkbookStream(const std::filesystem::path& path)
{
    return std::make_unique<ContainerSource>(path);
}

std::string workbookStreamOf(std::string_view fileBytes)
{
    const GsfPtr<GsfInput> file = gsfInputOf(fileBytes);
    GsfPtr<GsfInput> stream = workbookStream(file.get(), fileBytes.size());
    std::string bytes(static_cast<size_t>(gsf_input_size(stream.get())), '\0');
    if (!bytes.empty()
        && !gsf_input_read(stream.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data())))
        throw WorkbookError("the workbook's stream is cut short");
    return bytes;
}

} // namespace records::xls
