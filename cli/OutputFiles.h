#pragma once
// The files a command writes.
#include <string>
#include <string_view>

namespace batch {

// The output name that stands for standard output.
inline constexpr std::string_view StandardOutput = "-";

// Refuses an output path that names the command's input file, which writing the output
// would destroy (a record file replaced by a PDF, a workbook by its record file).
void refuseToReplaceInput(const std::string& output, const std::string& input);

// Writes a command's output whole: "-" to standard output, any other name with
// base::writeFileAtomically (a device or a FIFO written through, a link followed, a
// file replaced whole or not at all). Throws base::AppError when it cannot.
void writeOutput(const std::string& output, std::string_view bytes);

} // namespace batch
