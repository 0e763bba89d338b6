// morvel-batch print: the pages of many cards as one job titled "PrintTarsel" through a
// real print queue (the MorvelPDF queue of cups-pdf, set up by scripts/setup-print-queue;
// skipped where it is missing, except under CI), and a printer that does not exist.
#include "BatchTool.h"

#include <cups/cups.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

namespace fs = std::filesystem;

const char* Queue = "MorvelPDF";

const std::string List = cp("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                            "К-2;ТЕХНИК;ОТД-Север;МАРИЯ ГЕОРГИЕВА;03.04.2005\r\n"
                            "К-3;ШОФЬОР;ОТД;ПЕТЪР ПЕТРОВ;05.06.2007\r\n");

class BatchPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

// The completed jobs of the queue: id and title.
std::vector<std::pair<int, std::string>> completedJobs()
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Queue, 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<int, std::string>> result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(jobs[i].id, jobs[i].title ? jobs[i].title : "");
    cupsFreeJobs(count, jobs);
    return result;
}

int pdfPages(const QString& file)
{
    QProcess info;
    info.start("pdfinfo", {file});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

TEST_F(BatchPrint, ManyCardsGoThroughTheQueueAsOneJob)
{
    if (!QPrinterInfo::availablePrinterNames().contains(Queue)) {
        if (qgetenv("CI") == "true")
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    int lastJob = 0;
    for (const auto& job : completedJobs())
        lastJob = std::max(lastJob, job.first);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    // Two cards, both sides, two copies: the queue's driver leaves copies to CUPS, so the
    // job comes out as a PDF of 2 × 2 × 2 pages.
    const BatchRun run = runBatch({"print", "list.csv", "--printer", Queue, "--rows", "1,3", "--side", "both",
                                   "--back-text", "чл. 12", "--copies", "2"},
                                  dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const QDir output(QDir::home().filePath("PDF"));
    std::vector<int> newJobs;
    QString pdf;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000 && (newJobs.empty() || pdf.isEmpty())) {
        newJobs.clear();
        for (const auto& job : completedJobs())
            if (job.first > lastJob && job.second == "PrintTarsel")
                newJobs.push_back(job.first);
        for (const QFileInfo& entry : output.entryInfoList({"PrintTarsel*.pdf"}, QDir::Files, QDir::Time))
            if (entry.lastModified() >= started && pdf.isEmpty())
                pdf = entry.filePath();
        QThread::msleep(250);
    }
    EXPECT_EQ(newJobs.size(), 1u) << "one completed job titled PrintTarsel";
    ASSERT_FALSE(pdf.isEmpty()) << "a PDF in " << output.path().toStdString();
    QThread::msleep(500); // the backend may still be closing the file
    EXPECT_EQ(pdfPages(pdf), 8);
}

TEST_F(BatchPrint, WrongPrinterOrOptionsPrintNothing)
{
    ASSERT_FALSE(QPrinterInfo::availablePrinterNames().contains("Morvel Test No Such Printer"));
    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"list.csv", "--printer", "Morvel Test No Such Printer"}, 1,
         "there is no printer named 'Morvel Test No Such Printer'"},
        {{"list.csv"}, 2, "--printer NAME is required"},
        {{"list.csv", "--printer", Queue, "--copies", "0"}, 2, "--copies must be a whole number from 1 to 999"},
        {{"list.csv", "--printer", Queue, "--rows", "4"}, 1, "row 4 is past the last record (row 3)"},
        {{"list.csv", "--printer", Queue, "-o", "cards.pdf"}, 2, "Unknown option 'o'"},
        {{"list.csv", "--printer", Queue, "--dpi", "300"}, 2, "Unknown option 'dpi'"},
        {{"missing.csv", "--printer", Queue}, 1, "Cannot open file missing.csv"},
    };
    const auto jobsBefore = completedJobs().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(QStringList {"print"} + c.arguments, dir), c.status, c.text);
    }
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"});
    EXPECT_EQ(completedJobs().size(), jobsBefore);
}

} // namespace
