// Streaming decode through libsndfile's virtual I/O over the sound's own file.
#include "audio/internal/sound_decoder.h"
#include "platform/internal/stderr_catch.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <new>

namespace {

SNDFILE* Handle(void* file) { return static_cast<SNDFILE*>(file); }
// `user` is the pointer Open hands to sf_open_virtual, the decoder's own SoundSource, so that
// object must outlive the SNDFILE.
SoundSource& SourceOf(void* user) { return *static_cast<SoundSource*>(user); }

sf_count_t SourceLength(void* user) { return SourceOf(user).Size(); }
sf_count_t SourceTell(void* user) { return SourceOf(user).Tell(); }
sf_count_t SourceRead(void* data, sf_count_t count, void* user) { return count > 0 ? SourceOf(user).Read(data, count) : 0; }
sf_count_t SourceWrite(const void*, sf_count_t, void*) { return 0; }
// Accepts targets from 0 to Size() inclusive and answers -1 for the rest, without moving. In a
// source of 1000 bytes, SEEK_END with -128 goes to 872, and with 1 it is refused.
sf_count_t SourceSeek(sf_count_t offset, int whence, void* user) {
    SoundSource& s = SourceOf(user);
    const int64_t base = whence == SEEK_CUR ? s.Tell() : whence == SEEK_END ? s.Size() : 0;
    // Tested before the sum is made, because signed overflow is undefined; a negative offset
    // cannot overflow a base of zero or more.
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > s.Size() || !s.SeekTo(target)) return -1;
    return target;
}

// Names a user knows an encoding by; libsndfile's own for the rest.
std::string EncodingName(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    // Has to come before the switch: libsndfile gives FLAC a PCM subtype for its sample width, so
    // a 24-bit FLAC would otherwise be named "24-bit PCM".
    if (major == SF_FORMAT_FLAC) return "FLAC";
    switch (sub) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return "8-bit PCM";
        case SF_FORMAT_PCM_16: return "16-bit PCM";
        case SF_FORMAT_PCM_24: return "24-bit PCM";
        case SF_FORMAT_PCM_32: return "32-bit PCM";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        case SF_FORMAT_ULAW: return "mu-law";
        case SF_FORMAT_ALAW: return "A-law";
        case SF_FORMAT_IMA_ADPCM: return "IMA ADPCM";
        case SF_FORMAT_MS_ADPCM: return "MS ADPCM";
        case SF_FORMAT_VORBIS: return "Ogg Vorbis";
        case SF_FORMAT_OPUS: return "Ogg Opus";
        case SF_FORMAT_MPEG_LAYER_I: return "MPEG layer I";
        case SF_FORMAT_MPEG_LAYER_II: return "MPEG layer II";
        case SF_FORMAT_MPEG_LAYER_III: return "MP3";
        default: break;
    }
    SF_FORMAT_INFO info{};
    // With only the subtype bits set, the query returns the name of the encoding rather than that
    // of the container.
    info.format = sub;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    char text[32];
    std::snprintf(text, sizeof text, "encoding 0x%04X", unsigned(sub));
    return text;
}

// Returns string literals only, so the decoder can keep the bare pointer for its whole life.
const char* ContainerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_AU: return "AU";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG: return "Ogg";
        case SF_FORMAT_MPEG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III ? "MP3" : "MPEG";
        default: return "sound";
    }
}

// Goes by the subtype alone, whatever the container: a 24-bit FLAC gives 24, while Vorbis, Opus
// and MPEG fall to 0.
int BitsStored(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 8;
        case SF_FORMAT_PCM_16: return 16;
        case SF_FORMAT_PCM_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 32;
        case SF_FORMAT_DOUBLE: return 64;
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM: return 4;
        default: return 0;
    }
}

constexpr float whole = 1.0f;
constexpr float minus3dB = 0.70710678f;
constexpr uint32_t scratchFrames = 1024;

// Normalised samples to 16 bits, rounded to nearest as other decoders do; NaN is silence.
int16_t Round16(float v) {
    // 0.5 becomes 16384; 1.0 becomes 32768, which does not fit and is held at 32767, while -1.0
    // fits exactly as -32768. The limits also catch mixed-down sums beyond full scale, and keep
    // the cast below in range.
    v *= 32768.0f;
    // Comes first because NaN fails both range tests below and would reach lrintf, whose result
    // for it is unspecified.
    if (v != v) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(std::lrintf(v));
}

