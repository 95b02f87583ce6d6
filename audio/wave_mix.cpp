#include "audio/wave_mix.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "audio/audio_wav.h"
#include "audio/internal/buffer_ring.h"
#include "audio/internal/rate_converter.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/window.h"

uint32_t jWaveMix::PrefRate = 22050;
int16_t jWaveMix::PrefChannels = 2;
int16_t jWaveMix::BufferTime = 125;
bool jWaveMix::Replicate = false;

bool jWaveMix::ReadsAsStored(uint16_t tag, int bits, int channels) {
    if (channels < 1 || channels > 2) return false;
    return (tag == WAVE_FORMAT_PCM && (bits == 8 || bits == 16)) || (tag == WAVE_FORMAT_MULAW && bits == 8);
}

namespace {

constexpr char mixClass[] = "jWaveMix";
constexpr int maxOutputBuffers = 64;
constexpr int maxReplication = 1024;

// ITU-T G.711 mu-law expansion to 16 bits.
constexpr std::array<int16_t, 256> MakeMuLawTable() {
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int m = ~i & 0xFF;
        int exponent = (m >> 4) & 7;
        int magnitude = (((m & 0x0F) << 3) + 0x84) << exponent;
        magnitude -= 0x84;
        table[size_t(i)] = int16_t((m & 0x80) ? -magnitude : magnitude);
    }
    return table;
}
constexpr std::array<int16_t, 256> muLaw = MakeMuLawTable();

enum Kind { Pcm8 = 8, Pcm16 = 16, MuLaw = 7, PassThrough = 0 };

template <int K>
constexpr int SourceBytes = (K == Pcm16 || K == PassThrough) ? 2 : 1;

template <int K>
inline int32_t Decode(const unsigned char* p) {
    if constexpr (K == Pcm8) {
        return (int32_t(p[0]) - 128) * 256;
    } else if constexpr (K == MuLaw) {
        return muLaw[p[0]];
    } else if constexpr (std::endian::native == std::endian::little) {
        int16_t w;
        std::memcpy(&w, p, 2);
        return w;
    } else {
        return int16_t(uint16_t(p[0] | p[1] << 8));
    }
}

// 8- and 16-bit sums saturate to the 16-bit range; mu-law sums are clamped at -32767.
template <int K>
inline int16_t Sum(int32_t out, int32_t value) {
    constexpr int32_t low = K == MuLaw ? -32767 : -32768;
    return int16_t(std::min(std::max(out + value, low), int32_t(32767)));
}

// Each source sample is added to the output sample at its first position and the result
// written to all R positions (replaced, not added). R = 0: the count is `r`.
// The source (a stream buffer) and the output buffer never overlap; saying so lets the
// compiler vectorise the loops.
template <int K, int R>
void MixSamples(const unsigned char* __restrict src, uint32_t count, int16_t* __restrict out, int r) {
    if constexpr (R > 0) {
        for (size_t i = 0; i < count; ++i) {
            int16_t s = Sum<K>(out[i * R], Decode<K>(src + i * SourceBytes<K>));
            for (size_t j = 0; j < size_t(R); ++j) out[i * R + j] = s;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            int16_t s = Sum<K>(out[0], Decode<K>(src));
            for (int j = 0; j < r; ++j) out[j] = s;
            out += r;
            src += SourceBytes<K>;
        }
    }
}

// A stereo source on a stereo output at a multiple of its rate repeats whole frames, so that
// left stays left and right stays right.
template <int K>
void MixFrames(const unsigned char* __restrict src, uint32_t frames, int16_t* __restrict out, int repeat) {
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t left = Sum<K>(out[0], Decode<K>(src));
        int16_t right = Sum<K>(out[1], Decode<K>(src + SourceBytes<K>));
        for (int j = 0; j < repeat; ++j) {
            out[2 * j] = left;
            out[2 * j + 1] = right;
        }
        out += 2 * repeat;
        src += 2 * SourceBytes<K>;
    }
}

template <int K>
void MixUnits(const unsigned char* src, uint32_t units, int16_t* out, int r, bool frames) {
    if (frames) return MixFrames<K>(src, units, out, r);
    switch (r) {
        case 1: return MixSamples<K, 1>(src, units, out, r);
        case 2: return MixSamples<K, 2>(src, units, out, r);
        case 4: return MixSamples<K, 4>(src, units, out, r);
        default: return MixSamples<K, 0>(src, units, out, r);
    }
}

