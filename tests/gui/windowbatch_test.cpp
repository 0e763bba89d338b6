// The window and morvel-batch give the same record files for the same input.
#include "FormFixture.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>

#include <filesystem>

namespace {

class WindowAndBatch : public FormFixture {
protected:
    // Runs the batch tool with the given arguments and waits up to 60 seconds; callers expect an
    // exit code of 0.
    int batch(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(MORVEL_BATCH, arguments);
        tool.waitForFinished(60000);
        return tool.exitCode();
    }
};

// Covers a title prefix, extra words, brackets, a too-short line, surplus and quoted fields,
// double spaces, Ё, a hyphenated name and a last line without CRLF.
const std::string List = "К-1;ИНЖЕНЕР;Склад;инж.ИВАН ПЕТРОВ ИВАНОВ ДОП;01.02.2003;;\r\n"
                         "К-2;ШОФЬОР;\"ОТД\";МАРИЯ ТОДОРОВА (ВРЕМЕННО);04.05.2006\r\n"
                         "къс\r\n"
                         "К-3;ОПЕРАТОР;Склад; ЕЛЕНА  ИВАНОВА;07.08.2009;x;\"y\"\r\n"
                         "К-4;ОПЕРАТОР;Склад;ЁЛКА ИВАНОВА-ПЕТРОВА";

} // namespace

TEST_F(WindowAndBatch, NameNormalisationGivesTheSameBytes)
{
    // The three ticks in the window and the batch options meant to give the same result; each case
    // pairs one setting of the ticks with its options.
    struct Case {
        bool clearExtra, titleSpace, initial;
        QStringList options;
    };
    const Case cases[] = {
        {true, true, false, {}},
        {false, false, true, {"--keep-extra", "--no-title-space", "--initial"}},
        {true, false, true, {"--no-title-space", "--initial"}},
    };
    for (const auto& c : cases) {
        TForm1& f = createForm();
        open(writeRecords("list.csv", List));
        f.CheckBox1->setChecked(c.clearExtra);
        f.CheckBox2->setChecked(c.titleSpace);
        f.CheckBox3->setChecked(c.initial);
        f.Bstart->click();
        dialogs.saveAnswers.push_back(path("window.csv"));
        f.Bsave->click();

        EXPECT_EQ(batch(QStringList {"normalise", path("list.csv"), "-o", path("batch.csv")} + c.options), 0);
        EXPECT_EQ(readBytes("batch.csv"), readBytes("window.csv")) << c.options.join(' ').toStdString();
        // The output must differ from the input, so that equal bytes show the same normalisation
        // and not two untouched copies.
        EXPECT_NE(readBytes("window.csv"), cp1251::fromUtf8(List));
    }
}

TEST_F(WindowAndBatch, WorkbookImportGivesTheSameBytes)
{
    for (const char* name : {"records.xls", "values.xls", "formulas.xls", "dates1904.xls"}) {
        createForm();
        const auto source = std::filesystem::path(MORVEL_TEST_DATA) / "xls" / name;
        const QString book = path(name);
        std::filesystem::copy_file(source, book.toStdString(), std::filesystem::copy_options::overwrite_existing);
        open(book);
        // Opening a workbook in the window writes a CSV named after its stem, e.g. values.xls
        // gives values.csv.
        const QString csv = QString::fromStdString(std::filesystem::path(name).stem().string() + ".csv");
        const std::string fromWindow = readBytes(csv);
        ASSERT_NE(fromWindow, "<missing>") << name;

        EXPECT_EQ(batch({"import", book, "-o", path("batch.csv")}), 0) << name;
        EXPECT_EQ(readBytes("batch.csv"), fromWindow) << name;
    }
}
