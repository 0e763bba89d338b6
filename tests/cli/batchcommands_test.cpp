// morvel-batch as a whole: its help, commands it does not have, and what every command
// shares: where its output goes.
#include "BatchTool.h"

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(BatchCommands, HelpOfEachCommandNamesItsOptions)
{
    const struct {
        const char* command;
        std::vector<const char*> options;
    } cases[] = {
        {"import", {"--output"}},
        {"normalise", {"--output", "--keep-extra", "--no-title-space", "--initial"}},
        {"cards", {"--output", "--rows", "--side", "--back-text", "--sample", "--dpi", "--settings"}},
        {"print", {"--printer", "--rows", "--side", "--back-text", "--sample", "--copies", "--settings"}},
    };
    const BatchRun tool = runBatch({"--help"});
    EXPECT_EQ(tool.status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_NE(tool.out.find(std::string("  ") + c.command + " "), std::string::npos);
        const BatchRun run = runBatch({c.command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(std::string("Usage: morvel-batch ") + c.command + " ", 0), 0u) << run.out;
        for (const char* option : c.options)
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

TEST(BatchCommands, NoCommandOrAnUnknownOne)
{
    const BatchRun none = runBatch({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("Usage: morvel-batch COMMAND"), std::string::npos);

    expectFailure(runBatch({"normalize", "list.csv"}), 2, "unknown command 'normalize'");
}

class BatchOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
        fs::copy_file(fs::path(MORVEL_TEST_DATA) / "xls" / "records.xls", dir / "records.xls");
        // What each command writes to a file of its own.
        for (const auto& c : commands) {
            const BatchRun run = runBatch(c.arguments + QStringList {"-o", "expected"}, dir);
            ASSERT_EQ(run.status, 0) << run.err;
            expected.push_back(readFile(dir / "expected"));
            fs::remove(dir / "expected");
        }
    }

    const std::string List = cp("К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ГЕОРГИЕВ;01.02.03\r\nК-18;ИНЖЕНЕР;ОТД;МАРИЯ ИВАНОВА;02.03.04\r\n");
    const struct Command {
        QStringList arguments;
    } commands[2] {{{"normalise", "list.csv"}}, {{"import", "records.xls"}}};
    std::vector<std::string> expected;
    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

TEST_F(BatchOutputs, DashAndDevicesTakeTheOutputAsAShellWould)
{
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].arguments.join(' ').toStdString());
        for (const char* output : {"-", "/dev/stdout"}) {
            const BatchRun run = runBatch(commands[i].arguments + QStringList {"-o", output}, dir);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, expected[i]) << output;
        }
        const BatchRun run = runBatch(commands[i].arguments + QStringList {"-o", "/dev/null"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        struct stat st {};
        ASSERT_EQ(::lstat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(filesIn(dir), (std::vector<std::string> {"list.csv", "records.xls"}));
    }
}

TEST_F(BatchOutputs, LinkKeepsPointingAtTheFileWritten)
{
    fs::create_directory(dir / "cards");
    fs::create_symlink("cards/current.csv", dir / "latest.csv");
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].arguments.join(' ').toStdString());
        const BatchRun run = runBatch(commands[i].arguments + QStringList {"-o", "latest.csv"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(dir / "latest.csv"));
        EXPECT_EQ(readFile(dir / "cards" / "current.csv"), expected[i]);
    }
}

TEST_F(BatchOutputs, FolderAsOutputIsRefused)
{
    fs::create_directory(dir / "out");
    for (const auto& c : commands) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments + QStringList {"-o", "out"}, dir), 1,
                      "Cannot create file out (Is a directory)");
        EXPECT_TRUE(fs::is_directory(dir / "out"));
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
}

} // namespace
