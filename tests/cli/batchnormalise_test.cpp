// morvel-batch normalise: the record text of the window's normalisation pass, byte for
// byte, under each setting of its three check boxes.
#include "BatchTool.h"

#include "NamePass.h"
#include "RecordText.h"

#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;

// Lines for every rule the options steer, ended by CR LF, a lone LF and a lone CR, the
// last one by nothing; one line is too short to stay.
const std::string List = cp("К-17;ТЕХНИК ТЕЛЕКОМ.;ОТД;ИВАН ПЕТРОВ ГЕОРГИЕВ ДОП;01.02.03;;\r\n"
                            "К-18;ИНЖЕНЕР;\"ОТД\";инж.ИВАН ПЕТРОВ ГЕОРГИЕВ;01.02.03\n"
                            "К-1;2;3;4\r"
                            "К-19;ОПЕРАТОР;ОТД;ЁЛКА ИВАНОВА;\"02.03.04\";");

// The window's Start: the record file's lines through the pass, appended to an empty
// record text.
std::string windowPass(const fs::path& file, const records::NamePassOptions& options)
{
    const records::RecordText read = records::loadRecordFile(file);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < read.count(); ++i)
        lines.emplace_back(read.line(i));
    records::RecordText text;
    for (const std::string& line : records::normaliseLines(lines, options))
        text.appendLine(line);
    return text.toBytes();
}

class BatchNormalise : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(list, List);
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
    fs::path list = dir / "list.csv";
};

TEST_F(BatchNormalise, OptionsAreTheCheckBoxesOfTheWindow)
{
    const struct {
        QStringList options;
        records::NamePassOptions boxes; // clear extra words, title space, initial
    } cases[] = {
        {{}, {true, true, false}},
        {{"--keep-extra"}, {false, true, false}},
        {{"--no-title-space"}, {true, false, false}},
        {{"--initial"}, {true, true, true}},
        {{"--initial", "--keep-extra", "--no-title-space"}, {false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const BatchRun run = runBatch(QStringList {"normalise", qpath(list)} + c.options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, windowPass(list, c.boxes));
    }
}

TEST_F(BatchNormalise, DefaultPassOverAList)
{
    const BatchRun run = runBatch({"normalise", qpath(list)});
    EXPECT_EQ(run.out, cp("К-17;ТЕХНИК ТЕЛЕКОМ.;ОТД;Иван Петров Георгиев;01.02.03\r\n"
                          "К-18;ИНЖЕНЕР;\"ОТД\";инж. Иван Петров Георгиев;01.02.03\r\n"
                          "К-19;ОПЕРАТОР;ОТД;Ёлка Иванова;02.03.04\r\n"));
}

TEST_F(BatchNormalise, OutputFileHoldsWhatStandardOutputWould)
{
    const std::string printed = runBatch({"normalise", "--initial", qpath(list)}).out;
    ASSERT_EQ(runBatch({"normalise", "--initial", qpath(list), "-o", qpath(dir / "clean.csv")}).status, 0);
    EXPECT_EQ(readFile(dir / "clean.csv"), printed);

    // In place, as a nightly clean-up does it: the file is read whole before it is replaced.
    const BatchRun inPlace = runBatch({"normalise", "--initial", qpath(list), "-o", qpath(list)});
    EXPECT_EQ(inPlace.status, 0);
    EXPECT_EQ(inPlace.out, "");
    EXPECT_EQ(readFile(list), printed);
}

TEST_F(BatchNormalise, EmptyFileGivesNoRecords)
{
    writeFile(dir / "empty.csv", "");
    const BatchRun run = runBatch({"normalise", qpath(dir / "empty.csv")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
}

TEST_F(BatchNormalise, WrongArguments)
{
    fs::copy_file(fs::path(MORVEL_TEST_DATA) / "xls" / "records.xls", dir / "records.xls");
    const struct {
        QStringList arguments;
        int status;
        std::string text;
    } cases[] = {
        {{"normalise", "missing.csv"}, 1, "Cannot open file missing.csv"},
        {{"normalise"}, 2, "no record file"},
        {{"normalise", "list.csv", "--initials"}, 2, "Unknown option 'initials'"},
        {{"normalise", "list.csv", "--initial=yes"}, 2, "initial"},
        {{"normalise", "records.xls"}, 2, "morvel-batch import"},
        {{"normalise", "list.csv", "-o", "nowhere/clean.csv"}, 1, "Cannot create file nowhere/clean.csv"},
    };
    const auto before = filesIn(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        expectFailure(runBatch(c.arguments, dir), c.status, c.text);
        EXPECT_EQ(filesIn(dir), before);
    }
    EXPECT_EQ(readFile(list), List);
}

} // namespace
