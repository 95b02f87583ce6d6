// The SDL2 audio device as wave output.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/internal/wave_out_drivers.h"

namespace {

// The outcome of the first call is kept for the whole process, so a failed start is not retried.
bool SdlAudioReady() {
    static const bool ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return ready;
}

class SdlDevice final : public WaveOutDevice {
public:
    SdlDevice(const WAVEFORMATEX& format, WaveOutListener* listener) : format(format), listener(listener) {}

    ~SdlDevice() override {
        if (id) SDL_CloseAudioDevice(id);  // waits for a running callback
    }

    // SDL keeps `this` as the callback's userdata, so the object must stay at one address from
    // here until the destructor closes the device.
    UINT Start() {
        SDL_AudioSpec want{};
        want.freq = int(format.nSamplesPerSec);
        want.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = Uint8(format.nChannels);
        // About 20 ms per callback: short enough that completions keep the mixer fed.
        Uint16 samples = 256;
        while (samples < 4096 && samples * 50u < format.nSamplesPerSec) samples = Uint16(samples * 2);
        // At 22050 Hz the loop stops at 512: 256 * 50 = 12800 is too few, 25600 is enough, giving
        // about 23 ms.
        want.samples = samples;
        want.callback = &SdlDevice::Fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the hardware takes
        if (!id) return MMSYSERR_ALLOCATED;
        // SDL opens devices paused; callbacks begin only after this.
        SDL_PauseAudioDevice(id, 0);
        return MMSYSERR_NOERROR;
    }

    // Only the pointer is queued, so the bytes must stay valid until they are played or dropped.
    // The lock keeps Fill out while the deque changes.
    void Submit(const char* data, DWORD bytes) override {
        SDL_LockAudioDevice(id);
        queue.push_back({data, bytes, 0});
        SDL_UnlockAudioDevice(id);
    }

    // Dropped buffers get no Played call. Holding the lock means no callback is running, so
    // nothing reads their bytes afterwards.
    void Reset() override {
        SDL_LockAudioDevice(id);
        queue.clear();
        SDL_UnlockAudioDevice(id);
    }

private:
    struct Queued {
        const char* data;
        DWORD bytes;
        DWORD offset;
    };

    // SDL's audio thread.
    static void Fill(void* self, Uint8* stream, int length) { static_cast<SdlDevice*>(self)->FillStream(stream, length); }

    // SDL calls this with the device lock held. With 2048 bytes wanted and buffers of 1500 and
    // 3000 queued, it copies 1500, calls Played, then copies 548 and leaves the second at offset
    // 548 for the next callback. Played thus means copied to SDL, not yet heard.
    void FillStream(Uint8* stream, int length) {
        const DWORD volume = WaveOutCurrentVolume();
        auto* out = reinterpret_cast<char*>(stream);
        DWORD left = DWORD(length);
        while (left > 0 && !queue.empty()) {
            Queued& q = queue.front();
            DWORD n = std::min(left, q.bytes - q.offset);
            CopyWithVolume(out, q.data + q.offset, n, format, volume);
            out += n;
            left -= n;
            q.offset += n;
            if (q.offset >= q.bytes) {
                queue.pop_front();
                listener->Played();
            }
        }
        // When the queue runs dry the rest must be silence: 0x80 for unsigned 8-bit samples, 0 for
        // signed 16-bit ones.
        if (left > 0) std::memset(out, format.wBitsPerSample == 8 ? 0x80 : 0, left);
    }

    WAVEFORMATEX format;
    WaveOutListener* listener;
    SDL_AudioDeviceID id = 0;
    std::deque<Queued> queue;  // guarded by SDL's device lock
};

class SdlDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "sdl"; }

    UINT NumDevices() override {
        if (!SdlAudioReady()) return 0;
        // -1 means the driver cannot list its devices; its default device may still open.
        return SDL_GetNumAudioDevices(0) != 0 ? 1 : 0;
    }

    void GetCaps(WAVEOUTCAPS* caps) override {
        const char* name = SDL_GetCurrentAudioDriver();
        std::strncpy(caps->szPname, name ? name : "SDL audio", sizeof caps->szPname - 1);
        caps->vDriverVersion = 0x0100;
        caps->dwFormats = 0xFFF;
        caps->wChannels = 2;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }

    UINT Open(const WAVEFORMATEX& format, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        if (!SdlAudioReady()) return MMSYSERR_NODRIVER;
        auto opened = std::make_unique<SdlDevice>(format, listener);
        UINT result = opened->Start();
        // On failure the caller's pointer stays untouched, and the device destroyed here has id 0,
        // so there is nothing to close.
        if (result == MMSYSERR_NOERROR) *device = std::move(opened);
        return result;
    }
};

}  // namespace

std::unique_ptr<WaveOutDriver> MakeSdlWaveDriver() { return std::make_unique<SdlDriver>(); }
