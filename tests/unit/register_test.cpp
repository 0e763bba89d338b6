// The issuing register's stores: SQLite and PostgreSQL run the same table of cases (a
// real server of the tests' own, tests/postgres-server), then what is each one's own:
// the SQLite file on the desk, the PostgreSQL address, roles and the shipped SQL file.
#include "Cp1251.h"
#include "Errors.h"
#include "RegisterText.h"
#include "Store.h"

#include "../PostgresServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace issuing;

namespace {

std::string cp(const std::string& utf8) { return cp1251::fromUtf8(utf8); }

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What the store says, or "" when it says nothing.
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const base::AppError& e) {
        return e.what();
    }
    return {};
}

IssueRow card(const std::string& numberUtf8, const std::string& nameUtf8, const std::string& time = "2026-12-17T10:04:05Z")
{
    IssueRow row;
    row.time = time;
    row.number = cp(numberUtf8);
    row.name = cp(nameUtf8);
    row.title = cp("инж.");
    row.department = cp("Склад");
    row.sides = Sides::Both;
    row.printer = "Card_Printer";
    row.outcome = Outcome::Unknown;
    row.reason = Reason::First;
    row.operatorName = "ivan";
    row.desk = "desk-1";
    row.listFile = "/srv/cards/staff.csv";
    row.listRow = 3;
    return row;
}

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/register-XXXXXX";
        if (::mkdtemp(pattern))
            path = pattern;
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// What a mark counts, as the window and the reprint rule read it.
struct Counts {
    int completed = 0;
    std::string lastCompleted;
    bool pending = false;
    int issued = 0;
    bool operator==(const Counts&) const = default;
};
Counts countsOf(const IssueMark& mark) { return {mark.completed, mark.lastCompleted, mark.pending, mark.issued}; }
std::vector<Counts> countsOf(const std::vector<IssueMark>& marks)
{
    std::vector<Counts> counts;
    for (const IssueMark& mark : marks)
        counts.push_back(countsOf(mark));
    return counts;
}

// Rows as recorded: the register's own numbers of them left out.
std::vector<IssueRow> withoutIds(std::vector<IssueRow> rows)
{
    for (IssueRow& row : rows)
        row.id = 0;
    return rows;
}

enum class Kind { Sqlite, Postgres };

class RegisterStore : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Sqlite) {
            spec = (temp.path / "register.sqlite").string();
            return;
        }
        auto& server = postgres_test::server();
        SKIP_WITHOUT_POSTGRES(server);
        database = server.newDatabase();
        ASSERT_FALSE(database.empty());
        spec = server.uri(database);
    }

    // Runs SQL on the register's database behind the store's back, as its owner.
    void runSql(const std::string& sql)
    {
        if (GetParam() == Kind::Postgres) {
            ASSERT_EQ(postgres_test::server().run(sql, database), "");
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(spec.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    TempDir temp;
    std::string spec;
    std::string database;
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Sqlite ? "SQLite" : "PostgreSQL";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Stores, RegisterStore, ::testing::Values(Kind::Sqlite, Kind::Postgres), kindName);

TEST_P(RegisterStore, RowsComeBackAsRecordedNewestFirstWithTheirJobsOutcome)
{
    auto store = openStore(spec);
    IssueRow first = card("К-1", "Иван Петров Иванов", "2026-12-17T10:04:05Z");
    first.sides = Sides::Front;
    first.note = cp("бележка");
    IssueRow second = card("К-2", "Мария Георгиева", "2026-12-17T10:04:05Z");
    second.listRow = 4;
    const JobKey older = store->recordJob({first, second});
    IssueRow later = card("К-1", "Иван Петров Иванов", "2026-12-18T08:00:00Z");
    later.reason = Reason::Lost;
    const JobKey newer = store->recordJob({later});
    EXPECT_NE(older, newer);

    // No news yet: it is not known whether the jobs reached the print system. Each row
    // names its card: К-1's second replaces its first, lost.
    std::vector<IssueRow> rows = withoutIds(store->rows({}));
    ASSERT_EQ(rows.size(), 3u);
    first.issue = 1;
    second.issue = 1;
    later.issue = 2;
    EXPECT_EQ(rows[0], later);
    EXPECT_EQ(rows[1], second); // a job's rows in reverse, newest first
    IssueRow replaced = first;
    replaced.state = CardState::Replaced;
    EXPECT_EQ(rows[2], replaced);

    store->recordEvent(older, {"2026-12-17T10:04:06Z", 42, Outcome::Sent});
    store->recordEvent(older, {"2026-12-17T10:09:00Z", 42, Outcome::Completed});
    store->recordEvent(newer, {"2026-12-18T08:00:01Z", 0, Outcome::Failed});
    rows = withoutIds(openStore(spec)->rows({})); // another connection sees it all
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].outcome, Outcome::Failed);
    EXPECT_EQ(rows[0].state, CardState::Void); // so the first card was never replaced
    EXPECT_EQ(rows[0].printJob, 0);
    EXPECT_EQ(rows[2].outcome, Outcome::Completed);
    EXPECT_EQ(rows[2].printJob, 42);
    first.outcome = Outcome::Completed;
    first.printJob = 42;
    EXPECT_EQ(rows[2], first);
}

