// What each file on quarrow-play's command line is, found once before the scene is cast: by its
// first bytes (RecognizeFile), else by its name; and why a file cannot be used.
#pragma once

#include <string>

#include "audio/audio_formats.h"
#include "image/image_formats.h"

class PlayReports;

struct PlayInput {
    std::string name;
    bool usable = false;                    // else its problem was said
    const jImageFormat* picture = nullptr;  // the row that reads it as a picture, or null
    const jAudioFormat* sound = nullptr;    // the row that plays it as a sound, or null
    bool scene = false;                     // a LOD file (text: known by its name)
    const char* kind = nullptr;             // the format its first bytes show; null: none known

    bool IsPicture() const { return usable && (picture || scene); }
    bool IsSound() const { return usable && sound; }
};

// Looks at the file: a problem (no such file, is a directory, empty file, a kind it does not
// read, ...) is said through `reports` and leaves it unusable; a file whose name says another
// kind than its bytes is read by what it is, with a note saying both.
PlayInput InspectInput(const std::string& name, PlayReports& reports);
// Why a usable input could not be read when its reader said nothing: "an AVI file it cannot
// play", or (its bytes showing no kind) "not an AU file".
std::string SilentRefusal(const PlayInput& input);
