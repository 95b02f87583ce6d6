// The stage's recorder: frames of the director's window on the clock, handed to the film
// writer the file's extension picks; the captured sound joins them at the end.
#include "render/stage_recorder.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/window_display.h"
#include "render/director.h"

jStageRecorder::jStageRecorder(jDirector& director) : director(director) {}

jStageRecorder::~jStageRecorder() = default;

int jStageRecorder::Start(const char* path, const VideoOutSettings& chosen) {
    out.reset();
    problem.clear();
    frames = 0;
    holding = false;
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
    bool taken = false;
    while (now >= 0 && int64_t(VideoOutFrameTime(frames, settings.fps)) <= now &&
           (end < 0 || int64_t(VideoOutFrameTime(frames, settings.fps)) < end)) {
        if (!Release()) return 0;
        if (!taken) {
            DCView view;
            if (!GetWindowView(director.hwnd, &view)) {
                problem = "the window shows nothing";
                return 0;
            }
            Hold(view);
        }
        heldSame = taken;  // the frames due at once show the same
        holding = true;
        taken = true;
        ++frames;
    }
    return 1;
}

void jStageRecorder::Hold(const DCView& view) {
    heldPixels.resize(size_t(std::max(view.width, 0)) * size_t(std::max(view.height, 0)));
    for (int y = 0; y < view.height; ++y)
        std::memcpy(heldPixels.data() + size_t(y) * size_t(view.width), view.top + y * view.pitch, size_t(view.width));
    held = view;
    held.top = heldPixels.data();
    held.pitch = view.width;
}

bool jStageRecorder::Release() {
    if (!holding) return true;
    holding = false;
    if (out->Frame(held, heldSame)) return true;
    problem = out->Problem();
    return false;
}

DWORD jStageRecorder::NextDue() const {
    if (!out) return 0;
    const int32_t now = int32_t(timeGetTime() - startTime);
    const int64_t due = VideoOutFrameTime(frames, settings.fps);
    return due > now ? DWORD(due - now) : 0;
}

void jStageRecorder::SetEnd(DWORD ms) { end = ms; }

int jStageRecorder::Stop(const char* soundFile, int32_t soundStartMs) {
    if (!out) {
        if (problem.empty()) problem = "no film is being recorded";
        return 0;
    }
    // The last frame taken shows until now: it is in the film unless its time is the end.
    const int64_t now = int32_t(timeGetTime() - startTime);
    const int64_t last = holding ? int64_t(VideoOutFrameTime(frames - 1, settings.fps)) : 0;
    if (holding && last < (end >= 0 ? std::min(end, now) : now)) Release();
    holding = false;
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
