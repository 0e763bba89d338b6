#pragma once
// Files read through libgsf, the container library of the workbook readers.
#include <gsf/gsf-input.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include "Files.h"

namespace records {

struct GsfUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, GsfUnref>;

// Readies the library; every use calls it first.
void initialiseGsf();

// The regular file open in `file`, as the library reads it: through a stdio stream of
// its own on the file's descriptor, named by that descriptor, so that it never opens
// another file. `path` names the file in errors: base::AppError("Cannot open file ...").
GsfPtr<GsfInput> gsfInputOf(const base::FileReader& file, const std::filesystem::path& path);

// Bytes in memory, which must outlive the input.
GsfPtr<GsfInput> gsfInputOf(std::string_view bytes);

} // namespace records
