// Printing from the window through printer profiles: many cards from the list's menu,
// the check before printing, Cancel, a printer's profile and the calibration card.
#include "FormFixture.h"

#include "ListGridView.h"
#include "PrintDialogs.h"
#include "QtText.h"

#include "PrinterProfile.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Five records, one per CRLF-ended line with five semicolon-separated fields. Grid row n holds
// К-n, so the tests can pick rows by their 1-based number.
const std::string FiveRecords = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                                "К-2;ШОФЬОР;Склад;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                                "К-3;ОПЕРАТОР;Склад;ЕЛЕНА ГЕОРГИЕВА;07.08.2009\r\n"
                                "К-4;ТЕХНИК;Склад;ПЕТЪР ПЕТРОВ;10.11.2012\r\n"
                                "К-5;ЕКСПЕРТ;Склад;ГЕОРГИ ГЕОРГИЕВ;13.12.2015\r\n";

// Adds a grid-click helper and a batch-answer builder to FormFixture. Its `dialogs` and `printers`
// fakes take queued answers and record what the window asked and sent, and the tests read them
// back after each trigger.
class WindowPrinting : public FormFixture {
protected:
    // The loops below call this once per case, so each case works on a form of its own. The
    // fixture's fakes, however, are shared across cases.
    TForm1& formWithRecords(const std::string& list = FiveRecords) { return shownFormWith(list); }

