/*
 * Gives libgsf its inputs: a file already open, read through a duplicate of its descriptor, or
 * bytes in memory, each only after the library has been set up once per process.
 */
#include "GsfFiles.h"

#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

#include "Errors.h"

namespace records {

void initialiseGsf()
{
    static std::once_flag initialised;
    // call_once runs gsf_init a single time even when several threads reach here together.
    std::call_once(initialised, gsf_init);
}

GsfPtr<GsfInput> gsfInputOf(const base::FileReader& file, const std::filesystem::path& path)
{
    initialiseGsf();
    // The duplicate belongs to the stream, so closing the stream leaves the reader's own
    // descriptor open.
    const int fd = ::dup(file.descriptor());
    FILE* stream = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!stream) {
        // Only a failed fdopen leaves the duplicate without an owner.
        if (fd >= 0)
            ::close(fd);
        throw base::AppError(base::cannotOpenFile(path));
    }
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    GsfPtr<GsfInput> input(gsf_input_stdio_new_FILE(name.c_str(), stream, FALSE));
    if (!input) {
        // Closing the stream also closes the duplicate descriptor.
        std::fclose(stream);
        throw base::AppError(base::cannotOpenFile(path));
    }
    return input;
}

GsfPtr<GsfInput> gsfInputOf(std::string_view bytes)
{
    initialiseGsf();
    return GsfPtr<GsfInput>(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                                 static_cast<gsf_off_t>(bytes.size()), FALSE));
}

} // namespace records
