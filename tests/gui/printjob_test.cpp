// Print jobs that report what happened to them: a PDF file written whole or not at all,
// a cancelled or failed job that leaves nothing, a job the print system refuses, a job
// held by a stopped printer, and a print system that does not answer.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"
#include "PdfFile.h"
#include "PrintSystem.h"
#include "QtPrintJob.h"

#include "../PrivateQueue.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using print_queue::PrivateQueue;

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

// A request of `cards` cards, both sides, at 600 dpi.
CardPrintRequest request(int cards)
{
    // Each card adds a front page and then a back page with the same texts, so request(3) gives
    // six pages, numbered "К-0" to "К-2".
    CardPrintRequest request;
    request.charset = 204;
    request.dpi = {600, 600};
    for (int i = 0; i < cards; ++i) {
        const output::CardTexts texts {{cp("К-") + std::to_string(i), cp("ИНЖЕНЕР"), cp("Склад"), cp("Иван Иванов"),
                                        cp("01.02.2003")},
                                       cp("чл. 12")};
        request.pages.push_back({texts, false});
        request.pages.push_back({texts, true});
    }
    return request;
}

QString pdfInfo(const QString& file)
{
    // If pdfinfo is missing or times out, only what was read comes back, possibly empty text; the
    // checks on it then fail and print that text.
    QProcess info;
    info.start("pdfinfo", {file});
    info.waitForFinished(30000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

// Holds the size of the files this process may write, and ignores the signal that would
// end it when a write passes it: the write fails with EFBIG, as a full disk fails one.
class FileSizeLimit {
public:
    // The old limits are saved first so the destructor can put them back. Only the soft limit
    // rlim_cur changes, and the hard limit stays. SIGXFSZ is ignored before the limit drops, so no
    // write in between can end the test process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the signal handler saved by the constructor.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_ {};
    // The SIGXFSZ handler that was in place before, put back on destruction.
    void (*previous_)(int) = nullptr;
};

class PrintJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // The work folder must exist before any job runs; leftInWork lists it after each test.
        ASSERT_TRUE(QDir().mkpath(work));
    }

    // A printer that writes the PDF file `name` in the test's folder.
    void toFile(QPrinter& printer, const QString& name)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.filePath(name));
        printer.setResolution(600);
        // The first test expects pdfinfo to report this document name as Title "PrintTarsel".
        printer.setDocName(PrintJobTitle);
    }

    // Hidden and system entries are listed too, so leftover dot-files or temporary files also
    // count as left behind.
    QStringList leftInWork() const { return QDir(work).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir temp;
    // Declared after temp, so it is initialised once temp's folder exists.
    QString work = temp.filePath("work"); // where the jobs make their PDF
};

} // namespace

TEST_F(PrintJobs, APdfFileIsWrittenWholeAndTheJobLeavesNothingElse)
{
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, "cards.pdf");
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    {
        // The job lives in its own block, so its destructor has run before the PDF and the work
        // folder are checked.
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        const PrintOutcome outcome = printCards(job, request(3), [&](std::size_t done, std::size_t total) {
            // Called once per page: three cards give six calls, the last one (6, 6).
            progress.emplace_back(done, total);
        });
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(outcome.note, "");
    }
    const QString info = pdfInfo(temp.filePath("cards.pdf"));
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +PrintTarsel"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +6\n"))) << info.toStdString();
    EXPECT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.back(), (std::pair<std::size_t, std::size_t> {6, 6}));
    EXPECT_TRUE(leftInWork().isEmpty()) << leftInWork().join(' ').toStdString();
}

TEST_F(PrintJobs, ACancelledOrFailedJobLeavesNothing)
{
    // An existing file at the output path shows that no cancelled or failed job replaces it.
    base::writeFileAtomically(temp.filePath("cards.pdf").toStdString(), "an older PDF");
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, "cards.pdf");
    {
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        std::size_t drawn = 0;
        // The cancel check returns true once three pages are drawn. The job stops there, reports
        // cancelled, and drawn stays at 3.
        const PrintOutcome outcome = printCards(
            job, request(3), [&](std::size_t done, std::size_t) { drawn = done; }, [&] { return drawn == 3; });
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_EQ(drawn, 3u);
    }
    {
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        // The progress callback throws on the second page, and the AppError comes out of
        // printCards.
        EXPECT_THROW(printCards(job, request(3),
                                [](std::size_t done, std::size_t) {
                                    if (done == 2)
                                        throw base::AppError("the window went away");
                                }),
                     base::AppError);
    }
    {
        // A job of no cards would be one blank sheet.
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        // request(0) holds no pages.
        EXPECT_THROW(printCards(job, request(0)), base::AppError);
    }
    EXPECT_EQ(base::readFileBytes(temp.filePath("cards.pdf").toStdString()), "an older PDF");
    EXPECT_TRUE(leftInWork().isEmpty()) << leftInWork().join(' ').toStdString();
}

TEST_F(PrintJobs, APdfThatCannotBeWrittenWholeIsAFailureAndNothingIsReplaced)
{
    base::writeFileAtomically(temp.filePath("cards.pdf").toStdString(), "an older PDF");
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, "cards.pdf");
    try {
        // 200 cards make a PDF of some hundred kilobytes; the disk takes 64.
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        // Made after the job, so it is destroyed first: the limit is lifted before the job cleans
        // up. 64 × 1024 is 65536 bytes; request(100) gives 200 pages.
        const FileSizeLimit full(64 * 1024);
        printCards(job, request(100));
        ADD_FAILURE() << "the job succeeded";
    } catch (const base::AppError& e) {
        // The file that could not be written is the job's own, in its work folder.
        const std::string message = e.what();
        // rfind with position 0 returns 0 only when the message begins with this prefix.
        EXPECT_EQ(message.rfind("Cannot create file " + work.toStdString() + "/morvel-cards-", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with(std::string(" (") + std::strerror(EFBIG) + "), the job's own PDF; nothing was "
                                      "written to " + temp.filePath("cards.pdf").toStdString()))
            << message;
    }
    EXPECT_EQ(base::readFileBytes(temp.filePath("cards.pdf").toStdString()), "an older PDF");
    EXPECT_TRUE(leftInWork().isEmpty());
}

