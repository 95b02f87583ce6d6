// The AVI reader over any bytes: the header and stream walk, frames found by the chunk walk in
// order and by seeks forward and back (through the index or not), drawn into targets of both
// row orders, with the sound track loading its chunks through the mixer on a device that plays
// every buffer at once.
#include <memory>
#include <vector>

#include "image/image_avi.h"
#include "image_fuzz.h"
#include "platform/wave_out.h"
#include "platform/window.h"

namespace {

class InstantDevice : public WaveOutDevice {
public:
    explicit InstantDevice(WaveOutListener* listener) : listener(listener) {}
    void Submit(const char*, DWORD) override { listener->Played(); }
    void Reset() override {}

private:
    WaveOutListener* listener;
};

class InstantDriver : public WaveOutDriver {
public:
    const char* Name() const override { return "instant"; }
    UINT NumDevices() override { return 1; }
    void GetCaps(WAVEOUTCAPS* caps) override {
        *caps = WAVEOUTCAPS{};
        caps->dwFormats = 0xFFF;
    }
    UINT Open(const WAVEFORMATEX&, WaveOutListener* listener, std::unique_ptr<WaveOutDevice>* device) override {
        *device = std::make_unique<InstantDevice>(listener);
        return MMSYSERR_NOERROR;
    }
};

void Pump() {
    MSG message;
    for (int i = 0; i < 64 && PeekMessage(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessage(&message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietNotices();
    static bool driver = SetWaveOutDriver(std::make_unique<InstantDriver>());
    (void)driver;
    std::vector<uint8_t> memory(data, data + size), lent;
    const uint32_t seed = SeedOf(data, size);
    {
        jImageAVI avi;
        if (!OpenForFuzzing(avi, memory, lent, seed & 2 ? 300 : 0)) return 0;
        if (seed & 4) avi.SetTrack(int(seed >> 3 & 3));
        if (avi.ReadHeader()) {
            jBitmap bottomUp(40, 30, 8), topDown(33, -17, 8);
            avi.SetBitmap(seed & 8 ? &topDown : &bottomUp);
            if (seed & 16) {
                avi.SetTranslate(1);
                avi.ColorChange();
            }
            avi.PlayImageAudio();
            const long frames = std::min<long>(avi.imageInfo->frames, 48);
            for (long f = 0; f < frames; ++f) {
                avi.SeekFrame(f, jSeekStart);
                const RECT clip{int16_t(f % 11), int16_t(f % 7), int16_t(20 + f % 13), int16_t(15 + f % 5)};
                avi.ReadFrame(int(seed % 9) - 4, int(f % 5) - 2, f & 1 ? &clip : nullptr);
                Pump();
            }
            // Seeks the index serves: far forward, back, and relative ones past either end.
            const long far = long(seed % 4096);
            for (const long target : {far, frames / 2, 0L, far / 3, 1L}) {
                avi.SeekFrame(target, jSeekStart);
                avi.ReadFrame(0, 0, nullptr);
                Pump();
            }
            avi.SeekFrame(-long(seed % 100), jSeekCurrent);
            avi.SeekFrame(long(seed % 50), jSeekEnd);
            avi.ReadFrame(0, 0, nullptr);
            for (int i = 0; i < 8; ++i) Pump();
            avi.StopImageAudio();
            avi.SetBitmap(nullptr);
        }
        avi.Close();
    }
    Pump();
    return 0;
}
