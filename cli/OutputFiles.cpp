#include "OutputFiles.h"

#include "CommandLine.h"

#include <filesystem>

namespace batch {

void refuseToReplaceInput(const std::string& output, const std::string& input)
{
    std::error_code ec;
    if (std::filesystem::equivalent(output, input, ec))
        throw UsageError("the output " + output + " would replace the input file");
}

} // namespace batch
