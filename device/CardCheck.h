#pragma once
// The check before printing, measured as the job will draw: on a PDF page at the
// printer's resolution, the device every print job draws on.
#include "CardArtwork.h"
#include "PrintCheck.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// The problems of the cards' sides that a job prints at `dpi` (see output::checkCards);
// each problem's line is output::problemText. With a `photoFolder` (when photos are to
// be printed), the fronts' photos too: a card without one is PhotoMissing, and one
// whose photo the job could not print (read as printing reads it) PhotoUnreadable.
// A first card of row 1 that is a heading row of the cards below (records::isHeadingRow)
// is HeadingRow, before the rest. With a `code`, each card's code on its side: CodeFault
// when it cannot hold the value. Before all of them, the background of a printed side
// that cannot be read (BackgroundUnreadable); texts of slots that shrink are measured at
// the size they shrink to. Throws base::AppError when the folder cannot be listed.
std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      const output::CardList& cards, output::Sides sides,
                                                      const std::optional<std::filesystem::path>& photoFolder = {},
                                                      const layout::CodeSettings& code = {},
                                                      const layout::CardArtwork& artwork = {});
// The same for cards held in memory.
std::vector<output::CheckProblem> checkBeforePrinting(const layout::CardLayout& layout, int charset, output::Dpi dpi,
                                                      std::span<const output::RowCard> cards, output::Sides sides,
                                                      const std::optional<std::filesystem::path>& photoFolder = {},
                                                      const layout::CodeSettings& code = {},
                                                      const layout::CardArtwork& artwork = {});

// The backgrounds of the sides printed that cannot be read, read at the card's size at
// `dpi`.
std::vector<output::CheckProblem> checkBackgrounds(const layout::CardLayout& layout, output::Dpi dpi,
                                                   output::Sides sides, const layout::CardArtwork& artwork);
