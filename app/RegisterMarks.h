#pragma once
// The issuing register's marks of a list's service numbers, read in the background so
// that opening a long list never waits for the register: a query for each 100 000 rows,
// each mark kept small (RowMark).
#include "ListGridView.h"
#include "RecordText.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class RegisterMarks : public QObject {
    Q_OBJECT
public:
    explicit RegisterMarks(QObject* parent = nullptr);
    ~RegisterMarks() override; // stops the background and waits for it

    // Reads the marks of the text's lines from the register `spec`; what an earlier
    // start would have given is dropped.
    void start(const std::string& spec, records::RecordText text);
    void stop();

signals:
    // The marks, by list number - 1; or why the register could not be read.
    void finished(std::shared_ptr<std::vector<RowMark>> marks, QString failure);

private:
    void joinWorker();
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> stopWorker_;
    int job_ = 0;
};
