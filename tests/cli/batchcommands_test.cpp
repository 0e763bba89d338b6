// morvel-batch as a whole: its help, commands it does not have, and what every command
// shares: where its output goes.
#include "BatchTool.h"

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// For each command, the tool's own help must list it on a line that starts with two spaces and the
// command name, and the command's help must begin with its usage line and mention every option in
// its row; an option not listed here is not checked.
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
        // rfind with a start of 0 looks only at position 0, so it returns 0 exactly when the
        // output starts with the usage line; any other result, npos included, fails.
        EXPECT_EQ(run.out.rfind(std::string("Usage: morvel-batch ") + c.command + " ", 0), 0u) << run.out;
        for (const char* option : c.options)
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
}

// With no arguments the tool exits 2, writes nothing to standard output and puts its usage on
// standard error; a misspelt command name also exits 2 and is quoted back.
TEST(BatchCommands, NoCommandOrAnUnknownOne)
{
    const BatchRun none = runBatch({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("Usage: morvel-batch COMMAND"), std::string::npos);

    expectFailure(runBatch({"normalize", "list.csv"}), 2, "unknown command 'normalize'");
}

// SetUp writes a two-row list and copies records.xls into a fresh temporary folder. It then runs
// each command once with "-o expected" to record the bytes that command writes to an ordinary
// file. Tests compare other output targets with expected[i], so the index of expected follows the
// order of commands.
class BatchOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(dir / "list.csv", List);
        fs::copy_file(fs::path(MORVEL_TEST_DATA) / "xls" / "records.xls", dir / "records.xls");
        // What each command writes to a file of its own.
        for (const auto& c : commands) {
            // Passing dir as the working folder makes the relative names in the arguments, and
            // "expected", resolve inside the temporary folder.
            const BatchRun run = runBatch(c.arguments + QStringList {"-o", "expected"}, dir);
            ASSERT_EQ(run.status, 0) << run.err;
            expected.push_back(readFile(dir / "expected"));
            // Removing the file leaves only list.csv and records.xls in the folder, which
            // DashAndDevicesTakeTheOutputAsAShellWould checks with filesIn.
            fs::remove(dir / "expected");
        }
    }

    // Qt cannot remove names that are no UTF-8.
    void TearDown() override { fs::remove_all(dir); }

    const std::string List = cp("К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ГЕОРГИЕВ;01.02.03\r\nК-18;ИНЖЕНЕР;ОТД;МАРИЯ ИВАНОВА;02.03.04\r\n");
    // commands[0] is normalise and commands[1] is import; the tests branch on i == 1 to expect
    // import's note on standard error, so this order matters.
    const struct Command {
        QStringList arguments;
    } commands[2] {{{"normalise", "list.csv"}}, {{"import", "records.xls"}}};
    std::vector<std::string> expected;
    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
};

