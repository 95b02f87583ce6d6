#include "audio/audio_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio/internal/buffer_ring.h"
#include "audio/internal/rate_converter.h"
#include "audio/internal/sound_decoder.h"
#include "audio/wave_mix.h"
#include "core/bytes.h"

jWaveMix* jAudioWAV::AudioMixer = nullptr;

namespace {
constexpr uint32_t waveId = MakeFourCC('W', 'A', 'V', 'E');
constexpr uint32_t fmtId = MakeFourCC('f', 'm', 't', ' ');
constexpr uint32_t dataId = MakeFourCC('d', 'a', 't', 'a');
constexpr int maxBufferCount = 64;

// An empty stream buffer of `size` data bytes; null without memory.
jStreamBuffer* NewStreamBuffer(uint32_t size) {
    std::unique_ptr<jStreamBuffer> b(new (std::nothrow) jStreamBuffer{nullptr, 1, 0, nullptr, nullptr});
    if (!b) return nullptr;
    b->block.reset(new (std::nothrow) unsigned char[size]);
    if (!b->block) return nullptr;
    b->data = b->block.get();
    return b.release();
}

}  // namespace

// The decoder reads the sound object's own file part, through its block buffer.
class WavFileSource final : public SoundSource {
public:
    explicit WavFileSource(jAudioWAV& sound) : sound(sound) {}
    int64_t Size() override { return std::max<int32_t>(sound.fileSize, 0); }
    int64_t Tell() override { return sound.GetPosition(sound.readPtr); }
    bool SeekTo(int64_t target) override {
        if (!sound.isOpen || target < 0 || target > Size()) return false;
        sound.SeekBoundary(uint32_t(target));
        return Tell() == target;
    }
    int64_t Read(void* data, int64_t count) override {
        if (!sound.isOpen) return 0;
        long got = sound.jFile::Read(data, long(std::min<int64_t>(count, INT32_MAX)));
        return got > 0 ? got : 0;
    }

private:
    jAudioWAV& sound;
};

// The bytes of a sound whose coded data lies in pieces of the file (an AVI's audio chunks):
// a WAV header made from its format record, then the pieces one after the other.
class PieceSource final : public SoundSource {
public:
    PieceSource(jAudioWAV& sound, std::vector<unsigned char> head, std::vector<jSoundPiece> pieces)
        : sound(sound), head(std::move(head)), pieces(std::move(pieces)) {
        starts.reserve(this->pieces.size());
        uint64_t at = this->head.size();
        for (const jSoundPiece& p : this->pieces) {
            starts.push_back(at);
            at += p.size;
        }
        size = at;
    }
    int64_t Size() override { return int64_t(size); }
    int64_t Tell() override { return int64_t(place); }
    bool SeekTo(int64_t target) override {
        if (target < 0 || uint64_t(target) > size) return false;
        place = uint64_t(target);
        return true;
    }
    int64_t Read(void* data, int64_t count) override {
        auto* out = static_cast<unsigned char*>(data);
        int64_t done = 0;
        while (done < count && place < size) {
            if (place < head.size()) {
                const size_t n = size_t(std::min<uint64_t>(uint64_t(count - done), head.size() - place));
                std::memcpy(out + done, head.data() + place, n);
                done += int64_t(n);
                place += n;
                continue;
            }
            // The piece that holds `place`: the last one starting at or before it.
            const size_t i = size_t(std::upper_bound(starts.begin(), starts.end(), place) - starts.begin()) - 1;
            const uint64_t into = place - starts[i];
            const uint64_t n = std::min<uint64_t>(uint64_t(count - done), pieces[i].size - into);
            if (!sound.isOpen) break;
            const long target = long(pieces[i].at + into);
            if (sound.Seek(target, jSeekStart) != target) break;
            const long got = sound.jFile::Read(out + done, long(std::min<uint64_t>(n, INT32_MAX)));
            if (got <= 0) break;
            done += got;
            place += uint64_t(got);
            if (uint64_t(got) < n) break;  // the file ends inside the piece
        }
        return done;
    }

private:
    jAudioWAV& sound;
    std::vector<unsigned char> head;
    std::vector<jSoundPiece> pieces;
    std::vector<uint64_t> starts;  // where each piece begins among the bytes
    uint64_t size = 0;
    uint64_t place = 0;
};

