// morvel-batch as a whole: its help, commands it does not have, and printing to a
// printer that does not exist.
#include "BatchTool.h"

#include <QPrinterInfo>
#include <QTemporaryDir>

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

TEST(BatchCommands, PrintingNeedsAnInstalledPrinter)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const fs::path dir = temp.path().toStdString();
    writeFile(dir / "list.csv", cp("К-1;ТЕХНИК;ОТД;Иван Петров;01.01.2024\r\n"));
    ASSERT_FALSE(QPrinterInfo::availablePrinterNames().contains("Morvel Test No Such Printer"));

    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"list.csv", "--printer", "Morvel Test No Such Printer"}, 1,
         "there is no printer named 'Morvel Test No Such Printer'"},
        {{"list.csv"}, 2, "--printer NAME is required"},
        {{"list.csv", "--printer", "x", "--copies", "0"}, 2, "--copies must be a whole number from 1 to 999"},
        {{"list.csv", "--printer", "x", "-o", "cards.pdf"}, 2, "Unknown option 'o'"},
        {{"list.csv", "--printer", "x", "--dpi", "300"}, 2, "Unknown option 'dpi'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(QStringList {"print"} + c.arguments, dir), c.status, c.text);
    }
    EXPECT_EQ(filesIn(dir), std::vector<std::string> {"list.csv"});
}

} // namespace
