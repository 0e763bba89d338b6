// morvel-batch as a whole: its help and commands it does not have.
#include "BatchTool.h"

namespace {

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

} // namespace
