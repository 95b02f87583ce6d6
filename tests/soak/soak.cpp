// The soak run: the demo scene (tiles, backdrops changed by transitions, a ball hopping by its
// script, a chime), a script actor playing its WAVEFILE sound, an animated GIF (made with
// ImageMagick) looping, a sound looping without end, a sound replayed on each end-of-play
// notice and transitions between two more sprites, all on the virtual clock for the given
// number of minutes. It fails when memory grows (the resident size at the end more
// than a few percent over its size after the first minute), when a notice is reported, or
// when the scene stops doing its work (sound, transitions, frames).
//   soak MINUTES
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "effect/sprite_fx.h"
#include "pictures.h"
#include "platform/clock.h"
#include "platform/midi_synth.h"
#include "platform/internal/due_times.h"
#include "platform/notice.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite_image.h"
#include "chime.h"
#include "tools/demo_scene.h"
#include "tools/play_pictures.h"
#include "tools/play_options.h"
#include "tools/script_actor.h"

namespace {

// A wave device that plays on the clock as a sound card does, keeping no data: each buffer
// finishes when its time is up. It counts what it played and the loudest sample.
struct Played {
    uint64_t buffers = 0;
    uint64_t bytes = 0;
    int peak = 0;
};
Played played;

class ClockedDevice final : public WaveOutDevice {
public:
    ClockedDevice(const WAVEFORMATEX& format, WaveOutListener* listener) : format(format), listener(listener) {}
    ~ClockedDevice() override { Reset(); }

    void Submit(const char* data, DWORD bytes) override {
        const DWORD now = timeGetTime();
        if (queue.empty() || int32_t(end - now) < 0) end = now;  // idle until now
        end += DWORD((uint64_t(bytes) * 1000 + format.nAvgBytesPerSec - 1) / format.nAvgBytesPerSec);
        queue.push_back({data, bytes, RegisterDueTime(end, &ClockedDevice::Due, this)});
    }

    void Reset() override {
        for (const Queued& q : queue) CancelDueTime(q.dueId);
        queue.clear();
    }

private:
    struct Queued {
        const char* data;
        DWORD bytes;
        unsigned dueId;
    };

    static void Due(void* self) { static_cast<ClockedDevice*>(self)->Finished(); }

    void Finished() {
        if (queue.empty()) return;
        const Queued q = queue.front();
        queue.erase(queue.begin());
        if (format.wBitsPerSample == 16)
            for (DWORD i = 0; i + 1 < q.bytes; i += 2) {
                const int s = int16_t(uint16_t(static_cast<unsigned char>(q.data[i]) | static_cast<unsigned char>(q.data[i + 1]) << 8));
                played.peak = std::max(played.peak, std::abs(s));
            }
        ++played.buffers;
        played.bytes += q.bytes;
        listener->Played();
    }

    WAVEFORMATEX format;
    WaveOutListener* listener;
    std::vector<Queued> queue;  // a few buffers; erasing the front keeps the capacity
    DWORD end = 0;
};

class ClockedDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "clocked"; }
    UINT NumDevices() override { return 1; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        caps->dwFormats = 0xFFF;
        caps->wChannels = 2;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }
    UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        *device = std::make_unique<ClockedDevice>(format, listener);
        return MMSYSERR_NOERROR;
    }
};

long ResidentKB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr UINT WM_SOUND_ENDED = WM_USER + 1;
constexpr UINT WM_FX_DONE = WM_USER + 2;

struct Stage {
    jAudioWAV* replayed = nullptr;
    uint64_t replays = 0;
    bool fxDone = false;
};
Stage* stageState = nullptr;

LRESULT SoakProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SOUND_ENDED:
            // Played again from its end-of-play notice, three passes at a time.
            if (stageState && stageState->replayed) {
                stageState->replayed->PlayAudio(0, 3);
                ++stageState->replays;
            }
            return 0;
        case WM_FX_DONE:
            if (stageState) stageState->fxDone = true;
            return 0;
        default:
            return DefWindowProc(window, message, wParam, lParam);
    }
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "soak: %s\n", why.c_str());
    return 1;
}

