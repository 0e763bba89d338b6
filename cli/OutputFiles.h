#pragma once
// The files a command writes.
#include "Files.h"

#include <functional>
#include <string>
#include <string_view>

namespace batch {

// The output name that stands for standard output.
inline constexpr std::string_view StandardOutput = "-";

// Refuses an output path that names the command's input file, which writing the output
// would destroy (a record file replaced by a PDF, a workbook by its record file).
void refuseToReplaceInput(const std::string& output, const std::string& input);

// Writes a command's output, made piece by piece: `produce` hands the pieces to the
// sink. "-" is standard output, any other name is written with base::writeFileAtomically
// (a device or a FIFO written through, a link followed, a file replaced whole or not at
// all). An exception from `produce` leaves an output file as it was and passes on.
// Standard output gets the pieces as they come, or, `wholeOrNothing`, only once all of
// them are made. Throws base::AppError when it cannot write.
void writeOutput(const std::string& output, const std::function<void(const base::ByteSink&)>& produce,
                 bool wholeOrNothing = false);

} // namespace batch
