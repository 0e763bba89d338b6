// morvel-batch and the issuing register: the rows of every card print writes before its
// job leaves, the outcomes the print system reports, reprints, the register command, and
// what happens when the register or the program fails. Printing goes through the shared
// MorvelPDF queue where a job must print, and through a private stopped queue (root only)
// where it must not; the PostgreSQL server is the tests' own (tests/postgres-server).
#include "BatchTool.h"

#include "IssueRow.h"
#include "RegisterText.h"
#include "Store.h"

#include "../PostgresServer.h"
#include "../PrintQueue.h"
#include "../PrivateQueue.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <set>
#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;
using namespace print_queue;

const std::string List = cp("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                            "К-2;ТЕХНИК;ОТД-Север;МАРИЯ ГЕОРГИЕВА;03.04.2005\r\n"
                            "К-3;ШОФЬОР;ОТД;ПЕТЪР ПЕТРОВ;05.06.2007\r\n");

// A list of `count` employees, К-1 to К-<count>.
std::string listOf(int count, int first = 1)
{
    std::string list;
    for (int i = first; i < first + count; ++i)
        list += cp("К-" + std::to_string(i) + ";ТЕХНИК;ОТД;ИМЕ ФАМИЛИЯ" + std::to_string(i) + ";01.01.2020\r\n");
    return list;
}

std::vector<issuing::IssueRow> rowsOf(const std::string& spec) { return issuing::openStore(spec)->rows({}); }

std::string hostName()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// Polls `done` until it holds, for up to a minute.
template <typename F>
bool waitFor(F&& done)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        if (done())
            return true;
        QThread::msleep(5);
    }
    return false;
}

class BatchRegister : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
    }

    // A stopped queue of the test's own: jobs reach it and wait there, never printed.
    bool makeQueue()
    {
        queue = std::make_unique<PrivateQueue>("Register", PrivateQueue::State::Stopped);
        return queue->made();
    }
    QString queueName() const { return QString::fromStdString(queue->name()); }

    BatchRun print(const QStringList& options, const std::string& list = "list.csv")
    {
        return runBatch(QStringList {"print", QString::fromStdString(list), "--printer", queueName(), "--register",
                                     qpath(file)}
                            + options,
                        dir);
    }
    BatchRun registerCommand(const QStringList& arguments)
    {
        return runBatch(QStringList {"register"} + arguments + QStringList {"--register", qpath(file)}, dir);
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
    fs::path file = dir / "register.sqlite";
    std::unique_ptr<PrivateQueue> queue;
};

#define NEED_PRIVATE_QUEUE()                                                                                           \
    if (!makeQueue())                                                                                                  \
    GTEST_SKIP() << "making a print queue needs root"

} // namespace

// The shared queue is used here so that the job really prints and its outcome can reach completed;
// without the queue the test fails when required() says so, and is otherwise skipped.
TEST_F(BatchRegister, AJobOfThreeCardsLeavesThreeRowsThatBecomeCompleted)
{
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    // Taken before printing, so that waitForJob below reports only the jobs this run adds to the
    // queue.
    const Before earlier = before("PrintTarsel");
    // The register of the desk: in the user's data folder, made on the first print.
    const BatchRun run = runBatch({"print", "list.csv", "--printer", Queue}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path standard = fs::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Morvel" / "register.sqlite";
    EXPECT_EQ(run.err, "morvel-batch print: a new register was made at " + standard.string() + "\n");
    ASSERT_TRUE(fs::exists(standard));

    // rows() lists the newest row first, so the three rows come back as list rows 3, 2 and 1, all
    // from one job.
    std::vector<issuing::IssueRow> rows = rowsOf(standard.string());
    ASSERT_EQ(rows.size(), 3u);
    const int job = rows[0].printJob;
    EXPECT_GT(job, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].listRow, 3 - static_cast<int>(i));
        EXPECT_EQ(rows[i].printJob, job);
        EXPECT_EQ(rows[i].outcome, issuing::Outcome::Sent);
        EXPECT_EQ(rows[i].reason, issuing::Reason::First);
        EXPECT_EQ(rows[i].printer, Queue);
        EXPECT_EQ(rows[i].desk, hostName());
        EXPECT_EQ(rows[i].listFile, (dir / "list.csv").string());
    }

    const print_queue::Outcome printed = waitForJob("PrintTarsel", earlier);
    ASSERT_EQ(printed.jobs, std::vector<int> {job});
    // refresh asks the print system about every unfinished job and writes the changed outcomes;
    // the job moves from sent to completed.
    const BatchRun refresh = runBatch({"register", "refresh"}, dir);
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_EQ(refresh.out, "job " + std::to_string(job) + " on MorvelPDF: completed\n");
    EXPECT_EQ(refresh.err, "morvel-batch register refresh: 1 changed\n");
    // A second refresh finds nothing unfinished, so it prints no job line and reports that no
    // outcome changed.
    const BatchRun again = runBatch({"register", "refresh"}, dir);
    EXPECT_EQ(again.out, "") << "nothing left unfinished";
    EXPECT_EQ(again.err, "morvel-batch register refresh: no outcome changed\n");

    // The listing as a spreadsheet program opens it.
    const BatchRun csv = runBatch({"register", "list", "--format", "csv"}, dir);
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The fields shared by all three rows: sides, printer, job, outcome, reason, an empty note,
    // operator, desk and list file, up to the row column.
    const std::string rest = ";front;MorvelPDF;" + std::to_string(job) + ";completed;first;;" + rows[0].operatorName
        + ";" + hostName() + ";" + (dir / "list.csv").string() + ";";
    // The listing starts with the UTF-8 byte-order mark, a header line, then one line per row with
    // CRLF endings, newest first like rows().
    EXPECT_EQ(csv.out, "\xEF\xBB\xBFtime;number;name;title;department;sides;printer;job;outcome;reason;note;operator;desk;"
                       "list;row;card;state\r\n"
                           + rows[0].time + ";К-3;ПЕТЪР ПЕТРОВ;ШОФЬОР;ОТД" + rest + "3;К-3/1;valid\r\n" + rows[0].time
                           + ";К-2;МАРИЯ ГЕОРГИЕВА;ТЕХНИК;ОТД-Север" + rest + "2;К-2/1;valid\r\n" + rows[0].time
                           + ";К-1;ИВАН ПЕТРОВ ИВАНОВ;ИНЖЕНЕР;Склад" + rest + "1;К-1/1;valid\r\n");
    // `cards` makes a PDF, which issues no card.
    ASSERT_EQ(runBatch({"cards", "list.csv", "-o", "cards.pdf"}, dir).status, 0);
    // The PDF run added no row, so the register still holds only the three printed cards.
    EXPECT_EQ(rowsOf(standard.string()).size(), 3u);
}

