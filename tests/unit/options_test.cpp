// Options.ini: tolerant reading, and writing that reads back the same.
#include "OptionsFile.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using layout::Options;

TEST(OptionsFile, ReadsWhatItCanAndKeepsUnknownKeys)
{
    // Each kind of line end splits lines here: CRLF, a lone CR and LF. A line without '=' or with
    // an empty key is dropped. Only the first '=' splits, so "a=b" stays one value, and a repeated
    // key keeps its last value.
    const Options read = layout::parseOptions("last-folder=/srv/списъци\r\n"
                                              "no equals sign\n"
                                              "=no key\n"
                                              "print-photos=1\r"
                                              "future-key=a=b\n"
                                              "print-photos=0\n"); // the later line wins
    EXPECT_EQ(read.get(layout::LastFolderOption), "/srv/списъци");
    EXPECT_EQ(read.get(layout::PrintPhotosOption), "0");
    EXPECT_EQ(read.get("future-key"), "a=b");
    EXPECT_EQ(read.get(layout::PhotoFolderOption, "none"), "none");
    // Only three keys are left from the six lines: last-folder, print-photos and future-key.
    EXPECT_EQ(read.values.size(), 3u);
    // Writing and then parsing must give back an equal Options, and the unknown key must come back
    // too.
    EXPECT_EQ(layout::parseOptions(layout::optionsBytes(read)), read);
}

TEST(OptionsFile, AValueWithALineBreakStaysOneLine)
{
    Options options;
    // Written as it is, this newline would start a second line that sets photo-folder again. The
    // test expects it written as a space instead.
    options.set(layout::PhotoFolderOption, "/a\nphoto-folder=/etc");
    const Options back = layout::parseOptions(layout::optionsBytes(options));
    EXPECT_EQ(back.values.size(), 1u);
    EXPECT_EQ(back.get(layout::PhotoFolderOption), "/a photo-folder=/etc");
}

TEST(OptionsFile, AMissingOrBrokenFileIsNoError)
{
    // The process id keeps this directory apart from other runs of the test.
    const auto dir = std::filesystem::temp_directory_path() / ("options-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(layout::loadOptions(dir).values.empty());
    // A directory stands where the file should be. It cannot be read, yet loading must still give
    // empty options.
    std::filesystem::create_directory(dir / layout::OptionsFileName); // a folder, not a file
    EXPECT_TRUE(layout::loadOptions(dir).values.empty());
    std::filesystem::remove(dir / layout::OptionsFileName);
    // Past 1 MB a file is no options file: read as missing, not into memory.
    base::writeFileAtomically(dir / layout::OptionsFileName, "photo-folder=/a\n" + std::string(1 << 20, '#'));
    EXPECT_TRUE(layout::loadOptions(dir).values.empty());

    Options options;
    options.set(layout::LastFolderOption, "/home/оператор");
    // Saving and then loading must keep a non-ASCII value unchanged.
    layout::saveOptions(dir, options);
    EXPECT_EQ(layout::loadOptions(dir), options);
    std::filesystem::remove_all(dir);
}
