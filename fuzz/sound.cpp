// The sound readers and the mixer over any bytes: up to four WAV, AIFF, AU or compressed (FLAC,
// Ogg, MP3) files from one input, those in other encodings decoded as they stream, played together through a wave device that finishes buffers when told, on the virtual
// clock, with pauses, seeks, volumes, loops and selections taken from the input.
//
// Input: one control byte, then pieces of [kind][length, 16-bit little-endian][bytes]; the
// last piece takes what is left when its length runs past the end.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "audio/audio_aif.h"
#include "audio/audio_au.h"
#include "audio/audio_coded.h"
#include "audio/audio_wav.h"
#include "audio/wave_mix.h"
#include "platform/clock.h"
#include "platform/notice.h"
#include "platform/wave_out.h"
#include "platform/window.h"

namespace {

// Every submitted buffer waits until the loop finishes it; its bytes are all read, so that a
// mix reaching past what was written shows under the sanitizers.
class HeldDevice final : public WaveOutDevice {
public:
    explicit HeldDevice(WaveOutListener* listener) : listener(listener) {}
    ~HeldDevice() override {
        if (open == this) open = nullptr;
    }
    void Submit(const char* data, DWORD bytes) override { queue.push_back({data, bytes}); }
    void Reset() override { queue.clear(); }

    bool Finish() {
        if (queue.empty()) return false;
        auto [data, bytes] = queue.front();
        queue.pop_front();
        uint32_t sum = 0;
        for (DWORD i = 0; i < bytes; ++i) sum = sum * 31 + static_cast<unsigned char>(data[i]);
        checksum ^= sum;
        listener->Played();
        return true;
    }

    static inline HeldDevice* open = nullptr;
    static inline uint32_t checksum = 0;

private:
    WaveOutListener* listener;
    std::deque<std::pair<const char*, DWORD>> queue;
};

class HeldDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "held"; }
    UINT NumDevices() override { return 1; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        caps->dwFormats = formats;
        caps->wChannels = 2;
        caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    }
    UINT Open(const WAVEFORMATEX&, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        auto made = std::make_unique<HeldDevice>(listener);
        HeldDevice::open = made.get();
        *device = std::move(made);
        return MMSYSERR_NOERROR;
    }
    static inline DWORD formats = 0xFFF;
};

void Pump() {
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&message);
}

void Setup() {
    static bool done = [] {
        SetNoticeHandler([](const Notice&) { return IDOK; });
        SetWaveOutDriver(std::make_unique<HeldDriver>());
        EnableVirtualClock(0);
        return true;
    }();
    (void)done;
}

std::unique_ptr<jAudioWAV> Reader(uint8_t kind) {
    switch (kind % 3) {
        case 0: return (kind & 0x20) ? std::unique_ptr<jAudioWAV>(std::make_unique<jAudioCoded>()) : std::make_unique<jAudioWAV>();
        case 1: return std::make_unique<jAudioAIF>();
        default: return std::make_unique<jAudioAU>();
    }
}

}  // namespace

// libsndfile 1.2 leaves libvorbis' stream record behind when a damaged Ogg file fails to open;
// that leak is theirs, not a finding here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 1) return 0;
    const uint8_t control = data[0];
    // The output's preferences and ring length vary with the input; short buffers keep each
    // input fast while still crossing stream-buffer ends.
    jWaveMix::PrefRate = (control & 1) ? 22050 : 11025;
    jWaveMix::PrefChannels = (control & 2) ? 2 : 1;
    jWaveMix::BufferTime = int16_t(5 + (control >> 2 & 7) * 6);
    HeldDriver::formats = (control & 0x20) ? 0xFFF : 0x0F;  // 11025 Hz only: later channels refused

    std::vector<std::vector<uint8_t>> files;
    std::vector<uint8_t> kinds;
    size_t at = 1;
    while (at + 3 <= size && files.size() < 4) {
        const uint8_t kind = data[at];
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        files.emplace_back(data + at, data + at + length);
        kinds.push_back(kind);
        at += length;
    }

    std::vector<std::unique_ptr<jAudioWAV>> sounds;
    for (size_t i = 0; i < files.size(); ++i) {
        auto sound = Reader(kinds[i]);
        if (!sound->Open(files[i].data(), long(files[i].size()))) continue;
        const uint8_t k = kinds[i];
        if (k & 0x08) sound->SetBufferSize(uint32_t(16 + (k >> 4) * 40), 2 + (k >> 6));
        if (k & 0x04) sound->SetVolume(uint16_t(k * 257), uint16_t(0xFFFF - k * 257));
        if (k & 0x80) {
            sound->SetTimeBase(jTimeSamples);
            sound->SeekAudio(int32_t(k & 0x30) * 3, jSeekStart);
        }
        // Selections and loops: the whole sound once or twice, or a short piece three times.
        const uint32_t length = (k & 0x40) ? uint32_t(k & 0x1F) * 7 : 0;
        sound->PlayAudio(length, (k & 0x10) ? 3 : 1 + (k & 1));
        sounds.push_back(std::move(sound));
    }

    // Plays a bounded number of output buffers, pausing, resuming and stopping on the way.
    for (int step = 0; step < 60; ++step) {
        Pump();
        if (!HeldDevice::open || !HeldDevice::open->Finish()) break;
        AdvanceVirtualClock(jWaveMix::BufferTime);
        if (!sounds.empty()) {
            jAudioWAV& s = *sounds[size_t(step) % sounds.size()];
            const uint8_t k = kinds[size_t(step) % kinds.size()];
            if (step == 5 && (k & 0x02)) s.PauseAudio();
            if (step == 9 && (k & 0x02)) s.PlayAudio(0, 1);
            if (step == 14 && (control & 0x40)) s.StopAudio();
            if (step == 20 && (control & 0x80)) s.SeekAudio(0, jSeekStart);
        }
    }
    for (auto& sound : sounds) {
        sound->StopAudio();
        sound->Close();
    }
    sounds.clear();
    Pump();
    return 0;
}
