/// \file
/// Films of what a window shows: frames of its 8-bit surface at a steady rate, then the sound
/// heard with them, into a file whose kind its extension names (.gif, .avi, .mp4, .webm, .mkv,
/// .mov). One table of kinds decides which writer takes a name; a failed or unfinished film
/// leaves no file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"

/// How a film is made.
struct VideoOutSettings {
    int fps = 30;  ///< frames a second (1 to 1000); a GIF's delays are hundredths of a second
    ///@{
    /// The picture's size in the film; 0 x 0: the window's. The window is scaled to it by
    /// whole factors where the size allows, else to the nearest pixel.
    int width = 0;
    int height = 0;
    ///@}
    int quality = -1;  ///< constant rate factor of the video encoders (0 best); -1: their default
    /// The kind of film as an extension ("gif", "avi", "mp4", "webm", "mkv", "mov"); empty: the
    /// file name's. For a device or a pipe, whose name says nothing.
    std::string kind;
};

/// Sound for a film: 16-bit samples, channels interleaved, from the film's first frame on.
struct VideoOutSound {
    unsigned rate = 0;      ///< frames a second; 0: no sound
    unsigned channels = 0;  ///< 1 or 2
    std::vector<int16_t> samples;  ///< the sample frames, each `channels` values
};

/// A film being written. Frames go in one by one, each the window as shown at its time; then
/// `Finish` adds the sound and completes the file. Destroyed unfinished (or after a failure),
/// the file it started is removed (a device or pipe named as the film is left alone).
class VideoOut {
public:
    virtual ~VideoOut() = default;
    /// The next frame. `same`: the caller knows it shows what the frame before showed (the
    /// writers compare anyway and convert only what changed). False after a failure.
    virtual bool Frame(const DCView& view, bool same) = 0;
    /// Adds the sound (trimmed or filled with silence to the frames' length) and completes the
    /// file. False when it could not be written; Problem says why.
    virtual bool Finish(const VideoOutSound& sound) = 0;
    /// Frames taken so far.
    long Frames() const { return frames; }
    /// What failed, e.g. "cannot write it: No space left on device"; empty when nothing did.
    const std::string& Problem() const { return problem; }

protected:
    long frames = 0;      ///< frames taken
    std::string problem;  ///< the first failure, for Problem
};

/// A writer for `path` by its extension (case ignored), or null with the reason in `problem`
/// (an extension no writer takes, an encoder this system lacks, a file that cannot be created).
std::unique_ptr<VideoOut> OpenVideoOut(const char* path, const VideoOutSettings& settings, std::string* problem);
/// Whether some writer takes names like `path` (by extension alone; nothing is opened).
bool VideoOutKnows(const char* path);
/// The extensions the writers take, as ".gif .avi .mp4 .webm .mkv .mov".
const char* VideoOutExtensions();
/// Reads a 16-bit PCM WAV file (as the capture driver writes it) into `sound`, its first sample
/// placed `startMs` milliseconds after the film's first frame: silence comes before it, and
/// what a negative start puts before the film is left out. False, with the reason in `problem`, for a file that
/// cannot be read or is not 16-bit PCM of one or two channels.
bool ReadVideoOutSound(const char* path, int32_t startMs, VideoOutSound& sound, std::string* problem);
/// The time of frame `frame` at `fps` frames a second: the first whole millisecond at or after it.
inline uint32_t VideoOutFrameTime(long frame, int fps) {
    return uint32_t((int64_t(frame) * 1000 + fps - 1) / (fps > 0 ? fps : 1));
}