jAudioWAV::jAudioWAV()
    : bufferCount(2),
      bufferSize(4096),
      dataStart(0),
      closePending(0),
      loopCount(0),
      playLength(0),
      playStart(0),
      formatHandle(),
      format(nullptr),
      formatSize(0),
      firstBuffer(nullptr),
      loadBuffer(nullptr),
      bytesToLoad(0),
      nextChannel(nullptr),
      mixBuffer(nullptr),
      mixCursor(nullptr),
      endHeader(nullptr),
      sampleKind(0),
      replication(1),
      converter(),
      formatRefused(0),
      streamStart(0),
      decoder(),
      cutReported(false),
      holdsMixer(false),
      passLoaded(0) {
    SetObjectID("AWAV");
    audioInfo->numTracks = 1;
    audioInfo->currentTrack = 0;
    if (!AudioMixer) {
        AudioMixer = new (std::nothrow) jWaveMix;
        if (!AudioMixer) {
            // Without a mixer the object stays silent: numDevices remains 0.
            Error(jErrOutOfMemory, "jWaveMix");
            return;
        }
    }
    ++AudioMixer->useCount;
    holdsMixer = true;
    AudioMixer->GetAudioInfo(audioInfo);
}

jAudioWAV::~jAudioWAV() {
    if (audioInfo->playing) StopAudio();
    jAudioWAV::Close();
    if (holdsMixer && AudioMixer && --AudioMixer->useCount <= 0) {
        AudioMixer->useCount = 0;
        delete AudioMixer;
        AudioMixer = nullptr;
    }
}

void jAudioWAV::SetBufferSize(uint32_t size, int count) {
    uint64_t bytes = (uint64_t(AudioToBytes(size)) + 3) & ~uint64_t(3);
    bufferSize = uint32_t(std::min<uint64_t>(bytes, MaxBufferSize));
    bufferCount = int16_t(std::clamp(count, -32768, 32767));
}

uint16_t jAudioWAV::FormatTag() const { return format && formatSize >= 2 ? GetLE16(format) : 0; }

uint16_t jAudioWAV::SampleTag() const {
    uint16_t tag = FormatTag();
    if (tag == 0xFFFE && formatSize >= 26) tag = GetLE16(format + 24);
    return tag;
}

std::string jAudioWAV::Encoding() const {
    if (decoder) return decoder->Encoding();
    if (!format) return {};
    const int bits = trackInfo->bitsPerSample, channels = trackInfo->channels;
    const uint16_t tag = SampleTag();
    char text[48];
    if (tag == WAVE_FORMAT_PCM && channels > 2)
        std::snprintf(text, sizeof text, "%d-channel %d-bit PCM", channels, bits);
    else if (tag == WAVE_FORMAT_PCM || tag == 3)
        std::snprintf(text, sizeof text, "%d-bit %s", bits, WaveCodingName(tag));
    else if (tag == WAVE_FORMAT_MULAW && (bits != 8 || channels > 2))
        std::snprintf(text, sizeof text, "%d-bit %d-channel mu-law", bits, channels);
    else if (std::strcmp(WaveCodingName(tag), "another coding") == 0)
        std::snprintf(text, sizeof text, "format tag 0x%04X", unsigned(tag));
    else
        return WaveCodingName(tag);
    return text;
}

