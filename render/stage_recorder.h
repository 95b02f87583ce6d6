/// \file
/// Records a stage as a film: what its window shows at a steady rate of scene time, and the
/// sound heard with it, into an animated GIF, an AVI the library reads back, or an MP4, WebM,
/// Matroska or QuickTime film (by the file's extension).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/video_out.h"

class jDirector;

/// A film of one director's window. Start it, call Frame after every `jDirector::Frame` (and
/// wait no longer than NextDue between frames), then Stop with the sound the capture driver
/// wrote meanwhile. Frame k is the window as shown at k / fps seconds after Start on the
/// clock (`timeGetTime`, so the virtual clock gives frame-exact films); a frame time that
/// passes without a call shows what the next call finds. The film lasts until Stop (or
/// SetEnd): stopped 1 s after Start at 30 fps, it has 30 frames. A recorder destroyed before Stop, or a
/// Stop that fails, leaves no file.
class jStageRecorder {
public:
    /// A recorder of `director`'s window; nothing is recorded before Start.
    explicit jStageRecorder(jDirector& director);
    jStageRecorder(const jStageRecorder&) = delete;
    jStageRecorder& operator=(const jStageRecorder&) = delete;
    /// An unfinished film is abandoned and its file removed.
    ~jStageRecorder();

    /// Starts a film into `path` (.gif, .avi, .mp4, .webm, .mkv, .mov), its time 0 now; the
    /// next Frame takes its first frame. 1, or 0 when the file cannot be made (Problem says why).
    int Start(const char* path, const VideoOutSettings& settings = VideoOutSettings());
    /// Takes every frame due by now. 1, or 0 once writing failed.
    int Frame();
    /// Milliseconds until the next frame is due (0: due now).
    DWORD NextDue() const;
    /// The film ends at `ms` milliseconds after Start: no frame is taken at or after it.
    void SetEnd(DWORD ms);
    /// Ends the film and writes it out. `soundFile`: a 16-bit WAV of what was heard (as the
    /// capture driver writes it), whose first sample was played `soundStartMs` milliseconds
    /// after Start (negative: before); null for a silent film. 1, or 0 on failure (the file is
    /// removed; Problem says why).
    int Stop(const char* soundFile = nullptr, int32_t soundStartMs = 0);
    /// Whether a film is being recorded (started, not yet stopped).
    int Recording() const { return out != nullptr; }
    /// Frames taken so far (after Stop: the frames of the film).
    long Frames() const { return frames; }
    /// What failed last, e.g. "cannot write it: No space left on device"; empty when nothing did.
    const char* Problem() const { return problem.c_str(); }

private:
    void Hold(const DCView& view);
    bool Release();

    jDirector& director;
    std::unique_ptr<VideoOut> out;
    VideoOutSettings settings;
    DWORD startTime = 0;
    int64_t end = -1;  // milliseconds after the start; -1: open
    long frames = 0;   // taken (the held one too); after Stop, the film's
    std::string problem;
    // The frame taken last waits until the next is due: a film stopped at its time ends
    // before it.
    DCView held;
    std::vector<BYTE> heldPixels;
    bool holding = false;
    bool heldSame = false;
};
