#pragma once
// A print job on a QPrinter: begun when made, and either ended (the pages go to the
// printer or the PDF file) or aborted (nothing leaves). A job still running when it is
// destroyed is aborted.
#include "PrintJob.h"

#include <QPainter>
#include <QPrinter>

class QtPrintJob : public PrintJob {
public:
    // Throws base::AppError when printing cannot begin.
    explicit QtPrintJob(QPrinter& printer);
    ~QtPrintJob() override;

    QPainter& painter() override { return painter_; }
    void newPage() override;
    void end() override;
    void abort() override;

private:
    // The printer or PDF file the job goes to, for the error texts.
    std::string target() const;

    QPrinter& printer_;
    QPainter painter_;
};