TEST_F(BatchRegister, IssuedCardsPrintAgainOnlyForAReason)
{
    NEED_PRIVATE_QUEUE();
    // The first print of the three rows reaches the stopped queue and stays there as one pending
    // job.
    ASSERT_EQ(print({}).status, 0);
    ASSERT_EQ(queue->pendingJobs(), 1);

    // The same list again, without --reason, is refused with status 1 because all three cards are
    // issued.
    const BatchRun refused = print({});
    EXPECT_EQ(refused.status, 1);
    // Each names the card it would replace: when, where, by whom and what became of it.
    const std::string printedBy = " at desk " + hostName() + " by " + rowsOf(file.string()).at(0).operatorName + ", sent)";
    for (const char* number : {"1", "2", "3"})
        EXPECT_NE(refused.err.find(std::string("row ") + number + ": К-" + number + " is issued (1 card, the newest К-"
                                   + number + "/1 of "),
                  std::string::npos)
            << refused.err;
    // Row 1's line ends with that tail and row 2's line follows it, so the refusals are listed one
    // line per row in list order.
    EXPECT_NE(refused.err.find(printedBy + "\nrow 2"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("morvel-batch print: 3 cards are issued already, nothing printed: --reason "
                               "lost|damaged|changed|other prints them again, --skip-issued leaves them out\n"),
              std::string::npos);
    // The refusal sent no job and wrote no row.
    EXPECT_EQ(queue->pendingJobs(), 1);
    EXPECT_EQ(rowsOf(file.string()).size(), 3u);

    // A reprint of row 2 only, with a reason and a note holding quotes and non-Latin text.
    const BatchRun lost = print({"--rows", "2", "--reason", "lost", "--note", "изгубена в \"склада\""});
    ASSERT_EQ(lost.status, 0) << lost.err;
    // As the newest row, the reprint comes first; its issue number 2 counts the second card of
    // К-2.
    issuing::IssueRow reprint = rowsOf(file.string()).at(0);
    EXPECT_EQ(reprint.number, cp("К-2"));
    EXPECT_EQ(reprint.issue, 2);
    EXPECT_EQ(reprint.reason, issuing::Reason::Lost);
    EXPECT_EQ(reprint.note, cp("изгубена в \"склада\""));

    // A list with a new employee: the issued cards are left out.
    writeFile(dir / "more.csv", List + listOf(1, 4));
    // more.csv holds К-1 to К-3, already issued, plus a new К-4; --skip-issued prints only К-4.
    const BatchRun skipped = print({"--skip-issued"}, "more.csv");
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    std::vector<issuing::IssueRow> rows = rowsOf(file.string());
    // Three first cards, the reprint and К-4 make five rows.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].number, cp("К-4"));
    EXPECT_EQ(rows[0].reason, issuing::Reason::First);
    // listRow is the row's place in more.csv, where К-4 is the fourth line.
    EXPECT_EQ(rows[0].listRow, 4);
    // Three jobs now wait: the first print, the reprint and the К-4 print.
    EXPECT_EQ(queue->pendingJobs(), 3);
    // Run again, every card is issued; with --skip-issued that is no error, it prints nothing and
    // exits 0.
    const BatchRun nothing = print({"--skip-issued"}, "more.csv");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.err, "morvel-batch print: every card is issued already: nothing printed (--skip-issued)\n");
    EXPECT_EQ(queue->pendingJobs(), 3);

    // Option mistakes: each exits with status 2 and a message naming it; first is no reprint
    // reason, a note needs a reason, and a reason cannot go with --skip-issued.
    const struct {
        QStringList options;
        std::string error;
    } wrong[] = {
        {{"--reason", "first"}, "--reason is lost, damaged, changed or other, not 'first'"},
        {{"--reason", "stolen"}, "--reason is lost, damaged, changed or other, not 'stolen'"},
        {{"--note", "x"}, "--note goes with --reason"},
        {{"--reason", "lost", "--skip-issued"}, "give one"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        expectFailure(print(c.options), 2, c.error);
    }
    // None of the refused runs wrote a row.
    EXPECT_EQ(rowsOf(file.string()).size(), 5u);
}

TEST_F(BatchRegister, TheOutcomeFollowsTheJobInTheQueue)
{
    NEED_PRIVATE_QUEUE();
    // Two jobs: rows 1 and 2 in one, row 3 in another; each job number is read from the newest row
    // just written.
    ASSERT_EQ(print({"--rows", "1-2"}).status, 0);
    const int cancelled = rowsOf(file.string()).at(0).printJob;
    ASSERT_EQ(print({"--rows", "3"}).status, 0);
    const int waiting = rowsOf(file.string()).at(0).printJob;
    // cancel removes the first job from the stopped queue while the second still waits there.
    ASSERT_TRUE(run("cancel", {QString::number(cancelled)}));

    // The stopped queue holds one job still; the other was cancelled there.
    BatchRun refresh = registerCommand({"refresh"});
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_EQ(refresh.out, "job " + std::to_string(cancelled) + " on " + queue->name() + ": cancelled\njob "
                               + std::to_string(waiting) + " on " + queue->name() + ": pending\n");
    std::vector<issuing::IssueRow> rows = rowsOf(file.string());
    // Newest first: rows[0] is row 3 of the waiting job, rows[1] and rows[2] are rows 2 and 1 of
    // the cancelled job.
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Pending);
    EXPECT_EQ(rows[1].outcome, issuing::Outcome::Cancelled);
    EXPECT_EQ(rows[2].outcome, issuing::Outcome::Cancelled);
    // A cancelled card was never issued: it prints again without a reason.
    ASSERT_EQ(print({"--rows", "1"}).status, 0);

    // Once the queue runs, its jobs complete.
    ASSERT_TRUE(run("cupsenable", {queueName()}));
    ASSERT_TRUE(waitFor([&] { return queue->pendingJobs() == 0; }));
    refresh = registerCommand({"refresh"});
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    rows = rowsOf(file.string());
    // The row-1 reprint added a fourth row; it and row 3 are completed, while the cancelled row 2
    // keeps its outcome.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Completed);
    EXPECT_EQ(rows[1].outcome, issuing::Outcome::Completed);
    EXPECT_EQ(rows[2].outcome, issuing::Outcome::Cancelled);
}

