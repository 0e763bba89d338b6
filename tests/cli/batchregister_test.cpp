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

TEST_F(BatchRegister, AJobOfThreeCardsLeavesThreeRowsThatBecomeCompleted)
{
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    const Before earlier = before("PrintTarsel");
    // The register of the desk: in the user's data folder, made on the first print.
    const BatchRun run = runBatch({"print", "list.csv", "--printer", Queue}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path standard = fs::path(qgetenv("XDG_DATA_HOME").toStdString()) / "Morvel" / "register.sqlite";
    ASSERT_TRUE(fs::exists(standard));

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
    const BatchRun refresh = runBatch({"register", "refresh"}, dir);
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_EQ(refresh.out, "job " + std::to_string(job) + " on MorvelPDF: completed\n");
    EXPECT_EQ(runBatch({"register", "refresh"}, dir).out, "") << "nothing left unfinished";

    // The listing as a spreadsheet program opens it.
    const BatchRun csv = runBatch({"register", "list", "--format", "csv"}, dir);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string rest = ";front;MorvelPDF;" + std::to_string(job) + ";completed;first;;" + rows[0].operatorName
        + ";" + hostName() + ";" + (dir / "list.csv").string() + ";";
    EXPECT_EQ(csv.out, "\xEF\xBB\xBFtime;number;name;title;department;sides;printer;job;outcome;reason;note;operator;desk;"
                       "list;row\r\n"
                           + rows[0].time + ";К-3;ПЕТЪР ПЕТРОВ;ШОФЬОР;ОТД" + rest + "3\r\n" + rows[0].time
                           + ";К-2;МАРИЯ ГЕОРГИЕВА;ТЕХНИК;ОТД-Север" + rest + "2\r\n" + rows[0].time
                           + ";К-1;ИВАН ПЕТРОВ ИВАНОВ;ИНЖЕНЕР;Склад" + rest + "1\r\n");
    // `cards` makes a PDF, which issues no card.
    ASSERT_EQ(runBatch({"cards", "list.csv", "-o", "cards.pdf"}, dir).status, 0);
    EXPECT_EQ(rowsOf(standard.string()).size(), 3u);
}

TEST_F(BatchRegister, IssuedCardsPrintAgainOnlyForAReason)
{
    NEED_PRIVATE_QUEUE();
    ASSERT_EQ(print({}).status, 0);
    ASSERT_EQ(queue->pendingJobs(), 1);

    const BatchRun refused = print({});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "row 1: К-1 is issued (1 card in the print queue)\n"
                           "row 2: К-2 is issued (1 card in the print queue)\n"
                           "row 3: К-3 is issued (1 card in the print queue)\n"
                           "morvel-batch print: 3 cards are issued already, nothing printed: --reason "
                           "lost|damaged|changed|other prints them again, --skip-issued leaves them out\n");
    EXPECT_EQ(queue->pendingJobs(), 1);
    EXPECT_EQ(rowsOf(file.string()).size(), 3u);

    const BatchRun lost = print({"--rows", "2", "--reason", "lost", "--note", "изгубена в \"склада\""});
    ASSERT_EQ(lost.status, 0) << lost.err;
    issuing::IssueRow reprint = rowsOf(file.string()).at(0);
    EXPECT_EQ(reprint.number, cp("К-2"));
    EXPECT_EQ(reprint.reason, issuing::Reason::Lost);
    EXPECT_EQ(reprint.note, cp("изгубена в \"склада\""));

    // A list with a new employee: the issued cards are left out.
    writeFile(dir / "more.csv", List + listOf(1, 4));
    const BatchRun skipped = print({"--skip-issued"}, "more.csv");
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    std::vector<issuing::IssueRow> rows = rowsOf(file.string());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].number, cp("К-4"));
    EXPECT_EQ(rows[0].reason, issuing::Reason::First);
    EXPECT_EQ(rows[0].listRow, 4);
    EXPECT_EQ(queue->pendingJobs(), 3);
    const BatchRun nothing = print({"--skip-issued"}, "more.csv");
    EXPECT_EQ(nothing.status, 0);
    EXPECT_EQ(nothing.err, "morvel-batch print: every card is issued already: nothing printed (--skip-issued)\n");
    EXPECT_EQ(queue->pendingJobs(), 3);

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
    EXPECT_EQ(rowsOf(file.string()).size(), 5u);
}

