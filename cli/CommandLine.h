#pragma once
// The command line of one command: its options and arguments, read with Qt's parser.
#include "Errors.h"
#include "RecordText.h"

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

    // Reads the arguments that follow the command's name, each as the bytes it was given
    // in, one character per byte (QString::fromLatin1 of the argv string), so that a file
    // name in any encoding reaches the file system unchanged. Returns false when --help
    // was asked for, after printing the help to standard output. Throws UsageError for an
    // unknown option, a missing value or more arguments than `maxArguments`. --quiet,
    // which every command takes, turns the progress lines off.
    bool parse(const QStringList& arguments, int maxArguments);

    // Whether the option was given; false for one the command does not take.
    bool isSet(const QString& option) const { return names_.contains(option) && parser_.isSet(option); }
    // An option's value as text, decoded from the bytes given.
    QString value(const QString& option) const;
    // An option's value as the bytes given: file names, and texts read byte by byte.
    std::string text(const QString& option) const { return parser_.value(option).toLatin1().toStdString(); }
    // The arguments after the options, as text.
    QStringList arguments() const;
    // The argument `index` after the options as the bytes given: a file name.
    std::string argumentBytes(int index) const;

    // A whole-number option within [min, max]; `fallback` when it is not given.
    int number(const QString& option, int min, int max, int fallback) const;

    QString helpText() const;
    const QString& name() const { return info_.name; }

private:
    CommandInfo info_;
    QCommandLineParser parser_;
    QStringList names_; // of the options the command takes
};

// --encoding auto|utf-8|utf-16|cp1251, for the commands that read a record file.
QCommandLineOption encodingOption();
// The encoding --encoding asks for (auto when it is not given); throws UsageError for
// another value.
records::TextEncoding textEncoding(const CommandLine& line);
// Reads the record file `path` in the encoding --encoding asks for. A file that was
// converted to Windows-1251 is named on one line of standard error, which says what the
// conversion did; the command goes on.
records::RecordText loadRecordFile(const CommandLine& line, const std::string& path);
// That line, for a file read piece by piece: nothing when `report` tells of no conversion.
void noteConversion(const CommandLine& line, const std::string& path, const records::EncodingReport& report);

// The help of the tool as a whole.
QString toolHelp();

} // namespace batch
