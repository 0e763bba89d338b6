// morvel-batch print: the pages of many cards as one job titled "PrintTarsel" through a
// real print queue (the MorvelPDF queue of cups-pdf, set up by scripts/setup-print-queue;
// skipped where it is missing, except under CI), and a printer that does not exist.
#include "BatchTool.h"

#include "PrinterProfile.h"

#include "../PrintQueue.h"
#include "../PrivateQueue.h"

#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;
using namespace print_queue;

// Three records, so "--rows 4" is past the last and "1,3" or "2-3" pick within them.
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

TEST_F(BatchPrint, ManyCardsGoThroughTheQueueAsOneJob)
{
    if (!available()) {
        // Where required() is true a missing queue fails the test; elsewhere the test is skipped.
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    // Records the PrintTarsel jobs already there, so waitForJob waits only for the one this run
    // sends.
    const Before earlier = before("PrintTarsel");

    // Two cards, both sides, two copies: the queue's driver leaves copies to CUPS, so the
    // job comes out as a PDF of 2 × 2 × 2 pages.
    const BatchRun run = withoutNewRegisterLine(runBatch({"print", "list.csv", "--printer", Queue, "--rows", "1,3",
                                                          "--side", "both", "--back-text", "чл. 12", "--copies", "2"},
                                                         dir));
    // ASSERT ends the test here rather than waiting for a job that was never sent.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Outcome printed = waitForJob("PrintTarsel", earlier);
    EXPECT_EQ(printed.jobs.size(), 1u) << "one completed job titled PrintTarsel";
    ASSERT_FALSE(printed.pdf.isEmpty()) << "a PDF in $HOME/PDF";
    EXPECT_EQ(pdfPages(printed.pdf), 8);
}

TEST_F(BatchPrint, WrongPrinterOrOptionsPrintNothing)
{
    // Ensures the made-up printer name cannot reach a real printer.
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
    // Completed jobs are counted before the cases; the same count afterwards means none of them
    // printed anything.
    const auto jobsBefore = completedJobs().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(QStringList {"print"} + c.arguments, dir), c.status, c.text);
    }
    // Only list.csv remains: no case, the rejected -o among them, wrote a file.
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"});
    EXPECT_EQ(completedJobs().size(), jobsBefore);
}

TEST_F(BatchPrint, BothSidesGoAsATwoSidedJobWhenThePrintersProfileSaysSo)
{
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    layout::PrinterProfile twoSided;
    twoSided.duplex = layout::Duplex::LongEdge;
    fs::create_directory(dir / "settings");
    // Saves a long-edge duplex profile for the queue in the settings folder that the run names
    // with --settings.
    layout::savePrinterProfiles(dir / "settings", {{Queue, twoSided}});
    const Before earlier = before("PrintTarsel");

    const BatchRun run = runBatch({"print", "list.csv", "--printer", Queue, "--rows", "2-3", "--side", "both",
                                   "--back-text", "чл. 12", "--settings", "settings"},
                                  dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome printed = waitForJob("PrintTarsel", earlier);
    ASSERT_EQ(printed.jobs.size(), 1u);
    // Two rows, both sides, one copy: 4 pages.
    EXPECT_EQ(pdfPages(printed.pdf), 4);
    // The queue takes the request, though its driver prints one side.
    EXPECT_EQ(jobSides(printed.jobs[0]), "two-sided-long-edge");

    // Fronts first, then backs: sheets of one side each (the same cards again, for a reason).
    const Before second = before("PrintTarsel");
    // Same rows and settings, but --fronts-first sends them as sheets of one side each, and the
    // job is expected as one-sided despite the profile.
    ASSERT_EQ(runBatch({"print", "list.csv", "--printer", Queue, "--rows", "2-3", "--side", "both", "--fronts-first",
                        "--settings", "settings", "--reason", "other"},
                       dir)
                  .status,
              0);
    const Outcome oneSided = waitForJob("PrintTarsel", second);
    ASSERT_EQ(oneSided.jobs.size(), 1u);
    EXPECT_EQ(jobSides(oneSided.jobs[0]), "one-sided");
}

TEST_F(BatchPrint, AQueueThatRefusesJobsIsAFailure)
{
    // The queue is made when constructed; made() is false where that was not allowed, and the test
    // is skipped.
    const PrivateQueue queue("Refusing", PrivateQueue::State::Refusing);
    if (!queue.made())
        GTEST_SKIP() << "making a print queue needs root";
    // The message ends with the print system's own reason in parentheses.
    expectFailure(withoutNewRegisterLine(
                      runBatch({"print", "list.csv", "--printer", QString::fromStdString(queue.name())}, dir)),
                  1,
                  "the print system did not take the job for printer '" + queue.name() + "' (Destination \""
                      + queue.name() + "\" is not accepting jobs.)");
    // The refused job leaves nothing waiting in the queue.
    EXPECT_EQ(queue.pendingJobs(), 0);
}

TEST_F(BatchPrint, AStoppedQueueHoldsTheJobAndSaysSo)
{
    const PrivateQueue queue("Stopped", PrivateQueue::State::Stopped);
    if (!queue.made())
        GTEST_SKIP() << "making a print queue needs root";
    const BatchRun run = withoutNewRegisterLine(
        runBatch({"print", "list.csv", "--printer", QString::fromStdString(queue.name())}, dir));
    // A stopped queue is no failure: status 0, a note on standard error, and the job kept pending.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "morvel-batch print: the job waits in the queue of a stopped printer '" + queue.name() + "'\n");
    EXPECT_EQ(queue.pendingJobs(), 1);
}

TEST_F(BatchPrint, APrintSystemThatDoesNotAnswerIsNotAMissingPrinter)
{
    // A print server where nothing listens.
    expectFailure(runBatch({"print", "list.csv", "--printer", Queue}, dir, {"CUPS_SERVER=127.0.0.1:1"}), 1,
                  "the print system does not answer (127.0.0.1:1: ");
}

} // namespace
