// What an outside library prints on stderr by itself (a decoder's "big_values too large!"),
// caught while the calls it wraps run, so that the library says it once in its own words:
// nothing of theirs reaches the terminal.
#pragma once

#include <string>

class StderrCatch {
public:
    // From here until destroyed, whatever is written to file descriptor 2 is kept.
    StderrCatch();
    ~StderrCatch();
    StderrCatch(const StderrCatch&) = delete;
    StderrCatch& operator=(const StderrCatch&) = delete;

    // What was caught since the last Take, in this catch and earlier ones; emptied.
    static std::string Take();

private:
    int saved = -1;  // the stderr to go back to; -1: nothing was redirected
};
