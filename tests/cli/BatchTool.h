#pragma once
// Running morvel-batch as a process, and the files its tests work with.
#include "Cp1251.h"
#include "Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

struct BatchRun {
    int status = -1;
    std::string out; // standard output, as bytes
    std::string err; // standard error, UTF-8
};

// Runs `program` with `arguments` in `workDir` and waits for it. The environment is the
// test's own, with `extra` ("NAME=value") added.
inline BatchRun runBatchProgram(const QString& program, const QStringList& arguments,
                                const std::filesystem::path& workDir = {}, const QStringList& extra = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : extra)
        environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    process.setProcessEnvironment(environment);
    if (!workDir.empty())
        process.setWorkingDirectory(QString::fromStdString(workDir.string()));
    process.start(program, arguments);
    BatchRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "morvel-batch did not end normally: " << arguments.join(' ').toStdString();
        return run;
    }
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// Runs the tool with `arguments` in `workDir` and waits for it.
inline BatchRun runBatch(const QStringList& arguments, const std::filesystem::path& workDir = {},
                         const QStringList& extra = {})
{
    return runBatchProgram(MORVEL_BATCH, arguments, workDir, extra);
}

// morvel-batch held at a point of its own (base/Seams.h, tests/cli/SeamsMain.cpp), so that
// a test does what must happen at that moment (stop a server, kill the program) exactly
// there, however fast the machine is.
class HeldRun {
public:
    HeldRun(const char* point, const QStringList& arguments, const std::filesystem::path& workDir,
            const QStringList& extra = {})
        : fifos_(std::filesystem::temp_directory_path() / ("morvel-seam-" + std::to_string(::getpid()) + "-"
                                                          + std::to_string(++count())))
    {
        std::filesystem::create_directories(fifos_);
        ::mkfifo((fifos_ / "reached").c_str(), 0600);
        ::mkfifo((fifos_ / "release").c_str(), 0600);
        // Opened before the program starts, so that its write never blocks on a reader.
        reached_ = ::open((fifos_ / "reached").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : extra)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        environment.insert("MORVEL_TEST_SEAM", QString(point) + ":" + QString::fromStdString(fifos_.string()));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(QString::fromStdString(workDir.string()));
        process_.start(MORVEL_BATCH_SEAMS, arguments);
    }
    ~HeldRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        ::close(reached_);
        if (release_ >= 0)
            ::close(release_);
        std::error_code ignored;
        std::filesystem::remove_all(fifos_, ignored);
    }

    // Waits until the program is held at its point: false when it ended first.
    bool reached()
    {
        for (;;) {
            pollfd wait {reached_, POLLIN, 0};
            if (::poll(&wait, 1, 100) > 0 && (wait.revents & POLLIN)) {
                char name[64];
                return ::read(reached_, name, sizeof name) > 0;
            }
            if (process_.state() == QProcess::NotRunning || process_.waitForFinished(0))
                return false;
        }
    }
    // Lets the program go on.
    void release()
    {
        // Held open until the program ends: a FIFO's bytes go when its last reader and
        // writer close it.
        release_ = ::open((fifos_ / "release").c_str(), O_RDWR | O_CLOEXEC);
        [[maybe_unused]] const ssize_t written = ::write(release_, "g", 1);
    }
    void kill()
    {
        process_.kill();
        process_.waitForFinished();
    }
    // Sends the program a signal and waits for its end.
    QProcess::ExitStatus signal(int number)
    {
        ::kill(static_cast<pid_t>(process_.processId()), number);
        process_.waitForFinished(120000);
        return process_.exitStatus();
    }
    // Waits for the program's end.
    BatchRun finish()
    {
        BatchRun run;
        if (!process_.waitForFinished(120000) || process_.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "morvel-batch did not end normally";
            return run;
        }
        run.status = process_.exitCode();
        run.out = process_.readAllStandardOutput().toStdString();
        run.err = process_.readAllStandardError().toStdString();
        return run;
    }

private:
    static int& count()
    {
        static int made = 0;
        return made;
    }
    std::filesystem::path fifos_;
    QProcess process_;
    int reached_ = -1;
    int release_ = -1;
};

// A run without the line that a first print writes when it made the user's register: a
// test of printing alone reads the rest.
inline BatchRun withoutNewRegisterLine(BatchRun run)
{
    if (run.err.find(": a new register was made at ") != std::string::npos)
        run.err.erase(0, run.err.find('\n') + 1);
    return run;
}

// A failure as the tool must report it: a non-zero status, nothing on standard output
// and one line on standard error that holds `text`.
inline void expectFailure(const BatchRun& run, int status, const std::string& text)
{
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n') << run.err;
}

inline QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

inline void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    base::writeFileAtomically(path, bytes);
}

inline std::string readFile(const std::filesystem::path& path) { return base::readFileBytes(path); }

// The names in a folder, to see that a failed command left nothing behind.
inline std::vector<std::string> filesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Windows-1251 text from UTF-8 source text.
inline std::string cp(const std::string& utf8) { return cp1251::fromUtf8(utf8); }
