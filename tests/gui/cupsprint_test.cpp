// Printing a card through a real print queue: the MorvelPDF queue of cups-pdf, set up by
// scripts/setup-print-queue. Skipped where that queue is missing, except under CI.
#include "FormFixture.h"

#include "QtPlatform.h"

#include <cups/cups.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QThread>

namespace {

const char* Queue = "MorvelPDF";

// The system's printers, with the print dialog answered: two copies.
struct TwoCopiesPrinters : QtPrinters {
    std::optional<int> runPrintDialog(QPrinter& printer, QWidget*) override
    {
        printer.setCopyCount(2);
        return printer.copyCount();
    }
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

} // namespace

TEST(CupsPrinting, ACardWithTwoCopiesGoesThroughTheQueue)
{
    if (!QPrinterInfo::availablePrinterNames().contains(Queue)) {
        if (qgetenv("CI") == "true")
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    QTemporaryDir dir;
    FakeDialogs dialogs;
    TwoCopiesPrinters printers;
    TForm1 form(Platform {dialogs, printers}, dir.path());
    form.show();

    const int queueItem = form.CBprinter->findText(Queue);
    ASSERT_GE(queueItem, 0) << "the queue is in the printer list after start-up";
    form.CBprinter->setCurrentIndex(queueItem);

    const QString records = dir.filePath("list.csv");
    QFile file(records);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cp1251::fromUtf8("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n").c_str());
    file.close();
    dialogs.openAnswers.push_back(records);
    form.Bopen->click();
    form.StringGrid1DblClick();

    int lastJob = 0;
    for (const auto& job : completedJobs())
        lastJob = std::max(lastJob, job.first);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    form.Bprint->click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();

    // Wait for the job to complete and its PDF to appear.
    const QDir output(QDir::home().filePath("PDF"));
    QString pdf;
    bool completed = false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 90000 && (!completed || pdf.isEmpty())) {
        for (const auto& job : completedJobs())
            completed = completed || (job.first > lastJob && job.second == "PrintTarsel");
        for (const QFileInfo& entry : output.entryInfoList({"PrintTarsel*.pdf"}, QDir::Files, QDir::Time))
            if (entry.lastModified() >= started && pdf.isEmpty())
                pdf = entry.filePath();
        QThread::msleep(250);
    }
    EXPECT_TRUE(completed) << "a completed job titled PrintTarsel";
    ASSERT_FALSE(pdf.isEmpty()) << "a PDF in " << output.path().toStdString();
    QThread::msleep(500); // the backend may still be closing the file
    EXPECT_EQ(pdfPages(pdf), 2);
}
