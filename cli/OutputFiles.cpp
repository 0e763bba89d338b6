/*
 * Keeps an output from overwriting its input and writes a command's output. A named file goes
 * through base::writeFileAtomically. Standard output gets each piece with fwrite, followed by a
 * final fflush, and any failure there becomes base::AppError.
 */
#include "OutputFiles.h"

#include "CommandLine.h"
#include "Errors.h"
#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace batch {

void refuseToReplaceInput(const std::string& output, const std::string& input)
{
    std::error_code ec;
    // With an error code, std::filesystem::equivalent returns false instead of throwing when a
    // path does not exist, so a new output file passes.
    if (output != StandardOutput && std::filesystem::equivalent(output, input, ec))
        throw UsageError("the output " + base::shownPath(output) + " would replace the input file");
}

void writeOutput(const std::string& output, const std::function<void(const base::ByteSink&)>& produce,
                 bool wholeOrNothing)
{
    if (output != StandardOutput) {
        base::writeFileAtomically(output, produce);
        return;
    }
    const auto failed = [] {
        return base::AppError("Cannot write to standard output (" + base::systemReason(errno) + ")");
    };
    const auto write = [&](std::string_view piece) {
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
            throw failed();
    };
    if (wholeOrNothing) {
        std::string whole;
        produce([&whole](std::string_view piece) { whole.append(piece); });
        write(whole);
    } else {
        produce(write);
    }
    if (std::fflush(stdout) != 0)
        throw failed();
}

} // namespace batch
