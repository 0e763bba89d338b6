// The window prints on the paper of its printer's profile, whatever the system's print
// dialog left: through the MorvelPDF queue (scripts/setup-print-queue) and the real
// print dialog, accepted as it shows.
#include "FormFixture.h"

#include "QtPlatform.h"
#include "QtText.h"

#include "PrinterProfile.h"

#include "../PrintQueue.h"

#include <QComboBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {

using namespace print_queue;

// The system's printers; their print dialog is the real one, accepted as it stands.
struct AcceptingPrinters : QtPrinters {
    int dialogsShown = 0;
    std::optional<int> runPrintDialog(QPrinter& printer, QWidget* parent) override
    {
        QTimer accept;
        QObject::connect(&accept, &QTimer::timeout, [this, &accept] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintDialog*>(window); dialog && dialog->isVisible()) {
                    ++dialogsShown;
                    accept.stop();
                    dialog->accept();
                }
        });
        accept.start(20);
        return QtPrinters::runPrintDialog(printer, parent);
    }
};

// "Page size: 242 x 153 pts" of pdfinfo.
std::string pageSize(const QString& pdf)
{
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    const auto match = QRegularExpression("Page size:\\s*([0-9.]+ x [0-9.]+) pts")
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.captured(1).toStdString();
}

class WindowPaper : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!available()) {
            if (required())
                FAIL() << "the print queue " << Queue << " is missing: run scripts/setup-print-queue as root";
            GTEST_SKIP() << "no print queue " << Queue;
        }
        // The profile of a card printer: the card is the page.
        writeFile("Printers.ini", "[MorvelPDF]\npaper=CR80\norigin=paper\noffset-x=0\noffset-y=0\n");
        writeFile("list.csv", cp1251::fromUtf8("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n"
                                               "К-2;ШОФЬОР;Склад;МАРИЯ ТОДОРОВА;04.05.2006\r\n"));
        form = std::make_unique<TForm1>(Platform {dialogs, printers}, dir.path());
        form->show();
        form->CBprinter->setCurrentIndex(form->CBprinter->findText(Queue));
        dialogs.openAnswers.push_back(dir.filePath("list.csv"));
        form->Bopen->click();
    }
    void writeFile(const QString& name, const std::string& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // The page size of the PDF that `print` sends through the queue.
    std::string printedPageSize(const std::function<void()>& print)
    {
        const Before earlier = before("PrintTarsel");
        print();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
        EXPECT_EQ(printers.dialogsShown, 1);
        const Outcome printed = waitForJob("PrintTarsel", earlier);
        return printed.pdf.isEmpty() ? "no PDF" : pageSize(printed.pdf);
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    AcceptingPrinters printers;
    std::unique_ptr<TForm1> form;
};

} // namespace

// morvel-batch print gives the same page for the same profile: 85.6 x 54 mm in whole points.
const std::string CardPage = "242 x 153";

TEST_F(WindowPaper, OneCardsPrint)
{
    form->StringGrid1DblClick();
    EXPECT_EQ(printedPageSize([&] { form->Bprint->click(); }), CardPage);
}

TEST_F(WindowPaper, ABatchOfSelectedCards)
{
    form->StringGrid1->selectionModel()->select(form->StringGrid1->model()->index(1, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    BatchChoice front;
    front.printer = form->CBprinter->currentIndex();
    dialogs.batchAnswers = {front};
    EXPECT_EQ(printedPageSize([&] { form->PrintSelected->trigger(); }), CardPage);
}

TEST_F(WindowPaper, TheCalibrationCard)
{
    form->Bset->click();
    dialogs.pressCalibration = true;
    dialogs.profileAnswers = {std::nullopt}; // "Пробна карта" with the profile as it stands, then Cancel
    EXPECT_EQ(printedPageSize([&] { form->Bprofile->click(); }), CardPage);
}
