/*
 * reach calls the hook last stored by setHook, read atomically, or does nothing while none is set.
 */
#include "Seams.h"

#include <atomic>

namespace seams {

namespace {
std::atomic<Hook> installed {nullptr};
}

void setHook(Hook hook) { installed = hook; }

void reach(const char* point)
{
    if (const Hook hook = installed.load())
        hook(point);
}

} // namespace seams
