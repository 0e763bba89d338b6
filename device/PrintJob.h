#pragma once
// A print job drawn through a painter at the printer's resolution, page after page.
class QPainter;

class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual QPainter& painter() = 0;
    // Starts the next page of the job.
    virtual void newPage() = 0;
    // Sends the pages.
    virtual void end() = 0;
    // Throws the pages away: nothing leaves for the printer.
    virtual void abort() = 0;
};