// Writes low byte first on any machine; `out` is a byte pointer that need not be aligned for
// int16_t, hence the memcpy.
void Store16(unsigned char* out, int16_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, 2);
    } else {
        out[0] = uint8_t(uint16_t(v));
        out[1] = uint8_t(uint16_t(v) >> 8);
    }
}

}  // namespace

// Gives one entry per position, in the same order, which Read relies on when it indexes the
// weights by file channel. A channel that is left out still needs its {0, 0} entry.
std::vector<SoundDecoder::Weights> SoundDecoder::MixDown(const std::vector<int>& positions) {
    std::vector<Weights> w;
    for (int p : positions) {
        switch (p) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT: w.push_back({whole, 0}); break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT: w.push_back({0, whole}); break;
            case SF_CHANNEL_MAP_LFE: w.push_back({0, 0}); break;
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_SIDE_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            case SF_CHANNEL_MAP_TOP_REAR_LEFT: w.push_back({minus3dB, 0}); break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_SIDE_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT: w.push_back({0, minus3dB}); break;
            default: w.push_back({minus3dB, minus3dB}); break;  // centres, and positions not given
        }
    }
    return w;
}

namespace {

// Whether the last Ogg page in the file's last 64 KB says it ends its stream (the end-of-
// stream flag): a file cut short ends on a page that does not.
bool EndsWithLastPage(SoundSource& source) {
    const int64_t size = source.Size();
    // An Ogg page is at most 27 + 255 + 255 * 255 = 65307 bytes, so 64 KB from the end always
    // reaches the header of a last page that is complete.
    const int64_t from = std::max<int64_t>(0, size - 65536);
    std::vector<unsigned char> tail;
    try {
        tail.resize(size_t(size - from));
    } catch (const std::bad_alloc&) {
        return true;  // not known: taken as whole
    }
    const int64_t here = source.Tell();
    const bool read = source.SeekTo(from) && source.Read(tail.data(), int64_t(tail.size())) == int64_t(tail.size());
    // libsndfile reads through this same source, so its position is put back whether or not the
    // read succeeded.
    source.SeekTo(here);
    if (!read) return true;
    // Walks backwards from the last place where the 27 fixed bytes of a page header still fit, so
    // the first match is the last page.
    for (size_t at = tail.size() >= 27 ? tail.size() - 27 : 0;; --at) {
        // Byte 4 is the version, which must be 0 and weeds out some chance matches of "OggS"
        // inside packet data; bit 4 of byte 5 is the end-of-stream flag.
        if (tail.size() >= 27 && std::memcmp(&tail[at], "OggS", 4) == 0 && tail[at + 4] == 0) return (tail[at + 5] & 4) != 0;
        // Nothing found: a file too short for even one header counts as whole, a longer one as cut
        // short.
        if (at == 0) return tail.size() < 27;
    }
}

// The first Ogg page that fails its checksum (or bytes that are no page), as a problem text;
// empty when every page is whole. libogg drops such pages unsaid, and the sound with them.
std::string FirstBrokenPage(SoundSource& source) {
    // Built once, on the first call: the CRC-32 table for Ogg, with polynomial 0x04C11DB7 and the
    // highest bit first. Ogg starts the sum at 0 and does not invert the result, so the usual zlib
    // CRC-32 would not match.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    // Reads the whole file from byte 0, one page at a time, and returns to `here` at the end,
    // since the decoder shares the source.
    const int64_t size = source.Size(), here = source.Tell();
    std::string problem;
    std::vector<unsigned char> page;
    int64_t at = 0;
    for (long number = 0; at < size && problem.empty(); ++number) {
        unsigned char head[27 + 255];
        if (!source.SeekTo(at) || source.Read(head, 27) != 27 || std::memcmp(head, "OggS", 4) != 0 ||
            source.Read(head + 27, head[26]) != head[26]) {
            problem = "no Ogg page at byte " + std::to_string(at);
            break;
        }
        size_t body = 0;
        // Byte 26 counts the segments, and the bytes after the fixed header give their sizes.
        // Sizes 255, 255 and 90 make a body of 600 and a page of 27 + 3 + 600 = 630 bytes, which
        // is how far `at` moves on.
        for (int i = 0; i < head[26]; ++i) body += head[27 + i];
        try {
            page.assign(head, head + 27 + head[26]);
            page.resize(page.size() + body);
        } catch (const std::bad_alloc&) {
            break;  // not known: taken as whole
        }
        if (source.Read(page.data() + 27 + head[26], int64_t(body)) != int64_t(body)) break;  // cut: said elsewhere
        const uint32_t stored = uint32_t(page[22]) | uint32_t(page[23]) << 8 | uint32_t(page[24]) << 16 | uint32_t(page[25]) << 24;
        // The checksum is defined over the page with its own four bytes set to zero, so they are
        // cleared after being read and before the sum.
        std::memset(&page[22], 0, 4);
        uint32_t crc = 0;
        for (const unsigned char b : page) crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
        if (crc != stored) problem = "Ogg page " + std::to_string(number) + " at byte " + std::to_string(at) + " fails its checksum";
        at += int64_t(page.size());
    }
    source.SeekTo(here);
    return problem;
}

}  // namespace

