// Lists in UTF-8 and UTF-16 in the window: converted to Windows-1251 as they are read,
// said once, not counted as a change, and printed as the Windows-1251 list prints.
#include "FormFixture.h"

#include "ListGridView.h"
#include "QtText.h"

#include <QPushButton>

#include <string>

namespace {

const std::string Sample = "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ ИВАНОВ;01.02.2003\r\n"
                           "К-2;ШОФЬОР;ОТД-Север;МАРИЯ ТОДОРОВА;04.05.2006\r\n"
                           "К-3;ОПЕРАТОР;Склад;ЕЛЕНА;07.08.2009\r\n";

// Writes the byte-order mark, then each UTF-16 code unit as two bytes in the chosen order; К
// (0x041A) becomes 1A 04 little-endian and 04 1A big-endian.
std::string utf16(const std::string& utf8, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : QString::fromStdString(utf8).toStdU16String()) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string {high, low} : std::string {low, high};
    }
    return bytes;
}

class WindowEncodings : public FormFixture {
protected:
    TForm1& openList(const QString& name, const std::string& bytes)
    {
        TForm1& f = createForm();
        f.show();
        open(writeBytes(name, bytes));
        return f;
    }

    // The page printed for a row's card.
    QImage printedCard(TForm1& f, int row)
    {
        f.StringGrid1->setCurrentGridRow(row);
        f.StringGrid1DblClick();
        printers.page = {};
        f.Bprint->click();
        f.BcloseClick();
        return printers.page;
    }
};

} // namespace

TEST_F(WindowEncodings, AUtf8OrUtf16ListOpensAndPrintsAsTheWindows1251OneDoes)
{
    // The Windows-1251 list is the reference: no message about conversion, and its printed card is
    // what every other encoding must reproduce.
    const std::string cp1251Sample = cp1251::fromUtf8(Sample);
    TForm1& original = openList("cp1251.csv", cp1251Sample);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "a Windows-1251 list is not converted";
    const QImage expected = printedCard(original, 2);
    ASSERT_FALSE(expected.isNull());

    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
    };
    const Case cases[] = {
        {"utf-8 with a mark", "\xEF\xBB\xBF" + Sample, "UTF-8"},
        {"utf-8 without a mark", Sample, "UTF-8"},
        {"utf-16 little-endian", utf16(Sample, false), "UTF-16"},
        {"utf-16 big-endian", utf16(Sample, true), "UTF-16"},
    };
    for (const Case& c : cases) {
        dialogs.messages.clear();
        TForm1& f = openList("list.csv", c.bytes);
        // One message per open names the detected encoding; UTF-8 with and without a mark say the
        // same.
        const QString said = QString("Файлът е в ") + c.encoding + " и е преобразуван в Windows-1251.";
        EXPECT_EQ(dialogs.messages, QStringList {said}) << c.name;
        EXPECT_EQ(f.recordText().toBytes(), cp1251Sample) << c.name;
        EXPECT_EQ(f.gridCell(4, 2), "МАРИЯ ТОДОРОВА") << c.name;
        EXPECT_FALSE(f.isWindowModified()) << c.name << ": the conversion alone is no change";
        EXPECT_FALSE(f.isWindowModified()) << c.name;
        EXPECT_EQ(printedCard(f, 2), expected) << c.name;

        // "Старт" reads the file again, converting it as the open did, without a second
        // box, and puts the names in their case.
        f.Bstart->click();
        EXPECT_EQ(dialogs.messages.size(), 1) << c.name;
        EXPECT_EQ(f.gridCell(4, 2), "Мария Тодорова") << c.name;
        EXPECT_EQ(readBytes("list.csv"), c.bytes) << c.name << ": the file on disk stays as it was";

        // "Запази" writes Windows-1251.
        dialogs.saveAnswers.push_back(path("saved.csv"));
        f.Bsave->click();
        EXPECT_EQ(readBytes("saved.csv"), f.recordText().toBytes()) << c.name;
    }
}

TEST_F(WindowEncodings, CharactersWithoutAWindows1251FormAreCountedWithTheirFirstLine)
{
    TForm1& f = openList("list.csv", "К-1;А;Б;В;Г\r\nК-2;Ωmega;Ж;中文;Д\r\n");
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], "Файлът е в UTF-8 и е преобразуван в Windows-1251.\n"
                                   "3 знака нямат форма в Windows-1251 и са заменени с \"?\" (първият на ред 2).");
    EXPECT_EQ(f.gridCell(2, 2), "?mega");
    EXPECT_EQ(f.gridCell(4, 2), "??");
    EXPECT_FALSE(f.isWindowModified());
}