TEST_P(RegisterStore, MarksFollowEachJobsLatestNews)
{
    // The news of a job, and what the register then shows of its one card's number.
    const struct {
        const char* name;
        std::vector<JobEvent> events;
        Counts mark;
    } cases[] = {
        {"no news: it may have printed", {}, {0, "", false, 1}},
        {"sent", {{"2026-12-17T10:00:01Z", 7, Outcome::Sent}}, {0, "", true, 1}},
        {"held in a stopped queue", {{"", 7, Outcome::Sent}, {"", 7, Outcome::Held}}, {0, "", true, 1}},
        {"completed", {{"", 7, Outcome::Sent}, {"", 7, Outcome::Completed}}, {1, "2026-12-17T10:00:00Z", false, 1}},
        {"cancelled in the program", {{"", 0, Outcome::Cancelled}}, {0, "", false, 0}},
        {"cancelled in the queue", {{"", 7, Outcome::Sent}, {"", 7, Outcome::Cancelled}}, {0, "", false, 0}},
        {"aborted", {{"", 7, Outcome::Sent}, {"", 7, Outcome::Aborted}}, {0, "", false, 0}},
        {"never reached the print system", {{"", 0, Outcome::Failed}}, {0, "", false, 0}},
        {"forgotten by the print system", {{"", 7, Outcome::Sent}, {"", 7, Outcome::Unknown}}, {0, "", false, 1}},
    };
    auto store = openStore(spec);
    std::vector<std::string> numbers;
    std::vector<Counts> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string number = "N-" + std::to_string(i);
        const JobKey job = store->recordJob({card(number, "Име", "2026-12-17T10:00:00Z")});
        for (const JobEvent& event : cases[i].events)
            store->recordEvent(job, event);
        numbers.push_back(number);
        expected.push_back(cases[i].mark);
    }
    const std::vector<IssueMark> marks = store->marks(numbers);
    ASSERT_EQ(marks.size(), expected.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(countsOf(marks[i]), expected[i]);
    }
    EXPECT_EQ(issuedPositions(marks), (std::vector<std::size_t> {0, 1, 2, 3, 8}));
}

TEST_P(RegisterStore, MarksCountTheCompletedCardsOfANumberAsThePhotoFolderMatchesIt)
{
    auto store = openStore(spec);
    const JobKey first = store->recordJob({card("К-5000", "Иван", "2026-01-10T09:00:00Z")});
    store->recordEvent(first, {"", 3, Outcome::Completed});
    const JobKey second = store->recordJob({card("к-5000 ", "Иван", "2026-06-01T09:00:00Z")});
    store->recordEvent(second, {"", 9, Outcome::Completed});
    const JobKey cancelled = store->recordJob({card("К-5000", "Иван", "2026-07-01T09:00:00Z")});
    store->recordEvent(cancelled, {"", 11, Outcome::Cancelled});
    const JobKey pending = store->recordJob({card("AB-1", "Мария", "2026-07-02T09:00:00Z"),
                                             card("К-7", "Петър", "2026-07-02T09:00:00Z")});
    store->recordEvent(pending, {"", 12, Outcome::Pending});

    // A list's numbers, as they are in the list: spaces and letter case aside.
    const std::vector<std::string> numbers {cp("  К-5000"), cp("к-5000"), "ab-1 ", cp("К-500"), "", cp("К-7"),
                                            cp("К-5000")};
    const std::vector<IssueMark> marks = store->marks(numbers);
    const Counts twice {2, "2026-06-01T09:00:00Z", false, 2};
    const Counts inTheQueue {0, "", true, 1};
    EXPECT_EQ(countsOf(marks), (std::vector<Counts> {twice, twice, inTheQueue, {}, {}, inTheQueue, twice}));
    // Each job of the number is a card of its own, numbered in print order.
    ASSERT_EQ(marks[0].cards.size(), 3u);
    EXPECT_EQ(marks[0].cards[2].issue, 3);
    EXPECT_EQ(marks[0].cards[2].outcome, Outcome::Cancelled);
    EXPECT_EQ(marks[0].newest()->issue, 2);
}

