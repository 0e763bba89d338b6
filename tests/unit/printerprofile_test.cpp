// Printer profiles and Printers.ini: the defaults that print today's page, the file
// written and read back, and a file damaged or written by hand.
#include "Placement.h"
#include "PrinterProfile.h"

#include "Errors.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>

using namespace layout;

namespace {

namespace fs = std::filesystem;

// A profile with every setting away from its default.
PrinterProfile cardPrinter()
{
    PrinterProfile profile;
    profile.origin = PageOrigin::Paper;
    profile.offset = {0, 0};
    profile.frontCorrection = {0.35, -1.2};
    profile.backCorrection = {-0.1, 2.5};
    profile.paper = {PaperKind::CR80, 85.6, 54};
    profile.landscape = true;
    profile.duplex = Duplex::ShortEdge;
    profile.backRotated = true;
    return profile;
}

class PrintersFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("morvel-printers-" + std::to_string(::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

} // namespace

TEST(PrinterProfile, DefaultsPlaceTheCardAsThePrinterAlwaysHas)
{
    const PrinterProfile profile;
    EXPECT_EQ(profile.origin, PageOrigin::Printable);
    EXPECT_EQ(profile.paper.kind, PaperKind::PrinterDefault);
    EXPECT_FALSE(profile.landscape);
    EXPECT_EQ(profile.duplex, Duplex::Off);
    EXPECT_FALSE(profile.backRotated);
    // Both sides sit exactly 50 and 60 mm from the origin: the same extended values
    // as the page offset of the printed page.
    for (bool back : {false, true}) {
        const output::PageOffset offset = output::pageOffset(profile, back);
        EXPECT_EQ(offset.x, output::PageOffsetXMm);
        EXPECT_EQ(offset.y, output::PageOffsetYMm);
    }
    // A printer without a section has the default profile.
    EXPECT_EQ(profileOf({{"Office", cardPrinter()}}, "Other"), PrinterProfile {});
    EXPECT_EQ(profileOf({{"Office", cardPrinter()}}, "Office"), cardPrinter());
}

TEST(PrinterProfile, EachSideGetsItsOwnCorrection)
{
    PrinterProfile profile = cardPrinter();
    profile.offset = {50, 60};
    const output::PageOffset front = output::pageOffset(profile, false);
    const output::PageOffset back = output::pageOffset(profile, true);
    EXPECT_NEAR(static_cast<double>(front.x), 50.35, 1e-12);
    EXPECT_NEAR(static_cast<double>(front.y), 58.8, 1e-12);
    EXPECT_NEAR(static_cast<double>(back.x), 49.9, 1e-12);
    EXPECT_NEAR(static_cast<double>(back.y), 62.5, 1e-12);
}

TEST(PrinterProfile, TheFileReadsBackAsItWasWritten)
{
    PrinterProfile lettered;
    lettered.paper = {PaperKind::Letter, 215.9, 279.4};
    lettered.duplex = Duplex::LongEdge;
    lettered.offset = {12.345678901234567, -0.001};
    PrinterProfile custom;
    custom.paper = {PaperKind::Custom, 100.5, 70};
    const PrinterProfiles profiles {
        {"Card_Printer", cardPrinter()},
        {"Office Laser [2nd floor]", lettered},
        {"Принтер", custom},
        {"Plain", {}},
    };
    const std::string text = printerProfilesText(profiles);
    EXPECT_EQ(parsePrinterProfiles(text), profiles);
    EXPECT_EQ(printerProfilesText(parsePrinterProfiles(text)), text);

    // The form an operator reads and edits.
    EXPECT_NE(text.find("[Card_Printer]\norigin=paper\noffset-x=0\noffset-y=0\nfront-correction-x=0.35\n"
                        "front-correction-y=-1.2\nback-correction-x=-0.1\nback-correction-y=2.5\npaper=CR80\n"
                        "orientation=landscape\nduplex=short\nback-rotated=yes\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("paper=100.5x70\n"), std::string::npos);
    EXPECT_NE(text.find("offset-x=12.345678901234567\n"), std::string::npos);
}

TEST(PrinterProfile, DamagedAndUnknownLinesKeepTheDefaults)
{
    const std::string text = "\xEF\xBB\xBF"
                             "offset-x=1\r\n"                // before any section: no printer's
                             "garbage without an equals sign\r\n"
                             "[]\r\n"                        // no name: read and dropped
                             "offset-x=2\r\n"
                             "[Office]\r\n"
                             "  offset-x = 12.5  \r\n"
                             "offset-y=abc\r\n"              // kept at 60
                             "front-correction-x=1e3\r\n"    // no exponents: kept at 0
                             "front-correction-y=nan\r\n"
                             "back-correction-x=10000.5\r\n" // beyond 10 m
                             "back-correction-y=+0.5\r\n"
                             "paper=0x54\r\n"
                             "orientation=sideways\r\n"
                             "duplex=maybe\r\n"
                             "back-rotated=perhaps\r\n"
                             "colour=red\r\n"                // unknown key
                             "; a comment\r\n"
                             "# another = one\r\n"
                             "[Card]\n"
                             "origin=PAPER\n"
                             "paper=cr80\n"
                             "paper=Letter\n"                // the last one counts
                             "duplex=Long\n"
                             "[Office]\n"                    // a second section of the same printer
                             "back-rotated=yes\n"
                             "[Torn";                        // a header never closed
    const PrinterProfiles profiles = parsePrinterProfiles(text);

    PrinterProfile office;
    office.offset.x = 12.5;
    office.backCorrection.y = 0.5;
    office.backRotated = true;
    PrinterProfile card;
    card.origin = PageOrigin::Paper;
    card.paper = {PaperKind::Letter, 215.9, 279.4};
    card.duplex = Duplex::LongEdge;
    EXPECT_EQ(profiles, (PrinterProfiles {{"Office", office}, {"Card", card}}));
}

// One reading of a length for Printers.ini, Card.ini, the command line and the window's
// millimetre edits (which give the decimals they take).
TEST(Millimetres, EitherDecimalSeparatorAndNothingElse)
{
    struct Case {
        const char* text;
        std::optional<double> length;
        int decimals = AnyDecimals;
    };
    const Case cases[] = {
        {"85.6", 85.6, 1},  {"85,6", 85.6, 1},   {" 54 ", 54, 1},      {"85,", 85, 1},       {",5", 0.5, 2},
        {"-0,25", -0.25, 2}, {"-0", 0, 2},       {"1.5", 1.5, 2},      {"85.65", {}, 1},     {"1,000", {}, 2},
        {"1.2.3", {}, 2},    {"1,2,3", {}, 2},   {"5e1", {}, 1},       {"", {}, 1},          {",", {}, 1},
        {"-", {}, 1},        {"8 5", {}, 1},     {"85мм", {}, 1},      {"--1", {}, 2},       {"+-1", {}, 2},
        // What the files hold: a sign, a tab, any decimals, but no exponent and nothing
        // beyond ±10 000 mm.
        {"+90", 90},         {"7,5", 7.5},       {"\t-3\t", -3},       {"12.300000000000001", 12.300000000000001},
        {"10000", 10000},    {"-10000", -10000}, {"10000.01", {}},     {"inf", {}},          {"-inf", {}},
        {"nan", {}},         {"1e2", {}},        {"0x10", {}},         {"1 2", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMillimetres(c.text, c.decimals), c.length) << c.text;
    EXPECT_FALSE(std::signbit(*parseMillimetres("-0", 1)));

    // Written as it reads back, never with an exponent the reading refuses.
    for (double value : {0.0001, 85.6, -3.0, 1e-7, 12.300000000000001, 9999.99})
        EXPECT_EQ(parseMillimetres(millimetresText(value)), value) << millimetresText(value);

    // A comma parts the two lengths of a pair: it is no decimal separator there.
    EXPECT_FALSE(parseMillimetresPair("12,5,-3"));
    const PrinterProfiles profiles = parsePrinterProfiles("[P]\noffset-x=12,5\nfront-correction-y=-0,3\n");
    EXPECT_EQ(profiles.at("P").offset.x, 12.5);
    EXPECT_EQ(profiles.at("P").frontCorrection.y, -0.3);
}

TEST(PrinterProfile, ValuesOfTheFileAndTheCommandLine)
{
    EXPECT_EQ(parsePaper("A4"), (Paper {PaperKind::A4, 210, 297}));
    EXPECT_EQ(parsePaper("letter"), (Paper {PaperKind::Letter, 215.9, 279.4}));
    EXPECT_EQ(parsePaper("CR80"), (Paper {PaperKind::CR80, 85.6, 54}));
    EXPECT_EQ(parsePaper("85.6x54"), (Paper {PaperKind::Custom, 85.6, 54}));
    EXPECT_EQ(parsePaper("100X70"), (Paper {PaperKind::Custom, 100, 70}));
    EXPECT_EQ(parsePaper("default"), Paper {});
    EXPECT_EQ(parsePaper("85,6x54"), (Paper {PaperKind::Custom, 85.6, 54}));
    for (const char* bad : {"", "A5", "85.6", "x54", "85.6x", "0x54", "-85.6x54", "85.6x54x2"})
        EXPECT_FALSE(parsePaper(bad)) << bad;

    EXPECT_EQ(parseMillimetresPair("0,0"), (Millimetres {0, 0}));
    EXPECT_EQ(parseMillimetresPair(" 12.5 , -3 "), (Millimetres {12.5, -3}));
    for (const char* bad : {"", "1", "1,", ",1", "1;2", "1,2,3", "a,b"})
        EXPECT_FALSE(parseMillimetresPair(bad)) << bad;

    EXPECT_EQ(parseOrigin("printable"), PageOrigin::Printable);
    EXPECT_EQ(parseOrigin("Paper"), PageOrigin::Paper);
    EXPECT_FALSE(parseOrigin("page"));
    EXPECT_EQ(parseDuplex("off"), Duplex::Off);
    EXPECT_EQ(parseDuplex("short"), Duplex::ShortEdge);
    EXPECT_FALSE(parseDuplex("two-sided"));
    EXPECT_EQ(paperSize(Paper {}), std::nullopt);
    EXPECT_EQ(paperSize(Paper {PaperKind::CR80, 85.6, 54}), (Millimetres {85.6, 54}));
}

TEST(PrinterProfile, ACardMustLieOnItsPaper)
{
    const Millimetres card {85, 55};
    const std::string cr80Off = "the card 85 x 55 mm at 0, -2.1 mm from the paper's corner lies off the paper 85.6 x 54 mm";
    const struct {
        Millimetres paper, corner;
        std::optional<std::string> problem;
    } cases[] {
        {{85.6, 54}, {0, 0}, std::nullopt},   // a CR80 card printer and the default card, 1 mm taller
        {{85.6, 54}, {0, -2}, std::nullopt},  // 2 mm past the edge, a calibration's correction
        {{85.6, 54}, {0, -2.1}, cr80Off},
        {{210, 297}, {50, 60}, std::nullopt}, // the window's own page
        {{210, 297}, {127, 60}, std::nullopt},
        {{210, 297}, {127.5, 60}, "the card 85 x 55 mm at 127.5, 60 mm from the paper's corner lies off the paper 210 x 297 mm"},
        {{210, 297}, {10000, 60}, "the card 85 x 55 mm at 10000, 60 mm from the paper's corner lies off the paper 210 x 297 mm"},
        {{1, 1}, {0, 0}, "the paper 1 x 1 mm is smaller than the card 85 x 55 mm"},
        {{10000, 0.01}, {0, 0}, "the paper 10000 x 0.01 mm is smaller than the card 85 x 55 mm"},
        {{0.001, 0.001}, {0, 0}, "the paper 0.001 x 0.001 mm is smaller than the card 85 x 55 mm"},
        {{81, 51}, {-2, -2}, std::nullopt}, // smaller by the overhang on each side: still
        {{80.9, 51}, {-2, -2}, "the paper 80.9 x 51 mm is smaller than the card 85 x 55 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.paper.x << " x " << c.paper.y << " at " << c.corner.x << ", " << c.corner.y);
        EXPECT_EQ(cardOffThePaper({c.paper, c.corner, card}), c.problem);
    }

    // A profile's paper, turned as it says, with each side's correction; the printer's
    // default paper is the printer's to know.
    PrinterProfile cr80;
    cr80.paper = *parsePaper("CR80");
    cr80.offset = {0, 0};
    EXPECT_EQ(cardOffTheProfilesPaper(cr80, card), std::nullopt);
    cr80.backCorrection = {0, -2.1};
    EXPECT_EQ(cardOffTheProfilesPaper(cr80, card), cr80Off);
    cr80.backCorrection = {};
    cr80.landscape = true;
    EXPECT_EQ(cardOffTheProfilesPaper(cr80, card), "the paper 54 x 85.6 mm is smaller than the card 85 x 55 mm");
    PrinterProfile far;
    far.offset = {10000, 60};
    EXPECT_EQ(cardOffTheProfilesPaper(far, card), std::nullopt);
}

TEST_F(PrintersFile, SavedProfilesKeepTheOtherPrinters)
{
    EXPECT_TRUE(loadPrinterProfiles(dir).empty()) << "no file, no profiles";
    savePrinterProfile(dir, "Office", cardPrinter());
    PrinterProfile moved;
    moved.offset = {40, 30};
    savePrinterProfile(dir, "Card", moved);
    savePrinterProfile(dir, "Office", moved);
    EXPECT_EQ(loadPrinterProfiles(dir), (PrinterProfiles {{"Card", moved}, {"Office", moved}}));
}

TEST_F(PrintersFile, AFileThatCannotBeReadIsNoProfilesAndIsNotReplaced)
{
    // A folder where the file should be: reading gives nothing, saving refuses.
    fs::create_directory(dir / PrintersFileName);
    EXPECT_TRUE(loadPrinterProfiles(dir).empty());
    EXPECT_THROW(savePrinterProfile(dir, "Office", cardPrinter()), base::AppError);
    EXPECT_TRUE(fs::is_directory(dir / PrintersFileName));
    fs::remove(dir / PrintersFileName);

    // A file too large to be a profile file is not read, and not replaced, not even by
    // the window's closing, which writes the profiles it holds: none.
    const std::string huge = "[Office]\noffset-x=1\n" + std::string(2 << 20, '#');
    base::writeFileAtomically(dir / PrintersFileName, huge);
    EXPECT_TRUE(loadPrinterProfiles(dir).empty());
    EXPECT_THROW(savePrinterProfile(dir, "Office", cardPrinter()), base::AppError);
    savePrinterProfiles(dir, {});
    EXPECT_EQ(fs::file_size(dir / PrintersFileName), huge.size());

    // Each reason, for those who must know why.
    const std::string file = (dir / PrintersFileName).string();
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
    } cases[] {
        {"over 1 MB", huge, "Cannot open file " + file + " (larger than 1 MB)"},
        {"a NUL byte", std::string("[Office]\0\n", 10), "Cannot open file " + file + " (not UTF-8 text)"},
        {"Windows-1251", "[\xCA\xE0\xF0\xF2\xE8]\n", "Cannot open file " + file + " (not UTF-8 text)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::writeFileAtomically(dir / PrintersFileName, c.bytes);
        try {
            readPrinterProfiles(dir);
            ADD_FAILURE() << "read";
        } catch (const base::AppError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
    base::writeFileAtomically(dir / PrintersFileName, "\xEF\xBB\xBF[Карти]\norigin=paper\n");
    EXPECT_EQ(readPrinterProfiles(dir).at("Карти").origin, PageOrigin::Paper);

    // A printer name that cannot stand in a section header is never written.
    fs::remove(dir / PrintersFileName);
    EXPECT_THROW(savePrinterProfile(dir, "two\nlines", {}), base::AppError);
    EXPECT_FALSE(fs::exists(dir / PrintersFileName));
}
