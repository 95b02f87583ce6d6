// The progress line of a long offscreen run: scene time done of the total and the files
// written, on stderr when it is a terminal, from two seconds of wall time on
// (QUARROW_PROGRESS_AFTER_MS sets another start, 0 for at once).
#pragma once

#include <chrono>

class PlayProgress {
public:
    // `shown`: the line may be shown at all (not --quiet, stderr a terminal, offscreen).
    explicit PlayProgress(bool shown);
    ~PlayProgress();
    PlayProgress(const PlayProgress&) = delete;
    PlayProgress& operator=(const PlayProgress&) = delete;

    // Scene time done and, when known (else 0), the total, in milliseconds; files written so
    // far; film frames taken so far (-1: no film).
    void Update(long doneMs, long totalMs, long files, long filmFrames = -1);
    // Ends the line (before other output follows it).
    void Finish();

    // Whether stderr is a terminal.
    static bool StderrIsTerminal();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled;
    bool visible = false;  // a line is on the terminal
    std::chrono::milliseconds quiet;  // wall time before the line first shows
    Clock::time_point start = Clock::now();
    Clock::time_point last{};
};
