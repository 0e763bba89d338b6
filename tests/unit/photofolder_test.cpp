// The photo folder: which file is a record's photo, and which service numbers never
// name one.
#include "Cp1251.h"
#include "Errors.h"
#include "PhotoFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Service numbers reach the folder in Windows-1251. This turns the UTF-8 literals of the test into
// that encoding.
std::string cp(const std::string& utf8) { return cp1251::fromUtf8(utf8); }

// One byte is written, so the name becomes a regular file that is not empty.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

class PhotoFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/photofolder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // The root holds files outside the photo folder, such as the symlink's target. This gives
        // the escape cases a real place to escape to.
        root = pattern;
        photos = root / "photos";
        fs::create_directory(photos);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    fs::path photos;
};

} // namespace

TEST_F(PhotoFolderTest, FindsThePhotoOfAServiceNumber)
{
    for (const char* name : {
             "К-5000.jpg", "k-5001.JPEG", "K-5002.Png", "ив-7.PNG",  // found
             "K-5003.gif", "K-5004.jpg.txt", "K-5005", ".jpg",       // not photos
             "k-5008.jpg", "K-5008.png",                             // the first name in byte order wins
             "K-5009\u2605.jpg",                                     // no Windows-1251 spelling
             "K\\5010.jpg", "..jpg", "...jpg",                       // names no service number may take
         })
        touch(photos / name);
    // Named like photos, and found as what they are: never opened as one.
    fs::create_directory(photos / "K-5006.jpg");
    touch(root / "outside.jpg");
    // The link points out of the photo folder. It is expected to be found by its name but reported
    // as "a symbolic link", not followed.
    fs::create_symlink(root / "outside.jpg", photos / "K-5007.jpg");
    // A FIFO is also expected to be found by its name and reported as "a FIFO".
    ASSERT_EQ(::mkfifo((photos / "K-5011.png").c_str(), 0600), 0);
    // This name is not valid UTF-8. Asking for the same raw bytes must still find nothing.
    touch(photos / "\xFF\xFE.jpg"); // not UTF-8

    const records::PhotoFolder folder(photos);
    const struct {
        std::string serviceNumber; // Windows-1251
        std::optional<std::string> file;
        std::string notAFile = {};
    } cases[] = {
        {cp("К-5000"), "К-5000.jpg"},
        {cp("к-5000"), "К-5000.jpg"},     // Cyrillic, either case
        {cp("  К-5000  "), "К-5000.jpg"}, // trimmed of spaces
        {"K-5001", "k-5001.JPEG"},
        {"k-5002", "K-5002.Png"},
        {cp("ИВ-7"), "ив-7.PNG"},
        {"K-5008", "K-5008.png"},
        {"K-5003", std::nullopt},
        {"K-5004", std::nullopt},
        {"K-5004.jpg", std::nullopt},
        {"K-5005", std::nullopt},
        {"K-5006", "K-5006.jpg", "a folder"},
        {"K-5007", "K-5007.jpg", "a symbolic link"}, // never followed out of the folder
        {"K-5011", "K-5011.png", "a FIFO"},
        {"K-5009?", std::nullopt},
        {"K\\5010", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {" .. ", std::nullopt},
        {"../outside", std::nullopt},
        {"../photos/K-5001", std::nullopt},
        {std::string("K-5001\0", 7), std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(cp1251::toUtf8(c.serviceNumber));
        const auto found = folder.find(c.serviceNumber);
        // Presence is compared first with ASSERT, so the checks below dereference found only when
        // a file was expected.
        ASSERT_EQ(found.has_value(), c.file.has_value());
        if (found) {
            EXPECT_EQ(found->path, photos / *c.file);
            EXPECT_EQ(found->notAFile, c.notAFile);
        }
    }
    // The regular file as listed: the one its name stood for then.
    struct stat info {};
    ASSERT_EQ(::stat((photos / "К-5000.jpg").c_str(), &info), 0);
    // The identity returned must match the device and inode that stat reports for the regular file
    // that was listed.
    EXPECT_EQ(folder.find(cp("К-5000"))->identity, (base::FileIdentity {info.st_dev, info.st_ino}));
}

TEST(PhotoKey, UnsafeServiceNumbersNameNoFile)
{
    // Spaces are trimmed. "..." is accepted, although "." and ".." are refused, as are names with
    // a slash, a backslash or a NUL.
    EXPECT_EQ(records::photoKey("  K-1 "), "K-1");
    EXPECT_EQ(records::photoKey("..."), "...");
    for (const std::string unsafe : {"", " ", ".", "..", " . ", "a/b", "/etc/passwd", "a\\b", "..\\x"})
        EXPECT_FALSE(records::photoKey(unsafe)) << unsafe;
    // The explicit length keeps the embedded NUL, which a plain literal would end at.
    EXPECT_FALSE(records::photoKey(std::string("a\0b", 3)));
}

TEST_F(PhotoFolderTest, AFolderThatCannotBeListedIsAnError)
{
    // A plain file where the folder should be and a path that does not exist must each throw when
    // listed.
    touch(root / "file");
    for (const fs::path& dir : {root / "none", root / "file"}) {
        try {
            records::PhotoFolder folder(dir);
            ADD_FAILURE() << dir;
        } catch (const base::AppError& e) {
            // rfind at position 0 checks only that the message starts with this prefix. The reason
            // in parentheses is not compared.
            EXPECT_EQ(std::string(e.what()).rfind("Cannot open folder " + dir.string() + " (", 0), 0u) << e.what();
        }
    }
    // A default-constructed folder finds nothing rather than throwing.
    EXPECT_FALSE(records::PhotoFolder().find("K-1"));
}