TEST_F(BatchRegister, TheOutcomeFollowsTheJobInTheQueue)
{
    NEED_PRIVATE_QUEUE();
    ASSERT_EQ(print({"--rows", "1-2"}).status, 0);
    const int cancelled = rowsOf(file.string()).at(0).printJob;
    ASSERT_EQ(print({"--rows", "3"}).status, 0);
    const int waiting = rowsOf(file.string()).at(0).printJob;
    ASSERT_TRUE(run("cancel", {QString::number(cancelled)}));

    // The stopped queue holds one job still; the other was cancelled there.
    BatchRun refresh = registerCommand({"refresh"});
    ASSERT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_EQ(refresh.out, "job " + std::to_string(cancelled) + " on " + queue->name() + ": cancelled\njob "
                               + std::to_string(waiting) + " on " + queue->name() + ": pending\n");
    std::vector<issuing::IssueRow> rows = rowsOf(file.string());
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
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Completed);
    EXPECT_EQ(rows[1].outcome, issuing::Outcome::Completed);
    EXPECT_EQ(rows[2].outcome, issuing::Outcome::Cancelled);
}

TEST_F(BatchRegister, AProgramKilledBeforeItsJobLeftLeavesRowsOfUnknownOutcome)
{
    NEED_PRIVATE_QUEUE();
    writeFile(dir / "many.csv", listOf(600));
    QProcess batch;
    batch.setWorkingDirectory(qpath(dir));
    batch.start(MORVEL_BATCH, {"print", "many.csv", "--printer", queueName(), "--register", qpath(file)});
    // The rows are written before the first page is drawn: the program dies drawing.
    std::unique_ptr<issuing::Store> store;
    ASSERT_TRUE(waitFor([&] {
        if (!store && fs::exists(file))
            store = issuing::openStore(file.string());
        return store && store->rows({.limit = 1}).size() == 1;
    }));
    batch.kill();
    batch.waitForFinished();

    const std::vector<issuing::IssueRow> rows = store->rows({});
    EXPECT_EQ(rows.size(), 600u);
    for (const auto& row : rows)
        ASSERT_EQ(row.outcome, issuing::Outcome::Unknown);
    EXPECT_EQ(queue->pendingJobs(), 0) << "the job never reached the print system";
    EXPECT_EQ(store->marks({cp("К-1")})[0].issued, 1) << "a card of unknown outcome counts as issued";
}

TEST_F(BatchRegister, ARegisterThatCannotBeWrittenStopsTheJobBeforeItStarts)
{
    NEED_PRIVATE_QUEUE();
    // A damaged file: named, with the reason, and left as it was.
    const std::string damaged = std::string("SQLite format 3\0", 16) + std::string(300, 'x');
    writeFile(file, damaged);
    expectFailure(print({}), 1, "the register " + file.string() + " cannot be opened (file is not a database)");
    EXPECT_EQ(readFile(file), damaged);
    fs::remove(file);

    // A full disk.
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {disk};
    file = disk / "register.sqlite";
    ASSERT_EQ(print({"--rows", "1"}).status, 0);
    // Open here too, so that its log files stay while the disk fills up.
    const auto open = issuing::openStore(file.string());
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    writeFile(dir / "many.csv", listOf(3000, 100));
    expectFailure(print({}, "many.csv"), 1,
                  "the register " + file.string()
                      + " cannot be written (database or disk is full): nothing was printed");
    EXPECT_EQ(queue->pendingJobs(), 1);
    EXPECT_EQ(rowsOf(file.string()).size(), 1u);
}

