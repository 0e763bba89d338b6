#include "Progress.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace batch {

namespace {

constexpr long long QuietMilliseconds = 1000;
constexpr long long RedrawMilliseconds = 250; // fast enough to see it move, slow enough to read

bool quiet = false;

// The number that ends `text` ("80" of "page 3 of 80", "45" of "45"), -1 for none.
long long trailingNumber(std::string_view text)
{
    const std::size_t start = text.find_last_not_of("0123456789") + 1; // npos + 1 == 0
    long long value = -1;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : -1;
}

// How many tenths of the run `state` says are done: "45%" is 4, "page 8 of 80" is 1;
// -1 when it does not say.
int tenthsDone(std::string_view state)
{
    long long done = -1;
    long long total = -1;
    if (!state.empty() && state.back() == '%') {
        done = trailingNumber(state.substr(0, state.size() - 1));
        total = 100;
    } else if (const std::size_t of = state.rfind(" of "); of != std::string_view::npos) {
        done = trailingNumber(state.substr(0, of));
        total = trailingNumber(state.substr(of + 4));
    }
    if (done < 0 || total <= 0)
        return -1;
    return static_cast<int>(std::min(done, total) * 10 / total);
}

} // namespace

ProgressText::ProgressText(std::string command, bool terminal) : command_(std::move(command)), terminal_(terminal)
{
}

std::string ProgressText::update(const std::string& state, long long elapsedMs)
{
    if (state == shown_ || elapsedMs <= QuietMilliseconds)
        return {};
    const std::string prefix = "morvel-batch " + command_ + ": ";
    if (!terminal_) {
        const int tenths = tenthsDone(state);
        if (tenths <= tenthsLogged_)
            return {};
        tenthsLogged_ = tenths;
        shown_ = state;
        return prefix + state + "\n";
    }
    if (!shown_.empty() && elapsedMs - shownAt_ < RedrawMilliseconds)
        return {};
    // The line is rewritten in place; a shorter state must cover a longer one.
    std::string line = "\r" + prefix + state;
    line.append(shown_.size() > state.size() ? shown_.size() - state.size() : 0, ' ');
    shown_ = state;
    shownAt_ = elapsedMs;
    return line;
}

std::string ProgressText::end() const { return terminal_ && !shown_.empty() ? "\n" : ""; }

Progress::Progress(std::string command) : text_(std::move(command), ::isatty(STDERR_FILENO) == 1)
{
    clock_.start();
}

Progress::~Progress()
{
    if (!quiet)
        std::fputs(text_.end().c_str(), stderr);
}

void Progress::update(const std::string& state)
{
    if (quiet)
        return;
    const std::string text = text_.update(state, clock_.elapsed());
    if (!text.empty()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

void Progress::setQuiet(bool on) { quiet = on; }

} // namespace batch
