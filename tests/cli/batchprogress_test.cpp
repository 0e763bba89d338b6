// The progress lines of morvel-batch: rewritten in place on a terminal, one line per
// tenth of the run in a log.
#include "Progress.h"

#include <gtest/gtest.h>

namespace {

using batch::ProgressText;

struct Step {
    const char* state;
    long long elapsedMs;
    std::string written;
};

void expectSteps(ProgressText& text, const std::vector<Step>& steps)
{
    for (const Step& step : steps)
        EXPECT_EQ(text.update(step.state, step.elapsedMs), step.written) << step.state << " at " << step.elapsedMs;
}

TEST(BatchProgress, LogGetsOneLinePerTenthOfTheRun)
{
    ProgressText percent("import", false);
    expectSteps(percent, {
                             {"5%", 500, ""}, // a quick run writes nothing
                             {"15%", 1100, "morvel-batch import: 15%\n"},
                             {"16%", 1150, ""},
                             {"19%", 1500, ""},
                             {"20%", 1501, "morvel-batch import: 20%\n"},
                             {"55%", 1502, "morvel-batch import: 55%\n"},
                             {"58%", 1600, ""},
                             {"100%", 1700, "morvel-batch import: 100%\n"},
                         });
    EXPECT_EQ(percent.end(), "");

    ProgressText pages("cards", false);
    expectSteps(pages, {
                           {"page 1 of 80", 1001, ""},
                           {"page 8 of 80", 1002, "morvel-batch cards: page 8 of 80\n"},
                           {"page 15 of 80", 1003, ""},
                           {"page 16 of 80", 1004, "morvel-batch cards: page 16 of 80\n"},
                           {"page 80 of 80", 1005, "morvel-batch cards: page 80 of 80\n"},
                       });

    // A state that does not say how far the run is stays out of a log.
    ProgressText other("print", false);
    expectSteps(other, {{"sending", 2000, ""}, {"page 3 of 0", 2001, ""}, {"of 5", 2002, ""}});
}

TEST(BatchProgress, TerminalLineIsRewrittenInPlace)
{
    ProgressText text("cards", true);
    expectSteps(text, {
                          {"page 1 of 80", 900, ""},
                          {"page 2 of 80", 1100, "\rmorvel-batch cards: page 2 of 80"},
                          {"page 3 of 80", 1200, ""}, // within a quarter second
                          {"page 9 of 80", 1400, "\rmorvel-batch cards: page 9 of 80"},
                          {"page 10 of 80", 1700, "\rmorvel-batch cards: page 10 of 80"},
                          {"done", 2000, "\rmorvel-batch cards: done         "}, // covers the longer state
                      });
    EXPECT_EQ(text.end(), "\n");
    EXPECT_EQ(ProgressText("cards", true).end(), ""); // no line written, none ended
}

} // namespace