void jAudioWAV::SeekBoundary(uint32_t target) {
    uint32_t end = uint32_t(std::max<int32_t>(fileSize, 0));
    target = std::min(target, end);
    if (uint32_t(GetPosition(readPtr)) == target) return;
    // A memory file's end lies just outside its block, but is still a place to stand.
    if (IsMemory() && !HasCallerBuffer() && target == end) {
        readPtr = blockEnd;
        position = fileSize;
        return;
    }
    Seek(long(target), jSeekStart);
}

bool jAudioWAV::SetFormat(uint16_t tag, uint32_t rate, int channels, int bits) {
    trackInfo->samplesPerSec = rate;
    trackInfo->channels = int16_t(std::clamp(channels, -32768, 32767));
    trackInfo->bitsPerSample = int16_t(std::clamp(bits, -32768, 32767));
    if (!CheckTrack(fileName) || !NewFormat(16)) return false;
    unsigned char* f = format;
    uint32_t average = TimeToBytes(0, 1, 0);
    uint32_t align = SamplesToBytes(1) * uint32_t(trackInfo->channels);
    f[0] = uint8_t(tag);
    f[1] = uint8_t(tag >> 8);
    f[2] = uint8_t(trackInfo->channels);
    f[3] = uint8_t(trackInfo->channels >> 8);
    for (int i = 0; i < 4; ++i) {
        f[4 + i] = uint8_t(rate >> (8 * i));
        f[8 + i] = uint8_t(average >> (8 * i));
    }
    f[12] = uint8_t(align);
    f[13] = uint8_t(align >> 8);
    f[14] = uint8_t(trackInfo->bitsPerSample);
    f[15] = uint8_t(trackInfo->bitsPerSample >> 8);
    return true;
}


bool jAudioWAV::OpenDecoder(const char* what, bool quietIfUnknown) {
    return OpenDecoder(what, quietIfUnknown, std::make_unique<WavFileSource>(*this));
}

bool jAudioWAV::DecodePieces(std::vector<jSoundPiece> pieces) {
    if (!format || formatSize < 16) return false;
    const std::string what = Encoding();
    // Bytes beyond what 32-bit RIFF sizes can give are not played.
    constexpr uint64_t most = 0xFFFFFFFFull - 64 - 0x10000;
    uint64_t total = 0;
    size_t keep = 0;
    while (keep < pieces.size() && total + pieces[keep].size <= most) total += pieces[keep++].size;
    pieces.resize(keep);
    // MPEG audio (layers I to III) is read as the run of frames it is: its format records vary
    // more than the WAV reader takes. Everything else goes behind a WAV header of its record.
    const bool mpeg = IsMpeg();
    const uint32_t record = formatSize + (formatSize & 1);
    std::vector<unsigned char> head;
    std::unique_ptr<SoundSource> source;
    try {
        if (!mpeg) head.resize(20 + size_t(record) + 8);
    } catch (const std::bad_alloc&) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    if (!mpeg) {
        const auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) head[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        std::memcpy(head.data(), "RIFF", 4);
        put32(4, uint32_t(4 + 8 + record + 8 + total));
        std::memcpy(head.data() + 8, "WAVEfmt ", 8);
        put32(16, formatSize);
        std::memcpy(head.data() + 20, format, formatSize);
        std::memcpy(head.data() + 20 + record, "data", 4);
        put32(20 + record + 4, uint32_t(total));
    }
    try {
        source = std::make_unique<PieceSource>(*this, std::move(head), std::move(pieces));
    } catch (const std::bad_alloc&) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    return OpenDecoder(what.c_str(), false, std::move(source));
}

