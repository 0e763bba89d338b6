#pragma once
// The progress lines on standard error. Nothing is shown until a run has taken more
// than a second, so a quick run writes nothing; --quiet turns them off altogether.
#include <QElapsedTimer>

#include <string>

namespace batch {

// What the progress lines say, apart from the clock and the stream: on a terminal one
// line rewritten in place (with \r); in a log, where \r would pile up, one line ended by
// \n for each tenth of the run reached.
class ProgressText {
public:
    ProgressText(std::string command, bool terminal);

    // The text to write for `state` at `elapsedMs` into the run, "" for none. The state
    // is shown as given ("45%", "page 3 of 80"); in a log it tells how far the run is by
    // its ending: "N%" or "I of N".
    std::string update(const std::string& state, long long elapsedMs);
    // The text that ends the run's output.
    std::string end() const;

private:
    std::string command_;
    bool terminal_;
    std::string shown_;
    long long shownAt_ = 0;
    int tenthsLogged_ = 0;
};

class Progress {
public:
    explicit Progress(std::string command);
    ~Progress(); // ends the line, when one was written

    // The state of the run, such as "45%" or "page 3 of 80".
    void update(const std::string& state);

    // Whether progress lines are off for the rest of the run (--quiet).
    static void setQuiet(bool quiet);

private:
    ProgressText text_;
    QElapsedTimer clock_;
};

} // namespace batch
