#pragma once
// The check before printing, measured as the job will draw: on a PDF page at the
// printer's resolution, the device every print job draws on.
#include "PrintCheck.h"

#include <span>
#include <vector>

// The problems of the cards' sides that a job prints at `dpi` (see output::checkCards);
// each problem's line is output::problemText.
std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      std::span<const output::RowCard> cards, output::Sides sides);
