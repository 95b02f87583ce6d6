// quarrow-play: plays a scene in a window (or offscreen), with snapshots.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>  // mkstemps, close

#include "platform/mci.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/last_error.h"
#include "platform/notice.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "platform/display.h"
#include "platform/display_sdl.h"
#include "platform/snapshot.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "platform/window_scale.h"
#include "image/image_bitmap.h"
#include "render/director.h"
#include "tools/demo_scene.h"
#include "tools/play_options.h"
#include "tools/script_actor.h"
#include "tools/play_films.h"
#include "tools/play_inputs.h"
#include "tools/play_pictures.h"
#include "tools/play_reports.h"
#include "tools/play_progress.h"
#include "tools/play_signals.h"
#include "tools/play_watchdog.h"
#include "tools/play_sounds.h"
#include "tools/play_transition.h"

namespace {

constexpr UINT WM_SOUND_DONE = WM_USER + 100;
constexpr UINT WM_TRANSITION_DONE = WM_USER + 101;
constexpr UINT WM_VIDEO_DONE = WM_USER + 102;
constexpr DWORD framePeriod = 20;
constexpr DWORD signalPoll = 100;  // ms a real-clock wait lasts at most, so a signal is soon seen
constexpr int maxWindowSide = 4096;  // a larger first picture is shown clipped to it  // ms between the frames that --frames counts in a window
jDirector* stage = nullptr;
SoundBoard* sounds = nullptr;
TransitionShow* transition = nullptr;
PictureShow* pictureShow = nullptr;
bool saysClicks = false;  // --verbose: each click says what it picked
DemoScene* demo = nullptr;  // the demo, when it plays: clicks go to it


// --verbose: the stage pixel a click landed on and the sprite PickSprite finds there, as the
// stage shows it now; a text by its words too.
void SayClick(int x, int y) {
    const jSprite* picked = stage->PickSprite(x + 1, y + 1, 1, 1);  // the pick of (x + 1, y + 1, 1, 1) is pixel (x, y)
    if (!picked) {
        std::printf("quarrow-play: click at %d, %d: no sprite\n", x, y);
    } else if (auto* text = dynamic_cast<const jSpriteText*>(picked)) {
        std::printf("quarrow-play: click at %d, %d: a sprite of kind %.4s (\"%s\")\n", x, y, picked->objectID, text->Text().c_str());
    } else {
        std::printf("quarrow-play: click at %d, %d: a sprite of kind %.4s\n", x, y, picked->objectID);
    }
    std::fflush(stdout);
}

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (stage && stage->DefWindowProc(window, message, wParam, lParam)) return stage->messageResult;
    switch (message) {
        case WM_SOUND_DONE:
            if (sounds) sounds->Ended();
            return 0;
        case WM_VIDEO_DONE:
            if (pictureShow) pictureShow->Ended(lParam);
            return 0;
        case WM_TRANSITION_DONE:
            if (transition) transition->Ended();
            // The from-picture is gone: the stage's table is made again for those still shown,
            // so the to-picture takes back its own colours when it is alone.
            if (transition && pictureShow) {
                pictureShow->Retire(transition->From());
                pictureShow->GiveStageColors();
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) DestroyWindow(window);
            return 0;
        case WM_LBUTTONDOWN:
            if (stage && saysClicks) SayClick(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
            if (demo) demo->Click(int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

std::string SnapshotName(const std::string& pattern, long frame) {
    if (pattern.find('%') == std::string::npos) return pattern;
    char name[4096];
    std::snprintf(name, sizeof name, pattern.c_str(), int(frame));  // the pattern was checked: one %d
    return name;
}

// Everything one run of the player sets up, in the order it is torn down again (reversed).
struct Show {
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
    std::unique_ptr<DemoScene> scene;
    std::unique_ptr<PictureShow> pictures;
    std::unique_ptr<ScriptShow> actor;
    std::unique_ptr<SoundBoard> board;
    std::unique_ptr<TransitionShow> change;  // --transition
    long frame = 0;
    long written = 0;  // snapshot files written
    std::string lastSnapshot;
    bool outputFailed = false;  // a snapshot or the sound file could not be written
    bool inputFailed = false;   // a file given could not be read or played
    std::vector<PlayInput> inputs;  // what each file is, as options.files
    PlayFilms films;                // --video-out, --gif-out, --avi-out
    std::string filmSound;          // the capture the films take their sound from
    bool filmSoundOwned = false;    // a temporary file of ours, removed after
    DWORD filmStart = 0;            // the clock at the films' first frame
    PlayReports* reports = nullptr;
};

// --verbose: one line for a file opened.
void Describe(const PlayOptions& options, const std::string& name, const std::string& what) {
    if (!options.verbose) return;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(name, error);
    std::printf("quarrow-play: %s: %s (%llu bytes)\n", name.c_str(), what.c_str(), error ? 0ull : (unsigned long long)bytes);
}

// Writes one snapshot, `scale` times as large (the window's own scaler, on its indices); a
// failure is said here, once, with the file and the reason.
bool SaveSnapshot(HWND window, const std::string& name, int scale) {
    std::string problem;
    DCView view;
    if (scale <= 1) {
        if (SaveWindowPNG(window, name.c_str(), &problem)) return true;
    } else if (!GetWindowView(window, &view)) {
        problem = "the window is gone";
    } else if (int64_t(view.width) * scale > 16384 || int64_t(view.height) * scale > 16384) {
        problem = "larger than 16384 x 16384 at --snapshot-scale " + std::to_string(scale);
    } else {
        const int w = view.width * scale, h = view.height * scale;
        std::vector<BYTE> pixels(size_t(w) * size_t(h));
        ScaleArea(view.top, view.pitch, RECT{0, 0, int16_t(view.width), int16_t(view.height)}, pixels.data(), w, w, h,
                  FitView(view.width, view.height, w, h, false));
        DCView scaled = view;
        scaled.top = pixels.data();
        scaled.pitch = w;
        scaled.width = w;
        scaled.height = h;
        if (SaveViewPNG(scaled, name.c_str(), &problem)) return true;
    }
    std::fprintf(stderr, "quarrow-play: %s: %s\n", name.c_str(), problem.c_str());
    return false;
}

// A real window when there is a display (and --headless was not given), else offscreen with
// the offscreen defaults. True for a real window.
bool ChooseDisplay(PlayOptions& options, const std::vector<PlayInput>& inputs) {
    const bool wanted = !options.headless && RealDisplayAvailable();
    WindowScaling scaling;
    scaling.scale = options.scale;
    scaling.fractional = options.fractional;
    scaling.fullscreen = options.fullscreen;
    SetWindowScaling(scaling);
    const bool real = wanted && StartRealDisplay();
    if (wanted && !real) std::fprintf(stderr, "quarrow-play: no display, drawing offscreen\n");
    if (!real) {
        options.headless = true;
        SetNoticeBackendToStderr();
        // Outputs as asked; with none asked, the sound goes to quarrow-play.wav and the demo or
        // the pictures to quarrow-play.png.
        if (options.snapshot.empty() && options.audioOut.empty() && options.films.empty()) {
            bool pictures = options.files.empty();
            for (const PlayInput& input : inputs) pictures = pictures || input.IsPicture();
            if (pictures) options.snapshot = "quarrow-play.png";
            options.audioOut = "quarrow-play.wav";
        }
        // Nothing to watch: the scene runs as fast as it computes, unless asked to keep time.
        options.virtualTime = !options.realTime;
    }
    return real;
}

// The environment's choices of display and sound output are ones the library knows; else says
// which values it takes, as for an option.
bool EnvironmentKnown() {
    if (!DisplayChoiceKnown()) {
        std::fprintf(stderr, "quarrow-play: QUARROW_DISPLAY=%s: takes one of %s\n", std::getenv("QUARROW_DISPLAY"),
                     DisplayChoices());
        return false;
    }
    if (const char* budget = jImage::DecodeBudgetProblem()) {
        std::fprintf(stderr, "quarrow-play: %s\n", budget);
        return false;
    }
    const char* audio = std::getenv("QUARROW_AUDIO");
    if (audio && *audio && !SelectWaveOutBackend(audio)) {
        std::fprintf(stderr, "quarrow-play: QUARROW_AUDIO=%s: takes one of %s\n", audio, WaveOutBackendNames());
        return false;
    }
    return true;
}

// The clock and where the mixed sound goes: offscreen it is captured (to /dev/null when no
// file is wanted), so that sounds play for as long as they last.
// Films with sound take it from the capture: the --audio-out file when it is one, else a
// temporary file of ours. False when no temporary file can be made (said).
bool ChooseTimeAndSound(const PlayOptions& options, Show& show) {
    if (options.virtualTime) EnableVirtualClock(0);
    if (PlayFilms::WantSound(options)) {
        struct stat status {};
        const bool device = !options.audioOut.empty() && stat(options.audioOut.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
        if (!options.audioOut.empty() && !device) {
            show.filmSound = options.audioOut;
        } else if (!device) {
            std::string name = (std::filesystem::temp_directory_path() / "quarrow-play-sound-XXXXXX.wav").string();
            const int fd = mkstemps(name.data(), 4);
            if (fd < 0) {
                std::fprintf(stderr, "quarrow-play: %s: cannot create it: %s\n", name.c_str(), std::strerror(errno));
                return false;
            }
            close(fd);
            show.filmSound = name;
            show.filmSoundOwned = true;
        }
    }
    if (!options.audioOut.empty() || options.headless || !show.filmSound.empty()) {
        // What the mixer produces goes to a file, paced by the (virtual) clock.
        const std::string& path = !show.filmSound.empty() ? show.filmSound : options.audioOut;
        SetWaveCapturePath(path.empty() ? "/dev/null" : path.c_str());
        SelectWaveOutBackend("capture");
    }
    return true;
}

// The first file when it is a picture, opened once (so a file that cannot be read says so
// once); it sets the window's size unless --size did. A picture larger than a window may be is
// shown clipped, and says so.
std::unique_ptr<jSpriteImage> OpenFirstPicture(PlayOptions& options, Show& show) {
    if (show.inputs.empty() || !show.inputs.front().IsPicture()) return nullptr;
    const PlayInput& input = show.inputs.front();
    show.reports->Working(input.name);
    std::unique_ptr<jSpriteImage> first = MakePictureSprite(input.name, input.picture);
    show.reports->Working("");
    // A LOD scene is no backdrop: the window keeps its size.
    if (!options.sizeGiven && first && !input.scene) {
        const int w = first->image->imageInfo->width, h = first->image->imageInfo->height;
        options.width = std::clamp<int>(w, 32, maxWindowSide);
        options.height = std::clamp<int>(h, 32, maxWindowSide);
        if (w > maxWindowSide || h > maxWindowSide)
            show.reports->Note(input.name + ": " + std::to_string(w) + " x " + std::to_string(h) +
                               " is larger than the largest window (" + std::to_string(maxWindowSide) + " x " +
                               std::to_string(maxWindowSide) + "): shown clipped");
    }
    return first;
}

// The window and its director; false (after saying so) when there is no window.
bool OpenStage(const PlayOptions& options, Show& show) {
    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = StageProc;
    windowClass.hInstance = jObject::ProgInst;
    windowClass.lpszClassName = "QuarrowPlay";
    RegisterClass(&windowClass);
    show.window = CreateWindow("QuarrowPlay", "quarrow-play", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, options.width,
                               options.height, nullptr, nullptr, jObject::ProgInst, nullptr);
    if (!show.window) {
        std::fprintf(stderr, "quarrow-play: cannot create the %d x %d window%s\n", options.width, options.height,
                     GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? ": out of memory" : "");
        return false;
    }
    show.director.reset(new (std::nothrow) jDirector(show.window, options.dirtyCapacity));
    // A stage whose back buffer could not be had has said so (out of memory) and stays 1 x 1.
    if (!show.director || show.director->width != options.width || show.director->height != options.height) {
        if (!show.director) std::fprintf(stderr, "quarrow-play: out of memory\n");
        return false;
    }
    stage = show.director.get();
    const uint32_t rgb = options.background;
    show.director->background->SetColor(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
    if (options.outline) show.director->directorFlags |= jDirector::outlineDirty;
    return true;
}

// With --transition the second picture replaces the first: unless placed, it goes where the
// first is (an unplaced first picture stands at the corner).
void PlaceSecondOverFirst(const Show& show, std::vector<PlayOptions::Placement>& placements) {
    PlayOptions::Placement first{true, 0, 0};
    int pictures = 0;
    for (size_t i = 0; i < show.inputs.size(); ++i) {
        if (!show.inputs[i].IsPicture()) continue;
        if (++pictures == 1 && placements[i].placed) first = placements[i];
        if (pictures == 2 && !placements[i].placed) placements[i] = first;
    }
}

// --transition from the first picture shown to the second; false (after saying so) without two.
bool StartTransition(const PlayOptions& options, Show& show) {
    if (!show.pictures->Shown(1)) {
        std::fprintf(stderr, "quarrow-play: --transition needs two pictures that can be shown\n");
        return false;
    }
    show.change = std::make_unique<TransitionShow>(*show.director, show.window, WM_TRANSITION_DONE);
    transition = show.change.get();
    show.change->Start(show.pictures->Shown(0), show.pictures->Shown(1), options.transitionType, options.transitionPath,
                       options.duration);
    return true;
}

// The demo when no file is given, the script's actor, then each file as a sound or a picture.
// False when the script gives no actor (it said why).
bool CastScene(const PlayOptions& options, std::unique_ptr<jSpriteImage> firstPicture, Show& show) {
    jDirector& director = *show.director;
    if (options.files.empty()) {
        show.scene = std::make_unique<DemoScene>(director);
        demo = show.scene.get();
        for (const DemoScene::Loaded& file : show.scene->Files())
            Describe(options, file.file, file.picture ? DescribePicture(*file.picture) : DescribeSound(*file.sound));
    }
    show.pictures = std::make_unique<PictureShow>(director);
    show.pictures->SetVideoPasses(options.loops, show.window, WM_VIDEO_DONE);
    pictureShow = show.pictures.get();
    if (!options.script.empty() && !(show.actor = StartScriptShow(director, options))) return false;
    if (show.actor) {
        std::vector<RGBQUAD> captionColors;
        for (const jSpriteText* text : show.actor->Captions())
            for (const RGBQUAD& c : {text->Style().color, text->Style().shadowColor}) captionColors.push_back(c);
        show.pictures->KeepColors(std::move(captionColors));
    }
    show.board = std::make_unique<SoundBoard>(show.window, WM_SOUND_DONE);
    sounds = show.board.get();
    const bool firstIsPicture = !show.inputs.empty() && show.inputs.front().IsPicture();
    std::vector<PlayOptions::Placement> placements = options.placements;
    if (options.transitionType >= 0) PlaceSecondOverFirst(show, placements);
    // Each file that cannot be read or played is said once (by the player, or by the reader
    // that refused it) and the scene goes on with the rest.
    for (size_t i = 0; i < show.inputs.size() && !StopSignal(); ++i) {
        const PlayInput& input = show.inputs[i];
        const std::string& file = input.name;
        const PlayOptions::Placement& at = placements[i];
        bool ok = false;
        show.reports->Working(file);
        if (!input.usable) {
            // said when it was looked at
        } else if (i == 0 && firstIsPicture) {
            if (firstPicture) Describe(options, file, DescribePicture(*firstPicture->image));
            ok = show.pictures->Add(std::move(firstPicture), at.placed, at.x, at.y);
        } else if (input.IsSound()) {
            ok = show.board->Play(file, options.loops, input.sound);
            if (ok) Describe(options, file, DescribeSound(*show.board->Last()));
        } else {
            ok = show.pictures->Add(MakePictureSprite(file, input.picture), at.placed, at.x, at.y);
            if (ok) Describe(options, file, DescribePicture(*show.pictures->Last()));
        }
        // A reader that refused it without a word: the reason is what it was read as.
        if (!ok && input.usable && !show.reports->Said(file)) show.reports->Problem(file, SilentRefusal(input));
        show.reports->Working("");
        show.inputFailed = show.inputFailed || !ok;
    }
    show.pictures->GiveStageColors();
    return options.transitionType < 0 || StartTransition(options, show);
}

// How long a run lasts, in scene time: --seconds; offscreen without --seconds and --frames,
// until what plays has ended (a transition included), an endless scene EndlessSceneLimit. The
// limit in milliseconds (-1: none), and in `total` what the progress line gives as the whole.
long SceneLimit(const PlayOptions& options, const Show& show, bool& untilEnded, long& total) {
    untilEnded = options.headless && options.frames < 0 && options.seconds < 0;
    const bool endless = show.scene || show.actor || show.board->Endless() || show.pictures->Endless();
    total = options.seconds >= 0 ? options.seconds : std::max(show.board->Longest(), show.pictures->Longest());
    if (options.seconds >= 0) return options.seconds;
    if (untilEnded && endless && !transition) {  // a transition's end ends it all the same
        untilEnded = false;
        total = EndlessSceneLimit;
        return EndlessSceneLimit;
    }
    return -1;
}

// Everything that plays has ended: sounds, music (its release included), videos and their
// sound tracks, animations that do not loop, the transition.
bool AllEnded(const Show& show) {
    return show.board->Playing() == 0 && show.pictures->Playing() == 0 && (!transition || transition->Finished()) &&
           !MciSequencerRinging();  // music's release is heard to its end
}

// Writes the snapshot numbered `number` of a pattern (up to the first that cannot be written).
void SnapshotInSeries(const PlayOptions& options, Show& show, long number) {
    if (show.outputFailed) return;
    show.lastSnapshot = SnapshotName(options.snapshot, number);
    show.outputFailed = !SaveSnapshot(show.window, show.lastSnapshot, options.snapshotScale);
    if (!show.outputFailed) ++show.written;
}

// Frames until the window closes, --frames are drawn or the scene time is up (SceneLimit);
// with a %d snapshot pattern every frame is written, or with --fps at every 1/N second of scene
// time (each such time gets its file, from the frame shown then).
void RunFrames(const PlayOptions& options, Show& show) {
    bool untilEnded = false;
    long total = 0;
    const long limit = SceneLimit(options, show, untilEnded, total);
    const bool series = options.snapshot.find('%') != std::string::npos;
    PlayProgress progress(options.headless && !options.quiet && PlayProgress::StderrIsTerminal());
    const DWORD start = timeGetTime();
    show.filmStart = start;
    if (!show.films.Start(*show.director, options, limit)) show.outputFailed = true;
    long shots = 0;  // --fps snapshots written or due so far
    const auto shotTime = [&](long n) { return long((int64_t(n) * 1000 + options.fps - 1) / std::max(options.fps, 1)); };
    PlayWatchdog watchdog;
    bool running = true;
    while (running) {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                running = false;
                break;
            }
            DispatchMessage(&message);
        }
        if (!running || !IsWindow(show.window)) break;
        DWORD due = show.director->Frame();
        ++show.frame;
        const long elapsed = long(timeGetTime() - start);
        show.films.Frame();
        if (series && options.fps == 0) SnapshotInSeries(options, show, show.frame);
        while (series && options.fps > 0 && shotTime(shots + 1) <= elapsed && (limit < 0 || shotTime(shots + 1) <= limit))
            SnapshotInSeries(options, show, ++shots);
        progress.Update(elapsed, total, show.written, show.films.Any() ? show.films.Frames() : -1);
        // A signal ends the run here, between frames: the snapshots due by now are written whole,
        // and the sound file then ends at this moment of the scene.
        if (StopSignal()) break;
        if (options.frames >= 0 && show.frame >= options.frames) break;
        if (limit >= 0 && elapsed >= limit) break;
        if (untilEnded && AllEnded(show)) break;
        if (options.headless && watchdog.Stuck(elapsed)) {
            progress.Finish();
            std::fprintf(stderr, "quarrow-play: the scene stopped advancing at %.2f s of scene time; the run is ended\n",
                         double(elapsed) / 1000.0);
            show.inputFailed = true;
            break;
        }
        // --frames on the real clock counts frames at the frame rate, also of a still scene.
        DWORD wait = due ? due : 1000;
        if (options.frames >= 0 && !options.virtualTime) wait = std::min<DWORD>(wait, framePeriod);
        // Not past the end of the run, nor past the next --fps snapshot.
        if (limit >= 0) wait = std::min<DWORD>(wait, DWORD(std::max(limit - elapsed, 1L)));
        if (series && options.fps > 0) wait = std::min<DWORD>(wait, DWORD(std::max(shotTime(shots + 1) - elapsed, 1L)));
        // On the real clock a signal is noticed within a tenth of a second.
        if (!options.virtualTime) wait = std::min<DWORD>(wait, signalPoll);
        wait = show.films.Wait(wait);
        WaitMessageTimeout(wait);
    }
    progress.Finish();
}

// The last frame as the snapshot, and where the snapshots went (when all were written).
void WriteSnapshot(const PlayOptions& options, Show& show) {
    if (!options.snapshot.empty() && options.snapshot.find('%') == std::string::npos && IsWindow(show.window)) {
        show.lastSnapshot = options.snapshot;
        show.outputFailed = !SaveSnapshot(show.window, show.lastSnapshot, options.snapshotScale);
    }
    if (!show.lastSnapshot.empty() && !show.outputFailed && !options.quiet)
        std::printf("quarrow-play: %ld frames; %s %s\n", show.frame,
                    options.snapshot.find('%') != std::string::npos ? "snapshots up to" : "snapshot",
                    std::filesystem::absolute(show.lastSnapshot).string().c_str());
}

// --hold: keeps showing the last frame (for screenshots) until the window is closed.
void HoldLastFrame(const Show& show) {
    std::printf("quarrow-play: window 0x%lx\n", NativeWindowId(show.window));
    std::fflush(stdout);
    MSG message;
    while (!StopSignal()) {
        // Waits a tenth of a second at most, so that a signal ends the hold.
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessageTimeout(signalPoll);
            continue;
        }
        if (message.message == WM_QUIT) break;
        if (message.message != WM_PAINT && message.message != WM_CLOSE && message.message != WM_DESTROY &&
            message.message != WM_KEYDOWN && message.message != WM_SIZE && message.message != WM_LBUTTONDOWN)
            continue;
        DispatchMessage(&message);
    }
}

// Sounds, actor, scene and director go before the sound file is finished (and named when the
// scene `ran` and it was written; a failure is said) and the window closed.
void CloseShow(const PlayOptions& options, Show& show, bool ran) {
    transition = nullptr;
    show.change.reset();
    sounds = nullptr;
    show.board.reset();
    stage = nullptr;
    show.actor.reset();
    pictureShow = nullptr;
    show.pictures.reset();
    demo = nullptr;
    show.scene.reset();
    show.director.reset();
    bool soundKept = true;
    const bool captured = !options.audioOut.empty() || options.headless || !show.filmSound.empty();
    if (captured && !ran) {
        DiscardWaveCapture();  // nothing played: no sound file is left behind
    } else if (captured) {
        if (!FinishWaveCapture()) {
            // Our own file for the films' sound is theirs to report.
            if (show.filmSoundOwned) show.films.LoseSound(std::string(WaveCaptureProblem()).substr(show.filmSound.size() + 2));
            else std::fprintf(stderr, "quarrow-play: %s\n", WaveCaptureProblem());
            show.outputFailed = true;
            soundKept = false;
        } else if (const int files = WaveCaptureFiles(); ran && files > 0 && !options.audioOut.empty() && !options.quiet) {
            // Another format or the size limit went on in name-2.wav, name-3.wav...
            std::printf("quarrow-play: sound %s", std::filesystem::absolute(options.audioOut).string().c_str());
            if (files > 1) std::printf(" and %d numbered files after it", files - 1);
            std::printf("\n");
        }
    }
    if (show.films.Any()) {
        // The films' sound: the capture, placed where its first sample was heard.
        const bool sound = soundKept && !show.filmSound.empty() && WaveCaptureFiles() > 0;
        const int32_t soundStart = sound ? int32_t(WaveCaptureStart() - show.filmStart) : 0;
        if (!show.films.Stop(sound ? show.filmSound.c_str() : nullptr, soundStart, options.quiet || !ran))
            show.outputFailed = true;
    }
    if (show.filmSoundOwned) std::remove(show.filmSound.c_str());
    if (show.window && IsWindow(show.window)) DestroyWindow(show.window);
    StopRealDisplay();
}

// The display went away under a window: the sound file asked for is finished (it needs no
// display), the end is said, and the process ends without touching the display again.
bool capturing = false;
void DisplayLost(const char* display) {
    if (capturing) FinishWaveCapture();
    std::fprintf(stderr, "quarrow-play: the connection to display %s was lost; the run is ended\n", display);
}

}  // namespace

int Play(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress lines and reports in order
    PlayOptions options;
    std::string problem;
    if (!ParsePlayOptions(argc, argv, options, problem)) {
        std::fprintf(stderr, "quarrow-play: %s (try 'quarrow-play --help')\n", problem.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(PlayUsage(), stdout);
        return 0;
    }
    if (!EnvironmentKnown()) return 2;
    saysClicks = options.verbose;

    // Every problem one line on stderr, the library's reports too, in a window as well.
    PlayReports reports(options.files);
    Show show;
    show.reports = &reports;
    for (const std::string& file : options.files) show.inputs.push_back(InspectInput(file, reports));
    SetDisplayLostHandler(DisplayLost);
    const bool real = ChooseDisplay(options, show.inputs);
    if (!ChooseTimeAndSound(options, show)) return 1;
    capturing = !options.audioOut.empty() || options.headless;
    std::unique_ptr<jSpriteImage> firstPicture = OpenFirstPicture(options, show);
    if (!OpenStage(options, show)) return 1;
    if (!CastScene(options, std::move(firstPicture), show)) {
        CloseShow(options, show, false);
        return 1;
    }
    RunFrames(options, show);
    WriteSnapshot(options, show);
    if (options.hold && real && IsWindow(show.window) && !StopSignal()) HoldLastFrame(show);
    CloseShow(options, show, true);
    if (const int signal = StopSignal()) {
        // The outputs are finished up to the moment it came; the run says so and how it ended.
        std::fprintf(stderr, "quarrow-play: %s\n", StopSignalWord(signal));
        return 128 + signal;
    }
    // A problem reported while the scene played (a damaged frame, a sound that could not go on)
    // is a failed input too.
    return show.outputFailed || show.inputFailed || reports.Problems() > 0 ? 1 : 0;
}

// What no allocation on the way could take is said in one line: never an abort.
int main(int argc, char** argv) {
    WatchStopSignals();
    try {
        return Play(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quarrow-play: out of memory\n");
        std::fflush(stderr);
        std::_Exit(1);  // the scene's destructors would need memory too
    }
}
