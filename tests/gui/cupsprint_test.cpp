// Printing a card through a real print queue: the MorvelPDF queue of cups-pdf, set up by
// scripts/setup-print-queue. Skipped where that queue is missing, except under CI.
#include "FormFixture.h"

#include "QtPlatform.h"

#include "../PrintQueue.h"

#include <QComboBox>
#include <QPushButton>

namespace {

using namespace print_queue;

// The system's printers, with the print dialog answered: two copies.
struct TwoCopiesPrinters : QtPrinters {
    std::optional<int> runPrintDialog(QPrinter& printer, QWidget*) override
    {
        printer.setCopyCount(2);
        return printer.copyCount();
    }
};

} // namespace

TEST(CupsPrinting, ACardWithTwoCopiesGoesThroughTheQueue)
{
    if (!available()) {
        if (required())
            FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
        GTEST_SKIP() << "no print queue " << Queue;
    }
    QTemporaryDir dir;
    FakeDialogs dialogs;
    TwoCopiesPrinters printers;
    TForm1 form(Platform {dialogs, printers}, dir.path());
    form.show();

    const int queueItem = form.CBprinter->findText(Queue);
    ASSERT_GE(queueItem, 0) << "the queue is in the printer list after start-up";
    form.CBprinter->setCurrentIndex(queueItem);

    const QString records = dir.filePath("list.csv");
    QFile file(records);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cp1251::fromUtf8("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n").c_str());
    file.close();
    dialogs.openAnswers.push_back(records);
    form.Bopen->click();
    form.StringGrid1DblClick();

    const Before earlier = before("PrintTarsel");

    form.Bprint->click();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();

    const Outcome printed = waitForJob("PrintTarsel", earlier);
    EXPECT_EQ(printed.jobs.size(), 1u) << "a completed job titled PrintTarsel";
    ASSERT_FALSE(printed.pdf.isEmpty()) << "a PDF in $HOME/PDF";
    EXPECT_EQ(pdfPages(printed.pdf), 2);
}