TEST_P(RegisterStore, HostileTextIsStoredAndListedVerbatim)
{
    const std::string long10000(10000, cp("щ")[0]);
    const std::string texts[] = {
        "O'Brien \"Bob\"",
        "'; DROP TABLE issue; --",
        "\"); DELETE FROM job_event; --",
        "C:\\Users\\ivan\\ \\' \\\\",
        "100% _under_score_",
        cp("Ёлка Иванова-Петрова"),
        long10000,
        "line\r\nbreak;semi\ttab",
    };
    auto store = openStore(spec);
    std::vector<IssueRow> rows;
    for (const std::string& text : texts) {
        IssueRow row = card("x", "y");
        row.number = text;
        row.name = text;
        row.title = text;
        row.department = text;
        row.note = text;
        row.printer = cp1251::toUtf8(text);
        row.listFile = cp1251::toUtf8(text);
        row.issue = 1;
        rows.push_back(row);
    }
    store->recordJob(rows);
    std::vector<IssueRow> listed = withoutIds(store->rows({}));
    ASSERT_EQ(listed.size(), rows.size());
    std::reverse(listed.begin(), listed.end());
    EXPECT_EQ(listed, rows);

    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::vector<IssueRow> found = store->rows({.number = text});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, text);
        EXPECT_EQ(store->marks({text})[0].issued, 1);
    }
    // A name's wildcards match themselves only.
    EXPECT_EQ(store->rows({.name = "100%"}).size(), 1u);
    EXPECT_EQ(store->rows({.name = "_u"}).size(), 1u);
    EXPECT_EQ(store->rows({.name = "%"}).size(), 1u);

    // A NUL byte, which PostgreSQL's text cannot hold, becomes a replacement character.
    IssueRow nul = card("z", std::string("a\0b", 3));
    store->recordJob({nul});
    EXPECT_EQ(store->rows({.number = "z"}).at(0).name, "a?b");
}

TEST_P(RegisterStore, AListingIsNarrowedByNumberNameAndDays)
{
    auto store = openStore(spec);
    store->recordJob({card("К-1", "Иван Петров", "2026-12-01T23:59:59Z"), card("К-2", "Мария Петрова", "2026-12-01T23:59:59Z")});
    store->recordJob({card("К-1", "Иван Петров", "2026-12-02T00:00:00Z")});
    store->recordJob({card("К-3", "Георги Иванов", "2026-12-03T12:00:00Z")});

    const auto times = [&](const ListFilter& filter) {
        std::vector<std::string> found;
        for (const IssueRow& row : store->rows(filter))
            found.push_back(cp1251::toUtf8(row.number) + " " + row.time.substr(0, 10));
        return found;
    };
    using Found = std::vector<std::string>;
    EXPECT_EQ(times({.number = cp(" к-1 ")}), (Found {"К-1 2026-12-02", "К-1 2026-12-01"}));
    EXPECT_EQ(times({.name = cp("ПЕТРОВ")}), (Found {"К-1 2026-12-02", "К-2 2026-12-01", "К-1 2026-12-01"}));
    EXPECT_EQ(times({.since = "2026-12-02"}), (Found {"К-3 2026-12-03", "К-1 2026-12-02"}));
    EXPECT_EQ(times({.until = "2026-12-02"}), (Found {"К-2 2026-12-01", "К-1 2026-12-01"}));
    EXPECT_EQ(times({.number = cp("К-1"), .since = "2026-12-01T12:00:00Z", .until = "2026-12-03"}),
              (Found {"К-1 2026-12-02", "К-1 2026-12-01"}));
    EXPECT_EQ(times({.limit = 1}), (Found {"К-3 2026-12-03"}));
    // Page by page: each after the last row read, however many rows share its time.
    std::vector<std::string> paged;
    ListFilter page {.limit = 1};
    for (;;) {
        const std::vector<IssueRow> rows = store->rows(page);
        if (rows.empty())
            break;
        paged.push_back(cp1251::toUtf8(rows[0].number) + " " + rows[0].time.substr(0, 10));
        page.afterTime = rows[0].time;
        page.afterId = rows[0].id;
    }
    EXPECT_EQ(paged, (Found {"К-3 2026-12-03", "К-1 2026-12-02", "К-2 2026-12-01", "К-1 2026-12-01"}));
    EXPECT_EQ(times({.number = "К-9"}), Found {});
}

