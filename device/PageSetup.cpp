/*
 * Turns a printer profile into QPrinter settings. pageSizeOf maps the profile's paper kind to a
 * QPageSize, and applyPageSetup sets that paper, the orientation, the origin and the two-sided
 * mode chosen by duplexFor. printerResolution reads the printer's logical resolution, which
 * reflects the set-up only once applyPageSetup has run.
 */
#include "PageSetup.h"

#include "Errors.h"

#include <QString>

std::optional<QPageSize> pageSizeOf(const layout::Paper& paper)
{
    switch (paper.kind) {
    case layout::PaperKind::PrinterDefault: return std::nullopt;
    case layout::PaperKind::A4: return QPageSize(QPageSize::A4);
    case layout::PaperKind::Letter: return QPageSize(QPageSize::Letter);
    // CR80 and custom paper are built from the profile's width and height in millimetres, with
    // ExactMatch so that Qt keeps the size as given and does not snap it to a nearby standard
    // size.
    case layout::PaperKind::CR80:
        return QPageSize(QSizeF(paper.width, paper.height), QPageSize::Millimeter, QStringLiteral("CR80"),
                         QPageSize::ExactMatch);
    // Custom falls through to the same millimetre size, but without a name.
    case layout::PaperKind::Custom: break;
    }
    return QPageSize(QSizeF(paper.width, paper.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

void applyPageSetup(QPrinter& printer, const layout::PrinterProfile& profile, bool twoSidedJob)
{
    // PrinterDefault gives nullopt, so setPageSize is skipped and the printer keeps its own paper.
    if (const auto size = pageSizeOf(profile.paper)) {
        if (!printer.setPageSize(*size))
            throw base::AppError("the printer '" + printer.printerName().toStdString() + "' does not take the paper "
                                 + size->name().toStdString());
    }
    printer.setPageOrientation(profile.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(profile.origin == layout::PageOrigin::Paper);
    printer.setDuplex(duplexFor(profile, twoSidedJob));
}

QPrinter::DuplexMode duplexFor(const layout::PrinterProfile& profile, bool twoSidedJob)
{
    // Two-sided printing needs both a two-sided job and LongEdge or ShortEdge in the profile; any
    // other combination prints one-sided.
    if (twoSidedJob && profile.duplex == layout::Duplex::LongEdge)
        return QPrinter::DuplexLongSide;
    if (twoSidedJob && profile.duplex == layout::Duplex::ShortEdge)
        return QPrinter::DuplexShortSide;
    return QPrinter::DuplexNone;
}

output::Dpi printerResolution(const QPrinter& printer)
{
    return {printer.logicalDpiX(), printer.logicalDpiY()};
}
