// The issuing register in the window: every card printed to a printer leaves its row,
// cards issued already are printed again only for a reason (or left out of a batch),
// and a register that cannot be used stops the job before anything prints.
#include "FormFixture.h"

#include "Cp1251.h"
#include "PrintDialogs.h"
#include "RegisterText.h"
#include "RegisterWindow.h"
#include "RegisterWindows.h"
#include "Store.h"

#include "../PostgresServer.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QPushButton>

#include <filesystem>
#include <set>
#include <tuple>

namespace {

using issuing::IssueRow;
using issuing::Reason;

// These are the same five records as in the printing tests: row n holds К-n.
const std::string FiveRecords = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                                "К-2;ШОФЬОР;Склад;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                                "К-3;ОПЕРАТОР;Склад;ЕЛЕНА ГЕОРГИЕВА;07.08.2009\r\n"
                                "К-4;ТЕХНИК;Склад;ПЕТЪР ПЕТРОВ;10.11.2012\r\n"
                                "К-5;ЕКСПЕРТ;Склад;ГЕОРГИ ГЕОРГИЕВ;13.12.2015\r\n";

// Writes an Options.ini that names a register file in the temporary folder, then shows the form,
// so the window works against that register. The helpers open the same file through
// issuing::openStore to seed rows and read them back.
class WindowRegister : public FormFixture {
protected:
    // The window of the five records, its register the settings folder's register.sqlite.
    TForm1& formWithRegister(const std::string& options = "register-database=register.sqlite\n")
    {
        // The options are written before shownFormWith, so they are in place when the window is
        // made.
        writeBytes("Options.ini", options);
        return shownFormWith(FiveRecords);
    }
    std::string registerFile() const { return path("register.sqlite").toStdString(); }
    // An empty filter gives every row. The tests treat rows[0] as the newest.
    std::vector<IssueRow> registerRows() const { return issuing::openStore(registerFile())->rows({}); }

    // Cards of these numbers issued (and printed) before the window's jobs.
    void issuedBefore(const std::vector<std::string>& utf8Numbers)
    {
        // All the numbers go into one job, which is then completed with an earlier time. The
        // register thus holds them as cards printed before anything the window does.
        const auto store = issuing::openStore(registerFile());
        std::vector<IssueRow> rows;
        for (const std::string& number : utf8Numbers) {
            IssueRow row;
            row.time = "2026-01-05T09:00:00Z";
            // The register keeps numbers and names as CP1251 bytes, so the UTF-8 literals are
            // converted on the way in.
            row.number = cp1251::fromUtf8(number);
            row.name = cp1251::fromUtf8("ПРЕДИШЕН");
            row.desk = "desk-9";
            row.operatorName = "maria";
            rows.push_back(row);
        }
        store->recordEvent(store->recordJob(rows), {"2026-01-05T09:01:00Z", 7, issuing::Outcome::Completed});
    }

    // Prints the card of a grid row from its layout panel.
    void printCard(TForm1& f, int row)
    {
        // Picks the grid row and opens its card panel. jobCopies is zeroed so a later check of 0
        // means no job began.
        f.StringGrid1->setCurrentGridRow(row);
        f.StringGrid1DblClick();
        printers.jobCopies = 0; // no job begun
        f.Bprint->click();
    }
    // Sends every record with a default-constructed batch choice. Copies and pages are zeroed so
    // the counts afterwards are this batch's alone.
    void printAll(TForm1& f)
    {
        BatchChoice choice;
        dialogs.batchAnswers = {choice};
        printers.jobCopies = 0;
        printers.jobPages = 0;
        f.PrintAll->trigger();
    }
    // Converts back to UTF-8 so the numbers can be compared with the tests' literals.
    static std::vector<std::string> numbers(const std::vector<IssueRow>& rows)
    {
        std::vector<std::string> utf8;
        for (const IssueRow& row : rows)
            utf8.push_back(cp1251::toUtf8(row.number));
        return utf8;
    }
};

} // namespace

