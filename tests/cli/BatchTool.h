#pragma once
// Running morvel-batch as a process, and the files its tests work with.
#include "Cp1251.h"
#include "Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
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