TEST_P(RegisterStore, UnfinishedJobsAreThoseOfTheDeskThePrintSystemHasNotFinished)
{
    auto store = openStore(spec);
    IssueRow here = card("1", "a");
    IssueRow there = card("2", "b");
    there.desk = "desk-2";
    there.printer = "Other";
    const JobKey sent = store->recordJob({here, here});
    store->recordEvent(sent, {"", 5, Outcome::Sent});
    const JobKey held = store->recordJob({here});
    store->recordEvent(held, {"", 6, Outcome::Sent});
    store->recordEvent(held, {"", 6, Outcome::Held});
    const JobKey done = store->recordJob({here});
    store->recordEvent(done, {"", 7, Outcome::Sent});
    store->recordEvent(done, {"", 7, Outcome::Completed});
    store->recordJob({here}); // no news: no job id to ask about
    const JobKey elsewhere = store->recordJob({there});
    store->recordEvent(elsewhere, {"", 8, Outcome::Sent});

    const std::vector<UnfinishedJob> jobs = store->unfinishedJobs("desk-1", "ivan");
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].job, sent);
    EXPECT_EQ(jobs[0].printJob, 5);
    EXPECT_EQ(jobs[0].printer, "Card_Printer");
    EXPECT_EQ(jobs[0].outcome, Outcome::Sent);
    EXPECT_EQ(jobs[1].job, held);
    EXPECT_EQ(jobs[1].outcome, Outcome::Held);
    ASSERT_EQ(store->unfinishedJobs("desk-2", "ivan").size(), 1u);
    EXPECT_EQ(store->unfinishedJobs("desk-2", "ivan")[0].printer, "Other");
}

TEST_P(RegisterStore, ARegisterOfAnotherVersionIsRefused)
{
    openStore(spec)->recordJob({card("1", "a")});
    runSql("UPDATE register_meta SET value = '3' WHERE key = 'schema'");
    const std::string error = errorOf([&] { openStore(spec); });
    EXPECT_NE(error.find("cannot be opened (its tables are of version 3, newer than this Morvel, which reads "
                         "version 2: print with a newer Morvel)"),
              std::string::npos)
        << error;
}

namespace {

// A register of version 1, as the first release made it, holding K-1's card printed in
// two copies and its reprint for a lost card whose job was cancelled, and K-2's card in
// the queue.
const char* const Version1Rows = R"sql(
INSERT INTO issue (job, issued_at, number, number_key, name, name_key, title, department, sides, printer, reason,
                   note, operator_name, desk, list_file, list_row) VALUES
 (1, '2026-01-05T09:00:00Z', 'К-1', 'к-1', 'Иван Петров', 'иван петров', 'инж.', 'Склад', 'front', 'P', 'first', '',
  'ivan', 'desk-1', '/srv/a.csv', 1),
 (1, '2026-01-05T09:00:00Z', 'К-1', 'к-1', 'Иван Петров', 'иван петров', 'инж.', 'Склад', 'front', 'P', 'first', '',
  'ivan', 'desk-1', '/srv/a.csv', 1),
 (2, '2026-02-05T09:00:00Z', 'К-1', 'к-1', 'Иван Петров', 'иван петров', 'инж.', 'Склад', 'both', 'P', 'lost',
  'в метрото', 'maria', 'desk-2', '/srv/a.csv', 1),
 (3, '2026-03-05T09:00:00Z', 'К-2', 'к-2', 'Мария', 'мария', 'техник', 'ОТД', 'both', 'P', 'first', '',
  'ivan', 'desk-1', '/srv/b.csv', 4);
INSERT INTO job_event (job, noted_at, print_job, outcome) VALUES
 (1, '2026-01-05T09:00:01Z', 5, 'sent'), (1, '2026-01-05T09:10:00Z', 5, 'completed'),
 (2, '2026-02-05T09:00:01Z', 6, 'cancelled'), (3, '2026-03-05T09:00:01Z', 7, 'sent');
)sql";

} // namespace

