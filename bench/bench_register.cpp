// The issuing register. The marks of a 100 000-row list against a register of 1 000 000
// cards, in one query: goal 100 ms on SQLite, 300 ms on a local PostgreSQL server (the
// benchmark's own, tests/postgres-server). And the time of a job of 10 000 cards printed
// through the print path to PDF with the register (opening it, the reprint check, the
// rows and the job's news) against the same job without: goal at most 5 % more.
//
// The register of a million cards spans two years: half of them printed one at a time
// (the window's way), half in jobs of a thousand; 300 000 service numbers, about three
// cards each; every job sent and completed but one in a hundred cancelled and the last
// few still waiting. The list holds 100 000 numbers, three in four of them in the
// register, some with spaces around them or in other letter case.
#include "Cp1251.h"
#include "IssuedPrinting.h"
#include "PrintBatch.h"
#include "QtBenchmarks.h"
#include "Store.h"

#include "../tests/PostgresServer.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int RegisterCards = 1000000;
constexpr int ListRows = 100000;
constexpr int JobCards = 10000;

// The cards of the register, made by SQL in the tables the program made: `series` is the
// dialect's query of the numbers 0 to 999 999 as "i", `day` its text of the day i / 1370
// days after 2024-01-01.
std::string fillRegister(const std::string& series, const std::string& day)
{
    return "INSERT INTO issue (job, issued_at, number, number_key, name, name_key, title, department, sides, printer,"
           " reason, note, operator_name, desk, list_file, list_row, issue_no, valid_until)"
           " SELECT CASE WHEN i < 500000 THEN i ELSE 500000 + (i - 500000) / 1000 END, "
        + day
        + " || 'T10:00:00Z', 'К-' || (i % 300000), 'к-' || (i % 300000), 'Иван Петров Иванов', 'иван петров иванов',"
          " 'ТЕХНИК', 'Склад', 'front', 'Card_Printer', 'first', '', 'ivan', 'desk-1', '/srv/cards/staff.csv',"
          " i % 1000 + 1, i / 300000 + 1, '' FROM ("
        + series
        + ") n;"
          "INSERT INTO card (number_key, issue_no, number, name, title, department, job, issued_at, reason, valid_until)"
          " SELECT number_key, issue_no, min(number), min(name), min(title), min(department), min(job), min(issued_at),"
          " 'first', '' FROM issue GROUP BY number_key, issue_no;"
          "INSERT INTO job_event (job, noted_at, print_job, outcome)"
          " SELECT job, '2026-01-01T00:00:00Z', job % 100000 + 1, 'sent' FROM (SELECT DISTINCT job FROM issue) j;"
          "INSERT INTO job_event (job, noted_at, print_job, outcome)"
          " SELECT job, '2026-01-01T00:00:01Z', job % 100000 + 1,"
          " CASE WHEN job % 100 = 7 THEN 'cancelled' ELSE 'completed' END"
          " FROM (SELECT DISTINCT job FROM issue) j WHERE job < 500490;";
}

const std::string SqliteFill =
    fillRegister("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 999999) SELECT i FROM s",
                 "date('2024-01-01', '+' || (i / 1370) || ' days')");
const std::string PostgresFill =
    fillRegister("SELECT generate_series(0, 999999) AS i", "to_char(date '2024-01-01' + (i / 1370), 'YYYY-MM-DD')");

// The list's numbers, as a list has them.
std::vector<std::string> listNumbers()
{
    std::vector<std::string> numbers;
    for (int i = 0; i < ListRows; ++i) {
        const std::string number = std::to_string(i * 4);
        numbers.push_back(cp1251::fromUtf8(i % 10 == 0 ? " к-" + number + " " : "К-" + number));
    }
    return numbers;
}

// A register of a million cards in an SQLite file, made once for the run.
const std::string& sqliteRegister()
{
    static QTemporaryDir dir;
    static const std::string file = [] {
        const std::string path = dir.filePath("register.sqlite").toStdString();
        issuing::openStore(path);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const std::string script = "BEGIN;" + SqliteFill + "COMMIT;";
        if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "filling the SQLite register: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return path;
    }();
    return file;
}

// A register of a million cards in a database of the benchmark's own server.
postgres_test::Server& postgres()
{
    static postgres_test::Server server(postgres_test::Server::Which::Own);
    return server;
}

