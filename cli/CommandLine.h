#pragma once
// The command line of one command: its options and arguments, read with Qt's parser.
#include "Errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

namespace batch {

// A command line the tool cannot take (an unknown option, a missing argument, a value
// out of range). The tool answers it with exit status 2; other failures give 1.
class UsageError : public base::AppError {
public:
    using base::AppError::AppError;
};

struct CommandInfo {
    QString name;     // "import"
    QString synopsis; // "WORKBOOK.xls [-o OUT.csv]"
    QString summary;  // one paragraph on what the command does
};

class CommandLine {
public:
    CommandLine(CommandInfo info, const QList<QCommandLineOption>& options);

    // Reads the arguments that follow the command's name. Returns false when --help was
    // asked for, after printing the help to standard output. Throws UsageError for an
    // unknown option, a missing value or more arguments than `maxArguments`.
    bool parse(const QStringList& arguments, int maxArguments);

    bool isSet(const QString& option) const { return parser_.isSet(option); }
    QString value(const QString& option) const { return parser_.value(option); }
    // A path or text argument as the bytes it was given in (UTF-8).
    std::string text(const QString& option) const { return value(option).toStdString(); }
    QStringList arguments() const { return parser_.positionalArguments(); }

    // A whole-number option within [min, max]; `fallback` when it is not given.
    int number(const QString& option, int min, int max, int fallback) const;

    QString helpText() const;

private:
    CommandInfo info_;
    QCommandLineParser parser_;
};

// The help of the tool as a whole.
QString toolHelp();

} // namespace batch
