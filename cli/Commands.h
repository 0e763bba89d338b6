#pragma once
// The tool's commands. Each takes the arguments after its name, returns the exit
// status, and throws UsageError or base::AppError for what it cannot do.
#include <QStringList>

namespace batch {

int runImport(const QStringList& arguments);
int runNormalise(const QStringList& arguments);
int runCards(const QStringList& arguments);
int runPrint(const QStringList& arguments);
int runCheck(const QStringList& arguments);
int runCalibration(const QStringList& arguments);
int runRegister(const QStringList& arguments);

} // namespace batch

// The whole tool: the command named by argv[1] run with the rest; the exit status.
int batchMain(int argc, char** argv);