const std::string& postgresRegister()
{
    static const std::string uri = [] {
        auto& server = postgres();
        if (!server.running())
            return std::string();
        const std::string database = server.newDatabase();
        const std::string address = server.uri(database);
        issuing::openStore(address);
        std::string error = server.run(PostgresFill, database);
        // As the server's autovacuum leaves a register that has been in use a while: its
        // statistics gathered and its pages marked visible, for scans of the indexes alone.
        if (error.empty())
            error = server.run("VACUUM ANALYZE", database);
        if (!error.empty())
            std::fprintf(stderr, "filling the PostgreSQL register: %s\n", error.c_str());
        return address;
    }();
    return uri;
}

// The register of the marks' and the opening's argument (0 SQLite, 1 PostgreSQL);
// empty, and the benchmark skipped, when there is no server.
const std::string& registerOf(benchmark::State& state)
{
    const std::string& spec = state.range(0) == 0 ? sqliteRegister() : postgresRegister();
    if (spec.empty())
        state.SkipWithError(("no PostgreSQL server: " + postgres().failure()).c_str());
    return spec;
}

void BM_Marks(benchmark::State& state)
{
    const std::string& spec = registerOf(state);
    if (spec.empty())
        return;
    const auto store = issuing::openStore(spec);
    const std::vector<std::string> numbers = listNumbers();
    std::size_t marked = 0;
    for (auto _ : state) {
        const auto marks = store->marks(numbers);
        marked = issuing::issuedPositions(marks).size();
    }
    state.counters["issued_rows"] = static_cast<double>(marked);
}
BENCHMARK(BM_Marks)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Opening the register (and checking it), up to the first query.
void BM_Open(benchmark::State& state)
{
    const std::string& spec = registerOf(state);
    if (spec.empty())
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(issuing::openStore(spec));
}
BENCHMARK(BM_Open)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<output::RowCard> jobCards()
{
    std::vector<output::RowCard> cards;
    for (int i = 0; i < JobCards; ++i) {
        output::RowCard card;
        card.row = i + 1;
        card.texts.cells = {cp1251::fromUtf8("Н-" + std::to_string(i)), cp1251::fromUtf8("ЕЛЕКТРОМОНТЬОР"),
                            cp1251::fromUtf8("ОТД-Север"), cp1251::fromUtf8("инж. Петър Тодоров Петров"),
                            "12.10.2011"};
        cards.push_back(card);
    }
    return cards;
}

// A job of 10 000 card fronts through the print path to a PDF file, the fastest a
// printer takes them: by itself, and with the register of a million cards as printing
// goes with it (opened, the reprint check of the cards' numbers, the rows written while
// the pages are drawn, the job's news). Each round's rows stay, as they would.
void BM_PrintJob(benchmark::State& state)
{
    const bool withRegister = state.range(0) > 0;
    const std::string* spec = nullptr;
    if (withRegister) {
        spec = &(state.range(0) == 1 ? sqliteRegister() : postgresRegister());
        if (spec->empty())
            return state.SkipWithError(("no PostgreSQL server: " + postgres().failure()).c_str());
    }
    QTemporaryDir dir;
    const std::vector<output::RowCard> cards = jobCards();
    std::vector<output::CardTexts> texts;
    std::vector<std::string> numbers;
    for (const auto& card : cards) {
        texts.push_back(card.texts);
        numbers.push_back(card.texts.cells[0]);
    }
    IssueDetails details;
    details.printer = "Card_Printer";
    details.listFile = "/srv/cards/staff.csv";
    details.reprintReason = issuing::Reason::Damaged;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        setUpBatchPrinter(printer, dir.filePath("cards.pdf"));
        QtPrintJob job(printer);
        const CardPrintRequest request = batchRequest(printer, texts);
        if (!withRegister) {
            printCards(job, request);
            continue;
        }
        IssuedCards issued;
        issued.store = issuing::openStore(*spec);
        issued.context = planContext(*issued.store, {});
        const output::CardsInMemory list(cards);
        issued.rows = issueRows(list, planJob(*issued.store, list, output::Sides::Front, issued.context), details,
                                issued.context);
        printIssuedCards(issued, job, request);
    }
}
BENCHMARK(BM_PrintJob)->ArgName("register")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
