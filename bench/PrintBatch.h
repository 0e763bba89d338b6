#pragma once
// A batch of card fronts to a PDF file through the print path the window and
// morvel-batch share, as the benchmarks print it.
#include "CardPrinting.h"
#include "PageSetup.h"
#include "QtPrintJob.h"

#include <QPrinter>
#include <QString>

#include <vector>

// The window's batch: the printer set up with a profile, the pages drawn (with each
// card's photo from `photoFolder` when one is given), the PDF verified and written.
inline void printBatch(const QString& pdf, const std::vector<output::CardTexts>& cards, const QString& photoFolder = {})
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setDocName(PrintJobTitle);
    const layout::PrinterProfile profile;
    applyPageSetup(printer, profile, false);
    CardPrintRequest request;
    request.charset = 204;
    request.profile = profile;
    request.dpi = printerResolution(printer);
    request.pages = output::printPages(cards, output::Sides::Front, output::SideOrder::CardByCard);
    request.printPhotos = !photoFolder.isEmpty();
    request.photoFolder = photoFolder.toStdString();
    QtPrintJob job(printer);
    printCards(job, request);
}