bool jAudioWAV::OpenDecoder(const char* what, bool quietIfUnknown, std::unique_ptr<SoundSource> source) {
    std::string problem;
    bool unknown = false;
    std::unique_ptr<SoundDecoder> d = SoundDecoder::Open(std::move(source), &problem, &unknown);
    if (!d) {
        if (!(unknown && quietIfUnknown)) {
            const std::string text = std::string(what) + " in " + (fileName ? fileName : "sound") + " (" + problem + ")";
            Error(jErrAudioMix, text.c_str());
        }
        return false;
    }
    if (!SetFormat(WAVE_FORMAT_PCM, d->Rate(), d->Channels(), 16)) return false;
    const uint64_t frameBytes = uint64_t(d->Channels()) * 2;
    // A length beyond 32 bits of bytes (or none given) plays to the end of the stream.
    const uint64_t bytes = d->Frames() < (uint64_t(1) << 32) / frameBytes ? d->Frames() * frameBytes : 0xFFFFFFFFu;
    trackInfo->lengthBytes = uint32_t(bytes);
    trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
    trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
    dataStart = 0;
    streamStart = 0;
    soundSource.Set(d->Container(), d->StoredBits(), d->Encoding());
    decoder = std::move(d);
    audioInfo->position = 0;
    if (decoder->CutShort()) ReportCut();
    return true;
}

void jAudioWAV::ReportDamage(const std::string& what) {
    if (cutReported) return;
    cutReported = true;
    const std::string text = std::string(fileName ? fileName : "sound") + ": the sound data is damaged (" + what + ")";
    Error(jErrFileRead, text.c_str());
}

void jAudioWAV::ReportCut() {
    if (cutReported) return;
    cutReported = true;
    const std::string text = std::string(fileName ? fileName : "sound") + ": the sound data is cut short";
    Error(jErrFileRead, text.c_str());
}

bool jAudioWAV::NewFormat(uint32_t size) {
    FreeFormat();
    formatHandle.reset(new (std::nothrow) unsigned char[size]());
    if (!formatHandle) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    format = formatHandle.get();
    formatSize = size;
    return true;
}

void jAudioWAV::FreeFormat() {
    decoder.reset();
    formatHandle.reset();
    format = nullptr;
    formatSize = 0;
}

bool jAudioWAV::CheckTrack(const char* what) {
    const char* field = nullptr;
    int64_t value = 0;  // a rate above 2^31 is said as it is, where long has 32 bits too
    if (trackInfo->samplesPerSec < 1000 || trackInfo->samplesPerSec > MaxRate) {
        field = "sample rate";
        value = trackInfo->samplesPerSec;
    } else if (trackInfo->channels < 1 || trackInfo->channels > MaxChannels) {
        field = "channels";
        value = trackInfo->channels;
    } else if (trackInfo->bitsPerSample < (StoresSampleBits() ? 1 : 0) || trackInfo->bitsPerSample > MaxBits) {
        field = "bits per sample";
        value = trackInfo->bitsPerSample;
    }
    if (!field) return true;
    char text[200];
    std::snprintf(text, sizeof text, "%s %lld in %s", field, static_cast<long long>(value), what ? what : "sound");
    Error(jErrValueOutOfRange, text);
    return false;
}

bool jAudioWAV::IsMpeg() const {
    const uint16_t tag = SampleTag();
    return tag == 0x50 || tag == 0x55;
}

// PCM, floats, A-law and mu-law give their sample size; coded streams (MP3 among them) may
// give none, and their decoder tells what they hold.
bool jAudioWAV::StoresSampleBits() const {
    if (!format) return true;
    const uint16_t tag = SampleTag();
    return tag == WAVE_FORMAT_PCM || tag == 3 || tag == 6 || tag == WAVE_FORMAT_MULAW || tag == 0xFFFE;
}

const char* jAudioWAV::WaveCodingName(uint16_t tag) {
    switch (tag) {
        case WAVE_FORMAT_PCM: return "PCM";
        case 2: return "Microsoft ADPCM";
        case 3: return "floating point";
        case 6: return "A-law";
        case WAVE_FORMAT_MULAW: return "mu-law";
        case 0x11: return "IMA ADPCM";
        case 0x50: return "MPEG audio";
        case 0x55: return "MPEG layer 3";
        case 0xFFFE: return "extensible";
        default: return "another coding";
    }
}

