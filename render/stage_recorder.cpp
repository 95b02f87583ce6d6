// The stage's recorder: frames of the director's window on the clock, handed to the film
// writer the file's extension picks; the captured sound joins them at the end.
#include "render/stage_recorder.h"

#include "platform/clock.h"
#include "platform/window_display.h"
#include "render/director.h"

jStageRecorder::jStageRecorder(jDirector& director) : director(director) {}

jStageRecorder::~jStageRecorder() = default;

int jStageRecorder::Start(const char* path, const VideoOutSettings& chosen) {
    out.reset();
    problem.clear();
    frames = 0;
    end = -1;
    settings = chosen;
    out = OpenVideoOut(path, settings, &problem);
    if (!out) return 0;
    startTime = timeGetTime();
    return 1;
}

int jStageRecorder::Frame() {
    if (!out) return 0;
    if (!problem.empty()) return 0;
    const int32_t now = int32_t(timeGetTime() - startTime);
    DCView view;
    bool same = false;
    while (now >= 0 && int64_t(VideoOutFrameTime(out->Frames(), settings.fps)) <= now &&
           (end < 0 || int64_t(VideoOutFrameTime(out->Frames(), settings.fps)) < end)) {
        if (!same && !GetWindowView(director.hwnd, &view)) {
            problem = "the window shows nothing";
            return 0;
        }
        if (!out->Frame(view, same)) {
            problem = out->Problem();
            return 0;
        }
        same = true;  // the frames due at once show the same
    }
    return 1;
}

DWORD jStageRecorder::NextDue() const {
    if (!out) return 0;
    const int32_t now = int32_t(timeGetTime() - startTime);
    const int64_t due = VideoOutFrameTime(out->Frames(), settings.fps);
    return due > now ? DWORD(due - now) : 0;
}

void jStageRecorder::SetEnd(DWORD ms) { end = ms; }

int jStageRecorder::Stop(const char* soundFile, int32_t soundStartMs) {
    if (!out) {
        if (problem.empty()) problem = "no film is being recorded";
        return 0;
    }
    std::unique_ptr<VideoOut> film = std::move(out);
    frames = film->Frames();
    if (!problem.empty()) return 0;  // the file goes with the writer
    VideoOutSound sound;
    if (soundFile && *soundFile && !ReadVideoOutSound(soundFile, soundStartMs, sound, &problem)) return 0;
    if (!film->Finish(sound)) {
        problem = film->Problem();
        return 0;
    }
    return 1;
}