TEST_F(BatchRegister, TwoPrintRunsAtOnceBothRecordAllTheirCards)
{
    NEED_PRIVATE_QUEUE();
    auto& server = postgres_test::server();
    SKIP_WITHOUT_POSTGRES(server);
    const std::vector<std::string> registers {file.string(), server.uri(server.newDatabase())};
    writeFile(dir / "first.csv", listOf(200, 1));
    writeFile(dir / "second.csv", listOf(200, 201));
    for (const std::string& spec : registers) {
        SCOPED_TRACE(spec);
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
            EXPECT_EQ(err, "morvel-batch print: the job waits in the queue of a stopped printer '" + queue->name()
                               + "'\n");
        }
        const std::vector<issuing::IssueRow> rows = rowsOf(spec);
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
    postgres_test::Server server(postgres_test::Server::Which::Own);
    SKIP_WITHOUT_POSTGRES(server);
    const std::string database = server.newDatabase();
    const QString uri = QString::fromStdString(server.uri(database));
    const auto printTo = [&](const char* list) {
        return runBatch({"print", list, "--printer", queueName(), "--register", uri}, dir);
    };
    ASSERT_EQ(printTo("list.csv").status, 0);
    EXPECT_EQ(server.value("SELECT count(*) FROM issue", database), "3");

    // Stopped before: the job does not start, and the message names the server.
    server.halt();
    expectFailure(printTo("list.csv"), 1,
                  "the register postgresql://postgres@/" + database + "?host=" + server.dir() + " cannot be reached (");
    EXPECT_EQ(queue->pendingJobs(), 1);
    server.resume();

    // Stopped while the job is drawn: its rows are there, the job goes out, and the
    // outcome that could not be written shows as unknown.
    writeFile(dir / "many.csv", listOf(600, 10));
    QProcess batch;
    batch.setWorkingDirectory(qpath(dir));
    batch.start(MORVEL_BATCH, {"print", "many.csv", "--printer", queueName(), "--register", uri, "--quiet"});
    ASSERT_TRUE(waitFor([&] { return server.value("SELECT count(*) FROM issue", database) == "603"; }));
    server.halt();
    ASSERT_TRUE(batch.waitForFinished(120000));
    const std::string err = batch.readAllStandardError().toStdString();
    EXPECT_EQ(batch.exitCode(), 0) << err;
    EXPECT_NE(err.find("was sent, but the register postgresql://"), std::string::npos) << err;
    EXPECT_NE(err.find(": its cards show as unknown"), std::string::npos) << err;
    EXPECT_EQ(queue->pendingJobs(), 2);
    server.resume();
    const std::vector<issuing::IssueRow> rows = rowsOf(uri.toStdString());
    ASSERT_EQ(rows.size(), 603u);
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Unknown);
    EXPECT_EQ(rows.back().outcome, issuing::Outcome::Sent);
}

TEST_F(BatchRegister, HostileTextIsListedVerbatim)
{
    NEED_PRIVATE_QUEUE();
    const std::string longName(10000, cp("Щ")[0]);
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
        const QJsonObject row = rows[3 - i].toObject();
        EXPECT_EQ(row["name"].toString().toStdString(), cp1251::toUtf8(names[i]));
        EXPECT_EQ(row["title"].toString().toStdString(), cp1251::toUtf8(names[i]));
        EXPECT_EQ(row["department"].toString().toStdString(), "' OR 1=1 --");
        EXPECT_EQ(row["row"].toInt(), i + 1);
    }
    const BatchRun csv = registerCommand({"list", "--format", "csv", "--number", "n-0"});
    ASSERT_EQ(csv.status, 0);
    EXPECT_NE(csv.out.find(";N-0;\"O'Brien \"\"Bob\"\"\";\"O'Brien \"\"Bob\"\"\";' OR 1=1 --;front;"), std::string::npos)
        << csv.out;
    // The export holds what the listing shows, whole.
    ASSERT_EQ(registerCommand({"export", "-o", "register.csv"}).status, 0);
    EXPECT_EQ(readFile(dir / "register.csv"), registerCommand({"list", "--format", "csv"}).out);
    EXPECT_EQ(rowsOf(file.string()).size(), 4u);
}

TEST_F(BatchRegister, TheRegisterCommandRefusesWhatItCannotDo)
{
    const struct {
        QStringList arguments;
        int status;
        std::string error;
    } cases[] = {
        {{"register"}, 2, "no register command: list, export or refresh"},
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
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"});

    // Options.ini may turn the register off, or name its file.
    fs::create_directory(dir / "settings");
    writeFile(dir / "settings" / "Options.ini", "register=off\n");
    expectFailure(runBatch({"register", "list", "--settings", "settings"}, dir), 1, "the register is off");
    writeFile(dir / "settings" / "Options.ini", "register-database=desk.sqlite\n");
    expectFailure(runBatch({"register", "list", "--settings", "settings"}, dir), 1,
                  "there is no register settings/desk.sqlite");
}

TEST_F(BatchRegister, OptionsIniTurnsTheRegisterOffOrNamesIt)
{
    NEED_PRIVATE_QUEUE();
    fs::create_directory(dir / "settings");
    writeFile(dir / "settings" / "Options.ini", "register=off\n");
    const auto printWith = [&] {
        return runBatch({"print", "list.csv", "--printer", queueName(), "--settings", "settings"}, dir,
                        {"XDG_DATA_HOME=" + qpath(dir / "data")});
    };
    ASSERT_EQ(printWith().status, 0);
    ASSERT_EQ(printWith().status, 0) << "no register: no reprint";
    EXPECT_EQ(queue->pendingJobs(), 2);
    EXPECT_FALSE(fs::exists(dir / "data"));

    writeFile(dir / "settings" / "Options.ini", "register-database=desk.sqlite\n");
    ASSERT_EQ(printWith().status, 0);
    EXPECT_EQ(rowsOf((dir / "settings" / "desk.sqlite").string()).size(), 3u);
    EXPECT_EQ(printWith().status, 1);
}
