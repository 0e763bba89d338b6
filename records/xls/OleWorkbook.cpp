#include "OleWorkbook.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>
#include <strings.h>

#include "Biff8Reader.h"
#include "Files.h"

namespace records::xls {
namespace {

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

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

} // namespace

std::string workbookStreamOf(std::string_view fileBytes)
{
    static std::once_flag initialised;
    std::call_once(initialised, gsf_init);

    GsfPtr<GsfInput> file(gsf_input_memory_new(reinterpret_cast<const guint8*>(fileBytes.data()),
                                               static_cast<gsf_off_t>(fileBytes.size()), FALSE));
    GError* error = nullptr;
    GsfPtr<GsfInfile> ole(gsf_infile_msole_new(file.get(), &error));
    if (error)
        g_error_free(error);
    if (!ole)
        throw WorkbookError("not a compound document");

    GsfPtr<GsfInput> stream = child(ole.get(), "Workbook");
    if (!stream) {
        if (child(ole.get(), "Book"))
            throw WorkbookError("the workbook is in a format older than BIFF8");
        throw WorkbookError("the file holds no workbook");
    }
    const gsf_off_t size = gsf_input_size(stream.get());
    if (size < 0 || static_cast<uint64_t>(size) > fileBytes.size())
        throw WorkbookError("the workbook is larger than its file");
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0
        && !gsf_input_read(stream.get(), bytes.size(), reinterpret_cast<guint8*>(bytes.data())))
        throw WorkbookError("the workbook's stream is cut short");
    return bytes;
}

std::string readWorkbookStream(const std::filesystem::path& path)
{
    return workbookStreamOf(base::readFileBytes(path));
}

} // namespace records::xls
