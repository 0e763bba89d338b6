// Printing a card through a real print queue: the MorvelPDF queue of cups-pdf, set up by
// scripts/setup-print-queue. Skipped where that queue is missing, except under CI.
#include "FormFixture.h"

#include "ListGridView.h"
#include "QtPlatform.h"
#include "QtText.h"

#include "PrinterProfile.h"

#include "../PrintQueue.h"

#include <QComboBox>
#include <QPushButton>
#include <QAction>
#include <QItemSelectionModel>
#include <QThread>

namespace {

using namespace print_queue;

// The system's printers, with the print dialog answered: two copies.
struct TwoCopiesPrinters : QtPrinters {
    // The number of copies the fake print dialog answers with. The two-sided test sets it to 1 so
    // that its page count shows cards and sides alone.
    int copies = 2;
    // No dialog is shown: the copy count is set on the printer, and the count the printer then
    // reports is returned as the accepted answer.
    std::optional<int> runPrintDialog(QPrinter& printer, QWidget*) override
    {
        printer.setCopyCount(copies);
        return printer.copyCount();
    }
};

} // namespace

TEST(CupsPrinting, ACardWithTwoCopiesGoesThroughTheQueue)
{
    // FAIL() returns from the test, so the skip is reached only when the queue is not required.
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    QTemporaryDir dir;
    FakeDialogs dialogs;
    TwoCopiesPrinters printers;
    // The form runs on the fake dialogs and printers, with the temporary directory as its folder.
    TForm1 form(Platform {dialogs, printers}, dir.path());
    form.show();

    // The assertion stops the test before an index of -1 could be set when the queue is not
    // listed.
    const int queueItem = form.CBprinter->findText(Queue);
    ASSERT_GE(queueItem, 0) << "the queue is in the printer list after start-up";
    form.CBprinter->setCurrentIndex(queueItem);

    const QString records = dir.filePath("list.csv");
    QFile file(records);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cp1251::fromUtf8("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n").c_str());
    file.close();
    // The open dialog's answer is queued before Bopen is clicked, which shows that dialog.
    dialogs.openAnswers.push_back(records);
    form.Bopen->click();
    // The double click opens the card of the grid's current row, and Bprint prints that card.
    form.StringGrid1DblClick();

    // The snapshot is taken before printing and passed to waitForJob to set the new job apart from
    // earlier ones with the same title.
    const Before earlier = before("PrintTarsel");

    form.Bprint->click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();

    const Outcome printed = waitForJob("PrintTarsel", earlier);
    EXPECT_EQ(printed.jobs.size(), 1u) << "a completed job titled PrintTarsel";
    ASSERT_FALSE(printed.pdf.isEmpty()) << "a PDF in $HOME/PDF";
    // One card printed as two copies gives two pages.
    EXPECT_EQ(pdfPages(printed.pdf), 2);
}

namespace {

// The window with the queue as its printer and a list of five records.
struct QueueWindow {
    // Profiles are saved before the form is built so that it finds them when it starts; an empty
    // set writes nothing.
    explicit QueueWindow(QTemporaryDir& dir, const layout::PrinterProfiles& profiles = {})
    {
        if (!profiles.empty())
            layout::savePrinterProfiles(localPath(dir.path()), profiles);
        form = std::make_unique<TForm1>(Platform {dialogs, printers}, dir.path());
        form->show();
        form->CBprinter->setCurrentIndex(form->CBprinter->findText(Queue));
        const QString records = dir.filePath("list.csv");
        QFile file(records);
        file.open(QIODevice::WriteOnly);
        for (int i = 1; i <= 5; ++i)
            file.write(cp1251::fromUtf8("К-" + std::to_string(i) + ";ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n").c_str());
        file.close();
        dialogs.openAnswers.push_back(records);
        form->Bopen->click();
        // Rows 1, 3 and 5 selected.
        QItemSelection rows;
        // Each range runs from column 0 to the last column, so whole rows are selected.
        // ClearAndSelect replaces whatever was selected before.
        for (int row : {0, 2, 4})
            rows.select(form->StringGrid1->model()->index(row, 0), form->StringGrid1->model()->index(row, form->StringGrid1->model()->columnCount() - 1));
        form->StringGrid1->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        // The batch dialog's answer is queued for PrintSelected: both sides, on the printer the
        // combo shows.
        BatchChoice both;
        both.sides = output::Sides::Both;
        both.printer = form->CBprinter->currentIndex();
        dialogs.batchAnswers = {both};
    }
    // The form is declared last, so it is destroyed first, before the dialogs and printers it was
    // built with.
    FakeDialogs dialogs;
    TwoCopiesPrinters printers;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST(CupsPrinting, ThreeSelectedCardsBothSidesAreOneTwoSidedJobOfSixPages)
{
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    QTemporaryDir dir;
    layout::PrinterProfile twoSided;
    twoSided.duplex = layout::Duplex::LongEdge;
    // The queue's profile asks for long-edge duplex.
    QueueWindow window(dir, {{Queue, twoSided}});
    // With one copy, the page count is cards times sides: 3 × 2 = 6.
    window.printers.copies = 1;
    const Before earlier = before("PrintTarsel");
    window.form->PrintSelected->trigger();
    EXPECT_TRUE(window.dialogs.errors.isEmpty()) << window.dialogs.errors.join('\n').toStdString();
    EXPECT_TRUE(window.dialogs.messages.isEmpty()) << window.dialogs.messages.join('\n').toStdString();
    const Outcome printed = waitForJob("PrintTarsel", earlier);
    ASSERT_EQ(printed.jobs.size(), 1u) << "one completed job titled PrintTarsel";
    EXPECT_EQ(pdfPages(printed.pdf), 6);
    // The queue takes the two-sided request, though its driver prints one side.
    EXPECT_EQ(jobSides(printed.jobs[0]), "two-sided-long-edge");
}

TEST(CupsPrinting, CancelHalfWayLeavesNoCompletedJob)
{
    if (!available())
        GTEST_SKIP() << "no print queue " << Queue;
    QTemporaryDir dir;
    QueueWindow window(dir);
    // The fake dialogs cancel at page 3, part way through the pages of the three selected cards.
    window.dialogs.cancelAtPage = 3;
    // The number of the last job is read before printing, so that any new job would show as a
    // different number.
    const int lastBefore = lastJob();
    window.form->PrintSelected->trigger();
    EXPECT_TRUE(window.dialogs.errors.isEmpty());
    // A job reaches the print system before printing returns: none did.
    EXPECT_EQ(lastJob(), lastBefore);
}