// A piece of a stream buffer as 16-bit samples, for the rate converter.
template <int K>
void DecodeRun(const unsigned char* __restrict src, uint32_t samples, int16_t* __restrict out) {
    for (uint32_t i = 0; i < samples; ++i) out[i] = int16_t(Decode<K>(src + size_t(i) * SourceBytes<K>));
}

// Converted frames added with saturation to the output; a mono source goes to every output
// channel alike.
template <int K>
void AddFrames(const int16_t* __restrict in, uint32_t frames, int inChannels, int16_t* __restrict out, int outChannels) {
    if (inChannels == outChannels) {
        for (size_t i = 0; i < size_t(frames) * size_t(outChannels); ++i) out[i] = Sum<K>(out[i], in[i]);
    } else {
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < outChannels; ++c) out[i * size_t(outChannels) + size_t(c)] = Sum<K>(out[i * size_t(outChannels) + size_t(c)], in[i]);
    }
}

// Takes `n` bytes of the channel's current stream buffer as mixed. A buffer used up goes back
// to the channel for loading (which may refill it at once) and the next one becomes current.
void UseSource(jAudioWAV* channel, uint32_t n) {
    jStreamBuffer* s = channel->mixBuffer;
    s->byteCount -= n;
    channel->audioInfo->position += n;
    channel->mixCursor += n;
    if (s->byteCount == 0) {
        s->empty = 1;
        channel->LoadNextBuffer(0);
        channel->mixBuffer = s->next;
        channel->mixCursor = channel->mixBuffer->data;
    }
}

}  // namespace

jWaveMix::jWaveMix()
    : state(0),
      waveOut(nullptr),
      deviceID(0),
      samplesPerSec(0),
      channels(0),
      bufferBytes(0),
      bufferCount(2),
      firstBuffer(nullptr),
      mixBuffer(nullptr),
      playedBuffer(nullptr),
      channelList(nullptr),
      window(nullptr),
      passThrough(false) {
    SetObjectID("WMIX");
}

jWaveMix::~jWaveMix() {
    if (useCount != 0) {
        WarnStillInUse();
        useCount = 0;
    }
    // Normally the last channel has closed everything; a mixer destroyed early must not leave
    // a device playing from freed buffers.
    if (state != 0 || firstBuffer || window) Release();
}

void jWaveMix::SetBufferSize(int milliseconds, int count) {
    BufferTime = int16_t(std::clamp(milliseconds, -32768, 32767));
    bufferCount = int16_t(std::clamp(count, -32768, 32767));
}

int jWaveMix::GetAudioInfo(jAudioInfo* info) {
    if (!info) return 0;
    UINT devices = waveOutGetNumDevs();
    info->numDevices = int16_t(std::min<UINT>(devices, 32767));
    if (devices == 0) return 0;

    WAVEOUTCAPS caps{};
    deviceID = -1;
    if (waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        deviceID = 0;
        if (waveOutGetDevCaps(0, &caps, sizeof caps) != MMSYSERR_NOERROR) caps = WAVEOUTCAPS{};
    }
    struct Standard {
        DWORD bit;
        int16_t bits;
        uint32_t rate;
        int16_t channels;
    };
    static constexpr Standard order[] = {
        {WAVE_FORMAT_1M08, 8, 11025, 1},  {WAVE_FORMAT_1S08, 8, 11025, 2},  {WAVE_FORMAT_2M08, 8, 22050, 1},
        {WAVE_FORMAT_2S08, 8, 22050, 2},  {WAVE_FORMAT_4M08, 8, 44100, 1},  {WAVE_FORMAT_4S08, 8, 44100, 2},
        {WAVE_FORMAT_1M16, 16, 11025, 1}, {WAVE_FORMAT_1S16, 16, 11025, 2}, {WAVE_FORMAT_2M16, 16, 22050, 1},
        {WAVE_FORMAT_2S16, 16, 22050, 2}, {WAVE_FORMAT_4M16, 16, 44100, 1}, {WAVE_FORMAT_4S16, 16, 44100, 2},
    };
    // A device that names none of the standard formats is taken to play what the mixer
    // produces by default.
    info->bitsPerSample = 16;
    info->samplesPerSec = 22050;
    info->channels = 2;
    for (const Standard& f : order)
        if (caps.dwFormats & f.bit) {
            info->bitsPerSample = f.bits;
            info->samplesPerSec = f.rate;
            info->channels = f.channels;
        }
    info->deviceID = deviceID;
    if (caps.dwSupport & WAVECAPS_VOLUME) info->flags |= 1;
    if (caps.dwSupport & WAVECAPS_LRVOLUME) info->flags |= 2;
    info->volumeLeft = info->volumeRight = 0;
    if (info->flags & 1) {
        DWORD volume = 0;
        waveOutGetVolume(deviceID == -1 ? 0u : UINT(deviceID), &volume);
        info->volumeLeft = uint16_t(volume & 0xFFFF);
        info->volumeRight = (info->flags & 2) ? uint16_t(volume >> 16) : info->volumeLeft;
    }
    return 1;
}

