#include "audio/wave_mix.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "audio/audio_wav.h"
#include "audio/buffer_ring.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/window.h"

uint32_t jWaveMix::PrefRate = 22050;
int16_t jWaveMix::PrefChannels = 2;
int16_t jWaveMix::BufferTime = 125;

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
        Warning(jErrStillInUse, nullptr);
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

// The channel's sample kind and replication on the current output; false when the mixer
// cannot read its samples.
bool jWaveMix::SetChannelFormat(jAudioWAV* channel) {
    const jTrackInfo* t = channel->trackInfo;
    switch (channel->FormatTag()) {
        case WAVE_FORMAT_PCM:
            if (t->bitsPerSample != 8 && t->bitsPerSample != 16) return false;
            channel->sampleKind = t->bitsPerSample;
            break;
        case WAVE_FORMAT_MULAW:
            if (t->bitsPerSample != 8) return false;
            channel->sampleKind = MuLaw;
            break;
        default:
            channel->sampleKind = PassThrough;
            channel->replication = 1;
            return true;
    }
    if (t->channels < 1 || t->channels > 2 || t->samplesPerSec == 0) return false;
    return true;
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
    if (!SetChannelFormat(channel)) {
        Error(jErrAudioMix, nullptr);
        return 0;
    }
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
    uint32_t r = samplesPerSec / t->samplesPerSec;
    if (channels > t->channels) r *= 2;
    if (r < 1 || r > maxReplication || channels > 2) return false;
    channel->replication = int16_t(r);
    output->wFormatTag = WAVE_FORMAT_PCM;
    output->nChannels = WORD(channels);
    output->nSamplesPerSec = samplesPerSec;
    output->wBitsPerSample = 16;
    output->nBlockAlign = WORD(2 * channels);
    output->nAvgBytesPerSec = 2 * samplesPerSec * uint32_t(channels);
    *bytes *= r;
    if (t->bitsPerSample != 16) *bytes *= 2;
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
    const jTrackInfo* t = channel->trackInfo;
    uint16_t tag = channel->FormatTag();
    bool compatible = !passThrough && (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_MULAW) &&
                      t->samplesPerSec <= samplesPerSec && t->channels <= channels && SetChannelFormat(channel);
    uint32_t r = compatible ? samplesPerSec / t->samplesPerSec : 0;
    if (compatible && channels > t->channels) r *= 2;
    if (!compatible || r < 1 || r > maxReplication) {
        Error(jErrAudioMix, nullptr);
        return 0;
    }
    channel->replication = int16_t(r);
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