TEST_F(BatchRegister, AProgramKilledBeforeItsJobLeftLeavesRowsOfUnknownOutcome)
{
    NEED_PRIVATE_QUEUE();
    // 600 employees in one list, for a job that is held at the named point below before it leaves.
    writeFile(dir / "many.csv", listOf(600));
    // The program dies once the rows are written, before the job is handed over.
    HeldRun batch("rows-written", {"print", "many.csv", "--printer", queueName(), "--register", qpath(file)}, dir);
    ASSERT_TRUE(batch.reached());
    batch.kill();

    // The register is read directly, not through the program, since the program was killed.
    const std::unique_ptr<issuing::Store> store = issuing::openStore(file.string());
    const std::vector<issuing::IssueRow> rows = store->rows({});
    EXPECT_EQ(rows.size(), 600u);
    // With no job handed over, no row knows an outcome, so each is unknown rather than sent.
    for (const auto& row : rows)
        ASSERT_EQ(row.outcome, issuing::Outcome::Unknown);
    EXPECT_EQ(queue->pendingJobs(), 0) << "the job never reached the print system";
    // An unknown outcome still counts as one issued card for К-1, so a later print of it would
    // need a reason.
    EXPECT_EQ(store->marks({cp("К-1")})[0].issued, 1) << "a card of unknown outcome counts as issued";
}

