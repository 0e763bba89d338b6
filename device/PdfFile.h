#pragma once
// A PDF file being made, with every write checked: Qt's PDF writer does not report a
// failed write (a full disk gives a truncated file and no error), so it writes into
// this device, which keeps the first failure, and the finished file is then verified
// before anything is done with it. The writer's many small writes are gathered into
// large ones.
#include "Files.h"

#include <QIODevice>
#include <QString>

#include <optional>
#include <string>

class PdfFile : public QIODevice {
public:
    // Creates an empty file of its own (mode 0600) in `folder` and opens it for
    // writing. Throws base::AppError with the reason when it cannot. The file goes with
    // the object, and when a signal ends the process (base::TemporaryFile).
    explicit PdfFile(const QString& folder);

    bool isSequential() const override { return true; }

    // After the writer has ended: flushes the file to disk and checks that every byte
    // reached it and that it is a whole PDF (its header, and a trailer with "%%EOF"
    // at its end). Gives the reason when anything is wrong, nothing when it is whole.
    std::optional<std::string> verify();

    const std::string& path() const { return file_.path(); }
    qint64 bytesWritten() const { return written_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Writes the gathered bytes to the file; false (and the errno kept) on failure.
    bool flushGathered();

    base::TemporaryFile file_;
    qint64 written_ = 0;
    int writeErrno_ = 0; // the first failed write's errno
    std::string gathered_;
};
