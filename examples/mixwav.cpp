// mixwav: plays the sound files on its command line at once through the mixer and writes what
// the mixer produced to a WAV file, on the virtual clock (so as fast as the machine allows).
//   mixwav OUT.wav [--loops N] FILE...    (.wav, .aif, .aiff, .aifc, .au, .snd)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "quarrow.h"
#include "platform/clock.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "platform/window.h"

namespace {

constexpr UINT WM_SOUND_DONE = WM_USER + 1;
int playing = 0;

LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SOUND_DONE && --playing == 0) PostQuitMessage(0);
    return DefWindowProc(window, message, wParam, lParam);
}

std::unique_ptr<jAudioWAV> SoundFor(const char* name) {
    jFile probe;
    if (probe.ExtensionCmp(name, "AU") || probe.ExtensionCmp(name, "SND")) return std::make_unique<jAudioAU>();
    if (probe.ExtensionCmp(name, "AIF") || probe.ExtensionCmp(name, "AIFF") || probe.ExtensionCmp(name, "AIFC"))
        return std::make_unique<jAudioAIF>();
    return std::make_unique<jAudioWAV>();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.wav [--loops N] FILE...\n", argv[0]);
        return 2;
    }
    int loops = 1;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loops") == 0 && i + 1 < argc)
            loops = std::max(1, std::atoi(argv[++i]));  // an endless loop would never end the file
        else
            files.push_back(argv[i]);
    }

    // The capture device on the virtual clock: the mix is paced, but never waits.
    SetWaveCapturePath(argv[1]);
    SelectWaveOutBackend("capture");
    EnableVirtualClock(0);

    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "MixWavHost";
    RegisterClass(&wc);
    HWND host = CreateWindow("MixWavHost", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);

    std::vector<std::unique_ptr<jAudioWAV>> sounds;
    for (const char* name : files) {
        auto sound = SoundFor(name);
        if (!sound->Open(name, jOpenFlags(MMIO_READ))) continue;
        sound->NotifyDone(host, WM_SOUND_DONE, 0);
        if (sound->PlayAudio(0, loops)) ++playing;
        sounds.push_back(std::move(sound));
    }
    if (playing == 0) {
        std::fprintf(stderr, "mixwav: nothing to play\n");
        return 1;
    }
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0)) DispatchMessage(&message);

    for (auto& sound : sounds) sound->Close();
    sounds.clear();
    FinishWaveCapture();
    std::printf("mixwav: %s, %u ms of sound\n", argv[1], unsigned(timeGetTime()));
    DestroyWindow(host);
    return 0;
}
