#pragma once
// A print job with the settings of a QPrinter: its page layout and resolution, its
// printer or PDF file, copies, two-sided printing and document name, as they are when
// the job begins (after the print dialog and the printer profile's page set-up).
//
// The pages are drawn into a PDF file of the job's own, every write checked, and only
// a whole, verified PDF leaves: written to the printer's PDF file (all or nothing), or
// handed to the print system as one job whose every step is checked. Aborted, or
// destroyed while still running, the job leaves nothing.
#include "PdfFile.h"
#include "PrintJob.h"
#include "PrintSystem.h"

#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <memory>

class QtPrintJob : public PrintJob {
public:
    // Throws base::AppError when the job cannot begin. `sides` is the two-sided
    // printing the job asks the print system for when the printer's own settings give
    // none (Qt drops what the driver's description does not list; the print system may
    // still take it): the profile's, from duplexFor(). The PDF is made in `workFolder`,
    // the system's temporary folder unless told. `pdfFile`, when given, is the PDF
    // file's name as the bytes it is on disk, which the printer's output file name
    // cannot carry when they are not UTF-8 (a name given to morvel-batch).
    explicit QtPrintJob(const QPrinter& printer, QPrinter::DuplexMode sides = QPrinter::DuplexNone,
                        const QString& workFolder = QDir::tempPath(), const std::string& pdfFile = {});
    ~QtPrintJob() override;

    QPainter& painter() override { return painter_; }
    void newPage() override;
    void end() override;
    void abort() override;
    QRectF paper() override;
    std::string note() const override { return submitted_.note; }
    int printSystemJob() const override { return submitted_.id; }

private:
    // The printer or PDF file the job goes to, for the error texts.
    std::string target() const;

    bool toFile_ = false;
    std::string file_;    // the PDF file, when the printer writes one
    std::string printer_; // the print system's printer otherwise
    print_system::JobOptions options_;
    QPageLayout layout_;
    int resolution_ = 0;
    PdfFile pdf_;
    QPdfWriter writer_;
    QPainter painter_;
    print_system::SubmittedJob submitted_;
};
