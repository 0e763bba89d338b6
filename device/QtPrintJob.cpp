#include "QtPrintJob.h"

#include "Errors.h"
#include "Files.h"

#include <QFile>

#include <malloc.h>

namespace {

std::string sidesOf(const QPrinter& printer, QPrinter::DuplexMode requested)
{
    const QPrinter::DuplexMode duplex = printer.duplex() != QPrinter::DuplexNone ? printer.duplex() : requested;
    switch (duplex) {
    case QPrinter::DuplexLongSide: return "two-sided-long-edge";
    case QPrinter::DuplexShortSide: return "two-sided-short-edge";
    case QPrinter::DuplexAuto:
        return printer.pageLayout().orientation() == QPageLayout::Portrait ? "two-sided-long-edge"
                                                                          : "two-sided-short-edge";
    case QPrinter::DuplexNone: break;
    }
    return "one-sided";
}

// The PDF writer compresses every page with a fresh zlib stream and two buffers of 16 MB
// (mostly never touched); with the C library's default thresholds that memory is given
// back to the system after each page and taken again for the next. A job keeps it on
// the heap instead: blocks up to 32 MB come from the heap, and the heap is trimmed only
// past 64 MB of free space at its top. (Fresh pages cost more than they seem: the
// system clears each one, in 2 MB pieces where it backs memory with huge pages.) The
// setting stays for the process; a job gives the memory back once, when it is over.
void keepHeapBetweenPages()
{
    static const bool kept =
        mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    (void)kept;
}

} // namespace

QtPrintJob::QtPrintJob(const QPrinter& printer, QPrinter::DuplexMode sides, const QString& workFolder,
                       const std::string& pdfFile)
    : toFile_(printer.outputFormat() == QPrinter::PdfFormat),
      file_(pdfFile.empty() ? QFile::encodeName(printer.outputFileName()).toStdString() : pdfFile),
      printer_(printer.printerName().toStdString()),
      layout_(printer.pageLayout()),
      resolution_(printer.resolution()),
      pdf_(workFolder),
      writer_(&pdf_)
{
    const QString title = printer.docName().isEmpty() ? QString(PrintJobTitle) : printer.docName();
    options_.title = title.toStdString();
    options_.copies = printer.copyCount();
    options_.collate = printer.collateCopies();
    options_.sides = sidesOf(printer, sides);
    options_.media = layout_.pageSize().key().toStdString();
    if (toFile_ ? file_.empty() : printer_.empty())
        throw base::AppError("Printing cannot begin: no printer and no PDF file to print to");

    keepHeapBetweenPages();
    writer_.setResolution(resolution_);
    writer_.setPageLayout(layout_);
    writer_.setTitle(title);
    writer_.setCreator(QStringLiteral("Morvel"));
    if (!painter_.begin(&writer_))
        throw base::AppError("Printing cannot begin on " + target());
}

QtPrintJob::~QtPrintJob()
{
    if (painter_.isActive())
        abort();
    ::malloc_trim(0);
}

void QtPrintJob::newPage()
{
    if (!writer_.newPage())
        throw base::AppError("Printing failed on " + target());
}

void QtPrintJob::end()
{
    if (!painter_.end())
        throw base::AppError("Printing failed on " + target());
    // Nothing leaves unless the whole PDF is on disk. What failed is the job's own file
    // (in the temporary folder, which may be full while the output's disk is not).
    if (const auto failure = pdf_.verify())
        throw base::AppError(base::cannotCreateFile(pdf_.path(), *failure) + ", the job's own PDF; "
                             + (toFile_ ? "nothing was written to " + base::shownPath(file_)
                                        : "nothing was sent to printer '" + printer_ + "'"));
    if (toFile_)
        base::writeFileAtomically(file_, [this](const base::ByteSink& sink) {
            // Copied in pieces: a batch with photos makes a PDF of many megabytes.
            base::FileReader pdf(pdf_.path());
            std::string piece(1 << 20, '\0');
            while (const std::size_t got = pdf.read(piece.data(), piece.size()))
                sink({piece.data(), got});
        });
    else
        submitted_ = print_system::submitPdf(printer_, pdf_.path(), options_);
}

void QtPrintJob::abort()
{
    // The unfinished PDF stays in the job's own file, which goes with the job.
    if (painter_.isActive())
        painter_.end();
}

QRectF QtPrintJob::paper()
{
    // The PDF's page is the paper in whole points; the drawing surface begins at the
    // printable area's corner in whole pixels, unless it is the full page.
    const QRect points = layout_.fullRectPoints();
    const QPoint origin =
        layout_.mode() == QPageLayout::FullPageMode ? QPoint() : layout_.paintRectPixels(resolution_).topLeft();
    const double scale = resolution_ / 72.0;
    return QRectF(-origin.x(), -origin.y(), points.width() * scale, points.height() * scale);
}

std::string QtPrintJob::target() const
{
    return toFile_ ? file_ : printer_;
}