// Two image sprites that a transition sprite turns into each other, by turns.
class Transitions {
public:
    Transitions(jDirector& director, HWND window) : director(director), window(window) {
        ballBmp = MakeBallBMP(64);
        ballPcx = MakeBallPCX(48);
        sprites[0] = Picture(ballBmp, "BMP", 200, 40);
        sprites[1] = Picture(ballPcx, "PCX", 210, 50);
        if (sprites[0]) director.Add(sprites[0]);
    }
    ~Transitions() {
        End();
        for (jSpriteImage* s : sprites) {
            if (!s) continue;
            director.Remove(s);
            if (--s->useCount == 0) delete s;
        }
    }

    // The next transition when the last one has finished.
    void Step(bool done) {
        if (fx && !done) return;
        End();
        if (!sprites[0] || !sprites[1]) return;
        static const jFXType types[] = {jFXWipe, jFXWipe, jFXExplode, jFXWipe, jFXExplode};
        static const jFXPath paths[] = {jFXRight, jFXDown, jFXLeft, jFXUp, jFXRight};
        fx = new jSpriteFX;
        fx->SeedRandom(uint32_t(started) * 2654435761u);
        fx->NotifyDone(window, WM_FX_DONE, 0);
        const int i = int(started % 5);
        fx->Transition(sprites[shown], sprites[1 - shown], types[i], paths[i], 900);
        shown = 1 - shown;
        ++started;
    }

    uint64_t started = 0;

private:
    jSpriteImage* Picture(std::vector<unsigned char>& file, const char* type, int x, int y) {
        auto picture = OpenPicture(file, type);
        if (!picture) return nullptr;
        auto* sprite = new jSpriteImage;
        sprite->SetImage(picture.release());
        sprite->Move(x, y, 60);
        ++sprite->useCount;  // kept here from one transition to the next
        return sprite;
    }

    void End() {
        if (!fx) return;
        if (fx->renderList) fx->Done();
        if (fx->renderList) director.Remove(fx);
        if (fx->useCount == 0) delete fx;
        fx = nullptr;
    }

    jDirector& director;
    HWND window;
    std::vector<unsigned char> ballBmp, ballPcx;
    jSpriteImage* sprites[2] = {nullptr, nullptr};
    jSpriteFX* fx = nullptr;
    int shown = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const long minutes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (minutes < 2) return Fail("usage: soak MINUTES (2 or more)");