TEST_F(BatchRegister, ARegisterThatCannotBeWrittenStopsTheJobBeforeItStarts)
{
    NEED_PRIVATE_QUEUE();
    // A damaged file: named, with the reason, and left as it was.
    const std::string damaged = std::string("SQLite format 3\0", 16) + std::string(300, 'x');
    writeFile(file, damaged);
    expectFailure(print({}), 1, "the register " + file.string() + " cannot be opened (file is not a database)");
    // The program leaves the damaged file byte for byte as it was.
    EXPECT_EQ(readFile(file), damaged);
    fs::remove(file);

    // A full disk.
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    // A 512 KiB tmpfs gives a disk that can be filled quickly; mounting needs root, which the
    // private queue already requires.
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    // The destructor detaches the mount whenever the test leaves this scope, including an early
    // return from a failed ASSERT.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {disk};
    file = disk / "register.sqlite";
    // While the disk still has room, one card is printed so that the register exists there before
    // the disk fills.
    ASSERT_EQ(print({"--rows", "1"}).status, 0);
    // Open here too, so that its log files stay while the disk fills up.
    const auto open = issuing::openStore(file.string());
    {
        // Writing 4 KiB blocks until a write fails fills every free byte of the small disk.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    // 3000 employees numbered from 100, so none is issued already and the run only fails for lack
    // of room.
    writeFile(dir / "many.csv", listOf(3000, 100));
    expectFailure(print({}, "many.csv"), 1,
                  "the register " + file.string()
                      + " cannot be written (No space left on device): nothing was printed");
    // The single pending job is the one from before the disk filled; the failed run sent none.
    EXPECT_EQ(queue->pendingJobs(), 1);
    // Nothing of the failed run stayed in the register, only the first row.
    EXPECT_EQ(rowsOf(file.string()).size(), 1u);
    // Its listing needs no room on the disk.
    const BatchRun list = registerCommand({"list", "--format", "csv"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err.find("disk I/O error"), std::string::npos) << list.err;
}

TEST_F(BatchRegister, TwoPrintRunsAtOnceBothRecordAllTheirCards)
{
    NEED_PRIVATE_QUEUE();
    auto& server = postgres_test::server();
    SKIP_WITHOUT_POSTGRES(server);
    // The same race is checked against a SQLite file and a new PostgreSQL database.
    const std::vector<std::string> registers {file.string(), server.uri(server.newDatabase())};
    // The two lists hold employees 1 to 200 and 201 to 400, so no card of one run is refused as
    // issued by the other.
    writeFile(dir / "first.csv", listOf(200, 1));
    writeFile(dir / "second.csv", listOf(200, 201));
    for (const std::string& spec : registers) {
        SCOPED_TRACE(spec);
        // Both processes are started before either is waited for, so their register writes can
        // overlap.
        QProcess runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i].setWorkingDirectory(qpath(dir));
            runs[i].start(MORVEL_BATCH, {"print", i == 0 ? "first.csv" : "second.csv", "--printer", queueName(),
                                         "--register", QString::fromStdString(spec), "--quiet"});
        }
        for (QProcess& run : runs) {
            ASSERT_TRUE(run.waitForFinished(120000));
            const std::string err = run.readAllStandardError().toStdString();
            EXPECT_EQ(run.exitCode(), 0) << err;
            // (The first of the two on a new SQLite file says it made it.)
            EXPECT_TRUE(err.ends_with("morvel-batch print: the job waits in the queue of a stopped printer '"
                                      + queue->name() + "'\n"))
                << err;
        }
        const std::vector<issuing::IssueRow> rows = rowsOf(spec);
        // 400 rows with 400 distinct numbers: neither run lost a row to the other.
        ASSERT_EQ(rows.size(), 400u);
        std::set<std::string> numbers;
        for (const auto& row : rows)
            numbers.insert(row.number);
        EXPECT_EQ(numbers.size(), 400u);
    }
}

TEST_F(BatchRegister, AServerStoppedBeforeOrDuringAJobLeavesNoCardWithoutItsRow)
{
    NEED_PRIVATE_QUEUE();
    // This server is halted and resumed below, so the test makes one of its own rather than using
    // postgres_test::server().
    postgres_test::Server server(postgres_test::Server::Which::Own);
    SKIP_WITHOUT_POSTGRES(server);
    const std::string database = server.newDatabase();
    const QString uri = QString::fromStdString(server.uri(database));
    const auto printTo = [&](const char* list) {
        return runBatch({"print", list, "--printer", queueName(), "--register", uri}, dir);
    };
    ASSERT_EQ(printTo("list.csv").status, 0);
    // The first print wrote one row per employee of list.csv.
    EXPECT_EQ(server.value("SELECT count(*) FROM issue", database), "3");

    // Stopped before: the job does not start, and the message names the server.
    server.halt();
    expectFailure(printTo("list.csv"), 1,
                  "the register postgresql://postgres@/" + database + "?host=" + server.dir() + " cannot be reached (");
    // Only the first print's job waits; the failed run sent none.
    EXPECT_EQ(queue->pendingJobs(), 1);
    server.resume();

    // Stopped while the job is drawn: its rows are there, the job goes out, and the
    // outcome that could not be written shows as unknown.
    writeFile(dir / "many.csv", listOf(600, 10));
    // The run is held at the point named job-sent, after its 600 rows are written and before the
    // outcome is recorded.
    HeldRun batch("job-sent", {"print", "many.csv", "--printer", queueName(), "--register", uri, "--quiet"}, dir);
    ASSERT_TRUE(batch.reached());
    // 603 rows: the 3 of the first print and the 600 of the held run.
    EXPECT_EQ(server.value("SELECT count(*) FROM issue", database), "603");
    // Halting the server while the run is held means the outcome of its job cannot be written when
    // the run goes on.
    server.halt();
    batch.release();
    const BatchRun run = batch.finish();
    const std::string& err = run.err;
    // The job was sent, so the run still exits 0, and it reports that the outcome is kept on the
    // desk until the register is next opened.
    EXPECT_EQ(run.status, 0) << err;
    EXPECT_NE(err.find("was sent, but the register postgresql://"), std::string::npos) << err;
    EXPECT_NE(err.find(": it is kept on this desk and written when the register is next opened"), std::string::npos)
        << err;
    // Two jobs wait: the first print's and the held run's.
    EXPECT_EQ(queue->pendingJobs(), 2);
    server.resume();
    std::vector<issuing::IssueRow> rows = rowsOf(uri.toStdString());
    ASSERT_EQ(rows.size(), 603u);
    // The newest row belongs to the held run, whose outcome could not be written, so it is
    // unknown; the oldest, from the first print, is sent.
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Unknown);
    EXPECT_EQ(rows.back().outcome, issuing::Outcome::Sent);

    // The next opening writes what was kept, and the job is followed as any other.
    const BatchRun refresh = runBatch({"register", "refresh", "--register", uri}, dir);
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_NE(refresh.err.find("1 job outcome kept on this desk written into the register"), std::string::npos)
        << refresh.err;
    rows = rowsOf(uri.toStdString());
    EXPECT_GT(rows[0].printJob, 0);
    EXPECT_NE(rows[0].outcome, issuing::Outcome::Unknown);
}