TEST_P(RegisterStore, ARegisterOfVersionOneIsUpgradedKeepingEveryRowAndMark)
{
    if (GetParam() == Kind::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(spec.c_str(), &db), SQLITE_OK);
        const std::string schema = fileBytes(std::string(MORVEL_TEST_DATA) + "/register/sqlite-register-v1.sql");
        ASSERT_EQ(sqlite3_exec(db, (schema + "PRAGMA journal_mode = WAL;").c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    } else {
        const std::string psql = "PGOPTIONS='-c client_min_messages=warning' " + postgres_test::Server::psql()
            + " -q -v ON_ERROR_STOP=1 -h " + postgres_test::server().dir() + " -U postgres -d " + database + " -f "
            + MORVEL_TEST_DATA + "/register/morvel-register-v1.sql >/dev/null";
        ASSERT_EQ(std::system(psql.c_str()), 0);
    }
    runSql(Version1Rows);
    if (GetParam() == Kind::Postgres)
        runSql("SELECT setval('issue_job_key', 3)");

    auto store = openStore(spec);
    const std::vector<IssueRow> rows = store->rows({});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].number, cp("К-2"));
    EXPECT_EQ(rows[0].issue, 1);
    EXPECT_EQ(rows[0].outcome, Outcome::Sent);
    EXPECT_EQ(rows[1].issue, 2);
    EXPECT_EQ(rows[1].reason, Reason::Lost);
    EXPECT_EQ(rows[1].note, cp("в метрото"));
    EXPECT_EQ(rows[1].state, CardState::Void);
    EXPECT_EQ(rows[2].issue, 1);
    EXPECT_EQ(rows[3].issue, 1); // the copies are one card
    EXPECT_EQ(rows[3].state, CardState::Valid);
    EXPECT_EQ(rows[3].name, cp("Иван Петров"));
    EXPECT_EQ(rows[3].printJob, 5);

    const std::vector<IssueMark> marks = store->marks({cp("К-1"), cp("к-2")});
    EXPECT_EQ(countsOf(marks), (std::vector<Counts> {{1, "2026-01-05T09:00:00Z", false, 1}, {0, "", true, 1}}));
    ASSERT_EQ(marks[0].cards.size(), 2u);
    EXPECT_EQ(marks[0].newest()->issue, 1);

    // The next card of К-1 is its third, printed in a job of its own.
    const JobKey next = store->recordJob({card("К-1", "Иван Петров", "2026-12-18T10:00:00Z")});
    EXPECT_GT(next, 3);
    EXPECT_EQ(store->rows({.number = cp("К-1"), .limit = 1}).at(0).issue, 3);
    // Opened again, it is of this version: nothing more to do.
    EXPECT_EQ(openStore(spec)->rows({}).size(), 5u);
}

TEST_P(RegisterStore, AJobPlannedBeforeAnotherDeskIssuedItsCardIsRefusedWhole)
{
    auto store = openStore(spec);
    PlanContext here {"desk-1", "ivan", "2026-12-17T22:00:00Z", store->desksLastJob("desk-1", "ivan")};
    const auto planned = [&](const std::vector<std::string>& numbers, Sides sides) {
        std::vector<std::string> keys;
        for (const std::string& n : numbers)
            keys.push_back(cp(n));
        const std::vector<PlannedCard> plans = planCards(keys, store->marks(keys), sides, here);
        std::vector<IssueRow> rows;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            IssueRow row = card(numbers[i], "Име", "2026-12-18T08:00:00Z");
            row.sides = sides;
            row.issue = plans[i].issue;
            row.kind = plans[i].kind;
            rows.push_back(row);
        }
        return rows;
    };
    // Both desks plan К-1's first card; the other desk writes first.
    const std::vector<IssueRow> mine = planned({"К-1", "К-2"}, Sides::Front);
    IssueRow theirs = card("к-1 ", "Име", "2026-12-18T08:00:01Z");
    theirs.desk = "desk-2";
    theirs.operatorName = "maria";
    store->recordJob({theirs});
    const std::string error = errorOf([&] { store->recordJob(mine, &here); });
    EXPECT_EQ(error, "К-1 was issued meanwhile (card К-1/1, 2026-12-18T08:00:01Z, desk desk-2, operator maria): "
                     "nothing was printed");
    EXPECT_EQ(store->rows({}).size(), 1u) << "nothing of the job was written";

    // The front, then the back of one card: one card, two rows; a front again is a reprint.
    const std::vector<IssueRow> front = planned({"К-2"}, Sides::Front);
    here.desksLastJob = store->recordJob(front, &here);
    const std::vector<IssueRow> back = planned({"К-2"}, Sides::Back);
    ASSERT_EQ(back[0].kind, CardKind::OtherSide);
    // Another card printed at this desk in between: the back is no longer that card's.
    store->recordJob({card("К-3", "Име")}, &here);
    EXPECT_NE(errorOf([&] { store->recordJob(back, &here); }).find("К-2 was issued meanwhile"), std::string::npos);
    here.desksLastJob = store->desksLastJob("desk-1", "ivan");
    const std::vector<IssueRow> backNow = planned({"К-2"}, Sides::Back);
    EXPECT_EQ(backNow[0].kind, CardKind::Reprint);
    EXPECT_EQ(backNow[0].issue, 2);
}

