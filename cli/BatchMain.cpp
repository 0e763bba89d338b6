// morvel-batch: its commands chosen by name, Qt set up for them, their errors reported.
#include "CommandLine.h"
#include "Commands.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace {

struct Command {
    const char* name;
    std::function<int(const QStringList&)> run;
    bool draws;       // needs fonts and printing
    const char* task; // "not enough memory to <task>"
};

const Command Commands[] {
    {"import", batch::runImport, false, "import the workbook"},
    {"normalise", batch::runNormalise, false, "normalise the record file"},
    {"cards", batch::runCards, true, "write the cards"},
    {"print", batch::runPrint, true, "print the cards"},
    {"check", batch::runCheck, true, "check the cards"},
    {"calibration", batch::runCalibration, true, "print the calibration card"},
    {"register", batch::runRegister, false, "read the register"},
};

// Qt's own notes (a runtime directory it made up, a font it stood in) are not the
// tool's to report: standard error carries the progress line and the one error line.
void quietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "morvel-batch: %s\n", message.toLocal8Bit().constData());
}

void reportError(const char* command, const std::string& message, bool usage)
{
    std::fprintf(stderr, "morvel-batch %s: %s%s\n", command, message.c_str(),
                 usage ? (std::string(" (see 'morvel-batch ") + command + " --help')").c_str() : "");
}

} // namespace

int batchMain(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(batch::toolHelp().toStdString().c_str(), stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(batch::toolHelp().toStdString().c_str(), stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("morvel-batch %s\n", MORVEL_VERSION);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& c : Commands)
        if (name == c.name)
            command = &c;
    if (!command) {
        std::fprintf(stderr, "morvel-batch: unknown command '%s' (see 'morvel-batch --help')\n",
                     base::shownPath(name).c_str());
        return 2;
    }

    // Qt reads some options of its own (-platform, -style ...) from the arguments it is
    // given, so it gets the program's name alone. Nothing is shown on a screen: the
    // offscreen platform serves fonts and printing on a server without a display too.
    qInstallMessageHandler(quietQtNotes);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (command->draws) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(qtArgc, qtArgv);
    } else {
        app = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
    }

    // The arguments as their bytes, one character each: file names in any encoding stay
    // the names they are (CommandLine decodes what is text).
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLatin1(argv[i]);
    try {
        return command->run(arguments);
    } catch (const batch::UsageError& e) {
        reportError(command->name, e.what(), true);
        return 2;
    } catch (const std::bad_alloc&) {
        reportError(command->name, std::string("not enough memory to ") + command->task, false);
        return 1;
    } catch (const std::exception& e) {
        reportError(command->name, e.what(), false);
        return 1;
    }
}
