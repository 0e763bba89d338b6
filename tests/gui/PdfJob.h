#pragma once
// A job of cards printed to a PDF file through the print path, its page set up by a
// printer profile.
#include "CardPrinting.h"
#include "PageSetup.h"
#include "QtPrintJob.h"

#include <QPrinter>
#include <QString>

// Prints the request's pages to `pdf` at `dpi` on the profile's page; the request's
// profile and resolution are the printer's.
inline PrintOutcome printToPdf(const QString& pdf, int dpi, const layout::PrinterProfile& profile,
                               CardPrintRequest request)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(dpi);
    applyPageSetup(printer, profile, false);
    request.profile = profile;
    request.dpi = printerResolution(printer);
    QtPrintJob job(printer);
    return printCards(job, request);
}