// "-" and "/dev/stdout" must both send the same bytes as the ordinary file to standard output.
// "/dev/null" must swallow them, leave no new file in the folder and stay the device it was.
TEST_F(BatchOutputs, DashAndDevicesTakeTheOutputAsAShellWould)
{
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        SCOPED_TRACE(commands[i].arguments.join(' ').toStdString());
        for (const char* output : {"-", "/dev/stdout"}) {
            const BatchRun run = runBatch(commands[i].arguments + QStringList {"-o", output}, dir);
            EXPECT_EQ(run.status, 0) << run.err;
            // records.xls has a cell with a line break, which the import says.
            EXPECT_EQ(run.err, i == 1 ? "morvel-batch import: records.xls: 1 cell held a line break, which became a space\n" : "");
            EXPECT_EQ(run.out, expected[i]) << output;
        }
        const BatchRun run = runBatch(commands[i].arguments + QStringList {"-o", "/dev/null"}, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // lstat does not follow a link, so a symlink or regular file put in the device's place
        // would fail S_ISCHR; /dev/null must still be a character device after the write.
        struct stat st {};
        ASSERT_EQ(::lstat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(filesIn(dir), (std::vector<std::string> {"list.csv", "records.xls"}));
    }
}

// latest.csv is a relative symlink to cards/current.csv, which does not exist yet. Writing through
// the link must create the target with the expected bytes and leave latest.csv a link, not replace
// it with a regular file.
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

// A folder named as output fails with status 1 and the system's reason, and nothing is written
// inside it.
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

// Runs `script` with bash in `dir`, the tool as "$B": bash writes the bytes of names
// that are no UTF-8 ($'\xff'), which QProcess could not pass.
BatchRun runShell(const std::string& script, const fs::path& dir)
{
    // The script is plain ASCII, since names outside UTF-8 are written as $'\x..' escapes that
    // bash expands itself; the tool's path reaches the script as the environment variable B.
    return runBatchProgram("/bin/bash", {"-c", QString::fromLatin1(script.c_str())}, dir,
                           {QString("B=") + MORVEL_BATCH});
}

// The exact bytes of each name are checked. \xFE.csv must equal normalise's output, while
// \xFD.csv, made from the file named by U+FFFD's UTF-8, must differ, which shows the \xFF name was
// not read as U+FFFD. import, given no -o, writes beside its workbook with .csv in place of .xls.
TEST_F(BatchOutputs, NamesThatAreNoUtf8AreTheFilesTheyName)
{
    // Read as UTF-8, \xFF would become U+FFFD, whose UTF-8 is \xEF\xBF\xBD: another file.
    const std::string other = cp("К-99;ДРУГ;ОТД;ДРУГ ЧОВЕК;01.01.01\r\n");
    writeFile(dir / "\xFF.csv", List);
    writeFile(dir / "\xEF\xBF\xBD.csv", other);
    fs::copy_file(dir / "records.xls", dir / "\xCA\xE0.xls");

    // The steps are joined with &&, so the first command that fails stops the script, and its
    // status becomes run.status.
    BatchRun run = runShell(R"("$B" normalise $'\xff.csv' -o $'\xfe.csv' && )"
                            R"("$B" normalise $'\xef\xbf\xbd.csv' -o $'\xfd.csv' && )"
                            R"("$B" import $'\xca\xe0.xls' && )"
                            R"("$B" cards $'\xff.csv' -o $'\xfb.pdf' && )"
                            R"("$B" calibration -o $'\xfa.pdf')",
                            dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(dir / "\xFE.csv"), expected[0]);
    EXPECT_NE(readFile(dir / "\xFD.csv"), expected[0]);
    EXPECT_EQ(readFile(dir / "\xCA\xE0.csv"), expected[1]);
    EXPECT_TRUE(fs::is_regular_file(dir / "\xFB.pdf")) << "the cards of the list named \\xFF";
    EXPECT_TRUE(fs::is_regular_file(dir / "\xFA.pdf")) << "the calibration card";

    // Messages show such bytes escaped, and stay valid UTF-8.
    const struct {
        std::string script;
        int status;
        std::string text;
    } failures[] = {
        {R"("$B" normalise $'\xfc.csv')", 1, R"(Cannot open file \xFC.csv (No such file or directory))"},
        {R"("$B" normalise list.csv -o $'no\xfc/x.csv')", 1,
         R"(Cannot create file no\xFC/x.csv (No such file or directory))"},
        {R"("$B" import $'\xfc.txt')", 2, R"(import reads .xls workbooks; \xFC.txt is none)"},
        {R"("$B" normalise $'\xfc.xls')", 2, R"(\xFC.xls is a workbook)"},
        {R"("$B" cards $'\xfc.xlsx' -o x.pdf)", 2, R"(\xFC.xlsx is a workbook)"},
        {R"("$B" check $'\xfc.ods')", 2, R"(\xFC.ods is a workbook)"},
        {R"("$B" normalise list.csv $'\xfc')", 2, R"(unexpected argument '\xFC')"},
        {R"("$B" normalise list.csv $'--\xfc')", 2, R"(Unknown option '\xFC')"},
        {R"("$B" $'\xfc')", 2, R"(unknown command '\xFC')"},
    };
    // Each message quotes a byte that is no UTF-8 as the four characters \xFC. Status 1 marks a
    // file that cannot be opened or created, and status 2 an argument the tool refuses.
    for (const auto& c : failures) {
        SCOPED_TRACE(c.script);
        expectFailure(runShell(c.script, dir), c.status, c.text);
    }
}

// A FIFO, a character device and a folder are each refused with status 1. Reading a FIFO that has
// no writer would block, and /dev/zero never ends.
TEST_F(BatchOutputs, InputsThatAreNoRegularFilesAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((dir / "list.fifo").c_str(), 0600), 0);
    const struct {
        QStringList arguments;
        std::string text;
    } cases[] = {
        {{"normalise", "list.fifo"}, "Cannot open file list.fifo (not a regular file)"},
        {{"normalise", "/dev/zero"}, "Cannot open file /dev/zero (not a regular file)"},
        {{"normalise", "."}, "Cannot open file . (Is a directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments, dir), 1, c.text);
    }
}

TEST_F(BatchOutputs, RunningOutOfMemorySaysSo)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not run under a 1 GB limit of address space";
#endif
    // A record file just within the 2 GB limit, as a hole that takes no disk space, read
    // under a 1 GB limit of memory.
    writeFile(dir / "big.csv", "");
    // (19 << 30) / 10 is 2 040 109 465 bytes, about 1.9 GiB, just under the 2 GB limit;
    // resize_file extends the empty file as a hole. ulimit -v 1000000 caps the address space at 1
    // 000 000 KiB, too little to hold the file, and the tool must report this with status 1.
    fs::resize_file(dir / "big.csv", (std::uintmax_t(19) << 30) / 10);
    expectFailure(runShell(R"(ulimit -v 1000000; exec "$B" normalise big.csv)", dir), 1,
                  "morvel-batch normalise: not enough memory to normalise the record file");

    // (2 << 30) + 1 is 2 147 483 649 bytes, one past 2 GiB, so the file is refused by its size
    // alone, with no memory limit in place.
    fs::resize_file(dir / "big.csv", (std::uintmax_t(2) << 30) + 1);
    expectFailure(runBatch({"normalise", "big.csv"}, dir), 1, "Cannot open file big.csv (larger than 2 GB)");
}

// Each command's help must name --quiet. Normalising a list that is already normal with --quiet
// must give the list back unchanged and write nothing to standard error.
TEST(BatchCommands, EveryCommandTakesQuiet)
{
    for (const char* command : {"import", "normalise", "cards", "print"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(runBatch({command, "--help"}).out.find("--quiet"), std::string::npos);
    }
    QTemporaryDir temp;
    const std::string list = cp("К-1;ТЕХНИК;ОТД;Иван Иванов;01.01.01\r\n");
    writeFile(fs::path(temp.path().toStdString()) / "list.csv", list);
    const BatchRun run = runBatch({"normalise", "--quiet", "list.csv"}, temp.path().toStdString());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, list);
    EXPECT_EQ(run.err, "");
}

} // namespace