TEST_P(RegisterStore, ACardsStateFollowsItsChangesAndNewerCards)
{
    auto store = openStore(spec);
    const auto printed = [&](const std::string& number, Reason reason, Outcome outcome,
                             const std::string& validUntil = {}) {
        IssueRow row = card(number, "Име Фамилия", "2026-12-01T08:00:00Z");
        row.reason = reason;
        row.validUntil = validUntil;
        store->recordEvent(store->recordJob({row}), {"", 1, outcome});
    };
    printed("К-1", Reason::First, Outcome::Completed, "2027-12-31");
    printed("К-2", Reason::First, Outcome::Completed);
    printed("К-3", Reason::First, Outcome::Cancelled);
    IssueRow by = card("x", "y");
    by.note = cp("в метрото");
    const auto change = [&](const std::string& name, Change what) {
        return errorOf([&] { store->recordChange(*parseCardName(cp(name)), what, by, "2026-12-18"); });
    };
    const struct {
        const char* card;
        Change change;
        std::string error;
    } steps[] = {
        {"К-1", Change::Lost, ""},
        {"К-1", Change::Stolen, "the card К-1/1 cannot be marked stolen: the card is lost already"},
        {"К-1/1", Change::Reinstated, ""},
        {"К-1", Change::Returned, ""},
        {"К-1", Change::Lost, "the card К-1/1 cannot be marked lost: the card is returned already"},
        {"К-1/2", Change::Lost, "there is no card К-1/2"},
        {"К-3", Change::Lost, "there is no card of К-3 that was issued"},
        {"К-9", Change::Revoked, "there is no card of К-9 that was issued"},
        {"К-2", Change::Damaged, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.card) + " " + changeName(step.change));
        EXPECT_EQ(change(step.card, step.change), step.error);
    }
    // A new card for the damaged one replaces it; the damaged card stays damaged.
    printed("К-2", Reason::Damaged, Outcome::Sent);

    std::map<std::string, std::string> states;
    store->forEachCard({}, [&](const CardRow& c) {
        states[cp1251::toUtf8(cardIdentity(c.number, c.facts.issue))]
            = std::string(stateName(stateOn(c.facts, "2026-12-18"))) + (c.facts.replaced ? " replaced" : "");
    });
    EXPECT_EQ(states, (std::map<std::string, std::string> {
                          {"К-1/1", "returned"}, {"К-2/1", "damaged replaced"}, {"К-2/2", "valid"}, {"К-3/1", "void"}}));
    // The listing of rows carries each card's identity and its state today.
    const std::vector<IssueRow> rows = store->rows({.number = cp("К-2")});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].issue, 2);
    EXPECT_EQ(rows[0].state, CardState::Valid);
    EXPECT_EQ(rows[1].state, CardState::Damaged);
    // A card's last day is kept with it.
    std::vector<CardRow> first;
    store->forEachCard({.number = cp("к-1")}, [&](const CardRow& c) { first.push_back(c); });
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].facts.validUntil, "2027-12-31");
    EXPECT_EQ(first[0].facts.change, Change::Returned);
}

// The SQLite file