int jWaveMix::SetVolume(jAudioWAV* channel) {
    if (!channel) return 0;
    const jAudioInfo* info = channel->audioInfo;
    if (info->numDevices == 0 || !(info->flags & 1)) return 0;
    DWORD volume = (info->flags & 2) ? DWORD(info->volumeLeft) + 65536u * info->volumeRight
                                     : (DWORD(info->volumeLeft) + info->volumeRight) / 2;
    waveOutSetVolume(UINT(int(info->deviceID)), volume);
    return 1;
}

// The channel's sample kind; false when the mixer cannot read its samples. Formats other
// than PCM and mu-law pass through to the device unmixed.
bool jWaveMix::SetChannelFormat(jAudioWAV* channel) {
    const jTrackInfo* t = channel->trackInfo;
    const uint16_t tag = channel->SampleTag();
    if (tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_MULAW) {
        channel->sampleKind = PassThrough;
        channel->replication = 1;
        channel->converter.reset();
        return true;
    }
    if (!ReadsAsStored(tag, t->bitsPerSample, t->channels)) {
        RefuseFormat(channel);
        return false;
    }
    if (t->channels < 1 || t->samplesPerSec == 0) {
        Error(jErrAudioMix, nullptr);
        return false;
    }
    channel->sampleKind = tag == WAVE_FORMAT_MULAW ? int16_t(MuLaw) : t->bitsPerSample;
    return true;
}

// Says once per sound which format it has that the mixer cannot play.
void jWaveMix::RefuseFormat(jAudioWAV* channel) {
    if (channel->formatRefused) return;
    channel->formatRefused = 1;
    const std::string text = channel->Encoding() + " in " + (channel->fileName ? channel->fileName : "sound");
    Error(jErrAudioMix, text.c_str());
}

// How the channel's rate reaches the output rate: the same rate plays sample for sample (a
// mono sound on stereo output copied to both sides); any other is converted, band-limited.
// Replicate: output samples per source sample, the truncated ratio, as the replicating mixer
// did. False when nothing can.
bool jWaveMix::SetChannelRate(jAudioWAV* channel) {
    const jTrackInfo* t = channel->trackInfo;
    channel->converter.reset();
    if (t->samplesPerSec == 0 || samplesPerSec == 0 || t->channels < 1) return false;
    if (Replicate || t->samplesPerSec == samplesPerSec) {
        uint32_t r = samplesPerSec / t->samplesPerSec;
        if (channels > t->channels) r *= 2;
        if (r == 0 || r > maxReplication) return false;
        channel->replication = int16_t(r);
        return true;
    }
    channel->replication = 0;
    channel->converter = RateConverter::Make(t->samplesPerSec, samplesPerSec, t->channels);
    return channel->converter != nullptr;
}

void jWaveMix::StartChannel(jAudioWAV* channel) {
    channel->endHeader = nullptr;
    channel->mixBuffer = channel->loadBuffer->next;
    channel->mixCursor = channel->mixBuffer->data;
}

int jWaveMix::Open(jAudioWAV* channel) {
    if (!channel || !channel->loadBuffer) return 0;
    return channelList ? JoinMix(channel) : OpenDevice(channel);
}