TEST_F(PrintJobs, APdfIsWholeOnlyWithItsTrailer)
{
    {
        PdfFile pdf(work);
        // The 35 bytes are "%PDF-1.4\n" (9), the object line (21) and "xref\n" (5). They have no
        // startxref and no %%EOF, so verify reports the file incomplete.
        ASSERT_EQ(pdf.write("%PDF-1.4\n1 0 obj << >> endobj\nxref\n"), 35);
        EXPECT_EQ(pdf.verify(), "the PDF is incomplete");
    }
    {
        PdfFile pdf(work);
        const QByteArray whole = "%PDF-1.4\n1 0 obj << >> endobj\nstartxref\n9\n%%EOF\n";
        // 9 + 21 + "startxref\n" (10) + "9\n" (2) + "%%EOF\n" (6) = 48 bytes, ending with a
        // trailer.
        ASSERT_EQ(pdf.write(whole), whole.size());
        EXPECT_EQ(pdf.verify(), std::nullopt);
        // Cut short behind the writer's back: what is on disk is not what was written.
        ASSERT_EQ(::truncate(pdf.path().c_str(), 20), 0);
        EXPECT_EQ(pdf.verify(), "the PDF on disk is 20 bytes, not the 48 written");
    }
    // The test expects each PdfFile to leave nothing in the work folder once it is destroyed.
    EXPECT_TRUE(leftInWork().isEmpty());
    // A folder that does not exist makes the constructor throw.
    EXPECT_THROW(PdfFile(temp.filePath("no such folder")), base::AppError);
}

TEST_F(PrintJobs, AJobThePrintSystemRefusesIsAFailureNamingThePrinterAndTheReason)
{
    const PrivateQueue queue("Refusing", PrivateQueue::State::Refusing);
    // PrivateQueue makes a real print queue; without the rights to make one, the test is skipped,
    // not failed.
    if (!queue.made())
        GTEST_SKIP() << "making a print queue needs root";
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(queue.name()));
    printer.setDocName(PrintJobTitle);
    try {
        QtPrintJob job(printer, QPrinter::DuplexNone, work);
        printCards(job, request(1));
        ADD_FAILURE() << "the job succeeded";
    } catch (const base::AppError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("did not take the job for printer '" + queue.name() + "'"), std::string::npos)
            << message;
        EXPECT_NE(message.find("not accepting jobs"), std::string::npos) << message;
    }
    // A refused job leaves no job waiting in the queue.
    EXPECT_EQ(queue.pendingJobs(), 0);
    EXPECT_TRUE(leftInWork().isEmpty());
}

TEST_F(PrintJobs, AStoppedPrinterHoldsTheJobAndSaysSo)
{
    const PrivateQueue queue("Stopped", PrivateQueue::State::Stopped);
    if (!queue.made())
        GTEST_SKIP() << "making a print queue needs root";
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(queue.name()));
    printer.setDocName("MorvelHeldJob");
    QtPrintJob job(printer, QPrinter::DuplexNone, work);
    // A stopped printer does not make printCards fail: the job is kept, and the outcome carries a
    // note naming the printer.
    const PrintOutcome outcome = printCards(job, request(1));
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.note, "the job waits in the queue of a stopped printer '" + queue.name() + "'");
    EXPECT_EQ(queue.pendingJobs(), 1);
}

TEST_F(PrintJobs, APrintSystemThatDoesNotAnswerIsNotAMissingPrinter)
{
    using print_system::PrinterFound;
    // A printer the print system does not know is reported as NoSuchPrinter, and requirePrinter
    // throws for it.
    EXPECT_EQ(print_system::lookUpPrinter("Morvel Test No Such Printer").found, PrinterFound::NoSuchPrinter);
    EXPECT_THROW(print_system::requirePrinter("Morvel Test No Such Printer"), base::AppError);

    // A print server where nothing listens, from the look-up, and from a job begun
    // before the print system went away.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName("MorvelPDF");
    // The job is made while the default print server is still in use; only later calls meet the
    // dead server.
    auto job = std::make_unique<QtPrintJob>(printer, QPrinter::DuplexNone, work);
    cupsSetServer("127.0.0.1:1");
    const print_system::PrinterLookup lookup = print_system::lookUpPrinter("MorvelPDF");
    std::string required, submitted;
    try {
        print_system::requirePrinter("MorvelPDF");
    } catch (const base::AppError& e) {
        required = e.what();
    }
    try {
        printCards(*job, request(1));
    } catch (const base::AppError& e) {
        submitted = e.what();
    }
    // The default server is put back before any check runs, so later tests use it again.
    cupsSetServer(nullptr);
    // The job is destroyed before its work folder is checked.
    job.reset();

    EXPECT_EQ(lookup.found, PrinterFound::NotAnswering);
    // The reason begins with the server address that did not answer.
    EXPECT_EQ(lookup.reason.rfind("127.0.0.1:1: ", 0), 0u) << lookup.reason;
    EXPECT_EQ(required, "the print system does not answer (" + lookup.reason + ")");
    // A job that cannot be submitted fails with the same message as requirePrinter.
    EXPECT_EQ(submitted, required);
    EXPECT_TRUE(leftInWork().isEmpty());
}
