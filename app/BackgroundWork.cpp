/*
 * Keeps abandoned work threads in one mutex-guarded static list, whose destructor joins each
 * joinable thread when the program ends.
 */
#include "BackgroundWork.h"

#include <mutex>

namespace {
std::mutex abandonedLock;
AbandonedWork abandoned;
} // namespace

void AbandonedWork::keep(std::thread thread)
{
    const std::lock_guard lock(abandonedLock);
    abandoned.threads_.push_back(std::move(thread));
}

AbandonedWork::~AbandonedWork()
{
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}