// The first channel opens everything: the hidden window, the device in the output format the
// channel and the statics call for, and the output ring.
int jWaveMix::OpenDevice(jAudioWAV* channel) {
    if (!SetChannelFormat(channel)) return 0;  // reported
    channelList = channel;
    channel->nextChannel = nullptr;
    if (!CreateMixWindow()) {
        Error(jErrBadProgInst, nullptr);
        Close(channel);
        return 0;
    }
    WAVEFORMATEX output{};
    uint64_t bytes = 0;
    if (!ChooseOutputFormat(channel, &output, &bytes)) {
        Error(jErrAudioMix, nullptr);
        Close(channel);
        return 0;
    }
    if (waveOutOpen(&waveOut, UINT(int(deviceID)), &output, reinterpret_cast<DWORD_PTR>(window), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        waveOut = nullptr;
        // A format the mixer passes through unmixed that the device does not take either.
        if (passThrough) RefuseFormat(channel);
        Close(channel);
        return 0;
    }
    if (!BuildOutputRing(bytes)) {
        Close(channel);
        return 0;
    }
    mixBuffer = playedBuffer = firstBuffer;
    StartChannel(channel);
    state = 1;
    return 1;
}

bool jWaveMix::CreateMixWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = AUDIOWNDPROC;
    wc.hInstance = ProgInst;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
    wc.lpszClassName = mixClass;
    RegisterClass(&wc);  // already registered is fine
    window = CreateWindow(mixClass, "", WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr, ProgInst, nullptr);
    return window != nullptr;
}

// The device format for the first channel and the bytes of one output buffer before rounding;
// false when the channel's format cannot be mixed into a stream the device takes.
bool jWaveMix::ChooseOutputFormat(jAudioWAV* channel, WAVEFORMATEX* output, uint64_t* bytes) {
    const jTrackInfo* t = channel->trackInfo;
    *bytes = channel->TimeToBytes(uint32_t(std::max<int16_t>(BufferTime, 1)), 0, 0);
    if (channel->sampleKind == PassThrough) {
        // Played in its own format; nothing else can join it (see JoinMix).
        const unsigned char* f = channel->format;
        output->wFormatTag = channel->FormatTag();
        output->nChannels = WORD(t->channels);
        output->nSamplesPerSec = t->samplesPerSec;
        output->nAvgBytesPerSec = channel->TimeToBytes(0, 1, 0);
        output->nBlockAlign = f && channel->formatSize >= 14 ? WORD(f[12] | f[13] << 8) : WORD(1);
        output->wBitsPerSample = WORD(t->bitsPerSample);
        samplesPerSec = t->samplesPerSec;
        channels = t->channels;
        passThrough = true;
        return true;
    }
    samplesPerSec = std::max(t->samplesPerSec, PrefRate);
    channels = std::max(t->channels, PrefChannels);
    if (channels > 2 || !SetChannelRate(channel)) return false;
    output->wFormatTag = WAVE_FORMAT_PCM;
    output->nChannels = WORD(channels);
    output->nSamplesPerSec = samplesPerSec;
    output->wBitsPerSample = 16;
    output->nBlockAlign = WORD(2 * channels);
    output->nAvgBytesPerSec = 2 * samplesPerSec * uint32_t(channels);
    if (channel->replication != 0) {
        *bytes *= uint32_t(channel->replication);
        if (t->bitsPerSample != 16) *bytes *= 2;
    } else {
        // Converted: BufferTime of output.
        uint64_t frames = (uint64_t(std::max<int16_t>(BufferTime, 1)) * samplesPerSec + 999) / 1000;
        *bytes = frames * uint64_t(channels) * 2;
    }
    passThrough = false;
    return true;
}

// The ring of output buffers of `bytes` (rounded up to a multiple of 16), each marked done so
// that the first mix may take it.
bool jWaveMix::BuildOutputRing(uint64_t bytes) {
    bufferBytes = uint32_t(std::min<uint64_t>((bytes + 15) & ~uint64_t(15), 0x7FFFFFF0));
    if (bufferBytes == 0) bufferBytes = 16;
    const uint32_t size = bufferBytes;
    firstBuffer = BuildBufferRing<jOutputBuffer>(std::clamp<int>(bufferCount, 1, maxOutputBuffers), [this, size] {
        std::unique_ptr<jOutputBuffer> b(new (std::nothrow) jOutputBuffer{nullptr, WAVEHDR{}, nullptr});
        if (!b) return static_cast<jOutputBuffer*>(nullptr);
        b->data.reset(new (std::nothrow) int16_t[size / 2]);
        if (!b->data) return static_cast<jOutputBuffer*>(nullptr);
        b->header.lpData = reinterpret_cast<char*>(b->data.get());
        b->header.dwBufferLength = size;
        b->header.dwUser = reinterpret_cast<DWORD_PTR>(this);
        b->header.dwFlags = WHDR_DONE;
        return b.release();
    });
    return firstBuffer != nullptr;
}

