#include "tools/play_progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr auto quietStart = std::chrono::seconds(2);  // a short run shows nothing
constexpr auto refresh = std::chrono::milliseconds(250);

// QUARROW_PROGRESS_AFTER_MS replaces the two quiet seconds (0: from the first frame), so a test
// or a fast machine sees the line whatever the run's wall time.
std::chrono::milliseconds QuietStart() {
    const char* text = std::getenv("QUARROW_PROGRESS_AFTER_MS");
    if (!text || !*text) return quietStart;
    char* end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (*end || ms < 0) return quietStart;
    return std::chrono::milliseconds(ms);
}
}  // namespace

PlayProgress::PlayProgress(bool shown) : enabled(shown), quiet(QuietStart()) {}

PlayProgress::~PlayProgress() { Finish(); }

bool PlayProgress::StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void PlayProgress::Update(long doneMs, long totalMs, long files, long filmFrames) {
    if (!enabled) return;
    const Clock::time_point now = Clock::now();
    if (now - start < quiet || (visible && now - last < refresh)) return;
    last = now;
    char total[32] = "";
    if (totalMs > 0) std::snprintf(total, sizeof total, " of %.1f", double(totalMs) / 1000.0);
    char film[48] = "";
    if (filmFrames >= 0) std::snprintf(film, sizeof film, ", %ld film frame%s", filmFrames, filmFrames == 1 ? "" : "s");
    std::fprintf(stderr, "\rquarrow-play: %.1f%s s of scene time played, %ld file%s written%s\033[K", double(doneMs) / 1000.0,
                 total, files, files == 1 ? "" : "s", film);
    std::fflush(stderr);
    visible = true;
}

void PlayProgress::Finish() {
    if (!visible) return;
    std::fputs("\r\033[K", stderr);  // the line goes: what follows takes its place
    std::fflush(stderr);
    visible = false;
}
