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
    if (output != StandardOutput && std::filesystem::equivalent(output, input, ec))
        throw UsageError("the output " + base::shownPath(output) + " would replace the input file");
}

void writeOutput(const std::string& output, std::string_view bytes)
{
    if (output != StandardOutput) {
        base::writeFileAtomically(output, bytes);
        return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        throw base::AppError("Cannot write to standard output (" + base::systemReason(errno) + ")");
}

} // namespace batch