// Joining an open mix: the output's rate and channel count are fixed by then.
int jWaveMix::JoinMix(jAudioWAV* channel) {
    // Any rate joins (converted, or refused by replication when higher); the
    // format must be one the mixer reads and the channel count must fit the output.
    const jTrackInfo* t = channel->trackInfo;
    if (!SetChannelFormat(channel)) return 0;  // reported
    if (channel->sampleKind == PassThrough) {
        RefuseFormat(channel);
        return 0;
    }
    if (passThrough || t->channels > channels || !SetChannelRate(channel)) {
        Error(jErrAudioMix, nullptr);
        return 0;
    }
    channel->nextChannel = nullptr;
    StartChannel(channel);
    jAudioWAV** link = &channelList;
    while (*link) link = &(*link)->nextChannel;
    *link = channel;
    return 1;
}

int jWaveMix::Close(jAudioWAV* channel) {
    jAudioWAV** link = &channelList;
    while (*link && *link != channel) link = &(*link)->nextChannel;
    if (!channel || !*link) return 0;
    *link = channel->nextChannel;
    channel->converter.reset();
    if (channelList) return 1;
    Release();
    return 1;
}

void jWaveMix::Release() {
    state = 0;
    if (waveOut) {
        waveOutReset(waveOut);
        waveOutClose(waveOut);
    }
    waveOut = nullptr;
    if (window) DestroyWindow(window);  // drops the completions still queued for it
    window = nullptr;
    UnregisterClass(mixClass, ProgInst);
    FreeBufferRing(firstBuffer);
    mixBuffer = playedBuffer = nullptr;
    passThrough = false;
}

void jWaveMix::MixChannel(jAudioWAV* channel, jOutputBuffer* buffer) {
    if (channel->converter) return MixConverted(channel, buffer);
    const int r = std::max<int>(1, channel->replication);
    const int kind = channel->sampleKind;
    const bool frames = channel->trackInfo->channels == 2 && channels == 2 && r > 1;
    const uint32_t inUnit = uint32_t((kind == Pcm16 || kind == PassThrough) ? 2 : 1) * (frames ? 2 : 1);
    const uint32_t outUnit = uint32_t(r) * (frames ? 2 : 1);  // output samples per unit
    int16_t* out = buffer->data.get();
    uint32_t outLeft = bufferBytes / 2;

    // Every pass either writes output, or empties a stream buffer; a remainder of output
    // smaller than one unit stays as the other channels left it.
    while (outLeft >= outUnit) {
        jStreamBuffer* s = channel->mixBuffer;
        if (s->empty) {
            if (channel->bytesToLoad == 0) channel->endHeader = &buffer->header;
            return;
        }
        uint32_t units = std::min(s->byteCount / inUnit, outLeft / outUnit);
        uint32_t n = units * inUnit;
        if (units > 0) {
            switch (kind) {
                case Pcm8: MixUnits<Pcm8>(channel->mixCursor, units, out, r, frames); break;
                case MuLaw: MixUnits<MuLaw>(channel->mixCursor, units, out, r, frames); break;
                default: MixUnits<Pcm16>(channel->mixCursor, units, out, r, frames); break;
            }
            out += units * outUnit;
            outLeft -= units * outUnit;
        } else {
            n = s->byteCount;  // less than one sample at the end of the data: nothing to play
        }
        UseSource(channel, n);
    }
    // Data that ended exactly with this buffer ends in it, rather than in a silent one after it.
    if (channel->mixBuffer->empty && channel->bytesToLoad == 0) channel->endHeader = &buffer->header;
}

