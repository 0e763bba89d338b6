#include "QtPrintJob.h"

#include "Errors.h"

QtPrintJob::QtPrintJob(QPrinter& printer) : printer_(printer)
{
    if (!painter_.begin(&printer_))
        throw base::AppError("Printing cannot begin on " + target());
}

QtPrintJob::~QtPrintJob()
{
    if (painter_.isActive())
        abort();
}

void QtPrintJob::newPage()
{
    if (!printer_.newPage())
        throw base::AppError("Printing failed on " + target());
}

void QtPrintJob::end()
{
    if (!painter_.end())
        throw base::AppError("Printing failed on " + target());
}

void QtPrintJob::abort()
{
    printer_.abort();
    if (painter_.isActive())
        painter_.end();
}

std::string QtPrintJob::target() const
{
    return (printer_.outputFormat() == QPrinter::PdfFormat ? printer_.outputFileName() : printer_.printerName())
        .toStdString();
}