    // Clicks a grid row, with Ctrl to add it to the selection.
    static void clickRow(TForm1& f, int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Tests count grid rows from 1 while the model counts from 0, so row 1 is model index 0.
        // Clicking the cell centre goes through the view's own mouse handling, so a plain click
        // replaces the selection and Ctrl adds to it, as for an operator.
        const QRect cell = f.StringGrid1->visualRect(f.StringGrid1->model()->index(row - 1, 1));
        QTest::mouseClick(f.StringGrid1->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    // The back text set here is what the batch dialog answers, not what it was offered. The first
    // test tells the two apart by giving the back text edit a different value.
    static BatchChoice choice(output::Sides sides, output::SideOrder order = output::SideOrder::CardByCard)
    {
        BatchChoice c;
        c.sides = sides;
        c.order = order;
        c.backText = "чл. 70";
        return c;
    }
};

} // namespace

// Rows 1, 3 and 5 are selected, and each case picks a side choice. The whole selection must go as
// one ended job whose page count follows the choice.
TEST_F(WindowPrinting, SelectedRowsGoAsOneJobWithAPagePerSide)
{
    using output::SideOrder;
    using output::Sides;
    struct Case {
        const char* name;
        BatchChoice choice;
        int pages;
        bool twoSided; // asked of the printer's profile
    };
    // Three cards on both sides give 3 × 2 = 6 pages, and fronts only give 3. The printer's
    // profile is asked for two-sided output only when each back follows its own front.
    const Case cases[] = {
        {"both sides, card by card", choice(Sides::Both), 6, true},
        {"both sides, fronts first", choice(Sides::Both, SideOrder::FrontsThenBacks), 6, false},
        {"fronts only", choice(Sides::Front), 3, false},
    };
    for (const Case& c : cases) {
        TForm1& f = formWithRecords();
        // This is set before the trigger so the test can check that the batch dialog is offered
        // this edit's text, not the "чл. 70" of the queued answer.
        f.ed_back->setText("по подразбиране");
        clickRow(f, 1);
        // Ctrl adds rows 3 and 5 to row 1 rather than replacing it.
        clickRow(f, 3, Qt::ControlModifier);
        clickRow(f, 5, Qt::ControlModifier);
        // `dialogs` outlives each case's form, so it is cleared here. That leaves the one offer
        // this trigger makes as the only one the assertion below sees.
        dialogs.batchInitial.clear();
        dialogs.batchAnswers = {c.choice};
        f.PrintSelected->trigger();
        ASSERT_EQ(dialogs.batchInitial.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.batchInitial[0].backText, "по подразбиране") << c.name; // the back text edit's
        EXPECT_EQ(printers.jobTitle, "PrintTarsel") << c.name;
        EXPECT_EQ(printers.jobPages, c.pages) << c.name;
        EXPECT_TRUE(printers.jobEnded) << c.name;
        EXPECT_EQ(printers.setUps.back().second, c.twoSided) << c.name;
        // The last progress report is (done, total) with both at the page count, so the run
        // reached its final page.
        EXPECT_EQ(dialogs.progressShown.back(), std::make_pair(c.pages, c.pages)) << c.name;
        EXPECT_TRUE(dialogs.errors.isEmpty()) << c.name << ": " << dialogs.errors.join(" / ").toStdString();
    }
}

// This test has three triggers in turn. The first has the batch dialog cancelled, the second the
// system print dialog, and the third has both answered. Only the last may produce pages.
TEST_F(WindowPrinting, PrintAllTakesEveryRecordAndCancelledDialogsPrintNothing)
{
    TForm1& f = formWithRecords();
    // Answers are taken one per trigger, and an empty optional answers Cancel. The print dialog is
    // then never reached, so its counter stays 0.
    dialogs.batchAnswers = {std::nullopt}; // the batch dialog cancelled
    f.PrintAll->trigger();
    EXPECT_EQ(printers.dialogs, 0);
    // The earlier trigger used up its batch answer, so a new one is queued before each trigger.
    dialogs.batchAnswers = {choice(output::Sides::Front)};
    printers.dialogAnswer = std::nullopt; // the system's print dialog cancelled
    f.PrintAll->trigger();
    EXPECT_EQ(printers.dialogs, 1);
    // The print dialog was shown once but cancelled, so no job was given a title.
    EXPECT_TRUE(printers.jobTitle.isEmpty());
    printers.dialogAnswer = 1;
    dialogs.batchAnswers = {choice(output::Sides::Front)};
    f.PrintAll->trigger();
    // All five records are printed fronts only, at one page each.
    EXPECT_EQ(printers.jobPages, 5);
}

// Both sides of five cards make 10 pages, and the fake progress dialog cancels at page 4. The job
// must never be ended, so nothing half-printed is sent, and the status line reports the cancel.
TEST_F(WindowPrinting, CancelHalfWaySendsNothing)
{
    TForm1& f = formWithRecords();
    dialogs.batchAnswers = {choice(output::Sides::Both)};
    dialogs.cancelAtPage = 4;
    f.PrintAll->trigger();
    EXPECT_FALSE(printers.jobEnded);
    EXPECT_LT(dialogs.progressShown.back().first, 10);
    EXPECT_EQ(f.StatusLine->text(), "Печатът е отказан");
}

// Row 2's surname is too long and row 4's name fields hold only spaces. Rows 1 and 3 must not be
// named, and blank-but-spaced fields count as empty.
TEST_F(WindowPrinting, TheCheckNamesTheRowsWithALongOrAnEmptyName)
{
    TForm1& f = formWithRecords("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                                "К-2;ШОФЬОР;Склад;МАРИЯ ХРИСТОВА-ТОДОРОВА-ПЕНЕВА-ОБРАЗЦОВА-ДИМИТРОВА;04.05.2006\r\n"
                                "К-3;ОПЕРАТОР;Склад;ЕЛЕНА ГЕОРГИЕВА;07.08.2009\r\n"
                                "К-4;ТЕХНИК;Склад;   ;10.11.2012\r\n");
    // The check runs and is recorded before the batch dialog's answer matters, so cancelling still
    // leaves exactly one list of findings.
    dialogs.batchAnswers = {std::nullopt};
    f.PrintAll->trigger();
    ASSERT_EQ(dialogs.batchChecks.size(), 1u);
    EXPECT_EQ(dialogs.batchChecks[0], (QStringList {"Ред 2: текстът в поле \"Фамилия\" е много дълъг.",
                                                    "Ред 4: полетата \"Име Презиме\" и \"Фамилия\" са празни."}));
}

TEST_F(WindowPrinting, AProfileIsKeptWithTheSettingsAndEveryPrintUsesIt)
{
    // Index 1 in the combo box is "Cards", and the profile edited below is kept under that name.
    printers.installed = {"Office", "Cards"};
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(1);
    f.Bset->click();
    // This profile differs from a default PrinterProfile in origin, paper and back correction, so
    // the equality checks below can tell it from the default.
    layout::PrinterProfile cards;
    cards.origin = layout::PageOrigin::Paper;
    cards.offset = {0, 0};
    cards.paper = *layout::parsePaper("CR80");
    cards.backCorrection = {0.4, -0.2};
    dialogs.profileAnswers = {cards};
    f.Bprofile->click();
    ASSERT_EQ(dialogs.profilesShown.size(), 1u);
    // The printer has no profile yet, so the dialog is given a default-constructed one.
    EXPECT_EQ(dialogs.profilesShown[0], layout::PrinterProfile {}); // none yet: today's page

    // A double click opens the current record's card, and Bprint prints that one card on one page.
    f.StringGrid1DblClick();
    f.Bprint->click();
    EXPECT_EQ(printers.setUps.back().first, cards);
    EXPECT_EQ(printers.jobPages, 1);

    // The other printer keeps today's page.
    f.CBprinter->setCurrentIndex(0);
    f.Bprint->click();
    EXPECT_EQ(printers.setUps.back().first, layout::PrinterProfile {});

    EXPECT_TRUE(f.close());
    // After closing, the saved file holds "Cards" alone. "Office" was never edited and has no
    // entry.
    EXPECT_EQ(layout::loadPrinterProfiles(localPath(dir.path())), (layout::PrinterProfiles {{"Cards", cards}}));
}

TEST_F(WindowPrinting, ACardThatCannotLieOnItsPaperIsRefusedInTheDialogAndBeforeAJob)
{
    printers.installed = {"Cards"};
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(0);
    f.Bset->click();
    layout::PrinterProfile tiny;
    // A 1 × 1 mm paper cannot hold the 85 × 55 mm card, so the dialog refuses this first answer
    // and opens again.
    tiny.paper = *layout::parsePaper("1x1");
    layout::PrinterProfile far;
    // An offset of 10000 mm passes the dialog with the default paper. The test's own comment says
    // the printer's paper is measured only when a job begins.
    far.offset = {10000, 60};
    // Refused with the sizes, and the dialog opens again with the edits, until a profile
    // the card lies on, or Cancel.
    dialogs.profileAnswers = {tiny, far};
    f.Bprofile->click();
    // The dialog was shown twice: first with the default profile, then reopened with the refused
    // `tiny` as the starting edits.
    ASSERT_EQ(dialogs.profilesShown.size(), 2u);
    EXPECT_EQ(dialogs.profilesShown[1], tiny);
    // Only `tiny` produced an error, so `far` was taken.
    EXPECT_EQ(dialogs.errors, QStringList {"the paper 1 x 1 mm is smaller than the card 85 x 55 mm"});

    // The printer's own paper, which the dialog does not know, is measured when the job
    // begins: the card 10 m across lies off it.
    f.StringGrid1DblClick();
    // Cleared so the one error asserted next is the job's, not the dialog's earlier refusal.
    dialogs.errors.clear();
    f.Bprint->click();
    ASSERT_EQ(dialogs.errors.size(), 1);
    // Only the start and end of the message are checked. The paper size in between comes from the
    // fake printer.
    EXPECT_TRUE(dialogs.errors[0].startsWith("the card 85 x 55 mm at 10000, 60 mm from the paper's corner lies off the "
                                             "paper "))
        << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].endsWith(": nothing printed"));
    EXPECT_FALSE(printers.jobEnded);
}

