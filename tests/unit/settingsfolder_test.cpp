// Where the settings files are read from and written to.
#include "SettingsFolder.h"

#include "Errors.h"
#include "SettingsFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh tree under the temporary folder, named by process id and test name, so
// separate tests and concurrent runs never share files.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path()
            / ("settingsfolder-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes whatever an aborted earlier run left, so the user's folder is
        // sure to start out absent.
        fs::remove_all(root);
        // Only the program folder exists at the start; the user's folder, root/user/Morvel, is
        // made by a test or by writeSettingsFolder.
        fs::create_directories(root / "program");
        folders = {root / "program", root / "user" / "Morvel"};
    }
    void TearDown() override { fs::remove_all(root); }

    // touch makes the parent folders and then writes one byte, so the settings file exists and is
    // not empty.
    static void touch(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    fs::path root;
    layout::SettingsFolders folders;
};

} // namespace

// The user's folder wins only when it holds a settings file; either of the two names alone is
// enough, and an empty user path answers the program folder.
TEST_F(SettingsFolderTest, TheUsersFolderIsReadWhenItHoldsSettings)
{
    EXPECT_EQ(layout::settingsReadFolder(folders), folders.program);
    fs::create_directories(folders.user); // an empty folder holds nothing
    EXPECT_EQ(layout::settingsReadFolder(folders), folders.program);
    for (const char* name : {layout::DimensionsFileName, layout::PreferencesFileName}) {
        // Removing the previous round's file tests each file name on its own.
        fs::remove_all(folders.user);
        touch(folders.user / name);
        EXPECT_EQ(layout::settingsReadFolder(folders), folders.user) << name;
    }
    EXPECT_EQ(layout::settingsReadFolder({folders.program, {}}), folders.program);
}

// The program folder is tried first; when its writer throws, the user's folder is created and then
// written.
TEST_F(SettingsFolderTest, WritingFallsBackToTheUsersFolderOnly)
{
    std::vector<fs::path> tried;
    auto refuseProgram = [&](const fs::path& dir) {
        tried.push_back(dir);
        if (dir == folders.program)
            throw base::AppError("Cannot create file program");
        EXPECT_TRUE(fs::is_directory(dir)); // made before it is written
    };
    EXPECT_EQ(layout::writeSettingsFolder(folders, refuseProgram), folders.user);
    EXPECT_EQ(tried, (std::vector<fs::path> {folders.program, folders.user}));

    // Once the user's folder holds settings, it is the one written; its failure is final.
    touch(folders.user / layout::DimensionsFileName);
    // Once the user's folder holds a dimensions file, it is the only folder tried, so its error is
    // not caught and the program folder is never called.
    tried.clear();
    auto refuseAll = [&](const fs::path& dir) {
        tried.push_back(dir);
        throw base::AppError("Cannot create file " + dir.string());
    };
    EXPECT_THROW(layout::writeSettingsFolder(folders, refuseAll), base::AppError);
    EXPECT_EQ(tried, std::vector<fs::path> {folders.user});
}

// When every folder refuses, the one AppError carries both paths in its message.
TEST_F(SettingsFolderTest, WhenNoFolderTakesThemTheErrorNamesEveryFailure)
{
    auto refuseAll = [](const fs::path& dir) { throw base::AppError("Cannot create file " + dir.string()); };
    try {
        layout::writeSettingsFolder(folders, refuseAll);
        FAIL() << "no error";
    } catch (const base::AppError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(folders.program.string()), std::string::npos);
        EXPECT_NE(message.find(folders.user.string()), std::string::npos);
    }
    // Without a user's folder there is nowhere else to go.
    int calls = 0;
    // With an empty user path the writer runs exactly once, for the program folder, and its error
    // reaches the caller.
    EXPECT_THROW(layout::writeSettingsFolder({folders.program, {}}, [&](const fs::path& dir) {
        ++calls;
        refuseAll(dir);
    }),
                 base::AppError);
    EXPECT_EQ(calls, 1);
}