int jAudioWAV::ReadAudioHeader(uint32_t param) {
    if (!isOpen) return 0;
    FreeFormat();
    formatRefused = 0;
    if (RIFFBegin(waveId)) {
        if (!RIFFBeginChunk(fmtId)) return 0;
        // A format chunk claims a size; only what the file holds is read, at least the
        // 16 bytes of the record (missing fields read as 0 and are refused below).
        uint32_t present = uint32_t(std::max<long>(0, long(fileSize) - GetPosition(readPtr)));
        uint32_t size = std::min(chunkSize, present);
        if (!NewFormat(std::max<uint32_t>(size, 16))) return 0;
        if (size > 0) Read(format, long(size));
        RIFFEndChunk();
        if (!RIFFBeginChunk(dataId)) {
            FreeFormat();
            return 0;
        }
        trackInfo->samplesPerSec = GetLE32(format + 4);
        trackInfo->channels = int16_t(GetLE16(format + 2));
        trackInfo->bitsPerSample = int16_t(GetLE16(format + 14));
        if (!CheckTrack(fileName)) {
            FreeFormat();
            return 0;
        }
        dataStart = uint32_t(GetPosition(readPtr));
        // A data chunk longer than the file plays what is there, and says it is damaged.
        uint32_t inFile = fileSize > int32_t(dataStart) ? uint32_t(fileSize) - dataStart : 0;
        const bool cut = chunkSize > inFile;
        trackInfo->lengthBytes = std::min(chunkSize, inFile);
        trackInfo->lengthSamples = BytesToSamples(trackInfo->lengthBytes);
        trackInfo->lengthMs = SamplesToMilliseconds(trackInfo->lengthSamples);
        if (!jWaveMix::ReadsAsStored(SampleTag(), trackInfo->bitsPerSample, trackInfo->channels)) {
            // Another encoding: decoded while it streams, if it can be. One it cannot is left as
            // it is, for the mixer to refuse by name when it is played.
            const std::string what = Encoding();
            if (!(IsMpeg() ? DecodePieces({jSoundPiece{dataStart, trackInfo->lengthBytes}}) : OpenDecoder(what.c_str(), false))) {
                formatRefused = 1;  // said by OpenDecoder
                audioInfo->position = 0;
                return 1;
            }
        }
        if (cut) ReportCut();
    } else {
        uint32_t size = param ? std::min<uint32_t>(param, 0x10000) : 16;
        if (!NewFormat(std::max<uint32_t>(size, 16))) return 0;
        long got = Read(format, long(size));
        trackInfo->samplesPerSec = GetLE32(format + 4);
        trackInfo->channels = int16_t(GetLE16(format + 2));
        trackInfo->bitsPerSample = int16_t(GetLE16(format + 14));
        // Nothing there is no stream; a record cut short shows as zero fields, refused.
        if (got <= 0 || !CheckTrack(fileName)) {
            FreeFormat();
            return 0;
        }
        streamStart = uint32_t(GetPosition(readPtr));
        dataStart = 0;
        trackInfo->lengthBytes = 0xFFFFFFFF;  // to the end of the file
        trackInfo->lengthSamples = 0;
        trackInfo->lengthMs = 0;
    }
    if (!decoder) soundSource.Set(dataStart ? "WAV" : "wave stream", trackInfo->bitsPerSample, WaveCodingName(FormatTag()));
    audioInfo->position = 0;
    return 1;
}

