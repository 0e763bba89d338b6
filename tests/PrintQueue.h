#pragma once
// The print queue of the end-to-end printing tests: MorvelPDF, a cups-pdf printer set up
// by scripts/setup-print-queue, which writes each job to a PDF file in $HOME/PDF.
#include <cups/cups.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace print_queue {

inline const char* const Queue = "MorvelPDF";

// Whether the test can run: the queue is missing only outside CI.
inline bool available()
{
    return QPrinterInfo::availablePrinterNames().contains(Queue);
}
inline bool required() { return qgetenv("CI") == "true"; }

// The completed jobs of the queue: id and title.
inline std::vector<std::pair<int, std::string>> completedJobs()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue, 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<int, std::string>> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    return result;
}

// The highest job id the queue has given, in any state.
inline int lastJob()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue, 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < count; ++i)
        last = std::max(last, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return last;
}

// The PDF files the queue has written for jobs of a title, with their times. The file
// name holds the job number, and the print system may start numbering again after a
// restart, overwriting an old file: a file counts as new when its time changed too.
inline std::map<QString, QDateTime> pdfFiles(const char* title)
{
    std::map<QString, QDateTime> files;
    const QDir folder(QDir::home().filePath("PDF"));
    for (const QFileInfo& file : folder.entryInfoList({QString(title) + "*.pdf"}, QDir::Files))
        files[file.fileName()] = file.lastModified();
    return files;
}

// The state of the queue before a test prints.
struct Before {
    int lastJob = 0;
    std::map<QString, QDateTime> pdfs;
};
// A job an earlier test left in the queue may complete meanwhile: only jobs given after
// this moment count as the test's own.
inline Before before(const char* title) { return {lastJob(), pdfFiles(title)}; }

// What printing left behind since `earlier`: the completed jobs of that title given
// since, and the PDF the queue wrote for the first of them (empty when none came in
// time). A job is completed once its backend has closed the file.
struct Outcome {
    std::vector<int> jobs;
    QString pdf;
};

inline Outcome waitForJob(const char* title, const Before& earlier)
{
    Outcome outcome;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000 && outcome.jobs.empty()) {
        for (const auto& job : completedJobs())
            if (job.first > earlier.lastJob && job.second == title)
                outcome.jobs.push_back(job.first);
        if (outcome.jobs.empty())
            QThread::msleep(100);
    }
    if (outcome.jobs.empty())
        return outcome;
    std::sort(outcome.jobs.begin(), outcome.jobs.end());
    const QString suffix = QStringLiteral("-job_%1.pdf").arg(outcome.jobs.front());
    for (const auto& [name, time] : pdfFiles(title)) {
        const auto old = earlier.pdfs.find(name);
        if (name.endsWith(suffix) && (old == earlier.pdfs.end() || old->second != time))
            outcome.pdf = QDir(QDir::home().filePath("PDF")).filePath(name);
    }
    return outcome;
}

inline int pdfPages(const QString& file)
{
    QProcess info;
    info.start("pdfinfo", {file});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The IPP "sides" the print system keeps for a job.
inline std::string jobSides(int job)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "sides");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::string sides;
    if (ipp_attribute_t* attribute = ippFindAttribute(response, "sides", IPP_TAG_KEYWORD))
        sides = ippGetString(attribute, 0, nullptr);
    ippDelete(response);
    return sides;
}

} // namespace print_queue