TEST(SqliteRegister, TheFileAndItsFoldersAreMadeForTheUserAloneOnFirstUse)
{
    TempDir temp;
    const fs::path file = temp.path / "data" / "Morvel" / "register.sqlite";
    const mode_t mask = ::umask(022);
    openStore(file.string())->recordJob({card("1", "a")});
    ::umask(mask);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file.parent_path().parent_path()).permissions(), fs::perms::owner_all);
    // Only the register is left in its folder: the file it was made as took its name.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"register.sqlite"});

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(SqliteRegister, AFileThatIsNoSoundRegisterIsRefusedAndLeftAsItWas)
{
    TempDir temp;
    // A sound register of a few pages to damage.
    const fs::path sound = temp.path / "sound.sqlite";
    {
        auto store = openStore(sound.string());
        std::vector<IssueRow> rows(300, card("К-1", std::string(200, 'x')));
        store->recordJob(rows);
    }
    const std::string register_ = fileBytes(sound);
    ASSERT_GT(register_.size(), 40000u);
    std::string otherProgram;
    {
        const fs::path other = temp.path / "other.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open(other.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE places (url TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        otherProgram = fileBytes(other);
    }
    const auto randomBytes = [](std::size_t count, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(count, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    const auto damaged = [&](std::size_t at, const std::string& garbage) {
        std::string bytes = register_;
        bytes.replace(at, garbage.size(), garbage);
        return bytes;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"a text file", "time;number;name\r\n2026-12-17;K-1;Ivan\r\n", "file is not a database"},
        {"its header overwritten", damaged(0, std::string(100, 'Z')), "file is not a database"},
        {"cut short", register_.substr(0, register_.size() / 2), "malformed"},
        {"its last page overwritten", damaged(register_.size() - 4096, std::string(4096, '\x55')), "malformed"},
        {"random bytes over its last 3000 bytes", damaged(register_.size() - 3000, randomBytes(3000, 1)), "malformed"},
        {"random bytes over its middle", damaged(register_.size() / 2, randomBytes(3000, 2)), "malformed"},
        {"another program's database", otherProgram, "another program's database, not a Morvel register"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp.path / "register.sqlite";
        writeBytes(file, c.bytes);
        const std::string error = errorOf([&] {
            auto store = openStore(file.string());
            store->recordJob({card("К-2", "Мария")});
        });
        // Refused when it is opened, or at the latest by the first write, which then
        // leaves nothing behind.
        EXPECT_EQ(error.rfind("the register " + file.string() + " cannot be ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(fileBytes(file) == c.bytes) << "the file was changed";
        fs::remove(file);
    }

    // A register another hand changed: a trigger that deletes what is written.
    {
        const fs::path file = temp.path / "trigger.sqlite";
        writeBytes(file, register_);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER vanish AFTER INSERT ON issue BEGIN DELETE FROM issue; END", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        const std::string before = fileBytes(file);
        EXPECT_EQ(errorOf([&] { openStore(file.string()); }),
                  "the register " + file.string()
                      + " cannot be opened (it holds the trigger vanish, which Morvel did not make)");
        EXPECT_TRUE(fileBytes(file) == before);
    }

    fs::create_directory(temp.path / "folder.sqlite");
    EXPECT_EQ(errorOf([&] { openStore((temp.path / "folder.sqlite").string()); }),
              "the register " + (temp.path / "folder.sqlite").string() + " cannot be opened (not a regular file)");

    // A file of no bytes is an empty database, not a damaged register: it gets the tables.
    writeBytes(temp.path / "empty.sqlite", "");
    openStore((temp.path / "empty.sqlite").string())->recordJob({card("1", "a")});
    EXPECT_EQ(openStore((temp.path / "empty.sqlite").string())->rows({}).size(), 1u);
}

TEST(SqliteRegister, AFullDiskStopsTheJobAndWritesNoneOfItsRows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own needs root (mount)";
    TempDir temp;
    const fs::path disk = temp.path / "disk";
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {disk};

    const fs::path file = disk / "register.sqlite";
    auto store = openStore(file.string());
    store->recordJob({card("К-1", "Иван")});
    // The rest of the disk filled up.
    {
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()))
            ;
    }
    std::vector<IssueRow> rows(2000, card("К-2", std::string(300, 'y')));
    const std::string error = errorOf([&] { store->recordJob(rows); });
    EXPECT_EQ(error, "the register " + file.string() + " cannot be written (No space left on device)");
    store.reset();
    // Reading it needs no room: it lists, or says why it cannot.
    std::vector<IssueRow> listed;
    const std::string reading = errorOf([&] { listed = openStore(file.string(), nullptr, 30, true)->rows({}); });
    EXPECT_TRUE(reading.empty() || reading.ends_with("(No space left on device)")) << reading;
    EXPECT_EQ(reading.find("disk I/O error"), std::string::npos) << reading;
    fs::remove(disk / "filler");
    EXPECT_EQ(openStore(file.string())->rows({}).size(), 1u);
}

// The PostgreSQL database

class PostgresRegister : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_POSTGRES(server);
        database = server.newDatabase();
        ASSERT_FALSE(database.empty());
    }

    postgres_test::Server& server = postgres_test::server();
    std::string database;
};

TEST(RegisterNames, AnAddressIsShownWithoutItsSecrets)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"postgresql://db.example/morvel", "postgresql://db.example/morvel"},
        {"postgresql://ivan@db.example/morvel", "postgresql://ivan@db.example/morvel"},
        {"postgresql://ivan:S3cret@db.example/morvel", "postgresql://ivan@db.example/morvel"},
        {"postgresql://postgres:p@S3cretPW@[::1/morvel", "postgresql://postgres@[::1/morvel"},
        {"postgresql://postgres:p@S3cret@PW@[::1]:5433/morvel", "postgresql://postgres@[::1]:5433/morvel"},
        {"POSTGRESQL://ivan:S3cret@db/morvel", "postgresql://ivan@db/morvel"},
        {"postgres://ivan:S3cret%40x@db/morvel", "postgres://ivan@db/morvel"},
        {"postgresql://ivan:S3/cr?et@db/morvel", "postgresql://ivan@db/morvel"},
        {"postgresql://:S3cret@db/morvel", "postgresql://@db/morvel"},
        {"postgresql://db/morvel?password=S3cret&sslmode=require", "postgresql://db/morvel?sslmode=require"},
        {"postgresql://db/morvel?sslmode=require&PASSWORD=S3cret", "postgresql://db/morvel?sslmode=require"},
        {"postgresql:///morvel?host=/run/postgresql", "postgresql:///morvel?host=/run/postgresql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(shownAddress(c.address), c.shown);
        EXPECT_EQ(std::string(c.shown).find("S3"), std::string::npos);
    }
    // Names that are no register at all, and their reasons, which never repeat them.
    const struct {
        const char* name;
        bool refused;
    } names[] = {
        {"postgresql://db/morvel", false},  {"Postgres://db/morvel", false},
        {"/srv/cards/register.sqlite", false}, {"register.sqlite", false},
        {"my register (2).sqlite", false},  {"postgresql:/db/morvel", true},
        {"postgresql:db/morvel", true},    {"pgsql://db/morvel", true},
        {"http://db/morvel", true},         {"C:/cards/register.sqlite", true},
        {"host=db dbname=morvel password=S3cret", true}, {"dbname=morvel", true},
        {" host = db", true},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.name);
        const auto reason = misnamedRegister(n.name);
        EXPECT_EQ(reason.has_value(), n.refused);
        if (reason)
            EXPECT_EQ(reason->find("S3cret"), std::string::npos);
    }
}

