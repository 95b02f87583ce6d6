// Rate conversion with libsoxr (see internal/rate_converter.h).
#include "audio/internal/rate_converter.h"

#include <soxr.h>

#include <new>

namespace {
soxr_t Handle(void* p) { return static_cast<soxr_t>(p); }
}  // namespace

std::unique_ptr<RateConverter> RateConverter::Make(uint32_t inRate, uint32_t outRate, int channels) {
    if (inRate == 0 || outRate == 0 || channels < 1) return nullptr;
    std::unique_ptr<RateConverter> c(new (std::nothrow) RateConverter);
    if (!c) return nullptr;
    // 16-bit precision (images and the stopband about 96 dB down, a passband flat to 91 % of the
    // lower Nyquist frequency): all a 16-bit output can show, at a fraction of a core.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    soxr_io_spec_t plain = io;
    plain.flags |= SOXR_NO_DITHER;  // the samples of a sound that is already 16-bit stay exact
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    c->soxr = soxr_create(double(inRate), double(outRate), unsigned(channels), &error, &plain, &quality, &runtime);
    if (error || !c->soxr) return nullptr;
    c->channels = channels;
    try {
        c->input.resize(size_t(pieceFrames) * size_t(channels));
        c->output.resize(size_t(pieceFrames) * size_t(channels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return c;
}

RateConverter::~RateConverter() {
    if (soxr) soxr_delete(Handle(soxr));
}

uint32_t RateConverter::Process(const int16_t* in, uint32_t inFrames, uint32_t* used, int16_t* out, uint32_t room) {
    size_t taken = 0, written = 0;
    if (flushed) Clear();  // input after the end of a sound starts a new one
    if (soxr_process(Handle(soxr), in, inFrames, &taken, out, room, &written)) {
        *used = inFrames;  // a failing converter drops its input rather than stall the mix
        return 0;
    }
    *used = uint32_t(taken);
    return uint32_t(written);
}

uint32_t RateConverter::Flush(int16_t* out, uint32_t room) {
    size_t written = 0;
    flushed = true;
    if (soxr_process(Handle(soxr), nullptr, 0, nullptr, out, room, &written)) return 0;
    return uint32_t(written);
}

void RateConverter::Clear() {
    soxr_clear(Handle(soxr));
    flushed = false;
}
