#pragma once
// A print job drawn through a painter at the printer's resolution, page after page.
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>

#include <string>

class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual QPainter& painter() = 0;
    // Starts the next page of the job.
    virtual void newPage() = 0;
    // Sends the pages. Throws base::AppError when they do not reach the printer or the
    // file, and then nothing of the job is left behind.
    virtual void end() = 0;
    // Throws the pages away: nothing leaves for the printer.
    virtual void abort() = 0;

    // The sheet of paper in the painter's device pixels, from the origin of the page's
    // drawing surface (which may lie inside the printable area). A page turned by 180
    // degrees turns about its middle. Unless a job knows better, the device's own area.
    virtual QRectF paper()
    {
        const QPaintDevice* device = painter().device();
        return device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    }

    // After end(): what the print system said about a job it took but does not print
    // yet, such as a job waiting in the queue of a stopped printer; empty otherwise.
    virtual std::string note() const { return {}; }
    // After end(): the print system's id of the job it took; 0 for a job to a file.
    virtual int printSystemJob() const { return 0; }
};

// The title of every print job of the program, in the print queue and in the PDF.
inline constexpr const char* PrintJobTitle = "PrintTarsel";
