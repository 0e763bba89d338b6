#pragma once
// A printer profile's page set-up on a QPrinter: paper, orientation, origin and
// two-sided printing. Where the card lies on the page (offset and corrections) is the
// card drawing's business (output/Placement); a turned back page is the print job's.
#include "Placement.h"
#include "PrinterProfile.h"

#include <QPageSize>
#include <QPrinter>

#include <optional>

// The paper of a profile, or nothing for the printer's default paper.
std::optional<QPageSize> pageSizeOf(const layout::Paper& paper);

// The two-sided printing a job asks for: the profile's, when the job prints each card's
// front and then its back; none for other jobs.
QPrinter::DuplexMode duplexFor(const layout::PrinterProfile& profile, bool twoSidedJob);

// Sets the profile's paper (the printer's default paper is left as it is), its
// orientation, and its origin: the paper's corner makes the whole sheet the drawing
// surface. `twoSidedJob` is whether the job prints each card's front and then its back:
// only then does the profile's two-sided setting apply; other jobs print one-sided.
// (Qt keeps two-sided printing only where the driver's description offers it: give
// duplexFor() to the job as well, which asks the print system all the same.) Throws base::AppError when the printer does not take the paper.
void applyPageSetup(QPrinter& printer, const layout::PrinterProfile& profile, bool twoSidedJob);

// The printer's resolution, across and down, as it stands after the set-up: the
// resolution card texts are placed at.
output::Dpi printerResolution(const QPrinter& printer);
