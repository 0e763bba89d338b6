#include "Progress.h"

#include <algorithm>
#include <cstdio>

namespace batch {

namespace {
constexpr qint64 QuietMilliseconds = 1000;
constexpr qint64 RedrawMilliseconds = 250; // fast enough to see it move, slow enough to read
}

Progress::Progress(std::string command) : command_(std::move(command)) { clock_.start(); }

Progress::~Progress()
{
    if (!shown_.empty())
        std::fputc('\n', stderr);
}

void Progress::update(const std::string& state)
{
    const qint64 now = clock_.elapsed();
    if (state == shown_ || now <= QuietMilliseconds || (!shown_.empty() && now - shownAt_ < RedrawMilliseconds))
        return;
    // The line is rewritten in place; a shorter state must cover a longer one.
    const std::size_t width = std::max(state.size(), shown_.size());
    std::fprintf(stderr, "\rmorvel-batch %s: %-*s", command_.c_str(), static_cast<int>(width), state.c_str());
    std::fflush(stderr);
    shown_ = state;
    shownAt_ = now;
}

} // namespace batch
