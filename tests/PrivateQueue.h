#pragma once
// A print queue of a test's own, made and removed by the test: a cups-pdf printer that
// is set to refuse jobs, or stopped so that it holds them, and so never prints. Making
// one needs the print system's administrator (root); tests skip without.
#include <cups/cups.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace print_queue {

inline bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class PrivateQueue {
public:
    enum class State { Refusing, Stopped };

    // A queue named after the test and the process, so that parallel runs never meet.
    PrivateQueue(const char* purpose, State state)
        : name_(std::string("MorvelTest") + purpose + std::to_string(::getpid()))
    {
        if (::geteuid() != 0)
            return;
        const QString queue = QString::fromStdString(name_);
        made_ = run("lpadmin", {"-p", queue, "-v", "cups-pdf:/", "-P", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd",
                                "-E"})
            && run(state == State::Refusing ? "cupsreject" : "cupsdisable", {queue});
    }
    ~PrivateQueue()
    {
        if (::geteuid() != 0)
            return;
        const QString queue = QString::fromStdString(name_);
        run("cancel", {"-a", queue});
        run("lpadmin", {"-x", queue});
    }
    PrivateQueue(const PrivateQueue&) = delete;
    PrivateQueue& operator=(const PrivateQueue&) = delete;

    bool made() const { return made_; }
    const std::string& name() const { return name_; }

    // The jobs the queue holds that have not ended.
    int pendingJobs() const
    {
        cups_job_t* jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        return count;
    }

private:
    std::string name_;
    bool made_ = false;
};

} // namespace print_queue
