// The Регистър window on its own: pages that follow the last row read, each card's
// identity, state and last day, a card's state changed from its row, the export for
// people (.xlsx and CSV), columns that fit the window, and a register that never holds
// the window up.
#include "FakePlatform.h"
#include "RegisterWindows.h"
#include "RegisterWords.h"

#include "CardLife.h"
#include "Cp1251.h"
#include "Errors.h"
#include "RegisterText.h"
#include "Store.h"
#include "XlsxServer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDateTime>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace {

using issuing::CardState;
using issuing::Change;
using issuing::IssueRow;
using issuing::Outcome;
using issuing::Reason;
using Texts = std::vector<std::string>;

// Builds one card row for a job, with the number and name turned from UTF-8 into cp1251 as the
// register keeps them; the times, days and other fields stay empty until a test sets them, and the
// reason is First unless given.
IssueRow card(const std::string& number, const std::string& name, Reason reason = Reason::First)
{
    IssueRow row;
    row.number = cp1251::fromUtf8(number);
    row.name = cp1251::fromUtf8(name);
    row.reason = reason;
    return row;
}

class RegisterWindowItems : public ::testing::Test {
protected:
    // The register's time zone is set before any window opens, so every shown and exported time in
    // these tests is read as UTC+2 in winter. The zone in force before is kept so that TearDown
    // can restore it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Local time two hours from the register's UTC in winter: a time shown in UTC
        // shows as another hour.
        oldZone = std::getenv("TZ") ? std::getenv("TZ") : "";
        ::setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);
        ::tzset();
    }
    // Restores the time zone from SetUp: with no TZ saved the variable is removed; otherwise the
    // old value is set back. tzset runs again so the C library reads the change.
    void TearDown() override
    {
        if (oldZone.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", oldZone.c_str(), 1);
        ::tzset();
    }

    // Every helper and window reads the same SQLite file in the per-test temporary folder, so rows
    // printed through one Store show in a window opened on another.
    std::string registerFile() const { return dir.filePath("register.sqlite").toStdString(); }
    // Opens a new Store on the register file at each call. print writes through its own Store, and
    // open gets another one unless a test passes in a hooked Store.
    std::unique_ptr<issuing::Store> store() const { return issuing::openStore(registerFile()); }

    // One job of these cards printed at `time`, with its outcome.
    void print(std::vector<IssueRow> rows, const std::string& time, Outcome outcome = Outcome::Completed)
    {
        for (IssueRow& row : rows)
            row.time = time;
        // Records the job's rows, then one event for that job at the same time with job number 7
        // and the outcome. The 7 comes back in the export's Job column.
        const auto register_ = store();
        register_->recordEvent(register_->recordJob(rows), {time, 7, outcome});
    }

    // A window is opened on the given Store or a new one, at desk "desk-1", with an optional
    // card-number filter in cp1251. settle runs before it returns, so the first listing is already
    // shown.
    std::unique_ptr<RegisterWindow> open(std::unique_ptr<issuing::Store> register_ = {}, const std::string& number = {})
    {
        auto window = std::make_unique<RegisterWindow>(nullptr, dialogs, register_ ? std::move(register_) : store(),
                                                       "desk-1", cp1251::fromUtf8(number));
        settle(*window);
        return window;
    }

    // The actions of a row's context menu, by their text.
    static QAction* action(QMenu& menu, const QString& text)
    {
        // Returns the first action whose text matches, or nullptr, so a test can assert that an
        // action is absent.
        for (QAction* a : menu.actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Gives the shown row whose Card column (number/issue, such as "К-2/1") matches, or -1 when no
    // row shows it. Rows are listed newest first, so a test that prints more cards must look them
    // up again.
    static int rowOf(const RegisterWindow& w, const std::string& cardIdentity)
    {
        const Texts cards = shownColumn(w, RegisterColumn::Card);
        const auto found = std::find(cards.begin(), cards.end(), cardIdentity);
        return found == cards.end() ? -1 : static_cast<int>(found - cards.begin());
    }

    // The changes recorded, oldest first: "К-2/1 lost: note (operator, desk)".
    Texts changesRecorded() const
    {
        Texts found;
        sqlite3* db = nullptr;
        sqlite3_open_v2(registerFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT c.number || '/' || e.issue_no || ' ' || e.change || ': ' || e.note || ' (' || "
                           "e.operator_name || ', ' || e.desk || ')' FROM card_event e JOIN card c ON "
                           "c.number_key = e.number_key AND c.issue_no = e.issue_no ORDER BY e.rowid",
                           -1, &statement, nullptr);
        // If the statement cannot be prepared, statement stays null and the loop reads nothing, so
        // the result is an empty list.
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            found.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return found;
    }

    // The temporary folder and all its files are removed when the fixture is destroyed.
    QTemporaryDir dir;
    // Stands in for every dialog the window opens: it records errors, messages, questions, save
    // requests and progress texts, and answers from queued textAnswers and saveAnswers.
    FakeDialogs dialogs;
    std::string oldZone;
};

} // namespace

TEST_F(RegisterWindowItems, PagesFollowTheLastRowReadSoCardsPrintedMeanwhileRepeatNone)
{
    std::vector<IssueRow> rows;
    // 1203 rows make three pages at 500 rows each: 500, 500 and 203. The last page is short, so an
    // off-by-one at a page edge would show as a wrong count.
    for (int i = 0; i < 1203; ++i)
        rows.push_back(card("N" + std::to_string(i), "ИМЕ"));
    print(rows, "2026-01-05T09:00:00Z"); // one job: every row of one time
    auto w = open();
    // The first listing holds one page only, although the job has 1203 rows.
    ASSERT_EQ(w->model()->rowCount(), 500);

    // Another desk prints while the window is open: newer rows, above those read.
    std::vector<IssueRow> meanwhile;
    for (int i = 0; i < 30; ++i)
        meanwhile.push_back(card("M" + std::to_string(i), "ДРУГ"));
    // The later time sorts these 30 rows above the rows already read. A page read by offset would
    // move down by 30 rows and repeat some numbers. Paging after the last row read does not.
    print(meanwhile, "2026-06-01T09:00:00Z");

    // Pages are fetched until the model reports no more: twice here, 500 and then 203 rows. settle
    // lets each page arrive before the next request.
    while (w->model()->canFetchMore({})) {
        w->model()->fetchMore({}); // as the view asks, scrolled to the end
        settle(*w);
    }
    std::set<std::string> numbers;
    for (int i = 0; i < w->model()->rowCount(); ++i)
        numbers.insert(w->model()->row(i).number);
    EXPECT_EQ(w->model()->rowCount(), 1203);
    // The set drops repeated numbers, so 1203 distinct numbers for 1203 rows proves that no row
    // was read twice.
    EXPECT_EQ(numbers.size(), 1203u);
    EXPECT_EQ(numbers.count("M0"), 0u); // those come with the next listing
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(RegisterWindowItems, APageThatCannotBeReadIsShownInTheErrorBoxAndEndsThePaging)
{
    std::vector<IssueRow> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back(card("N" + std::to_string(i), "ИМЕ"));
    print(rows, "2026-01-05T09:00:00Z");
    auto hooked = std::make_unique<HookedStore>(store());
    HookedStore& register_ = *hooked;
    // Listing 1 is the first page. The second listing, the page the view asks for next, throws an
    // AppError as a lost database connection would.
    register_.beforeRows = [](int listing) {
        if (listing == 2)
            throw base::AppError("Cannot read the register postgresql://db/morvel (server closed the connection)");
    };
    auto w = open(std::move(hooked));
    ASSERT_EQ(w->model()->rowCount(), 500);

    w->model()->fetchMore({}); // the view's call: nothing may escape it
    settle(*w);
    // The error box shows exactly one message, and the server's own reason stays in it.
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("server closed the connection")));
    // The 500 rows already read stay shown after the failed page.
    EXPECT_EQ(w->model()->rowCount(), 500);
    EXPECT_FALSE(w->model()->canFetchMore({})); // no box after box as the view asks again

    w->relist(); // the server back
    settle(*w);
    // Relisting starts over from the first page: 500 of the 600 rows. The third listing is not
    // hooked, so paging is offered again and no new error box appears.
    EXPECT_EQ(w->model()->rowCount(), 500);
    EXPECT_TRUE(w->model()->canFetchMore({}));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(RegisterWindowItems, EachRowShowsItsCardItsStateAndItsLastDay)
{
    IssueRow first = card("К-1", "ИВАН ПЕТРОВ");
    // К-1 is issued twice. The second issue, for loss, replaces the first, so issue 1 shows as
    // replaced and issue 2 as valid.
    first.validUntil = "2029-12-31";
    print({first}, "2026-01-05T09:00:00Z");
    IssueRow again = card("К-1", "ИВАН ПЕТРОВ", Reason::Lost);
    again.validUntil = "2030-06-30";
    print({again}, "2026-01-06T09:00:00Z");
    IssueRow old = card("К-2", "МАРИЯ");
    old.validUntil = "2020-01-31";
    // The last day of К-2 is in 2020, before today, so its state is expired.
    print({old}, "2019-02-01T09:00:00Z");
    // К-3's job was cancelled, so the card never became valid; it shows as "невалидна". No last
    // day was set for К-3 or К-4, so their ValidUntil cells are empty.
    print({card("К-3", "ЕЛЕНА")}, "2026-01-07T09:00:00Z", Outcome::Cancelled);
    print({card("К-4", "ПЕТЪР")}, "2026-01-08T09:00:00Z");
    // Issue 1 of К-4 is marked stolen, with an empty note and today's local date.
    store()->recordChange({cp1251::fromUtf8("К-4"), 1}, Change::Stolen, {}, issuing::localToday());

    auto w = open();
    // Rows run newest first by print time: 01-08, 01-07, 01-06, 01-05, then the card from 2019.
    // Each card is shown as number/issue.
    EXPECT_EQ(shownColumn(*w, RegisterColumn::Card), (Texts {"К-4/1", "К-3/1", "К-1/2", "К-1/1", "К-2/1"}));
    EXPECT_EQ(shownColumn(*w, RegisterColumn::State),
              (Texts {"открадната", "невалидна", "валидна", "заменена", "изтекла"}));
    // Days are shown as dd.MM.yyyy, such as 2030-06-30 shown as 30.06.2030.
    EXPECT_EQ(shownColumn(*w, RegisterColumn::ValidUntil), (Texts {"", "", "30.06.2030", "31.12.2029", "31.01.2020"}));
    // Local time: 09:00 UTC is 11:00 in the window's winter.
    EXPECT_EQ(shownColumn(*w, RegisterColumn::Time)[0], "08.01.2026 11:00");
    // The window titles its columns in Bulgarian, as the header of the State column shows.
    EXPECT_EQ(w->model()->headerData(static_cast<int>(RegisterColumn::State), Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("Състояние"));
}

TEST_F(RegisterWindowItems, EveryRefusalOfTheRegisterIsSaidInTheWindowsWords)
{
    const CardState states[] = {CardState::Valid,     CardState::Lost,     CardState::Stolen, CardState::Damaged,
                                CardState::Returned,  CardState::Revoked,  CardState::Suspended,
                                CardState::Replaced,  CardState::Expired,  CardState::Void};
    const Change changes[] = {Change::Lost,    Change::Stolen,    Change::Damaged,   Change::Returned,
                              Change::Revoked, Change::Suspended, Change::Reinstated};
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    std::set<QString> words;
    // Every state is paired with every change: 10 × 7 = 70 cases, each checked against the
    // register's own refusal.
    for (const CardState state : states) {
        words.insert(stateWord(state));
        for (const Change change : changes) {
            SCOPED_TRACE(std::string(issuing::stateName(state)) + " " + issuing::changeName(change));
            const std::optional<std::string> english = issuing::changeRefusal(state, change);
            const std::optional<QString> said = refusalWords(state, change);
            // The window has words for a refusal exactly when the register refuses that change in
            // that state. A refusal with no words, or words for a change that is allowed, fails
            // here.
            ASSERT_EQ(said.has_value(), english.has_value());
            if (said) {
                // A refusal shown in the window may hold no Latin letter, so no English text from
                // the register can reach the operator.
                EXPECT_FALSE(said->contains(latin)) << said->toStdString();
            }
        }
    }
    // The set holds each distinct state word once, so its size equals the number of states only if
    // no two states share a word.
    EXPECT_EQ(words.size(), std::size(states));
    EXPECT_EQ(refusalWords(CardState::Revoked, Change::Lost), QStringLiteral("картата вече е анулирана"));
    // The full refusal puts the card, the change as an adjective and the register's reason into
    // one sentence. The same text appears in the message box in the refusal test.
    EXPECT_EQ(refusedChangeText(QStringLiteral("К-1/1"), Change::Lost, QStringLiteral("картата вече е анулирана")),
              QStringLiteral("Картата К-1/1 не може да бъде отбелязана като изгубена: картата вече е анулирана"));
}

TEST_F(RegisterWindowItems, ARowsMenuMarksItsCardWithANoteAndOffersANewCardForOneLost)
{
    print({card("К-1", "ИВАН")}, "2026-01-05T09:00:00Z");
    print({card("К-2", "МАРИЯ")}, "2026-01-06T09:00:00Z");
    auto w = open();
    std::vector<std::pair<std::string, Reason>> reprints;
    QObject::connect(w.get(), &RegisterWindow::reprintRequested,
                     [&](const std::string& number, Reason reason) { reprints.emplace_back(number, reason); });

    // К-2/1 is looked up by its identity, because newest-first order puts it in row 0 and not row
    // 1.
    std::unique_ptr<QMenu> menu = w->rowMenu(rowOf(*w, "К-2/1"));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    // The menu lists the seven changes in a fixed order.
    EXPECT_EQ(texts, (QStringList {"Изгубена", "Открадната", "Повредена", "Върната", "Анулирана", "Спряна",
                                   "Възстановена"}));
    // A valid card cannot be reinstated: offered, but closed, with why.
    EXPECT_FALSE(action(*menu, QStringLiteral("Възстановена"))->isEnabled());
    EXPECT_TRUE(action(*menu, QStringLiteral("Възстановена"))->toolTip().startsWith(QStringLiteral("само изгубена")));

    // Cancel at the note records nothing.
    action(*menu, QStringLiteral("Изгубена"))->trigger();
    settle(*w);
    // No answer was queued, so the note question counts as cancelled: it was asked once, and no
    // change was recorded.
    EXPECT_EQ(dialogs.textQuestions.size(), 1);
    EXPECT_TRUE(changesRecorded().empty());

    dialogs.textAnswers = {QStringLiteral("в автобуса")};
    action(*menu, QStringLiteral("Изгубена"))->trigger();
    settle(*w);
    ASSERT_EQ(changesRecorded().size(), 1u);
    // The recorded change carries the note, the operator from issuing::thisOperator() and the
    // window's desk.
    EXPECT_EQ(changesRecorded()[0], "К-2/1 lost: в автобуса (" + issuing::thisOperator() + ", desk-1)");
    // Listed again: the row shows its new state, and offers a new card.
    EXPECT_EQ(shownColumn(*w, RegisterColumn::State), (Texts {"изгубена", "валидна"}));
    EXPECT_TRUE(w->status->text().contains(QStringLiteral("Картата К-2/1 е отбелязана като изгубена.")))
        << w->status->text().toStdString();
    // A change that succeeds is reported only in the status line, with no message box.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
    // К-1/1 is still valid, so its menu offers no new card.
    EXPECT_EQ(action(*w->rowMenu(rowOf(*w, "К-1/1")), QStringLiteral("Отпечатай нова")), nullptr);

    // A card lost, stolen or damaged offers a new card, for the reason it is printed.
    struct Case {
        const char* number;
        Change change;
        Reason reason;
    };
    // A stolen card is printed again with the reason Lost, because Reason has no stolen case here.
    // A damaged card keeps Damaged.
    for (const Case c : {Case {"К-3", Change::Lost, Reason::Lost}, Case {"К-4", Change::Stolen, Reason::Lost},
                         Case {"К-5", Change::Damaged, Reason::Damaged}}) {
        SCOPED_TRACE(issuing::changeName(c.change));
        print({card(c.number, "ПЕТЪР")}, "2026-01-07T09:00:00Z");
        // The change goes through a Store apart from the window's own, so relist must run before
        // the menu shows the new state.
        store()->recordChange({cp1251::fromUtf8(c.number), 1}, c.change, {}, issuing::localToday());
        w->relist();
        settle(*w);
        std::unique_ptr<QMenu> lost = w->rowMenu(rowOf(*w, std::string(c.number) + "/1"));
        ASSERT_NE(action(*lost, QStringLiteral("Отпечатай нова")), nullptr);
        reprints.clear();
        action(*lost, QStringLiteral("Отпечатай нова"))->trigger();
        // Triggering the action only emits reprintRequested with the number in cp1251 and the
        // reason; the window prints nothing itself.
        EXPECT_EQ(reprints, (std::vector<std::pair<std::string, Reason>> {{cp1251::fromUtf8(c.number), c.reason}}));
    }
}

TEST_F(RegisterWindowItems, AChangeTheRegisterRefusesIsSaidWithItsReason)
{
    print({card("К-1", "ИВАН")}, "2026-01-05T09:00:00Z");
    auto w = open();
    // The menu is built while the row shows the card as valid, so Изгубена is enabled. The
    // register checks again when the change is recorded.
    std::unique_ptr<QMenu> menu = w->rowMenu(0); // shown valid
    // Meanwhile another desk revokes the card.
    store()->recordChange({cp1251::fromUtf8("К-1"), 1}, Change::Revoked, {}, issuing::localToday());

    // An empty note is an answer, unlike no answer at all, so the change goes on to the register
    // and is refused there.
    dialogs.textAnswers = {QStringLiteral("")};
    action(*menu, QStringLiteral("Изгубена"))->trigger();
    settle(*w);
    // A refusal is shown as a message, not an error. The error list stays empty.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0],
              QStringLiteral("Картата К-1/1 не може да бъде отбелязана като изгубена: картата вече е анулирана"));
    EXPECT_EQ(changesRecorded().size(), 1u); // the revocation alone
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(RegisterWindowItems, TheExportIsForPeopleInAWorkbookOrACsvFile)
{
    // The name starts with '=' and holds ';' and quotes. It tests the formula guard and the CSV
    // quoting together.
    IssueRow person = card("К-2", "=МАРИЯ; \"Ели\"");
    person.validUntil = "2029-12-31";
    person.note = cp1251::fromUtf8("нова");
    print({person}, "2026-01-05T09:00:00Z");
    print({card("К-9", "ДРУГ")}, "2026-01-06T09:00:00Z");
    // The window opens filtered to К-2, so the export holds that card alone and leaves out К-9.
    auto w = open({}, "К-2");

    // A workbook: the window's titles and words, times and days as dates.
    dialogs.saveAnswers = {dir.filePath("register.xlsx")};
    w->exportButton->click();
    settle(*w);
    ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors[0].toStdString();
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    // One save dialog offers both formats. The extension of the chosen name decides which one is
    // written.
    EXPECT_EQ(dialogs.saveRequests[0].filter, QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    EXPECT_EQ(dialogs.progressTexts.size(), 1);

    struct Rows : records::SheetRows {
        std::vector<std::vector<records::CellValue>> rows;
        std::vector<std::vector<std::string>> texts;
        void row(int32_t, std::span<const records::CellValue> cells, int) override
        {
            rows.emplace_back(cells.begin(), cells.end());
            texts.emplace_back();
            for (const records::CellValue& cell : cells)
                texts.back().push_back(cp1251::toUtf8(cell.text));
        }
    } sheet;
    // The workbook is read back with the project's own reader. Each row's cells are kept both as
    // typed values and as UTF-8 text.
    records::zipxml::XlsxServer server;
    server.openWorkbook(dir.filePath("register.xlsx").toStdString());
    server.activateFirstSheet();
    server.readRows(RegisterColumns, sheet);
    ASSERT_EQ(sheet.rows.size(), 2u); // the titles and the one card of the filter
    for (int c = 0; c < RegisterColumns; ++c)
        EXPECT_EQ(sheet.texts[0][c], registerColumnTitle(RegisterColumn(c)).toStdString());
    const auto cell = [&](RegisterColumn c) { return sheet.rows[1][static_cast<int>(c)]; };
    const auto text = [&](RegisterColumn c) { return sheet.texts[1][static_cast<int>(c)]; };
    using Kind = records::CellValue::Kind;
    // 2026-01-05 11:00 local: day 46027 of the count and 11 of its 24 hours.
    EXPECT_EQ(cell(RegisterColumn::Time).kind, Kind::Date);
    EXPECT_DOUBLE_EQ(cell(RegisterColumn::Time).number, 46027 + 11.0 / 24);
    EXPECT_EQ(cell(RegisterColumn::ValidUntil).kind, Kind::Date);
    // A day with no time is a whole number. 2029-12-31 is 1456 days after 2026-01-05, so 46027 +
    // 1456 = 47483.
    EXPECT_DOUBLE_EQ(cell(RegisterColumn::ValidUntil).number, 47483);
    EXPECT_EQ(cell(RegisterColumn::Job).kind, Kind::Number);
    EXPECT_EQ(cell(RegisterColumn::Job).number, 7);
    EXPECT_EQ(text(RegisterColumn::Card), "К-2/1");
    EXPECT_EQ(text(RegisterColumn::Name), "=МАРИЯ; \"Ели\""); // a text cell: no formula to guard
    EXPECT_EQ(text(RegisterColumn::State), "валидна");
    EXPECT_EQ(text(RegisterColumn::Outcome), "отпечатана");
    EXPECT_EQ(text(RegisterColumn::Reason), "Първа");
    EXPECT_EQ(text(RegisterColumn::Note), "нова");
    EXPECT_TRUE(w->status->text().contains(QStringLiteral("register.xlsx")));

    // A CSV file: the same titles and words, ';' apart, a formula guarded.
    dialogs.saveAnswers = {dir.filePath("register.CSV")};
    w->exportButton->click();
    settle(*w);
    QFile file(dir.filePath("register.CSV"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string csv = file.readAll().toStdString();
    // The file starts with a UTF-8 byte order mark and ends each line with CRLF. The column titles
    // are the window's own, in column order, 18 of them.
    const std::string header = std::string(issuing::Utf8Bom) + "Време;Карта;Сл. №;Име;Длъжност;Служба;Състояние;"
        "Валидна до;Причина;Резултат;Страни;Принтер;Задание;Оператор;Работно място;Списък;Ред;Бележка\r\n";
    EXPECT_EQ(csv.substr(0, header.size()), header);
    // The name gets a leading apostrophe, so a spreadsheet does not read it as a formula. It is
    // quoted because it holds ';', and its quotes are doubled. Empty fields stay empty between the
    // separators.
    EXPECT_EQ(csv.substr(header.size()), "05.01.2026 11:00;К-2/1;К-2;\"'=МАРИЯ; \"\"Ели\"\"\";;;валидна;31.12.2029;"
                                         "Първа;отпечатана;лице;;7;;;;;нова\r\n");
}

TEST_F(RegisterWindowItems, AnExportCancelledOrFailedLeavesTheFileBefore)
{
    print({card("К-1", "ИВАН")}, "2026-01-05T09:00:00Z");
    auto w = open();
    // The file already holds "old", so the test can check that a cancelled export leaves it
    // untouched.
    QFile before(dir.filePath("kept.xlsx"));
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("old");
    before.close();

    // With cancelBusy set, the fake dialogs cancel the progress window, so the export stops before
    // it replaces the file.
    dialogs.cancelBusy = true; // Cancel in the progress window at once
    dialogs.saveAnswers = {dir.filePath("kept.xlsx")};
    w->exportButton->click();
    settle(*w);
    QFile after(dir.filePath("kept.xlsx"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("old"));
    // The status line says the file was not saved, and no error box appears, because a cancel is
    // not a failure.
    EXPECT_TRUE(w->status->text().contains(QStringLiteral("не е записан"))) << w->status->text().toStdString();
    EXPECT_TRUE(dialogs.errors.isEmpty());

    dialogs.cancelBusy = false;
    // The folder does not exist, so the file cannot be created, and the error box opens with the
    // writer's message.
    dialogs.saveAnswers = {dir.filePath("no-such-folder/register.xlsx")};
    w->exportButton->click();
    settle(*w);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Cannot create file"))) << dialogs.errors[0].toStdString();
}

TEST_F(RegisterWindowItems, TheColumnsFitTheWindowAndTheNoteTakesWhatIsLeft)
{
    // The long texts test the fit: a very long name, title, department, printer and list path, and
    // a note of over 300 characters.
    IssueRow person = card("К-1001", "ХРИСТО ГЕОРГИЕВ СТОЯНОВ-КОНСТАНТИНОВ ОТ ОТДЕЛ ДОСТАВКИ");
    person.title = cp1251::fromUtf8("СТАРШИ ЕКСПЕРТ ПО ИНФОРМАЦИОННА СИГУРНОСТ");
    person.department = cp1251::fromUtf8("ДИРЕКЦИЯ АДМИНИСТРАТИВНО ОБСЛУЖВАНЕ");
    person.printer = "Evolis_Primacy_2_Office_Second_Floor";
    person.listFile = "/home/operator/Документи/Служители/2026/декември/нови-служители-склад.csv";
    person.listRow = 1234;
    person.note = cp1251::fromUtf8(std::string("изгубена при командировка; ") + std::string(300, 'x'));
    person.validUntil = "2029-12-31";
    print({person}, "2026-01-05T09:00:00Z");
    print({card("К-2", "ИВАН", Reason::Changed)}, "2026-01-06T09:00:00Z", Outcome::Completed);
    auto w = open();
    w->show();
    // At 1000 pixels wide, not every column fits at full width. The short columns must still show
    // whole, and the long ones give up room.
    w->resize(1000, 560);
    settle(*w);
    QCoreApplication::processEvents(); // the layout of the new size

    QHeaderView* header = w->table->horizontalHeader();
    // The header's total length never passes the viewport, so no horizontal scroll is needed.
    EXPECT_LE(header->length(), w->table->viewport()->width()); // nothing off the edge
    auto* view = static_cast<QAbstractItemView*>(w->table);
    const auto wordsWhole = [&] {
        for (const RegisterColumn c : {RegisterColumn::Time, RegisterColumn::Card, RegisterColumn::Number,
                                       RegisterColumn::State, RegisterColumn::ValidUntil, RegisterColumn::Reason,
                                       RegisterColumn::Outcome, RegisterColumn::Sides, RegisterColumn::Job,
                                       RegisterColumn::Row}) {
            const int column = static_cast<int>(c);
            if (w->table->isColumnHidden(column))
                continue;
            SCOPED_TRACE(registerColumnTitle(c).toStdString());
            // Each short column is at least as wide as its widest cell and its title, so neither
            // is cut.
            EXPECT_GE(w->table->columnWidth(column), view->sizeHintForColumn(column)); // never cut
            EXPECT_GE(w->table->columnWidth(column), header->sectionSizeHint(column));
        }
    };
    wordsWhole();
    const int note = static_cast<int>(RegisterColumn::Note);
    EXPECT_GT(w->table->columnWidth(note), 0);
    const QModelIndex noteCell = w->model()->index(rowOf(*w, "К-1001/1"), note);
    // The tooltip gives the note in full, so a note shortened in its cell can still be read.
    EXPECT_EQ(noteCell.data(Qt::ToolTipRole).toString(), QString::fromStdString(cp1251::toUtf8(person.note)));

    // A wider window gives the long texts back their room, and holds every column.
    const int nameWidth = w->table->columnWidth(static_cast<int>(RegisterColumn::Name));
    w->resize(1900, 560);
    QCoreApplication::processEvents();
    // At 1900 pixels wide, the Name column gets more room than at 1000.
    EXPECT_GT(w->table->columnWidth(static_cast<int>(RegisterColumn::Name)), nameWidth);
    // At this width the columns fill the viewport exactly: the Note column takes the width left
    // over.
    EXPECT_EQ(header->length(), w->table->viewport()->width()); // the note to the edge
    const std::unique_ptr<QMenu> columns = w->columnsMenu();
    // Every unchecked column in the columns menu is turned on, so all columns are shown. The
    // widths must still fit, with the short ones whole.
    for (QAction* column : columns->actions())
        if (!column->isChecked())
            column->trigger();
    for (int c = 0; c < RegisterColumns; ++c)
        EXPECT_FALSE(w->table->isColumnHidden(c)) << c;
    EXPECT_LE(header->length(), w->table->viewport()->width());
    wordsWhole();
}

TEST_F(RegisterWindowItems, OpenedForAPersonItListsThatPersonsCardsOnly)
{
    print({card("К-1", "ИВАН")}, "2026-01-05T09:00:00Z");
    print({card("К-2", "МАРИЯ")}, "2026-01-06T09:00:00Z");
    // The lower-case "к-1" is shown as issue 2 of К-1, so card numbers are matched without regard
    // to case. Its own spelling is kept in the Card column.
    print({card("к-1", "ИВАН", Reason::Lost)}, "2026-01-07T09:00:00Z");
    auto hooked = std::make_unique<HookedStore>(store());
    HookedStore& register_ = *hooked;
    auto w = open(std::move(hooked), "К-1");
    EXPECT_EQ(w->number->text(), QStringLiteral("К-1"));
    EXPECT_EQ(shownColumn(*w, RegisterColumn::Card), (Texts {"к-1/2", "К-1/1"}));
    // The filter is applied in the first query: one listing alone, and no listing of everything
    // before it.
    EXPECT_EQ(register_.listings(), 1); // filtered from the first listing
}

TEST_F(RegisterWindowItems, AStalledRegisterLeavesTheWindowRunningAndItsRowsComeOnceReleased)
{
    print({card("К-1", "ИВАН")}, "2026-01-05T09:00:00Z");
    auto hooked = std::make_unique<HookedStore>(store());
    HookedStore& register_ = *hooked;
    Gate listing, exporting;
    std::atomic<bool> listingWaited {true}, exportWaited {true};
    // The Store's first read of rows is the listing, and the second is the export. Each waits at
    // its own gate until the test opens it.
    register_.beforeRows = [&](int call) {
        if (call == 1)
            listingWaited = listing.pass();
        if (call == 2)
            exportWaited = exporting.pass();
    };

    // The window opens while its register holds the listing.
    RegisterWindow w(nullptr, dialogs, std::move(hooked), "desk-1");
    bool timerFired = false;
    int rowsWhenFired = -1;
    // The timer runs on the window's event loop while the listing waits. It proves that the window
    // answers events with no rows shown and the worker busy, and then lets the listing go on.
    QTimer::singleShot(0, &w, [&] {
        timerFired = true;
        rowsWhenFired = w.model()->rowCount();
        EXPECT_TRUE(w.worker()->busy());
        listing.open();
    });
    settle(w);
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(listingWaited); // let go by the timer, not given up on
    EXPECT_EQ(rowsWhenFired, 0);
    EXPECT_EQ(w.model()->rowCount(), 1);

    // An export held the same way: the click returns at once, and a change asked
    // meanwhile waits its turn.
    dialogs.saveAnswers = {dir.filePath("register.xlsx")};
    w.exportButton->click();
    // The click returns before the export is written, because the file cannot exist while its gate
    // is closed.
    EXPECT_FALSE(QFile::exists(dir.filePath("register.xlsx")));
    dialogs.textAnswers = {QStringLiteral("")};
    // The change is asked while the export still waits. It must queue behind it rather than run
    // alongside.
    w.rowMenu(0)->actions()[0]->trigger(); // Изгубена
    exporting.open();
    settle(w);
    EXPECT_TRUE(exportWaited);
    EXPECT_TRUE(QFile::exists(dir.filePath("register.xlsx")));
    EXPECT_EQ(changesRecorded().size(), 1u);
    // The hooked Store counts the most calls ever inside it at once. A count of 1 shows that the
    // listing, the export and the change ran one after another.
    EXPECT_EQ(register_.mostAtOnce(), 1); // one piece of work at a time
    EXPECT_TRUE(dialogs.errors.isEmpty());
}
