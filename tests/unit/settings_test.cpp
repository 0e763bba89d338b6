/*
 * Unit tests for the settings code, which handles two files. The text preferences file holds a
 * charset name, a size^bold^ pair for each field slot and a printer name, one per line. The binary
 * dimensions file holds 34 little-endian doubles in 272 bytes. Tests of the pure byte functions
 * check exact bytes and round trips through applyPreferences and applyDimensions. The SettingsDir
 * fixture gives each saveSettings/loadSettings test a fresh folder; those tests fix the order of
 * work: preferences are applied before Dim.ini is read, a failed read or write stops the rest, and
 * out-of-bound values fall back to defaults with one warning each.
 */
#include "Charset.h"
#include "SettingsFiles.h"

#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>

using namespace layout;
namespace fs = std::filesystem;

namespace {

// Collects the names in CharsetNames order, so a reported charsetItem is expected to be a position
// in this list (ANSI_CHARSET 0, OEM_CHARSET 18 in the cases below).
std::vector<std::string> charsetItems()
{
    std::vector<std::string> items;
    for (const auto& c : CharsetNames)
        items.emplace_back(c.name);
    return items;
}

// The second name is held in cp1251, the encoding the tests use for the bytes of the preferences
// file that printer names are matched against.
const std::vector<std::string> printers {"HP LaserJet", cp1251::fromUtf8("Карти Принтер"), "PDF"};

// Renders each byte as two upper-case hex digits, high nibble first, with a space before every
// byte but the first; the bytes 0x47 0x40 give "47 40".
std::string hex(std::string_view bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Gets the eight file bytes of one double by putting it in FieldX[0], which dimensionsBytes writes
// first, so offsets can be checked without spelling out hex.
std::string doubleBytes(double v)
{
    CardLayout l;
    l.FieldX[0] = v;
    return dimensionsBytes(l).substr(0, 8);
}

class SettingsDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six Xs in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/morvel-settings-XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    // Removes the folder recursively, including FIFOs and directories that tests create in place
    // of files.
    void TearDown() override { fs::remove_all(dir); }
    void write(const char* name, std::string_view bytes)
    {
        // Binary mode keeps CR LF and raw bytes exactly as given; the temporary stream is flushed
        // and closed at the end of the statement.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Set fresh in each SetUp; every file a test makes lives under it.
    fs::path dir;
};

} // namespace

TEST(Preferences, DefaultFileBytes)
{
    const CardLayout l;
    // The empty printer name still ends with its own CR LF, so a default file has three lines.
    EXPECT_EQ(preferencesBytes("DEFAULT_CHARSET", l, ""),
              "DEFAULT_CHARSET\r\n8^0^8^0^8^0^8^0^8^0^8^0^8^0^8^0^\r\n\r\n");
}

TEST(Preferences, BoldSlotAndPrinterName)
{
    CardLayout l;
    // Size 10 plus the bold flag worth 1024, written as 10^1^.
    l.FieldFont[0] = 1034;
    const std::string bytes = preferencesBytes("RUSSIAN_CHARSET", l, printers[1]);
    EXPECT_EQ(bytes, "RUSSIAN_CHARSET\r\n10^1^8^0^8^0^8^0^8^0^8^0^8^0^8^0^\r\n" + printers[1] + "\r\n");
}

TEST(Preferences, SpecsRoundTripUnchanged)
{
    CardLayout l;
    l.FieldFont = {1024, -1, 2048, 8, 1032, 0, 1025, 1023};
    const std::string bytes = preferencesBytes("OEM_CHARSET", l, "PDF");
    // Traced from the expected string: 1024 stays 1024^0^, 2048 becomes 1024^1^, 1032 becomes 8^1^
    // and 1025 becomes 1^1^, while -1, 0 and 1023 are written with bold 0.
    EXPECT_NE(bytes.find("1024^0^-1^0^1024^1^8^0^8^1^0^0^1^1^1023^0^"), std::string::npos);

    CardLayout back;
    // Reading back must restore every raw value, -1 and 1023 included; OEM_CHARSET is item 18 and
    // PDF is printer 2.
    const auto read = applyPreferences(bytes, charsetItems(), printers, back);
    EXPECT_EQ(back.FieldFont, l.FieldFont);
    EXPECT_EQ(read.charsetItem, 18);
    EXPECT_EQ(read.printerItem, 2);
}

TEST(Preferences, ReadingLines)
{
    struct Case {
        const char* name;
        std::string bytes;
        int charsetItem;
        int printerItem;
        std::array<std::int32_t, 8> specs;
    };
    const std::array<std::int32_t, 8> defaults {8, 8, 8, 8, 8, 8, 8, 8};
    // Charset and printer match whole names regardless of case, cp1251 Cyrillic included, and a
    // mismatch gives -1. A missing or non-numeric size falls back to 8 while its bold flag still
    // counts (abc^1^ gives 8 + 1024 = 1032). A last pair without its closing caret is still read
    // (12^1 gives 1036). CR LF, LF and lone CR all end lines, and only the first three lines are
    // used.
    const Case cases[] = {
        {"lower-case charset", "russian_charset\r\n\r\n\r\n", 15, -1, defaults},
        {"charset name cut short", "RUSSIAN\r\n", -1, -1, defaults},
        {"empty line 1", "\r\n8^0^\r\nPDF\r\n", -1, 2, defaults},
        {"printer in other case", "ANSI_CHARSET\r\n\r\nhp laserjet\r\n", 0, 0, defaults},
        {"Cyrillic printer in other case", "ANSI_CHARSET\r\n\r\n" + cp1251::fromUtf8("КАРТИ принтер") + "\r\n",
         0, 1, defaults},
        {"unknown printer", "ANSI_CHARSET\r\n\r\nGone\r\n", 0, -1, defaults},
        {"no closing caret", "X\r\n12^1\r\n", -1, -1, {1036, 8, 8, 8, 8, 8, 8, 8}},
        {"invalid size", "X\r\nabc^1^\r\n", -1, -1, {1032, 8, 8, 8, 8, 8, 8, 8}},
        {"empty size, bold", "X\r\n^1^\r\n", -1, -1, {1032, 8, 8, 8, 8, 8, 8, 8}},
        {"empty line 2", "X\r\n\r\n", -1, -1, defaults},
        {"LF line ends", "OEM_CHARSET\n9^0^7^1^\nPDF\n", 18, 2, {9, 1031, 8, 8, 8, 8, 8, 8}},
        {"lone CR line ends", "OEM_CHARSET\r9^0^\rPDF", 18, 2, {9, 8, 8, 8, 8, 8, 8, 8}},
        {"only one line", "SYMBOL_CHARSET", 2, -1, defaults},
        {"empty file", "", -1, -1, defaults},
        {"lines after the third ignored", "ANSI_CHARSET\r\n\r\nPDF\r\n1^1^\r\n", 0, 2, defaults},
    };
    for (const auto& c : cases) {
        CardLayout l;
        const auto read = applyPreferences(c.bytes, charsetItems(), printers, l);
        // found holds in every case, even for the empty string, so it does not depend on what the
        // lines contain.
        EXPECT_TRUE(read.found) << c.name;
        EXPECT_EQ(read.charsetItem, c.charsetItem) << c.name;
        EXPECT_EQ(read.printerItem, c.printerItem) << c.name;
        EXPECT_EQ(l.FieldFont, c.specs) << c.name;
    }
}

TEST(Dimensions, DefaultFileBytes)
{
    const std::string bytes = dimensionsBytes(CardLayout {});
    // Eight doubles each for X, Y, W and H, then CardW and CardH: 34 × 8 = 272 bytes.
    ASSERT_EQ(bytes.size(), 272u);
    EXPECT_EQ(hex(bytes.substr(0, 8)), "00 00 00 00 00 80 47 40");   // FieldX[0] = 47
    EXPECT_EQ(hex(bytes.substr(264, 8)), "00 00 00 00 00 80 4B 40"); // CardH = 55
    // Offsets follow that order: Y starts at 64, W at 128, H at 192, CardW at 256.
    EXPECT_EQ(bytes.substr(64, 8), doubleBytes(21));                  // FieldY[0]
    EXPECT_EQ(bytes.substr(128 + 7 * 8, 8), doubleBytes(25));         // FieldW[7]
    EXPECT_EQ(bytes.substr(192 + 7 * 8, 8), doubleBytes(30));         // FieldH[7]
    EXPECT_EQ(bytes.substr(256, 8), doubleBytes(85));                 // CardW
}

TEST(Dimensions, RoundTrip)
{
    CardLayout l;
    for (int s = 0; s < SlotCount; ++s) {
        l.FieldX[s] = 0.1 * s - 3;
        l.FieldY[s] = 1.0 / (s + 3);
        l.FieldW[s] = -s;
        // Negatives, repeating fractions and values near the bottom of the double range must all
        // come back bit-for-bit, so exact equality is used.
        l.FieldH[s] = 1e-300 * s;
    }
    l.CardW = 85.6;
    l.CardH = 0;
    CardLayout back;
    applyDimensions(dimensionsBytes(l), back);
    EXPECT_EQ(back.FieldX, l.FieldX);
    EXPECT_EQ(back.FieldY, l.FieldY);
    EXPECT_EQ(back.FieldW, l.FieldW);
    EXPECT_EQ(back.FieldH, l.FieldH);
    EXPECT_EQ(back.CardW, 85.6);
    EXPECT_EQ(back.CardH, 0);
}

TEST(Dimensions, ShortFileKeepsCompleteRecordsAndFails)
{
    CardLayout source;
    for (int s = 0; s < SlotCount; ++s) {
        source.FieldX[s] = 100 + s;
        source.FieldY[s] = 200 + s;
    }
    // 100 bytes hold 12 whole records (all of FieldX and FieldY[0..3]) plus 4 stray bytes.
    const std::string bytes = dimensionsBytes(source).substr(0, 100); // 12 records and 4 bytes
    CardLayout l;
    try {
        // The read throws only after applying every complete record, so l ends with those values
        // and defaults after them.
        applyDimensions(bytes, l);
        FAIL() << "a short file must fail";
    } catch (const base::AppError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
    const CardLayout defaults;
    EXPECT_EQ(l.FieldX, source.FieldX);
    for (int s = 0; s < SlotCount; ++s)
        EXPECT_EQ(l.FieldY[s], s < 4 ? source.FieldY[s] : defaults.FieldY[s]) << s;
    EXPECT_EQ(l.FieldW, defaults.FieldW);
    EXPECT_EQ(l.FieldH, defaults.FieldH);
    EXPECT_EQ(l.CardW, 85);
    EXPECT_EQ(l.CardH, 55);
}

TEST(Dimensions, LongerFileSetsAllValues)
{
    CardLayout source;
    source.CardW = 90;
    source.CardH = 60;
    source.FieldH[7] = 31;
    CardLayout l;
    // The eight extra bytes past 272 are ignored, not refused.
    applyDimensions(dimensionsBytes(source) + std::string(8, '\x7F'), l); // 280 bytes
    EXPECT_EQ(l.CardW, 90);
    EXPECT_EQ(l.CardH, 60);
    EXPECT_EQ(l.FieldH[7], 31);
}

TEST(Dimensions, ValuesThatAreNotFiniteKeepTheirDefaults)
{
    CardLayout source;
    source.FieldX[0] = std::numeric_limits<double>::quiet_NaN();
    source.FieldY[1] = std::numeric_limits<double>::infinity();
    source.CardW = -std::numeric_limits<double>::infinity();
    source.FieldW[2] = -5; // finite values are taken as they are
    source.FieldH[3] = 0;
    CardLayout l;
    // NaN and both infinities are skipped and the defaults stay (FieldX[0] 47, FieldY[1] 27, CardW
    // 85).
    applyDimensions(dimensionsBytes(source), l);
    EXPECT_EQ(l.FieldX[0], 47);
    EXPECT_EQ(l.FieldY[1], 27);
    EXPECT_EQ(l.CardW, 85);
    EXPECT_EQ(l.FieldW[2], -5);
    EXPECT_EQ(l.FieldH[3], 0);
}

TEST_F(SettingsDir, NoFilesGiveDefaultsAndTheDefaultCharset)
{
    CardLayout l;
    PreferencesRead prefs;
    // With neither file present nothing throws; prefs ends with found false, charset item 1 and
    // printer -1, and every layout value keeps its default.
    loadSettings(dir, charsetItems(), printers, l, [&](const PreferencesRead& p) { prefs = p; });
    EXPECT_FALSE(prefs.found);
    EXPECT_EQ(prefs.charsetItem, 1);
    EXPECT_EQ(prefs.printerItem, -1);
    EXPECT_EQ(dimensionsBytes(l), dimensionsBytes(CardLayout {}));
    EXPECT_EQ(l.FieldFont, CardLayout {}.FieldFont);
}

TEST_F(SettingsDir, SaveThenLoad)
{
    CardLayout l;
    l.FieldFont[2] = 1040;
    l.FieldX[5] = 12.3;
    saveSettings(dir, "GREEK_CHARSET", l, printers[1]);
    // saveSettings writes exactly the bytes of the pure functions, to Morvel.ini and Dim.ini in
    // the given folder.
    EXPECT_EQ(base::readFileBytes(dir / "Morvel.ini"), preferencesBytes("GREEK_CHARSET", l, printers[1]));
    EXPECT_EQ(base::readFileBytes(dir / "Dim.ini"), dimensionsBytes(l));

    CardLayout back;
    PreferencesRead prefs;
    loadSettings(dir, charsetItems(), printers, back, [&](const PreferencesRead& p) { prefs = p; });
    EXPECT_TRUE(prefs.found);
    // GREEK_CHARSET is item 9.
    EXPECT_EQ(prefs.charsetItem, 9);
    EXPECT_EQ(prefs.printerItem, 1);
    EXPECT_EQ(back.FieldFont[2], 1040);
    EXPECT_EQ(back.FieldX[5], 12.3);
}

TEST_F(SettingsDir, ShortDimensionsFileFailsAfterThePreferencesAreTaken)
{
    write("Morvel.ini", "OEM_CHARSET\r\n9^1^\r\nPDF\r\n");
    write("Dim.ini", dimensionsBytes(CardLayout {}).substr(0, 100));
    CardLayout l;
    PreferencesRead prefs;
    // The preferences reach the callback and the layout before Dim.ini is read, so they survive
    // the short-file error: 9^1^ gives 9 + 1024 = 1033.
    EXPECT_THROW(loadSettings(dir, charsetItems(), printers, l, [&](const PreferencesRead& p) { prefs = p; }),
                 base::AppError);
    EXPECT_EQ(prefs.charsetItem, 18);
    EXPECT_EQ(prefs.printerItem, 2);
    EXPECT_EQ(l.FieldFont[0], 1033);
}

TEST_F(SettingsDir, UnreadablePreferencesSkipTheDimensions)
{
    fs::create_directory(dir / "Morvel.ini"); // exists, but cannot be read as a file
    CardLayout changed;
    changed.CardW = 99;
    write("Dim.ini", dimensionsBytes(changed));
    CardLayout l;
    bool applied = false;
    // The failure on Morvel.ini ends the load before the callback and before Dim.ini, so CardW
    // keeps 85, not the file's 99.
    EXPECT_THROW(loadSettings(dir, charsetItems(), printers, l, [&](const PreferencesRead&) { applied = true; }),
                 base::AppError);
    EXPECT_FALSE(applied);
    EXPECT_EQ(l.CardW, 85);
}

TEST_F(SettingsDir, FailedWriteLeavesTheOldFilesWhole)
{
    CardLayout l;
    saveSettings(dir, "ANSI_CHARSET", l, "");
    const std::string before = base::readFileBytes(dir / "Dim.ini");

    // A preferences file that cannot be replaced stops the close before Dim.ini.
    fs::remove(dir / "Morvel.ini");
    fs::create_directory(dir / "Morvel.ini");
    l.CardW = 50;
    try {
        saveSettings(dir, "ANSI_CHARSET", l, "");
        FAIL() << "writing over a directory must fail";
    } catch (const base::AppError& e) {
        // The message names the path and adds the system's error text in parentheses.
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + (dir / "Morvel.ini").string() + " (Is a directory)");
    }
    EXPECT_EQ(base::readFileBytes(dir / "Dim.ini"), before);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++entries;
    // Only the Morvel.ini directory and the old Dim.ini remain.
    EXPECT_EQ(entries, 2);
}

TEST_F(SettingsDir, ValuesOutOfBoundsTakeTheirDefaultsWithOneWarningEach)
{
    // Sizes read 201, 200, -5, 1023, 8, 0, 1 and 12, with bold on slots 2, 4, 7 and 8; only sizes
    // reported above 200 pt warn, so 200^1^ is kept.
    write("Morvel.ini", "ANSI_CHARSET\r\n201^0^200^1^-5^0^1023^1^8^0^0^0^1^1^12^0^\r\n\r\n");
    CardLayout source;
    source.FieldX[0] = 1e308;
    source.FieldY[1] = -10000.5;
    source.FieldW[2] = 10000;  // at the bound: kept
    source.FieldH[3] = -10000; // at the bound: kept
    source.CardW = 20000;
    source.CardH = -0.5; // within the bounds, however odd: kept
    write("Dim.ini", dimensionsBytes(source));

    CardLayout l;
    const std::vector<std::string> warnings
        = loadSettings(dir, charsetItems(), printers, l, [](const PreferencesRead&) {});
    const std::string prefs = (dir / "Morvel.ini").string();
    const std::string dims = (dir / "Dim.ini").string();
    // Warnings name the file, count fields from 1, and come in slot order with preferences first.
    // -5 is reported as 1019 pt, the size the code derives from it. The ±10000 mm bounds are
    // inclusive.
    EXPECT_EQ(warnings, (std::vector<std::string> {
                            prefs + ": the font size of field 1 is 201 (201 pt), above 200 pt; the default 8 pt is used",
                            prefs + ": the font size of field 3 is -5 (1019 pt), above 200 pt; the default 8 pt is used",
                            prefs + ": the font size of field 4 is 1023 (1023 pt), above 200 pt; the default 8 pt is used",
                            dims + ": the X position of field 1 is 1e+308 mm, beyond ±10000 mm; the default 47 mm is used",
                            dims + ": the Y position of field 2 is -10000.5 mm, beyond ±10000 mm; the default 27 mm is used",
                            dims + ": the card width is 20000 mm, beyond ±10000 mm; the default 85 mm is used",
                        }));
    // Warned slots get the plain default 8 and lose their bold flag; kept slots keep it, so 200^1^
    // gives 1224 and 1^1^ gives 1025.
    EXPECT_EQ(l.FieldFont, (std::array<std::int32_t, 8> {8, 1224, 8, 8, 8, 0, 1025, 12}));
    EXPECT_EQ(l.FieldX[0], 47);
    EXPECT_EQ(l.FieldY[1], 27);
    EXPECT_EQ(l.FieldW[2], 10000);
    EXPECT_EQ(l.FieldH[3], -10000);
    EXPECT_EQ(l.CardW, 85);
    EXPECT_EQ(l.CardH, -0.5);

    // Values within the bounds give no warning.
    saveSettings(dir, "ANSI_CHARSET", CardLayout {}, "");
    // A freshly saved default layout reloads with an empty warning list.
    EXPECT_TRUE(loadSettings(dir, charsetItems(), printers, l, [](const PreferencesRead&) {}).empty());
}

TEST_F(SettingsDir, ShortDimensionsFileStillKeepsItsValuesWithinBounds)
{
    CardLayout source;
    source.FieldX[1] = -1e300;
    write("Dim.ini", dimensionsBytes(source).substr(0, 100));
    CardLayout l;
    EXPECT_THROW(loadSettings(dir, charsetItems(), printers, l, [](const PreferencesRead&) {}), base::AppError);
    // The bound check still runs on records read before the short-file error, so -1e300 becomes
    // the default 36.
    EXPECT_EQ(l.FieldX[1], 36);
}

TEST_F(SettingsDir, FilesThatAreNoRegularFilesOrTooLargeAreRefused)
{
    const auto errorLoading = [&] {
        CardLayout l;
        try {
            loadSettings(dir, charsetItems(), printers, l, [](const PreferencesRead&) {});
        } catch (const base::AppError& e) {
            return std::string(e.what());
        }
        return std::string("<no error>");
    };
    // A FIFO must not keep the program from starting: it is refused, not waited on.
    ASSERT_EQ(::mkfifo((dir / "Morvel.ini").c_str(), 0600), 0);
    // The error names the file and the reason.
    EXPECT_EQ(errorLoading(), "Cannot open file " + (dir / "Morvel.ini").string() + " (not a regular file)");
    fs::remove(dir / "Morvel.ini");

    // 1 MB is far beyond the 272 bytes of a dimensions file.
    write("Dim.ini", dimensionsBytes(CardLayout {}));
    // One byte past 1 MB is refused.
    fs::resize_file(dir / "Dim.ini", (1 << 20) + 1);
    EXPECT_EQ(errorLoading(), "Cannot open file " + (dir / "Dim.ini").string() + " (larger than 1 MB)");
    fs::resize_file(dir / "Dim.ini", 1 << 20);
    // Exactly 1 << 20 bytes passes, so the limit is inclusive, and the zero bytes after the first
    // 272 are ignored.
    EXPECT_EQ(errorLoading(), "<no error>");
}

TEST(Preferences, InvalidCharsetNamesTheFile)
{
    EXPECT_EQ(invalidCharsetMessage("/opt/morvel"), "Invalid CharSet in /opt/morvel/Morvel.ini");
    // Folder-name bytes that are not valid UTF-8 appear as backslash-x hex escapes, keeping the
    // message printable.
    EXPECT_EQ(invalidCharsetMessage("/opt/\xCA\xE0"), "Invalid CharSet in /opt/\\xCA\\xE0/Morvel.ini");
}