TEST_F(WindowRegister, ACardPrintedLeavesItsRowAndAJobToAFileOrWithTheRegisterOffNone)
{
    TForm1& f = formWithRegister();
    printCard(f, 2);
    ASSERT_EQ(printers.jobCopies, 1);
    // One printed card leaves one row. It records the number and name, reason First, the printer,
    // outcome Sent, the list row (2) and the list file it came from.
    std::vector<IssueRow> rows = registerRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(cp1251::toUtf8(rows[0].number), "К-2");
    EXPECT_EQ(cp1251::toUtf8(rows[0].name), "МАРИЯ ТОДОРОВА");
    EXPECT_EQ(rows[0].reason, Reason::First);
    EXPECT_EQ(rows[0].printer, "Default");
    EXPECT_EQ(rows[0].outcome, issuing::Outcome::Sent);
    EXPECT_EQ(rows[0].listRow, 2);
    EXPECT_EQ(rows[0].listFile, path("list.csv").toStdString());

    // The print dialog's print to a file: a PDF is no card, and asks nothing.
    printers.toFile = true;
    // К-2 is already issued, yet printing to a file asks nothing and adds no row.
    printCard(f, 2);
    EXPECT_EQ(printers.jobCopies, 1);
    EXPECT_TRUE(dialogs.reprintQuestions.empty());
    EXPECT_EQ(registerRows().size(), 1u);
}

TEST_F(WindowRegister, RegisterOffPrintsWithoutOne)
{
    // With `register=off`, printing works and the register file is never created, even though a
    // database is named.
    TForm1& f = formWithRegister("register=off\nregister-database=register.sqlite\n");
    printCard(f, 1);
    EXPECT_EQ(printers.jobCopies, 1);
    EXPECT_FALSE(std::filesystem::exists(registerFile()));
}

