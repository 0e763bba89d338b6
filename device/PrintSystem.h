#pragma once
// The print system (CUPS): finding a printer, and handing it a finished PDF as one job
// whose every step is checked, so that a job the print system refuses is a failure
// the operator sees rather than a job that silently never prints.
#include <string>
#include <vector>

namespace print_system {

enum class PrinterFound { Yes, NoSuchPrinter, NotAnswering };

struct PrinterLookup {
    PrinterFound found = PrinterFound::NotAnswering;
    std::string reason; // why the print system does not answer
};

// Asks the print system for a printer (a queue name, with "/instance" allowed).
PrinterLookup lookUpPrinter(const std::string& printer);

// Throws base::AppError "there is no printer named 'X'", or "the print system does not
// answer (reason)" when it cannot be asked.
void requirePrinter(const std::string& printer);

struct JobOptions {
    std::string title;
    int copies = 1;
    bool collate = true;
    std::string sides; // IPP "sides": one-sided, two-sided-long-edge, two-sided-short-edge
    std::string media; // the paper's name as the print system knows it ("A4", "Custom.85.6x54mm"); empty: the printer's
};

// A job the print system took.
struct SubmittedJob {
    int id = 0;       // the print system's job id
    std::string note; // for a job taken but waiting (a stopped printer holds it); empty otherwise
};

// Sends the PDF file to the printer as one job. Throws base::AppError naming the
// printer and the print system's reason when any step fails; a job it had created is
// cancelled then, so nothing of it prints.
SubmittedJob submitPdf(const std::string& printer, const std::string& pdfPath, const JobOptions& options);

enum class JobState {
    Pending,    // waiting in the queue
    Held,       // held until released
    Processing, // printing
    Stopped,    // stopped in the queue
    Cancelled,
    Aborted,
    Completed,
    Forgotten, // the print system knows no such job (any more)
};

// The states of jobs the print system took, by their ids, one for each. Throws
// base::AppError "the print system does not answer (reason)" when it cannot be asked.
std::vector<JobState> jobStates(const std::vector<int>& jobs);

} // namespace print_system