std::unique_ptr<SoundDecoder> SoundDecoder::Open(std::unique_ptr<SoundSource> source, std::string* problem, bool* unknown) {
    *unknown = false;
    std::unique_ptr<SoundDecoder> d(new (std::nothrow) SoundDecoder);
    if (!d || !source || !source->SeekTo(0)) {
        *problem = d ? "cannot be read" : "out of memory";
        return nullptr;
    }
    // Moved in before the open, so that the pointer given to libsndfile belongs to the decoder;
    // moving the unique_ptr does not move the object.
    d->source = std::move(source);
    SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        // What the codec says of a header (a VBR table a little off) changes nothing: dropped.
        StderrCatch quiet;
        file = sf_open_virtual(&io, SFM_READ, &info, d->source.get());
    }
    StderrCatch::Take();
    if (!file) {
        // A failed open leaves no handle to ask, so the error comes from libsndfile's global state
        // and is read before any other call can change it.
        const int error = sf_error(nullptr);
        *unknown = error == SF_ERR_UNRECOGNISED_FORMAT;
        *problem = sf_error_number(error);
        return nullptr;
    }
    // Stored at once: from here on every early return closes the file through the destructor.
    d->file = file;
    if (info.channels < 1 || info.samplerate < 1) {
        *problem = "a header without channels or rate";
        return nullptr;
    }
    d->rate = uint32_t(info.samplerate);
    d->fileChannels = info.channels;
    d->channels = std::min(info.channels, 2);
    // A negative count or SF_COUNT_MAX means the length is not known. It becomes ~0, which Read
    // tests before it compares lengths.
    d->frames = info.frames >= 0 && info.frames < SF_COUNT_MAX ? uint64_t(info.frames) : ~uint64_t(0);
    d->encoding = EncodingName(info.format);
    const int sub = info.format & SF_FORMAT_SUBMASK;
    d->container = ContainerName(info.format);
    d->storedBits = BitsStored(info.format);
    // MPEG audio gives an estimate, also inside a WAV file (which holds no gapless length).
    d->exact = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && sub != SF_FORMAT_VORBIS && sub != SF_FORMAT_OPUS &&
               sub != SF_FORMAT_MPEG_LAYER_I && sub != SF_FORMAT_MPEG_LAYER_II && sub != SF_FORMAT_MPEG_LAYER_III;
    d->ogg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    if (d->ogg) d->cut = !EndsWithLastPage(*d->source);
    // Every encoding is read as floats normalised to +-1 (exact for 24-bit data).
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    try {
        if (info.channels > 2) {
            std::vector<int> positions(size_t(info.channels), 0);
            if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, positions.data(), int(positions.size() * sizeof(int))) != SF_TRUE) {
                // No map: the usual order of interleaved surround sound.
                static constexpr int usual[] = {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_FRONT_CENTER,
                                                SF_CHANNEL_MAP_LFE,        SF_CHANNEL_MAP_REAR_LEFT,   SF_CHANNEL_MAP_REAR_RIGHT,
                                                SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
                                                SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
                // A 5.1 file takes the first six entries. Channels beyond the eleventh get 0,
                // which MixDown sends to both sides at -3 dB.
                for (size_t i = 0; i < positions.size(); ++i) positions[i] = i < std::size(usual) ? usual[i] : 0;
            }
            d->weights = MixDown(positions);
        }
        // Sized by the file's channels, not by the one or two put out, because mixing down happens
        // after the read: 1024 frames of 5.1 need 6144 floats.
        d->scratch.resize(size_t(scratchFrames) * size_t(info.channels));
    } catch (const std::bad_alloc&) {
        *problem = "out of memory";
        return nullptr;
    }
    return d;
}