int jAudioWAV::WriteAudioHeader(jTrackInfo*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

bool jAudioWAV::PositionFile() {
    if (decoder) {
        const uint32_t frameBytes = uint32_t(trackInfo->channels) * 2;
        return isOpen && playStart < trackInfo->lengthBytes && decoder->Seek(playStart / frameBytes);
    }
    uint64_t target = uint64_t(DataOrigin()) + playStart;
    if (!isOpen || target >= uint64_t(std::max<int32_t>(fileSize, 0))) return false;
    if (uint64_t(GetPosition(readPtr)) == target) return true;
    return Seek(long(target), jSeekStart) == long(target);
}

void jAudioWAV::FreeRing() {
    FreeBufferRing(firstBuffer);
    loadBuffer = mixBuffer = nullptr;
    mixCursor = nullptr;
}

int jAudioWAV::PlayAudio(uint32_t length, int loops) {
    if (audioInfo->numDevices == 0 || audioInfo->numTracks == 0) return 0;
    if (audioInfo->playing) {
        if (!audioInfo->paused) return 0;
        audioInfo->paused = 0;
        return 1;
    }
    if (!format && !ReadAudioHeader(0)) return 0;
    if (!AudioMixer) return 0;

    // A position at or past the end selects nothing (rather than a length that wraps).
    uint32_t position = audioInfo->position;
    uint32_t rest = position < trackInfo->lengthBytes ? trackInfo->lengthBytes - position : 0;
    playLength = length == 0 ? trackInfo->lengthBytes : AudioToBytes(length);
    playLength = std::min(playLength, rest);

    // A zero size or count would leave nothing to stream through.
    bufferSize = std::clamp<uint32_t>(bufferSize & ~3u, 4, MaxBufferSize);
    bufferCount = int16_t(std::clamp<int>(bufferCount, 1, maxBufferCount));

    // As many buffers as the selection needs, at least one and at most bufferCount.
    uint64_t needed = std::max<uint64_t>(1, (uint64_t(playLength) + bufferSize - 1) / bufferSize);
    const uint32_t size = bufferSize;
    firstBuffer = BuildBufferRing<jStreamBuffer>(int(std::min<uint64_t>(needed, uint64_t(bufferCount))),
                                                 [size] { return NewStreamBuffer(size); });
    if (!firstBuffer) {
        FreeRing();
        Error(jErrOutOfMemory, fileName);
        return 0;
    }
    loadBuffer = firstBuffer;

    if (!AudioMixer->Open(this)) {
        FreeRing();
        return 0;
    }
    loopCount = int16_t(std::clamp(loops, -1, 32767));
    playStart = position;
    bytesToLoad = playLength;
    passLoaded = 0;
    if (bytesToLoad && !PositionFile()) bytesToLoad = 0;
    audioInfo->playing = 1;
    while (LoadNextBuffer(0)) {
    }
    // A selection that filled no ring (empty, or a stream shorter than its buffers) still
    // goes through the mixer, which ends it after one buffer and so notifies.
    if (audioInfo->playing && AudioMixer && AudioMixer->state == 1)
        while (AudioMixer->MixNextBuffer()) {
        }
    return audioInfo->playing;
}

jStreamBuffer* jAudioWAV::StartLoad(uint32_t count) {
    if (bytesToLoad == 0 || !loadBuffer) return nullptr;
    jStreamBuffer* b = loadBuffer->next;
    if (!b->empty) return nullptr;
    loadBuffer = b;
    uint32_t n = count == 0 || count > bufferSize ? bufferSize : count;
    n = std::min(n, bytesToLoad);
    bytesToLoad -= n;

    uint32_t received = 0;
    uint32_t whole = n;  // what a file that is all there gives
    if (decoder) {
        const uint32_t frameBytes = uint32_t(trackInfo->channels) * 2;
        whole = n - n % frameBytes;  // the tail of a selection that ends inside a frame
        if (isOpen) received = decoder->Read(b->data, n / frameBytes) * frameBytes;
        if (!decoder->Damage().empty()) ReportDamage(decoder->Damage());
    } else if (isOpen) {
        SetBlockBuffer(b->data, n, 0);
        if (ReadBlock(nullptr)) {
            received = uint32_t(blockEnd - blockStart);
            readPtr = blockEnd;
        }
    }
    b->byteCount = received;
    passLoaded += received;
    // The file ended early (cut short while it plays, a headerless stream's end, or closed
    // under the sound): the pass ends here instead of loading empty buffers. Only a stream
    // that gives no length, or a lossy one that gives an estimate, may end so in silence.
    if (received < whole && isOpen && trackInfo->lengthBytes != 0xFFFFFFFF && (!decoder || decoder->ExactLength()))
        ReportCut();
    if (received < n) bytesToLoad = 0;
    return b;
}

int jAudioWAV::FinishLoad(jStreamBuffer* b) {
    b->empty = 0;
    // The next pass is set up before the mixer may start: a mixer started first would find
    // nothing left to load and end a looping sound after its first pass.
    if (bytesToLoad == 0) NextPass();
    if (!b->next->empty && AudioMixer && AudioMixer->state == 1)
        while (AudioMixer->MixNextBuffer()) {
        }
    return 1;
}

void jAudioWAV::NextPass() {
    // A pass that brought not even one sample frame would repeat for ever without sound:
    // the sound ends instead.
    uint32_t frameBytes = std::max<uint32_t>(1, uint32_t(trackInfo->channels) * uint32_t((trackInfo->bitsPerSample + 7) / 8));
    if (passLoaded < frameBytes || !isOpen) return;
    if (--loopCount == 0) return;
    if (loopCount < 0) loopCount = 0;
    bytesToLoad = playLength;
    passLoaded = 0;
    audioInfo->position = playStart;
    if (!PositionFile()) bytesToLoad = 0;
}

int jAudioWAV::LoadNextBuffer(uint32_t count) {
    jStreamBuffer* b = StartLoad(count);
    return b ? FinishLoad(b) : 0;
}

int jAudioWAV::PauseAudio() {
    if (!audioInfo->playing) return 0;
    audioInfo->paused = 1;
    return 1;
}

int jAudioWAV::StopAudio() {
    if (!audioInfo->playing) return 0;
    if (AudioMixer) AudioMixer->Close(this);
    SetBlockBuffer(nullptr, 0, 0);
    FreeRing();
    endHeader = nullptr;
    bytesToLoad = 0;
    audioInfo->playing = 0;
    audioInfo->paused = 0;
    audioInfo->position = 0;
    if (closePending) {
        closePending = 0;
        Close();
    }
    PostDone();
    return 1;
}

uint32_t jAudioWAV::SeekAudio(int32_t offset, int origin) {
    if (audioInfo->playing) return 0;
    if (!format && !ReadAudioHeader(0)) return 0;
    // A negative offset converts its magnitude, so relative seeks go back in any time base.
    uint32_t b = offset >= 0 ? AudioToBytes(uint32_t(offset)) : 0u - AudioToBytes(0u - uint32_t(offset));
    switch (origin) {
        case jSeekStart: audioInfo->position = b; break;
        case jSeekCurrent: audioInfo->position += b; break;
        case jSeekEnd: audioInfo->position = trackInfo->lengthBytes - b; break;
        default: break;
    }
    return BytesToAudio(audioInfo->position);
}

int jAudioWAV::SetVolume(uint16_t left, uint16_t right) {
    audioInfo->volumeLeft = left;
    audioInfo->volumeRight = right;
    if (AudioMixer) AudioMixer->SetVolume(this);
    return 1;
}

int jAudioWAV::SetTrack(int) {
    audioInfo->position = 0;
    return 0;
}

int32_t jAudioWAV::ReadAudio(void* data, uint32_t count) {
    uint32_t b = AudioToBytes(count);
    Read(data, long(std::min<uint32_t>(b, INT32_MAX)));
    return int32_t(b);
}

int32_t jAudioWAV::WriteAudio(void* data, uint32_t count) {
    uint32_t b = AudioToBytes(count);
    Write(data, long(std::min<uint32_t>(b, INT32_MAX)));
    return int32_t(b);
}

void jAudioWAV::Close() {
    if (audioInfo->playing) {
        closePending = 1;
        return;
    }
    FreeFormat();
    jFile::Close();
}