TEST_F(BatchRegister, HostileTextIsListedVerbatim)
{
    NEED_PRIVATE_QUEUE();
    // A 10000-byte name made of one repeated byte taken from cp("Щ").
    const std::string longName(10000, cp("Щ")[0]);
    // Names with quotes, SQL-like text and backslashes, plus the long name; each is used as both
    // name and title.
    const std::string names[] = {"O'Brien \"Bob\"", "x' OR '1'='1", "C:\\Users\\\\ivan\\", longName};
    std::string list;
    for (std::size_t i = 0; i < std::size(names); ++i)
        list += "N-" + std::to_string(i) + ";" + names[i] + ";' OR 1=1 --;" + names[i] + ";01.01.2020\r\n";
    writeFile(dir / "list.csv", list);
    ASSERT_EQ(print({}).status, 0);

    const BatchRun json = registerCommand({"list", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
    ASSERT_EQ(rows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // The JSON listing is newest first, so list row i+1 is at index 3 - i.
        const QJsonObject row = rows[3 - i].toObject();
        EXPECT_EQ(row["name"].toString().toStdString(), cp1251::toUtf8(names[i]));
        EXPECT_EQ(row["title"].toString().toStdString(), cp1251::toUtf8(names[i]));
        EXPECT_EQ(row["department"].toString().toStdString(), "' OR 1=1 --");
        EXPECT_EQ(row["row"].toInt(), i + 1);
    }
    // The number is given in lower case and still finds the row of N-0.
    const BatchRun csv = registerCommand({"list", "--format", "csv", "--number", "n-0"});
    ASSERT_EQ(csv.status, 0);
    // In the CSV, fields holding quotes are enclosed in quotes with inner quotes doubled, while
    // the SQL-like department stays as it is.
    EXPECT_NE(csv.out.find(";N-0;\"O'Brien \"\"Bob\"\"\";\"O'Brien \"\"Bob\"\"\";' OR 1=1 --;front;"), std::string::npos)
        << csv.out;
    // The export holds what the listing shows, whole.
    ASSERT_EQ(registerCommand({"export", "-o", "register.csv"}).status, 0);
    // export writes the file and the CSV listing prints to standard output; the two are compared
    // byte for byte.
    EXPECT_EQ(readFile(dir / "register.csv"), registerCommand({"list", "--format", "csv"}).out);
    EXPECT_EQ(rowsOf(file.string()).size(), 4u);
}

TEST_F(BatchRegister, TheRegisterCommandRefusesWhatItCannotDo)
{
    // Usage mistakes exit with status 2; a register that does not exist is status 1.
    const struct {
        QStringList arguments;
        int status;
        std::string error;
    } cases[] = {
        {{"register"}, 2, "no register command: list, export, refresh, card or cards"},
        {{"register", "drop"}, 2, "unknown register command 'drop'"},
        {{"register", "list", "--format", "xml"}, 2, "--format is text, csv or json, not 'xml'"},
        {{"register", "list", "--since", "17.12.2026"}, 2, "--since takes a day as YYYY-MM-DD, not '17.12.2026'"},
        {{"register", "export"}, 2, "-o FILE.csv is required"},
        {{"register", "list", "--register", "none.sqlite"}, 1,
         "there is no register none.sqlite (nothing was printed with it yet)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments, dir), c.status, c.error);
    }
    // None of the failed commands made a file, not even an empty register.
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"});

    // Options.ini may turn the register off, or name its file.
    fs::create_directory(dir / "settings");
    // register=off makes the register command fail with status 1.
    writeFile(dir / "settings" / "Options.ini", "register=off\n");
    expectFailure(runBatch({"register", "list", "--settings", "settings"}, dir), 1, "the register is off");
    // register-database names the file relative to the settings folder, so the message shows
    // settings/desk.sqlite.
    writeFile(dir / "settings" / "Options.ini", "register-database=desk.sqlite\n");
    expectFailure(runBatch({"register", "list", "--settings", "settings"}, dir), 1,
                  "there is no register settings/desk.sqlite");
}

TEST_F(BatchRegister, OptionsIniTurnsTheRegisterOffOrNamesIt)
{
    NEED_PRIVATE_QUEUE();
    fs::create_directory(dir / "settings");
    writeFile(dir / "settings" / "Options.ini", "register=off\n");
    // XDG_DATA_HOME points into the test folder, so a register made in the default place would
    // show up as dir/data.
    const auto printWith = [&] {
        return runBatch({"print", "list.csv", "--printer", queueName(), "--settings", "settings"}, dir,
                        {"XDG_DATA_HOME=" + qpath(dir / "data")});
    };
    ASSERT_EQ(printWith().status, 0);
    // With the register off, nothing records the first print, so the same list prints again
    // without a reason.
    ASSERT_EQ(printWith().status, 0) << "no register: no reprint";
    EXPECT_EQ(queue->pendingJobs(), 2);
    // No register was made in the default place either.
    EXPECT_FALSE(fs::exists(dir / "data"));

    writeFile(dir / "settings" / "Options.ini", "register-database=desk.sqlite\n");
    ASSERT_EQ(printWith().status, 0);
    // The named register lies in the settings folder and holds the three rows of this print.
    EXPECT_EQ(rowsOf((dir / "settings" / "desk.sqlite").string()).size(), 3u);
    // The register now knows these cards are issued, so the same print is refused with status 1.
    EXPECT_EQ(printWith().status, 1);
}

TEST_F(BatchRegister, TwoDesksRacingForOneNumberIssueOneFirstCard)
{
    NEED_PRIVATE_QUEUE();
    auto& server = postgres_test::server();
    SKIP_WITHOUT_POSTGRES(server);
    const std::vector<std::string> registers {file.string(), server.uri(server.newDatabase())};
    for (const std::string& spec : registers) {
        SCOPED_TRACE(spec);
        // Twenty rounds, each with one new employee numbered by the round, so each round races for
        // a number not yet issued.
        for (int round = 1; round <= 20; ++round) {
            const std::string list = "race" + std::to_string(round) + ".csv";
            writeFile(dir / list, listOf(1, round));
            QProcess runs[2];
            // Both runs start before either is waited for, so both try to issue the same first
            // card.
            for (QProcess& run : runs) {
                run.setWorkingDirectory(qpath(dir));
                run.start(MORVEL_BATCH, {"print", QString::fromStdString(list), "--printer", queueName(), "--register",
                                         QString::fromStdString(spec), "--quiet"});
            }
            int printed = 0;
            for (QProcess& run : runs) {
                ASSERT_TRUE(run.waitForFinished(120000));
                const std::string err = run.readAllStandardError().toStdString();
                if (run.exitCode() == 0) {
                    ++printed;
                } else {
                    // Refused as any reprint without a reason, before or while the other wrote.
                    EXPECT_EQ(run.exitCode(), 1) << err;
                    // The losing run fails with status 1, either because the card was already
                    // issued when it looked or because the other run issued it while it was
                    // writing.
                    EXPECT_TRUE(err.find("is issued (1 card") != std::string::npos
                                || err.find("was issued meanwhile") != std::string::npos)
                        << err;
                }
            }
            // Exactly one run printed, and the register holds one card of that number with issue
            // 1.
            EXPECT_EQ(printed, 1) << "round " << round;
            const std::vector<issuing::IssueRow> rows
                = issuing::openStore(spec)->rows({.number = cp("К-" + std::to_string(round))});
            ASSERT_EQ(rows.size(), 1u) << "round " << round;
            EXPECT_EQ(rows[0].issue, 1);
        }
    }
}

TEST_F(BatchRegister, ARegisterThatDoesNotAnswerIsGivenUpAndNothingPrints)
{
    NEED_PRIVATE_QUEUE();
    auto& server = postgres_test::server();
    SKIP_WITHOUT_POSTGRES(server);
    const std::string database = server.newDatabase();
    const QString uri = QString::fromStdString(server.uri(database));
    ASSERT_EQ(runBatch({"print", "list.csv", "--printer", queueName(), "--register", uri}, dir).status, 0);
    // Another session holds the table and never lets go.
    PGconn* holder = PQconnectdb(server.uri(database).c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE issue IN ACCESS EXCLUSIVE MODE"));
    fs::create_directory(dir / "settings");
    // register-timeout=2 makes the program give up after 2 seconds instead of waiting for the
    // lock.
    writeFile(dir / "settings" / "Options.ini", "register-timeout=2\n");
    writeFile(dir / "new.csv", listOf(1, 50));
    const BatchRun run = runBatch({"print", "new.csv", "--printer", queueName(), "--register", uri, "--settings",
                                   "settings"},
                                  dir);
    // The run fails with status 1, naming the register and the 2 s it waited; only the first
    // print's job is in the queue.
    expectFailure(run, 1, "the register postgresql://postgres@/" + database + "?host=" + server.dir() + " cannot be ");
    EXPECT_NE(run.err.find("did not answer in 2 s"), std::string::npos) << run.err;
    EXPECT_EQ(queue->pendingJobs(), 1);
    // Closing the connection ends the open transaction and releases the lock.
    PQfinish(holder);
}

TEST_F(BatchRegister, ANameThatIsNoRegisterIsRefusedBeforeAnythingIsMade)
{
    NEED_PRIVATE_QUEUE();
    const struct {
        std::string spec;
        std::string error;
    } cases[] = {
        {"postgresql:/db.example/morvel", "neither a PostgreSQL URI (postgresql://host/dbname) nor a file name"},
        {"pgsql://db.example/morvel", "neither a PostgreSQL URI"},
        {"file:///srv/register.sqlite", "neither a PostgreSQL URI"},
        {"host=db.example dbname=morvel password=S3cret", "looks like libpq's keyword form"},
        {"dbname = morvel", "looks like libpq's keyword form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // Both print and the register command refuse each spec with status 1.
        for (const char* command : {"print", "register"}) {
            const QStringList arguments = std::string(command) == "print"
                ? QStringList {"print", "list.csv", "--printer", queueName(), "--register", QString::fromStdString(c.spec)}
                : QStringList {"register", "list", "--register", QString::fromStdString(c.spec)};
            const BatchRun run = runBatch(arguments, dir);
            expectFailure(run, 1, c.error);
            // The password given in the keyword form does not appear in the message.
            EXPECT_EQ(run.err.find("S3cret"), std::string::npos) << run.err;
        }
        // Nothing was made for the refused spec, not even a file named after it.
        EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"}) << "no file made for it";
    }
    EXPECT_EQ(queue->pendingJobs(), 0);

    // The scheme in capitals is still the server's.
    auto& server = postgres_test::server();
    SKIP_WITHOUT_POSTGRES(server);
    const std::string database = server.newDatabase();
    std::string upper = server.uri(database);
    // The first 10 characters of the URI are the scheme name; written in capitals, it is still
    // taken as a PostgreSQL register.
    upper.replace(0, 10, "POSTGRESQL");
    const BatchRun run = runBatch({"print", "list.csv", "--printer", queueName(), "--register",
                                   QString::fromStdString(upper)},
                                  dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The print went to the server: its three rows are in the issue table.
    EXPECT_EQ(server.value("SELECT count(*) FROM issue", database), "3");
}

TEST_F(BatchRegister, AFirstPrintSaysItMadeTheRegister)
{
    NEED_PRIVATE_QUEUE();
    const BatchRun first = print({});
    ASSERT_EQ(first.status, 0);
    // rfind at position 0 checks that the message starts the output.
    EXPECT_EQ(first.err.rfind("morvel-batch print: a new register was made at " + file.string() + "\n", 0), 0u)
        << first.err;
    writeFile(dir / "more.csv", listOf(1, 4));
    // The second print uses the register already made, so it says nothing of a new one.
    const BatchRun second = print({}, "more.csv");
    ASSERT_EQ(second.status, 0);
    EXPECT_EQ(second.err.find("a new register"), std::string::npos) << second.err;
}

TEST_F(BatchRegister, TheExportsAreSafeToOpenInASpreadsheet)
{
    NEED_PRIVATE_QUEUE();
    // Every field of the one employee starts with a sign a spreadsheet reads as the start of a
    // formula.
    writeFile(dir / "list.csv", "=HYPERLINK(\"http://x\");+cmd|' /C calc'!A0;@SUM(1);-2+3;01.01.2020\r\n");
    ASSERT_EQ(print({}).status, 0);
    const BatchRun csv = registerCommand({"list", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // In the CSV, each such field is prefixed with an apostrophe, and the field with quotes is
    // quoted with doubled quotes.
    EXPECT_NE(csv.out.find(";\"'=HYPERLINK(\"\"http://x\"\")\";'-2+3;'+cmd|' /C calc'!A0;'@SUM(1);"), std::string::npos)
        << csv.out;
    const BatchRun json = registerCommand({"list", "--format", "json"});
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array()[0].toObject();
    // The JSON listing keeps the fields as they were given, with no prefix.
    EXPECT_EQ(row["number"].toString(), "=HYPERLINK(\"http://x\")");
    EXPECT_EQ(row["name"].toString(), "-2+3");
    EXPECT_EQ(row["card"].toString(), "=HYPERLINK(\"http://x\")/1");
    EXPECT_EQ(row["state"].toString(), "valid");
}

TEST_F(BatchRegister, CardsAreMarkedAndListedForTheGate)
{
    NEED_PRIVATE_QUEUE();
    ASSERT_EQ(print({}).status, 0);
    // Marks a card with a state and a note through the register card command.
    const auto mark = [&](const char* card, const char* state) {
        return registerCommand({"card", card, "--state", state, "--note", "в метрото"});
    };
    // A lower-case number finds К-2, and a bare number marks its newest card, К-2/1.
    const BatchRun lost = mark("к-2", "lost");
    ASSERT_EQ(lost.status, 0) << lost.err;
    EXPECT_EQ(lost.out, "К-2/1: lost\n");
    // A card already lost cannot be marked stolen; the refusal is status 1.
    expectFailure(mark("К-2/1", "stolen"), 1, "the card К-2/1 cannot be marked stolen: the card is lost already");
    expectFailure(mark("К-9", "lost"), 1, "there is no card of К-9 that was issued");
    // Malformed card names and unknown states are usage mistakes with status 2.
    expectFailure(mark("К-2/x", "lost"), 2, "a card is named NUMBER or NUMBER/ISSUE");
    expectFailure(mark("К-2", "gone"), 2, "--state is lost, stolen, damaged, returned, revoked, suspended or reinstated");
    // Her new card replaces the lost one.
    ASSERT_EQ(print({"--rows", "2", "--reason", "lost"}).status, 0);

    const auto cards = [&](const QStringList& options) {
        const BatchRun run = registerCommand(QStringList {"cards", "--format", "csv"} + options);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> lines;
        // The first line is the header, so reading starts after its CRLF.
        std::size_t at = run.out.find("\r\n") + 2;
        while (at < run.out.size()) {
            const std::size_t end = run.out.find("\r\n", at);
            const std::string line = run.out.substr(at, end - at);
            // card;number;issue;...;state
            std::vector<std::string> fields;
            for (std::size_t from = 0;;) {
                const std::size_t semi = line.find(';', from);
                fields.push_back(line.substr(from, semi - from));
                if (semi == std::string::npos)
                    break;
                from = semi + 1;
            }
            // Keeps the card name and its state, the first and eighth fields of the header shown
            // below.
            lines.push_back(fields[0] + " " + fields[7]);
            at = end + 2;
        }
        return lines;
    };
    using Lines = std::vector<std::string>;
    // Every card is listed, ordered by card name, with the lost К-2/1 next to its replacement.
    EXPECT_EQ(cards({}), (Lines {"К-1/1 valid", "К-2/1 lost", "К-2/2 valid", "К-3/1 valid"}));
    EXPECT_EQ(cards({"--valid"}), (Lines {"К-1/1 valid", "К-2/2 valid", "К-3/1 valid"}));
    EXPECT_EQ(cards({"--blocked"}), (Lines {"К-2/1 lost"}));
    // List cut before К-3's line, so the staff list holds only К-1 and К-2.
    writeFile(dir / "staff.csv", List.substr(0, List.find(cp("К-3")))); // К-3 left
    // --not-in lists the valid cards whose number is missing from the given list: here only К-3/1.
    EXPECT_EQ(cards({"--not-in", "staff.csv"}), (Lines {"К-3/1 valid"}));
    EXPECT_EQ(cards({"--number", "К-2"}), (Lines {"К-2/1 lost", "К-2/2 valid"}));
    const BatchRun header = registerCommand({"cards", "--format", "csv"});
    EXPECT_EQ(header.out.substr(0, header.out.find("\r\n") + 2),
              "\xEF\xBB\xBF" "card;number;issue;name;department;printed;valid_until;state;state_since\r\n");
    expectFailure(registerCommand({"cards", "--valid", "--blocked"}), 2, "give one");
    // February 30 is no calendar day, so --on refuses it with status 2.
    expectFailure(registerCommand({"cards", "--on", "2026-02-30"}), 2, "--on takes a day as YYYY-MM-DD");
}

TEST_F(BatchRegister, ListingDatesRunToTheLastDayOfTheCalendar)
{
    NEED_PRIVATE_QUEUE();
    ASSERT_EQ(print({}).status, 0);
    const auto count = [&](const QStringList& options) {
        const BatchRun run = registerCommand(QStringList {"list", "--format", "json"} + options);
        EXPECT_EQ(run.status, 0) << run.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array().size();
    };
    // The first and last days of the four-digit calendar are accepted as bounds and include every
    // row.
    EXPECT_EQ(count({"--until", "9999-12-31"}), 3);
    EXPECT_EQ(count({"--since", "0001-01-01"}), 3);
    // Every row was printed after this day, so the listing is empty.
    EXPECT_EQ(count({"--until", "2000-01-01"}), 0);
    expectFailure(registerCommand({"list", "--since", "-0001-01-01"}), 2, "--since takes a day as YYYY-MM-DD");
    // The text form reads in local time, with a line of the columns' names first.
    const BatchRun text = registerCommand({"list"});
    // rfind at position 0 checks that the text listing starts with the column names.
    EXPECT_EQ(text.out.rfind("time  number  name", 0), 0u) << text.out;
}
