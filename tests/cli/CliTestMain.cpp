// Runs the tests of morvel-batch under one QGuiApplication: they measure texts with the
// window's Qt surface to know where the tool must have drawn them.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test prints into a register of its own: cards one test printed are never "issued"
// in the next, whether the tests run one per process or all in one.
class OwnRegisterPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        userData_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", userData_->path().toLocal8Bit());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { userData_.reset(); }
    std::unique_ptr<QTemporaryDir> userData_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tool reads the user's settings folder when it holds settings: the tests' own
    // user has an empty one, whatever the machine's user keeps.
    QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
    // Nor does it keep the cards it prints in the machine's user's register.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OwnRegisterPerTest);
    return RUN_ALL_TESTS();
}
