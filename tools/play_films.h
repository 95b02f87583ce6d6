// The films of a run (--video-out, --gif-out, --avi-out): started with the scene, a frame at
// every 1/fps second of scene time, finished with the captured sound after the run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "render/director.h"
#include "render/stage_recorder.h"
#include "tools/play_options.h"

class PlayFilms {
public:
    // Opens every film asked for; each that cannot be made is said once
    // ("quarrow-play: NAME: reason") and false returned.
    bool Start(jDirector& director, const PlayOptions& options, long limitMs);
    // After each frame of the director: the frames due by now.
    void Frame();
    // Milliseconds until the next film frame is due; `wait` when none is sooner.
    DWORD Wait(DWORD wait) const;
    // A film that takes the sound (AVI, MP4...): the capture must go to a file.
    static bool WantSound(const PlayOptions& options);
    long Frames() const;
    bool Any() const { return !films.empty(); }
    // Writes each film with the sound of `soundFile` (null: silent), whose first sample was
    // heard `soundStartMs` after the first frame; says each failure once and names each film
    // written (unless `quiet`). False when any failed.
    bool Stop(const char* soundFile, int32_t soundStartMs, bool quiet);
    // The sound could not be kept (`why`): each film with sound says so and leaves no file.
    void LoseSound(const std::string& why);

private:
    struct Film {
        std::string name;
        bool sound = false;
        std::unique_ptr<jStageRecorder> recorder;
    };
    std::vector<Film> films;
};