TEST_F(WindowPrinting, TheCalibrationCardPrintsWithTheProfileAsEdited)
{
    printers.installed = {"Cards"};
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(0);
    f.Bset->click();
    layout::PrinterProfile edited;
    edited.backRotated = true;
    // The calibration card is printed from inside the profile dialog, and the dialog is then
    // cancelled.
    dialogs.profileAnswers = {std::nullopt}; // cancelled after printing the card
    dialogs.pressCalibration = true;
    f.Bprofile->click();
    // The card used the profile the dialog held, which is the default because none was saved.
    EXPECT_EQ(printers.setUps.back().first, layout::PrinterProfile {});
    // The calibration card is two pages, one for each side's rulers.
    EXPECT_EQ(printers.jobPages, 2); // the front's and the back's rulers
    EXPECT_TRUE(printers.jobEnded);
    // Cancelling saves nothing, even though a card was printed with the dialog's profile.
    EXPECT_TRUE(layout::loadPrinterProfiles(localPath(dir.path())).empty());
}

TEST_F(WindowPrinting, EveryJobBeginsOnItsProfilesPageWhateverThePrintDialogLeft)
{
    printers.installed = {"Cards"};
    layout::PrinterProfile cards;
    cards.origin = layout::PageOrigin::Paper;
    // A landscape 54 × 85.6 mm page, so a job's page setup must carry both the paper and its
    // orientation.
    cards.paper = *layout::parsePaper("54x85.6"); // a CR80 card fed short edge first,
    cards.landscape = true;                       // turned to lie across
    cards.offset = {0, 0};
    // The profile is saved before the form is made, so the window has to find it itself rather
    // than be handed it through the dialog.
    layout::savePrinterProfiles(localPath(dir.path()), {{"Cards", cards}});
    TForm1& f = formWithRecords();
    f.CBprinter->setCurrentIndex(0);
    struct Case {
        const char* name;
        std::function<void()> print;
    };
    const Case cases[] = {
        {"one card",
         [&] {
             f.StringGrid1DblClick();
             f.Bprint->click();
         }},
        {"a batch",
         [&] {
             BatchChoice front = choice(output::Sides::Front);
             // Printer index 0 is "Cards", the only printer installed.
             front.printer = 0;
             dialogs.batchAnswers = {front};
             f.PrintAll->trigger();
         }},
        {"the calibration card",
         [&] {
             f.Bset->click();
             dialogs.pressCalibration = true;
             dialogs.profileAnswers = {std::nullopt};
             f.Bprofile->click();
             // The flag is turned off again so that no later profile dialog presses the button.
             dialogs.pressCalibration = false;
         }},
    };
    for (const Case& c : cases) {
        // The reset makes each case set the page itself. Otherwise a setup left by the previous
        // case would pass the check.
        printers.jobPageSetUp.reset();
        c.print();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << c.name << ": " << dialogs.errors.join(" / ").toStdString();
        EXPECT_EQ(printers.jobPageSetUp, cards) << c.name;
    }
}

