#pragma once
// A batch of card fronts to a PDF file through the print path the window and
// morvel-batch share, as the benchmarks print it.
#include "CardPrinting.h"
#include "PageSetup.h"
#include "QtPrintJob.h"

#include <QPrinter>
#include <QString>

#include <vector>

// The printer of a batch: a PDF file at 600 dpi, set up with the default profile.
inline void setUpBatchPrinter(QPrinter& printer, const QString& pdf)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setDocName(PrintJobTitle);
    applyPageSetup(printer, layout::PrinterProfile(), false);
}

// The fronts of the cards, with each card's photo from `photoFolder` when one is given.
inline CardPrintRequest batchRequest(const QPrinter& printer, const std::vector<output::CardTexts>& cards,
                                     const QString& photoFolder = {})
{
    CardPrintRequest request;
    request.charset = 204;
    request.dpi = printerResolution(printer);
    request.pages = output::printPages(cards, output::Sides::Front, output::SideOrder::CardByCard);
    request.printPhotos = !photoFolder.isEmpty();
    request.photoFolder = photoFolder.toStdString();
    return request;
}

// The window's batch: the printer set up with a profile, the pages drawn, the PDF
// verified and written.
inline void printBatch(const QString& pdf, const std::vector<output::CardTexts>& cards, const QString& photoFolder = {})
{
    QPrinter printer(QPrinter::HighResolution);
    setUpBatchPrinter(printer, pdf);
    QtPrintJob job(printer);
    printCards(job, batchRequest(printer, cards, photoFolder));
}
