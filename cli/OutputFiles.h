#pragma once
// Checks on the files a command writes.
#include <string>

namespace batch {

// Refuses an output path that names the command's input file, which writing the output
// would destroy (a record file replaced by a PDF, a workbook by its record file).
void refuseToReplaceInput(const std::string& output, const std::string& input);

} // namespace batch