TEST_F(WindowPrinting, TheProfileDialogsLengthsTakeEitherDecimalSeparatorAndDropNoCharacter)
{
    // The Bulgarian locale writes the decimal comma, so the cases check that both "." and "," are
    // read as the separator.
    QLocale::setDefault(QLocale("bg_BG")); // a desktop that writes 1,5
    struct Case {
        const char* typed;
        bool taken;
        double offset;
    };
    // Up to two decimals with either separator are taken. A third decimal, a letter, a second
    // separator or an empty field is refused.
    const Case cases[] = {
        {"1.5", true, 1.5}, {"1,5", true, 1.5}, {"-0.3", true, -0.3}, {"12", true, 12},
        {"1.555", false, 0}, {"1a", false, 0},  {"1.2.3", false, 0},  {"", false, 0},
    };
    for (const Case& c : cases) {
        // The dialog is made directly with a default profile and a save callback that does
        // nothing, so only its own parsing is exercised.
        PrinterProfileDialog dialog(nullptr, "Cards", layout::PrinterProfile {}, [](const layout::PrinterProfile&) {});
        QWidget* offsetX = dialog.findChild<QWidget*>("offsetX");
        ASSERT_NE(offsetX, nullptr);
        // `offsetX` may be the line edit itself or a widget that holds one, and either way the
        // edit inside is found.
        auto* edit = qobject_cast<QLineEdit*>(offsetX) ? qobject_cast<QLineEdit*>(offsetX) : offsetX->findChild<QLineEdit*>();
        edit->setFocus();
        // Selecting all and then pressing Backspace empties the field, so each case types into "".
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, c.typed);
        // Every typed character stays in the edit even when refused, so the operator sees what was
        // entered.
        EXPECT_EQ(edit->text(), c.typed) << c.typed; // every character typed is there
        if (c.taken) {
            // Only accepted texts have a value to compare; "1,5" and "1.5" both give 1.5.
            EXPECT_DOUBLE_EQ(dialog.profile().offset.x, c.offset) << c.typed;
        }
        // The save button is found by its caption among the dialog's push buttons.
        QPushButton* save = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == "Запази")
                save = button;
        ASSERT_NE(save, nullptr);
        // Save is enabled exactly when the text was taken.
        EXPECT_EQ(save->isEnabled(), c.taken) << c.typed; // a length that is none is not kept
    }
    // Restores the default so later tests do not run under the Bulgarian locale.
    QLocale::setDefault(QLocale::system());
}
