// The driver without a device: wave output that reports no device, for runs that must stay
// silent.
#include "platform/internal/wave_out_drivers.h"

namespace {

class NoDriver final : public WaveOutDriver {
public:
    const char* Name() const override { return "none"; }
    UINT NumDevices() override { return 0; }
    void GetCaps(WAVEOUTCAPS*) override {}
    UINT Open(const WAVEFORMATEX&, WaveOutListener*, std::unique_ptr<WaveOutDevice>*) override { return MMSYSERR_NODRIVER; }
};

}  // namespace

std::unique_ptr<WaveOutDriver> MakeNoWaveDriver() { return std::make_unique<NoDriver>(); }
