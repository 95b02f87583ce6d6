/*
 * Decides how a file named by the user will be read, before anything tries to play it.
 * InspectInput first turns away what is missing, a directory, not regular or empty, each with one
 * report, then trusts the kind shown by the first bytes and falls back on the name only when they
 * show none. Each early return leaves `usable` false, which keeps IsPicture and IsSound false.
 * SilentRefusal later words a failure from the fields filled in here.
 */
#include "tools/play_inputs.h"

#include <cerrno>
#include <cstring>

#include "image/file_kind.h"
#include "image/image_bitmap.h"
#include "tools/play_reports.h"

namespace {

// "an AIFF", "a GIF": the article for a format's name as it is said.
std::string Named(const char* format) {
    return std::string(std::strchr("AEIOU", format[0]) ? "an " : "a ") + format;
}

const char* ReasonOf(int error) {
    switch (error) {
        case ENOENT: return "no such file";
        case EACCES: return "permission denied";
        default: return std::strerror(error);
    }
}

}  // namespace

PlayInput InspectInput(const std::string& name, PlayReports& reports) {
    PlayInput input;
    input.name = name;
    jFileKind kind;
    if (!RecognizeFile(name.c_str(), kind)) {
        // errno is read straight after the failed call, before another library call can change it.
        reports.Problem(name, ReasonOf(errno));
        return input;
    }
    if (kind.directory) {
        reports.Problem(name, "is a directory");
        return input;
    }
    if (!kind.regular) {
        reports.Problem(name, "not a regular file");
        return input;
    }
    if (kind.empty) {
        reports.Problem(name, "empty file");
        return input;
    }
    if (kind.name) {
        if (!kind.picture && !kind.sound) {
            reports.Problem(name, Named(kind.name) + " file, which is not read");
            return input;
        }
        // Both may be set here, for a format that has a picture and a sound row.
        input.picture = kind.picture;
        input.sound = kind.sound;
        input.kind = kind.name;
        if (kind.misnamed) reports.Note(name + " is " + Named(kind.name) + " file; played as " + kind.name);
    } else {
        // Bytes that show no known kind: the name is all there is (a LOD scene is text; a
        // damaged file is said by the reader its name picks).
        input.scene = jImageBitmap::IsScriptName(name.c_str());
        // By name only one of the three is set: a scene rules out both tables, and a picture rules
        // out a sound.
        input.picture = input.scene ? nullptr : FindImageFormat(name.c_str());
        input.sound = input.scene || input.picture ? nullptr : FindAudioFormat(name.c_str());
        if (!input.scene && !input.picture && !input.sound) {
            reports.Problem(name, "not a picture, animation, video, sound or music file it knows (by its first bytes or its name)");
            return input;
        }
    }
    input.usable = true;
    return input;
}

std::string SilentRefusal(const PlayInput& input) {
    // The bytes' own kind comes first; without one the wording falls back on the scene, then on
    // the extension of the row the name picked.
    if (input.kind) return Named(input.kind) + " file it cannot play";
    if (input.scene) return "a LOD scene that gives no frames";
    return "not " + Named(input.picture ? input.picture->extension : input.sound ? input.sound->extension : "known") + " file";
}
