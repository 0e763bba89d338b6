#pragma once
// The progress line on standard error: shown only once a run has taken more than a
// second, so a quick run writes nothing.
#include <QElapsedTimer>

#include <string>

namespace batch {

class Progress {
public:
    explicit Progress(std::string command);
    ~Progress(); // ends the line, when one was written

    // The state of the run, such as "45%" or "page 3 of 80".
    void update(const std::string& state);

private:
    std::string command_;
    std::string shown_;
    qint64 shownAt_ = 0;
    QElapsedTimer clock_;
};

} // namespace batch