TEST_F(WindowRegister, AnIssuedCardAsksWhyAndCancelPrintsNothing)
{
    TForm1& f = formWithRegister();
    // The seeded number is lower case with a trailing space, yet it matches the list's "К-1".
    issuedBefore({"к-1 "}); // numbers match trimmed, letter case aside
    // The first question is cancelled, so no job runs and the register keeps only the seeded row.
    dialogs.reprintAnswers = {std::nullopt};
    printCard(f, 1);
    ASSERT_EQ(dialogs.reprintQuestions.size(), 1u);
    // A single card is never offered the choice to be left out; only the batch question below
    // offers it.
    EXPECT_FALSE(dialogs.reprintQuestions[0].offerLeaveOut);
    EXPECT_TRUE(dialogs.reprintQuestions[0].text.contains(QStringLiteral("К-1")));
    EXPECT_TRUE(dialogs.reprintQuestions[0].text.contains(QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ")));
    EXPECT_EQ(printers.jobCopies, 0);
    EXPECT_EQ(registerRows().size(), 1u);

    // The note holds a semicolon and quotes, and it must come back byte for byte.
    dialogs.reprintAnswers = {ReprintAnswer {false, Reason::Damaged, QStringLiteral("скъсана; \"стара\"")}};
    printCard(f, 1);
    EXPECT_EQ(printers.jobCopies, 1);
    const std::vector<IssueRow> rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(cp1251::toUtf8(rows[0].number), "К-1");
    EXPECT_EQ(rows[0].reason, Reason::Damaged);
    EXPECT_EQ(cp1251::toUtf8(rows[0].note), "скъсана; \"стара\"");
    // The card panel shows the record's cards, newest first, once the register answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.LabelHistory->isVisible(); }, 60000));
    const QStringList history = f.LabelHistory->text().split(QLatin1Char('\n'));
    ASSERT_EQ(history.size(), 3) << f.LabelHistory->text().toStdString();
    EXPECT_TRUE(f.LabelHistory->isVisible());
    EXPECT_TRUE(history[1].contains(QStringLiteral("Повредена, изпратена, Default"))) << history[1].toStdString();
    EXPECT_TRUE(history[2].contains(QStringLiteral("Първа, отпечатана"))) << history[2].toStdString();

    // A card never issued asks nothing.
    printCard(f, 3);
    // Still two questions, both about К-1. К-3 was never issued, so it is printed as First without
    // asking.
    EXPECT_EQ(dialogs.reprintQuestions.size(), 2u);
    EXPECT_EQ(registerRows().front().reason, Reason::First);
}

TEST_F(WindowRegister, ABatchWithIssuedRowsAsksOnceWithTheCount)
{
    struct Case {
        const char* name;
        ReprintAnswer answer;
        std::vector<std::string> printed; // the new rows, newest first
        std::vector<Reason> reasons;
    };
    // К-2 and К-4 are issued beforehand. Leaving them out prints three rows, all First, and the
    // answer's Lost is not recorded. Printing again sends all five, with Changed on the two
    // reissued cards.
    const std::vector<Case> cases {
        {"left out", {true, Reason::Lost, {}}, {"К-5", "К-3", "К-1"}, {Reason::First, Reason::First, Reason::First}},
        {"printed again",
         {false, Reason::Changed, QStringLiteral("нова длъжност")},
         {"К-5", "К-4", "К-3", "К-2", "К-1"},
         {Reason::First, Reason::Changed, Reason::First, Reason::Changed, Reason::First}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in a fresh folder swapped in for the fixture's, so its register starts
        // empty.
        QTemporaryDir caseDir;
        dir.swap(caseDir);
        dialogs.reprintQuestions.clear();
        TForm1& f = formWithRegister();
        issuedBefore({"К-2", "К-4"});
        dialogs.reprintAnswers = {c.answer};
        printAll(f);
        ASSERT_EQ(dialogs.reprintQuestions.size(), 1u);
        EXPECT_TRUE(dialogs.reprintQuestions[0].offerLeaveOut);
        // Asked once for the whole batch, and the text starts with the count of issued cards out
        // of the total.
        EXPECT_TRUE(dialogs.reprintQuestions[0].text.startsWith(QStringLiteral("2 от 5 карти")))
            << dialogs.reprintQuestions[0].text.toStdString();
        EXPECT_EQ(printers.jobPages, static_cast<int>(c.printed.size()));
        std::vector<IssueRow> rows = registerRows();
        // The last two rows, being the oldest, are the seeded ones, so they are dropped before
        // comparing the batch's rows.
        rows.resize(rows.size() - 2); // the rows issued before
        EXPECT_EQ(numbers(rows), c.printed);
        std::vector<Reason> reasons;
        for (const IssueRow& row : rows)
            reasons.push_back(row.reason);
        EXPECT_EQ(reasons, c.reasons);
        // The form is dropped while the case folder is still the fixture's `dir`. The swap back
        // then leaves `caseDir` holding that folder until it goes out of scope.
        form.reset();
        dir.swap(caseDir);
    }

    // Cancel prints nothing.
    dialogs.reprintQuestions.clear();
    TForm1& f = formWithRegister();
    issuedBefore({"К-2"});
    dialogs.reprintAnswers = {std::nullopt};
    printAll(f);
    EXPECT_EQ(dialogs.reprintQuestions.size(), 1u);
    EXPECT_EQ(printers.jobCopies, 0);
    // Only the seeded row remains, and no copy was made.
    EXPECT_EQ(registerRows().size(), 1u);
}

TEST_F(WindowRegister, ARegisterThatCannotBeUsedStopsTheJobAndSaysWhy)
{
    struct Case {
        const char* name;
        std::string file;  // Options.ini's register-database
        std::string bytes; // written there first
    };
    // One register file holds 4096 bytes of 'x', which is not a database. The other register's
    // folder, "blocker", is a plain file, so the register cannot be made under it.
    const std::vector<Case> cases {
        {"damaged", "register.sqlite", std::string(4096, 'x')},
        {"its folder a file", "blocker/register.sqlite", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        dir.swap(caseDir);
        dialogs.errors.clear();
        // An empty `bytes` selects the second setup, where "blocker" is written as a file.
        if (!c.bytes.empty())
            writeBytes(QString::fromStdString(c.file), c.bytes);
        else
            writeBytes("blocker", "a file");
        TForm1& f = formWithRegister("register-database=" + c.file + "\n");
        printCard(f, 1);
        EXPECT_EQ(printers.jobCopies, 0);
        ASSERT_EQ(dialogs.errors.size(), 1);
        // The one error names the register's full path and says nothing was printed.
        EXPECT_TRUE(dialogs.errors[0].contains(path(QString::fromStdString(c.file)))) << dialogs.errors[0].toStdString();
        EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("Нищо не е отпечатано")));
        if (!c.bytes.empty()) {
            // The unusable file keeps its exact bytes, so a failed open does not rebuild it.
            EXPECT_EQ(readBytes(QString::fromStdString(c.file)), c.bytes); // never written over
        }
        form.reset();
        dir.swap(caseDir);
    }
}

namespace {

// A register of cards printed on given days, for the Регистър window.
class RegisterWindowTest : public WindowRegister {
protected:
    // Each card is recorded as its own job, completed at the card's own time.
    void record(const std::vector<std::tuple<std::string, std::string, std::string>>& cards) // time, number, name
    {
        const auto store = issuing::openStore(registerFile());
        for (const auto& [time, number, name] : cards) {
            IssueRow row;
            row.time = time;
            row.number = cp1251::fromUtf8(number);
            row.name = cp1251::fromUtf8(name);
            store->recordEvent(store->recordJob({row}), {time, 0, issuing::Outcome::Completed});
        }
    }
    // The register window opens as a child of the form, and it is settled before its rows are
    // read.
    RegisterWindow& openWindow(TForm1& f)
    {
        f.RegisterView->trigger();
        auto* window = f.findChild<RegisterWindow*>();
        EXPECT_NE(window, nullptr);
        settle(*window);
        return *window;
    }
    static std::vector<std::string> shownNumbers(const RegisterWindow& window)
    {
        return shownColumn(window, RegisterColumn::Number);
    }
};

} // namespace

TEST_F(RegisterWindowTest, ListsNewestFirstAndItsFiltersAndExportGiveTheRowsShown)
{
    TForm1& f = formWithRegister();
    // Registers keep UTC; the days of the filter are local, so the cards lie at noon.
    const auto at = [](const char* day) {
        return QDateTime(QDate::fromString(QString::fromLatin1(day), "yyyy-MM-dd"), QTime(12, 0))
            .toUTC()
            .toString("yyyy-MM-ddTHH:mm:ssZ")
            .toStdString();
    };
    record({{at("2026-03-01"), "К-1", "ИВАН ПЕТРОВ"},
            {at("2026-03-02"), "К-2", "МАРИЯ ИВАНОВА"},
            {at("2026-03-03"), "к-1", "ИВАН ПЕТРОВ"},
            {at("2026-03-04"), "К-3", "ЕЛЕНА; \"Ели\""}});
    RegisterWindow& w = openWindow(f);
    // Newest first. "к-1" and "К-1" are listed as separate cards.
    EXPECT_EQ(shownNumbers(w), (std::vector<std::string> {"К-3", "к-1", "К-2", "К-1"}));

    struct Case {
        const char* name;
        QString number, person;
        const char* since; // empty: not set
        const char* until;
        std::vector<std::string> shown;
    };
    // A number matches trimmed and in either letter case. A name matches any part in either case.
    // Both ends of a day range are included, and filters combine.
    const std::vector<Case> cases {
        {"number, letter case aside", QStringLiteral(" к-1"), {}, "", "", {"к-1", "К-1"}},
        {"part of the name", {}, QStringLiteral("иванова"), "", "", {"К-2"}},
        {"days, both ends included", {}, {}, "2026-03-02", "2026-03-03", {"к-1", "К-2"}},
        {"number and a day on", QStringLiteral("К-1"), {}, "2026-03-02", "", {"к-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.number->setText(c.number);
        w.name->setText(c.person);
        // An empty `since` or `until` is false at its first character, and that leaves the bound
        // off.
        w.sinceOn->setChecked(*c.since);
        w.untilOn->setChecked(*c.until);
        if (*c.since)
            w.since->setDate(QDate::fromString(QString::fromLatin1(c.since), "yyyy-MM-dd"));
        if (*c.until)
            w.until->setDate(QDate::fromString(QString::fromLatin1(c.until), "yyyy-MM-dd"));
        // relist applies the edited filters, and settle lets the new rows arrive before they are
        // read.
        w.relist();
        settle(w);
        EXPECT_EQ(shownNumbers(w), c.shown);
    }

    // The export writes the rows the filters let through.
    w.number->clear();
    w.name->setText(QStringLiteral("ЕЛЕНА"));
    w.sinceOn->setChecked(false);
    w.untilOn->setChecked(false);
    w.relist();
    settle(w);
    dialogs.saveAnswers = {path("out.csv")};
    w.exportButton->click();
    settle(w);
    const std::string csv = readBytes("out.csv");
    // `rfind(prefix, 0) == 0` holds only if the file starts with the UTF-8 mark and this header.
    EXPECT_EQ(csv.rfind(std::string(issuing::Utf8Bom) + "Време;Карта;Сл. №;Име;", 0), 0u) << csv;
    // The card column shows number/issue. The name field, which holds a semicolon and quotes, is
    // quoted with its quotes doubled.
    EXPECT_NE(csv.find(";К-3/1;К-3;\"ЕЛЕНА; \"\"Ели\"\"\";"), std::string::npos) << csv;
    // The export writes only what the filter shows, so К-2 is absent.
    EXPECT_EQ(csv.find("К-2"), std::string::npos);
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(RegisterWindowTest, ALongRegisterIsReadAPageAtATimeWithNoRowTwice)
{
    TForm1& f = formWithRegister();
    {
        const auto store = issuing::openStore(registerFile());
        // 1203 rows with numbers N0 to N1202 go in one job, with no completion.
        std::vector<IssueRow> rows(1203);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].number = "N" + std::to_string(i);
        store->recordJob(rows);
    }
    RegisterWindow& w = openWindow(f);
    // The window loads fewer rows than the register holds, and fetchMore reads the rest a page at
    // a time.
    ASSERT_LT(w.model()->rowCount(), 1203);
    while (w.model()->canFetchMore({})) {
        w.model()->fetchMore({});
        settle(w);
    }
    std::set<std::string> numbers;
    for (int i = 0; i < w.model()->rowCount(); ++i)
        numbers.insert(w.model()->row(i).number);
    EXPECT_EQ(w.model()->rowCount(), 1203);
    // 1203 distinct numbers across 1203 rows mean the pages neither overlap nor skip.
    EXPECT_EQ(numbers.size(), 1203u);
}

TEST_F(WindowRegister, TheBackOfTheCardJustPrintedIsItsOtherSideAndAsksNothing)
{
    TForm1& f = formWithRegister();
    printCard(f, 1);
    // Bback turns the same card over, so the back print counts as the other side of issue 1 rather
    // than a reprint.
    f.Bback->click(); // the same card, turned over
    printers.jobCopies = 0;
    f.Bprint->click();
    EXPECT_EQ(printers.jobCopies, 1);
    EXPECT_TRUE(dialogs.reprintQuestions.empty()) << "no question for the other side";
    std::vector<IssueRow> rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sides, issuing::Sides::Back);
    // rows[1] is the front printed first; both sides share issue 1 and reason First.
    EXPECT_EQ(rows[0].issue, 1);
    EXPECT_EQ(rows[0].reason, Reason::First);
    EXPECT_EQ(rows[1].issue, 1);

    // Both sides are printed: the next is a new card, and asks why.
    dialogs.reprintAnswers = {ReprintAnswer {false, Reason::Damaged, {}}};
    // The panel still shows the back, and with both sides printed this counts as a new card, issue
    // 2, which must give a reason.
    f.Bprint->click();
    ASSERT_EQ(dialogs.reprintQuestions.size(), 1u);
    rows = registerRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].issue, 2);
    EXPECT_EQ(rows[0].reason, Reason::Damaged);
}

TEST_F(WindowRegister, TheReprintQuestionNamesTheEarlierCardAndTakesNoReasonForGranted)
{
    TForm1& f = formWithRegister();
    issuedBefore({"К-3"});
    dialogs.reprintAnswers = {std::nullopt};
    printCard(f, 3);
    ASSERT_EQ(dialogs.reprintQuestions.size(), 1u);
    const QString text = dialogs.reprintQuestions[0].text;
    // The question names the earlier card by number/issue, "К-3/1", followed by when it was
    // printed.
    EXPECT_TRUE(text.contains(QStringLiteral("карта К-3/1, отпечатана на ")) && text.contains(QStringLiteral("отпечатана")))
        << text.toStdString();

    // The dialog itself: "Печат" waits for a reason, and Enter does not choose one.
    ReprintDialog dialog(nullptr, dialogs.reprintQuestions[0]);
    auto* reason = dialog.findChild<QComboBox*>(QStringLiteral("reason"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(reason && buttons);
    QPushButton* print = buttons->button(QDialogButtonBox::Ok);
    // No reason is chosen at first, so "Печат" stays disabled.
    EXPECT_EQ(reason->currentIndex(), -1);
    EXPECT_FALSE(print->isEnabled());
    dialog.show();
    // Return in the dialog must not accept it while no reason is chosen.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible()) << "Enter chose nothing";
    // Index 1 is read back as Reason::Damaged.
    reason->setCurrentIndex(1);
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(dialog.answer().reason, Reason::Damaged);
    // A batch may leave the issued cards out, which is an answer of its own.
    ReprintDialog batch(nullptr, {QStringLiteral("2 от 5"), true});
    EXPECT_TRUE(batch.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(WindowRegister, ARegisterThatDoesNotAnswerLeavesTheWindowAliveAndMayBeGivenUp)
{
    auto& server = postgres_test::server();
    // The test is skipped when no PostgreSQL server is available. Otherwise it uses a new database
    // of its own.
    SKIP_WITHOUT_POSTGRES(server);
    const std::string database = server.newDatabase();
    // Opening the store once creates its tables, so there is an `issue` table to lock.
    ASSERT_EQ(issuing::openStore(server.uri(database))->rows({}).size(), 0u); // the tables made
    // Another session holds the table while the window asks about the card.
    PGconn* holder = PQconnectdb(server.uri(database).c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    // BEGIN and LOCK go in one command with no COMMIT, so the lock is held until this connection
    // ends. The window's question about the card then has no answer.
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE issue IN ACCESS EXCLUSIVE MODE"));
    // The long timeout means only the operator's Cancel can end the wait.
    TForm1& f = formWithRegister("register-database=" + server.uri(database) + "\nregister-timeout=600\n");
    bool ticked = false;
    // A zero-delay timer can fire only if the event loop runs during printCard, so `ticked` shows
    // the window stayed responsive.
    QTimer::singleShot(0, [&] { ticked = true; });
    dialogs.cancelBusy = true;
    printCard(f, 2);
    EXPECT_TRUE(ticked) << "the window's events went on while the register was asked";
    EXPECT_EQ(dialogs.progressTexts, QStringList {QStringLiteral("Регистърът на издадените карти…")});
    EXPECT_EQ(printers.jobCopies, 0) << "given up: nothing printed";
    EXPECT_EQ(f.StatusLine->text(), QStringLiteral("Печатът е отказан"));
    // Closing the connection ends its transaction and releases the lock.
    PQfinish(holder); // the abandoned question ends on its own
}

TEST_F(WindowRegister, APersonsCardsOpenFromTheListAndANewCardPrintsInOneStep)
{
    TForm1& f = formWithRegister();
    issuedBefore({"К-2"});
    f.StringGrid1->setCurrentGridRow(2);
    f.RegisterPerson->trigger();
    RegisterWindow* window = f.findChild<RegisterWindow*>();
    ASSERT_TRUE(window);
    // The window opens filtered to the current row's number.
    EXPECT_EQ(window->number->text(), QStringLiteral("К-2"));

    // "Отпечатай нова" of the lost card: the list's row printed for that reason, no question.
    printers.jobCopies = 0;
    // The number is given in lower case and still finds list row 2. It prints with reason Lost as
    // issue 2, and no question is asked.
    emit window->reprintRequested(cp1251::fromUtf8("к-2"), Reason::Lost);
    EXPECT_EQ(printers.jobCopies, 1);
    EXPECT_TRUE(dialogs.reprintQuestions.empty());
    const std::vector<IssueRow> rows = registerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].reason, Reason::Lost);
    EXPECT_EQ(rows[0].issue, 2);
    // A number the open list does not hold is said so.
    emit window->reprintRequested(cp1251::fromUtf8("К-77"), Reason::Lost);
    EXPECT_EQ(registerRows().size(), 2u);
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.messages.back().startsWith(QStringLiteral("К-77 не е в отворения списък"))) << dialogs.messages.back().toStdString();
    window->close();
}

TEST_F(WindowRegister, TheValidCardsOfPeopleWhoLeftAreRevokedInOneStep)
{
    TForm1& f = formWithRegister();
    // К-1 is in the list, while К-77 and К-78 are not.
    issuedBefore({"К-1", "К-77", "К-78"});
    // The first answer is No, and the default button is also No. The second trigger answers Yes.
    dialogs.confirmAnswers = {Dialogs::Answer::No};
    f.Leavers->trigger();
    ASSERT_EQ(dialogs.confirmations.size(), 1);
    // The question counts the two valid cards and lists them by number/issue.
    EXPECT_TRUE(dialogs.confirmations[0].startsWith(QStringLiteral("2 валидни карти са на хора, които не са в списъка:\nК-77/1")))
        << dialogs.confirmations[0].toStdString();
    EXPECT_EQ(dialogs.confirmDefaults[0], Dialogs::Answer::No);
    dialogs.confirmAnswers = {Dialogs::Answer::Yes};
    f.Leavers->trigger();
    std::map<std::string, std::string> states;
    issuing::openStore(registerFile())->forEachCard({}, [&](const issuing::CardRow& card) {
        // Each card's state is worked out from its facts as of the local day.
        states[cp1251::toUtf8(card.number)] = issuing::stateName(issuing::stateOn(card.facts, issuing::localToday()));
    });
    EXPECT_EQ(states, (std::map<std::string, std::string> {{"К-1", "valid"}, {"К-77", "revoked"}, {"К-78", "revoked"}}));
    EXPECT_EQ(f.StatusLine->text(), QStringLiteral("Анулирани карти: 2"));
}