SoundDecoder::~SoundDecoder() {
    // Runs before the members are destroyed, so `source` is still alive if closing calls back into
    // it.
    if (file) sf_close(Handle(file));
}

bool SoundDecoder::Seek(uint64_t frame) {
    if (frame > uint64_t(SF_COUNT_MAX)) return false;
    sf_count_t at = -1;
    {
        StderrCatch quiet;
        at = sf_seek(Handle(file), sf_count_t(frame), SEEK_SET);
    }
    Heard(StderrCatch::Take());
    // Follows where the stream really landed, even if that is not the frame asked for; after a
    // failure the old value stays. Read's length check depends on it.
    if (at >= 0) reached = uint64_t(at);
    return at == sf_count_t(frame);
}

void SoundDecoder::Heard(const std::string& text) {
    // The first report wins: later ones are often only consequences of it.
    if (!damage.empty() || text.empty()) return;
    // The first line, without the "[source:function():line]" a codec puts before it.
    std::string line = text.substr(0, text.find('\n'));
    // "[layer3.c:f():10] error: big_values too large!" loses its bracket here and "error: " on the
    // next line, leaving "big_values too large!".
    if (line.size() > 1 && line[0] == '[' && line.find("] ") != std::string::npos) line = line.substr(line.find("] ") + 2);
    if (line.rfind("error: ", 0) == 0) line = line.substr(7);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Never left empty, because an empty `damage` means that nothing went wrong.
    damage = line.empty() ? "the decoder reported an error" : line;
}

// `out` needs room for `count` frames of Channels() samples, two bytes each. A short read sets off
// the search for a cause, from the most direct to the least: the codec's own words, libsndfile's
// error, a broken Ogg page, then the length. Each is tried only while `damage` is empty.
uint32_t SoundDecoder::Read(unsigned char* out, uint32_t count) {
    uint32_t done = 0;
    const size_t in = size_t(fileChannels);
    while (done < count) {
        // One pass never exceeds the scratch buffer: 2500 frames are read as 1024, 1024 and 452.
        const sf_count_t want = std::min(count - done, scratchFrames);
        sf_count_t got = 0;
        {
            StderrCatch quiet;
            got = sf_readf_float(Handle(file), scratch.data(), want);
        }
        Heard(StderrCatch::Take());
        if (got < want && damage.empty() && sf_error(Handle(file)) != SF_ERR_NO_ERROR) damage = sf_strerror(Handle(file));
        if (got < want && damage.empty() && ogg && !pagesChecked) {
            // Set before the scan, so a sound that is rewound and played to its end again does not
            // have its whole file read once more.
            pagesChecked = true;
            damage = FirstBrokenPage(*source);
        }
        // A lossy stream that ends a tenth or more before the length it gives was cut, or its
        // codec gave up on what follows (pages that fail their checks are dropped unsaid).
        if (got < want && damage.empty() && !exact && frames != ~uint64_t(0) && (reached + done + uint64_t(got)) * 10 < frames * 9) {
            // `reached` is only updated after the loop, so the true position is reached + done +
            // got. For 441000 frames at 44100 Hz the limit is 396900: an end at 352800 is reported
            // as 8.0 s of 10.0 s, one at 400000 is not.
            char text[120];
            std::snprintf(text, sizeof text, "the stream ends at %.1f s of the %.1f s it gives",
                          double(reached + done + uint64_t(got)) / rate, double(frames) / rate);
            damage = text;
        }
        // Placed after the checks, so that a read which brings nothing at all still records its
        // cause.
        if (got <= 0) break;
        const float* s = scratch.data();
        if (weights.empty()) {
            // Without weights the file has one or two channels, the same as the output, so samples
            // are copied across in order.
            for (size_t i = 0; i < size_t(got) * in; ++i, out += 2) Store16(out, Round16(s[i]));
        } else {
            for (sf_count_t f = 0; f < got; ++f, s += in, out += 4) {
                // With front left, centre and rear left all at 0.5, left is 0.5 + 0.354 + 0.354 =
                // 1.207, which Round16 holds at 32767.
                float left = 0, right = 0;
                for (size_t c = 0; c < in; ++c) {
                    left += s[c] * weights[c].left;
                    right += s[c] * weights[c].right;
                }
                Store16(out, Round16(left));
                Store16(out + 2, Round16(right));
            }
        }
        done += uint32_t(got);
        if (got < want) break;
    }
    reached += done;
    return done;
}
