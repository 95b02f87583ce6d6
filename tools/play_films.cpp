/*
 * Keeps one stage recorder for each film asked for and carries them through a run. Start checks
 * each name against its option, and only a film whose recorder started enters the list that the
 * other calls walk. During the run Frame drives every recorder and Wait shortens the caller's
 * pause to the next film frame. Stop finishes the films, passing the sound file to those that are
 * not GIFs, and empties the list, so LoseSound only has an effect before it.
 */
#include "tools/play_films.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

namespace {

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: "out.d/film" has no extension,
    // while "clips/Film.MP4" gives "mp4".
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return "";
    std::string e = name.substr(dot + 1);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A device or a pipe that is there already (/dev/full, a FIFO): its name says no kind.
bool IsDevice(const std::string& name) {
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// What the option writes into a device or a pipe: a GIF, an AVI, or Matroska (written in
// order, where MP4 must go back to its start).
const char* DeviceKind(PlayOptions::Film::Kind kind) {
    return kind == PlayOptions::Film::Gif ? "gif" : kind == PlayOptions::Film::Avi ? "avi" : "mkv";
}

// Why the name does not fit the option; null when it does.
const char* Mismatch(const PlayOptions::Film& film) {
    // Asked before the extension is looked at, so that /dev/null passes for every option.
    if (IsDevice(film.name)) return nullptr;
    const std::string e = Extension(film.name);
    switch (film.kind) {
        case PlayOptions::Film::Gif: return e == "gif" ? nullptr : "--gif-out writes GIF files: give a name ending in .gif";
        case PlayOptions::Film::Avi: return e == "avi" ? nullptr : "--avi-out writes AVI files: give a name ending in .avi";
        case PlayOptions::Film::Video:
            return e == "mp4" || e == "webm" || e == "mkv" || e == "mov"
                       ? nullptr
                       : "--video-out writes .mp4, .webm, .mkv and .mov films: give a name ending in one of them";
    }
    return nullptr;
}

}  // namespace

bool PlayFilms::WantSound(const PlayOptions& options) {
    for (const PlayOptions::Film& film : options.films)
        if (film.kind != PlayOptions::Film::Gif) return true;
    return false;
}

bool PlayFilms::Start(jDirector& director, const PlayOptions& options, long limitMs) {
    bool ok = true;
    VideoOutSettings settings;
    settings.fps = options.fps > 0 ? options.fps : 30;
    settings.width = options.videoWidth;
    settings.height = options.videoHeight;
    settings.quality = options.quality;
    for (const PlayOptions::Film& asked : options.films) {
        Film film;
        film.name = asked.name;
        film.sound = asked.kind != PlayOptions::Film::Gif;
        film.recorder = std::make_unique<jStageRecorder>(director);
        // The settings are shared by all films of the loop, so the kind is set anew each time;
        // otherwise a device's kind would carry over to the next film.
        settings.kind = IsDevice(asked.name) ? DeviceKind(asked.kind) : "";
        const char* wrong = Mismatch(asked);
        // A name that does not fit is refused before the recorder starts. A failure drops this
        // film alone: the loop goes on, so the others still start although the result is false.
        if (wrong || !film.recorder->Start(asked.name.c_str(), settings)) {
            std::fprintf(stderr, "quarrow-play: %s: %s\n", asked.name.c_str(), wrong ? wrong : film.recorder->Problem());
            ok = false;
            continue;
        }
        // A negative limit means none, and the recorder then gets no end.
        if (limitMs >= 0) film.recorder->SetEnd(DWORD(limitMs));
        films.push_back(std::move(film));
    }
    return ok;
}

void PlayFilms::Frame() {
    for (Film& film : films) film.recorder->Frame();
}

DWORD PlayFilms::Wait(DWORD wait) const {
    // A film already due asks for 1 ms, not 0, so films alone never bring the wait down to
    // nothing: with a wait of 40, a next frame due in 33 gives 33 and one due in 0 gives 1.
    for (const Film& film : films) wait = std::min(wait, std::max<DWORD>(film.recorder->NextDue(), 1));
    return wait;
}

long PlayFilms::Frames() const {
    long most = 0;
    for (const Film& film : films) most = std::max(most, film.recorder->Frames());
    return most;
}

bool PlayFilms::Stop(const char* soundFile, int32_t soundStartMs, bool quiet) {
    bool ok = true;
    for (Film& film : films) {
        // Counted before Stop, so the report does not depend on what the recorder still knows
        // afterwards.
        const long frames = film.recorder->Frames();
        if (!film.recorder->Stop(film.sound ? soundFile : nullptr, soundStartMs)) {
            std::fprintf(stderr, "quarrow-play: %s: %s\n", film.name.c_str(), film.recorder->Problem());
            ok = false;
        } else if (!quiet) {
            std::printf("quarrow-play: film %s (%ld frames)\n", std::filesystem::absolute(film.name).string().c_str(), frames);
        }
    }
    films.clear();
    return ok;
}

void PlayFilms::LoseSound(const std::string& why) {
    // Erasing a film destroys its recorder without Stop being called on it. GIF films take no
    // sound, so they stay in the list and are still finished by Stop.
    std::erase_if(films, [&](const Film& film) {
        if (film.sound) std::fprintf(stderr, "quarrow-play: %s: cannot keep its sound: %s\n", film.name.c_str(), why.c_str());
        return film.sound;
    });
}