TEST_F(PostgresRegister, AnAddressIsNeverShownWithAPassword)
{
    const struct {
        std::string address;
        const char* error;
    } cases[] = {
        {"postgresql://ivan:S3cret-one@db.example/morvel",
         "the register postgresql://ivan@db.example/morvel is named with a password: keep the password in "
         "~/.pgpass"},
        {"postgresql://ivan@db.example:5433/morvel?password=S3cret-two&sslmode=require",
         "the register postgresql://ivan@db.example:5433/morvel?sslmode=require is named with a password"},
        {"postgresql://postgres:p@S3cretPW@[::1/morvel", "the register postgresql://postgres@[::1/morvel "},
        {"postgres://ivan:S3cret%zzthree@db.example/morvel", "the register's address is not a PostgreSQL URI ("},
        {"postgresql://ivan@/morvel?host=/nonexistent/socket", "the register postgresql://ivan@/morvel?host=/nonexistent/socket cannot be reached ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string error = errorOf([&] { openStore(c.address); });
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
    }
}

TEST_F(PostgresRegister, TheShippedFileMakesTheTablesAndLetsOperatorsAddAndReadRowsOnly)
{
    const std::string sql = std::string(MORVEL_SOURCE_DIR) + "/register/morvel-register.sql";
    const std::string psql = "PGOPTIONS='-c client_min_messages=warning' " + postgres_test::Server::psql()
        + " -q -v ON_ERROR_STOP=1 -h " + server.dir()
        + " -U postgres -d " + database + " -f " + sql + " >/dev/null";
    ASSERT_EQ(std::system(psql.c_str()), 0);
    ASSERT_EQ(std::system(psql.c_str()), 0) << "the file runs again over what it made";
    const std::string login = "operator_" + database;
    ASSERT_EQ(server.run("CREATE ROLE " + login + " LOGIN; GRANT morvel_operator TO " + login), "");

    auto store = openStore(server.uri(database, login));
    const JobKey job = store->recordJob({card("К-1", "Иван"), card("К-2", "Мария")});
    store->recordEvent(job, {"", 4, Outcome::Completed});
    EXPECT_EQ(store->rows({}).size(), 2u);
    EXPECT_EQ(store->marks({cp("К-1")})[0].completed, 1);

    // What an operator's role may not do to the rows, whatever program it runs.
    PGconn* operatorConnection = PQconnectdb(server.uri(database, login).c_str());
    ASSERT_EQ(PQstatus(operatorConnection), CONNECTION_OK);
    for (const char* statement : {"UPDATE issue SET name = 'x'", "DELETE FROM issue", "UPDATE job_event SET outcome = 'x'",
                                  "DELETE FROM job_event", "TRUNCATE issue", "DROP TABLE issue",
                                  "UPDATE register_meta SET value = '9'"}) {
        SCOPED_TRACE(statement);
        PGresult* result = PQexec(operatorConnection, statement);
        EXPECT_EQ(PQresultStatus(result), PGRES_FATAL_ERROR);
        EXPECT_STREQ(PQresultErrorField(result, PG_DIAG_SQLSTATE), "42501") << PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(operatorConnection);
    EXPECT_EQ(server.value("SELECT count(*) FROM issue", database), "2");
}

TEST_F(PostgresRegister, ARoleThatMayNotMakeTheTablesIsToldWhoMay)
{
    const std::string login = "clerk_" + database;
    ASSERT_EQ(server.run("CREATE ROLE " + login + " LOGIN"), "");
    const std::string error = errorOf([&] { openStore(server.uri(database, login)); });
    EXPECT_EQ(error.rfind("the register postgresql://" + login + "@/" + database + "?host=" + server.dir()
                              + " cannot be opened (it has no register tables, and the role '" + login
                              + "' may not make them (permission denied for schema public): an administrator "
                                "makes them with morvel-register.sql)",
                          0),
              0u)
        << error;
    EXPECT_EQ(server.value("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", database), "0");
}