// A channel at another rate, through its converter. The walk is MixChannel's: every pass
// writes output or uses up source bytes; once the sound's data has all gone in, what the
// converter still holds comes out before the channel's end is marked.
void jWaveMix::MixConverted(jAudioWAV* channel, jOutputBuffer* buffer) {
    RateConverter& rc = *channel->converter;
    const int kind = channel->sampleKind;
    const int in = rc.Channels();
    const uint32_t sampleBytes = kind == Pcm16 ? 2 : 1;
    const uint32_t frameBytes = uint32_t(in) * sampleBytes;
    const int outChannels = channels;
    int16_t* out = buffer->data.get();
    uint32_t outLeft = bufferBytes / 2 / uint32_t(outChannels);  // frames

    auto add = [&](uint32_t frames) {
        if (kind == MuLaw)
            AddFrames<MuLaw>(rc.output.data(), frames, in, out, outChannels);
        else
            AddFrames<Pcm16>(rc.output.data(), frames, in, out, outChannels);
        out += size_t(frames) * size_t(outChannels);
        outLeft -= frames;
    };
    while (outLeft > 0) {
        const uint32_t room = std::min(outLeft, RateConverter::pieceFrames);
        jStreamBuffer* s = channel->mixBuffer;
        if (s->empty) {
            if (channel->bytesToLoad != 0) return;  // the data is late: this buffer has none of it
            const uint32_t flushed = rc.Flush(rc.output.data(), room);
            if (flushed == 0) {
                channel->endHeader = &buffer->header;
                return;
            }
            add(flushed);
            continue;
        }
        const uint32_t frames = std::min(s->byteCount / frameBytes, RateConverter::pieceFrames);
        if (frames == 0) {
            UseSource(channel, s->byteCount);  // less than one frame at the end of the data
            continue;
        }
        const uint32_t samples = frames * uint32_t(in);
        switch (kind) {
            case Pcm8: DecodeRun<Pcm8>(channel->mixCursor, samples, rc.input.data()); break;
            case MuLaw: DecodeRun<MuLaw>(channel->mixCursor, samples, rc.input.data()); break;
            default: DecodeRun<Pcm16>(channel->mixCursor, samples, rc.input.data()); break;
        }
        uint32_t used = 0;
        const uint32_t written = rc.Process(rc.input.data(), frames, &used, rc.output.data(), room);
        add(written);
        if (used > 0) UseSource(channel, used * frameBytes);
        if (used == 0 && written == 0) return;  // cannot happen with soxr; never spin
    }
}

int jWaveMix::MixNextBuffer() {
    if (!firstBuffer) return 0;
    state = 1;
    jOutputBuffer* b = mixBuffer->next;
    if (!(b->header.dwFlags & WHDR_DONE)) return 0;
    mixBuffer = b;
    std::memset(b->data.get(), 0, bufferBytes);
    for (jAudioWAV* channel = channelList; channel; channel = channel->nextChannel) {
        if (channel->endHeader) continue;
        state = 2;
        if (channel->audioInfo->paused || !channel->audioInfo->playing) continue;
        MixChannel(channel, b);
    }
    if (state == 2) {
        b->header.dwFlags = 0;
        waveOutPrepareHeader(waveOut, &b->header, sizeof b->header);
        if (waveOutWrite(waveOut, &b->header, sizeof b->header) != MMSYSERR_NOERROR)
            b->header.dwFlags |= WHDR_DONE;  // not taken: the buffer stays free
    }
    return 1;
}

int jWaveMix::PlayedBuffer() {
    jWaveMix* shared = jAudioWAV::AudioMixer ? jAudioWAV::AudioMixer : this;
    if (!shared->waveOut || reinterpret_cast<uintptr_t>(shared->waveOut) == 0xFFFF || !playedBuffer) {
        OutputDebugString("WaveHandle is NULL!\n");
        return 1;
    }
    while (playedBuffer->next->header.dwFlags & WHDR_DONE) {
        playedBuffer = playedBuffer->next;
        waveOutUnprepareHeader(waveOut, &playedBuffer->header, sizeof playedBuffer->header);
        WAVEHDR* played = &playedBuffer->header;
        for (jAudioWAV* channel = channelList; channel;) {
            jAudioWAV* next = channel->nextChannel;  // the stopped channel leaves the list
            if (channel->endHeader == played) channel->StopAudio();
            channel = next;
        }
        if (!channelList) return 1;  // the last Close has closed the device and freed the ring
        MixNextBuffer();
    }
    return 0;
}

LRESULT AUDIOWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_WOM_DONE) {
        if (jAudioWAV::AudioMixer) jAudioWAV::AudioMixer->PlayedBuffer();
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}