    int notices = 0;
    std::string firstNotice;
    // A build without a synthesiser (the browser's) says once that the music stays silent: not a fault.
    const bool silentMusic = std::string(CurrentMidiSynthDriver()->Name()) == "none";
    SetNoticeHandler([&](const Notice& n) {
        if (silentMusic && n.text.find("no MIDI synthesiser") != std::string::npos) return IDOK;
        if (notices++ == 0) firstNotice = n.caption + ": " + n.text;
        return IDOK;
    });
    EnableVirtualClock(0);
    SetWaveOutDriver(std::make_unique<ClockedDriver>());

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quarrow-soak-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto tone = MakeChime(440.0, 300);
    std::ofstream(dir / "tone.wav", std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size()));
    std::ofstream(dir / "actor.txt") << "WAVEFILE " << (dir / "tone.wav").string() << "\n"
                                     << ":1\nSET 1\nMOVEX 4\nDELAY 120\nENDCYCLE\nMOVEY 3\nSOUND 0\nENDCYCLE\n"
                                     << "IF 1,2\nGOTO 1\n:2\nCLEAR 1\nMOVEX -4\nMOVEY -3\nDELAY 400\nLOOP 1\n";

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = SoakProc;
    windowClass.lpszClassName = "QuarrowSoak";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("QuarrowSoak", "soak", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                               nullptr, nullptr);
    if (!window) return Fail("no window");

    Stage stage;
    stageState = &stage;
    long firstMinuteKB = 0, endKB = 0;
    uint64_t frames = 0, transitions = 0;
    uint32_t animationFrames = 0;  // bit n: the animation was seen at its frame n
    {
        auto director = std::make_unique<jDirector>(window, 64);
        auto scene = std::make_unique<DemoScene>(*director);
        PlayOptions options;
        options.script = (dir / "actor.txt").string();
        auto actor = StartScriptShow(*director, options);
        if (!actor) return Fail("the actor's script did not load");
        // Frames of other sizes and places over a background that each one disposes of.
        const std::string gif = (dir / "walk.gif").string();
        const std::string make = "convert -dispose Background -delay 6 -size 40x40 -seed 7 plasma: -page +8+6 -size 24x20 "
                                 "xc:orange -page +0+0 -size 40x40 gradient:blue-yellow -colors 60 -loop 0 '" + gif + "'";
        if (std::system(make.c_str()) != 0) return Fail("ImageMagick did not make the animation");
        auto pictures = std::make_unique<PictureShow>(*director);
        if (!pictures->Add(gif, true, 20, 150)) return Fail("the animation does not show");

        const auto hum = MakeChime(110.0, 700);
        jAudioWAV looping;
        if (!looping.Open(const_cast<unsigned char*>(hum.data()), long(hum.size())) || !looping.PlayAudio(0, 0))
            return Fail("the looping sound does not play");
        const auto ping = MakeChime(880.0, 150);
        jAudioWAV replayed;
        if (!replayed.Open(const_cast<unsigned char*>(ping.data()), long(ping.size()))) return Fail("no replayed sound");
        replayed.NotifyDone(window, WM_SOUND_ENDED, 0);
        stage.replayed = &replayed;
        replayed.PlayAudio(0, 3);

        auto transitionShow = std::make_unique<Transitions>(*director, window);
        transitionShow->Step(false);

        const DWORD end = DWORD(minutes * 60000);
        DWORD nextMinute = 60000;
        while (timeGetTime() < end) {
            MSG message;
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
            if (stage.fxDone) {
                stage.fxDone = false;
                transitionShow->Step(true);
            }
            const DWORD due = director->Frame();
            ++frames;
            if (const jSprite* walker = pictures->Shown(0); walker && walker->frame >= 0 && walker->frame < 32)
                animationFrames |= 1u << walker->frame;
            if (timeGetTime() >= nextMinute) {
                const long kb = ResidentKB();
                if (nextMinute == 60000) firstMinuteKB = kb;
                std::printf("soak: minute %lu: %lu frames, %llu sound buffers, %llu transitions, %ld KB resident\n",
                            (unsigned long)(nextMinute / 60000), (unsigned long)frames,
                            (unsigned long long)played.buffers, (unsigned long long)transitionShow->started, kb);
                std::fflush(stdout);
                nextMinute += 60000;
            }
            WaitMessageTimeout(due ? due : 1000);
        }
        endKB = ResidentKB();
        transitions = transitionShow->started;

        transitionShow.reset();
        stage.replayed = nullptr;
        replayed.StopAudio();
        replayed.Close();
        looping.StopAudio();
        looping.Close();
        actor.reset();
        pictures.reset();
        scene.reset();
        director.reset();
    }
    stageState = nullptr;
    DestroyWindow(window);
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
    SetWaveOutDriver(nullptr);
    std::filesystem::remove_all(dir);

    std::printf("soak: %ld virtual minutes, %llu frames, %llu sound buffers (%llu bytes, peak %d), %llu replays, "
                "%llu transitions; resident %ld KB after the first minute, %ld KB at the end\n",
                minutes, (unsigned long long)frames, (unsigned long long)played.buffers, (unsigned long long)played.bytes,
                played.peak, (unsigned long long)stage.replays, (unsigned long long)transitions, firstMinuteKB, endKB);
    if (notices) return Fail(std::to_string(notices) + " notices, the first: " + firstNotice);
    // The looping sound alone keeps the device busy: about 8 buffers a second (125 ms each).
    if (played.buffers < uint64_t(minutes) * 60 * 7) return Fail("the sound stopped");
    if (played.peak < 1000) return Fail("nothing was heard");
    // A transition of 900 ms begins as soon as the last has ended.
    if (transitions < uint64_t(minutes) * 60) return Fail("the transitions stopped");
    if (stage.replays < uint64_t(minutes) * 60) return Fail("the replayed sound stopped");
    if (frames < uint64_t(minutes) * 60 * 20) return Fail("too few frames");
    if (animationFrames != 0x7) return Fail("the animation did not go through its three frames");
    if (endKB > firstMinuteKB + firstMinuteKB / 20)
        return Fail("memory grew: " + std::to_string(firstMinuteKB) + " KB after the first minute, " +
                    std::to_string(endKB) + " KB at the end");
    return 0;
}
