// AIFF, AIFF-C and AU headers, and their samples as the mixer receives them.
#include <cmath>

#include "core/bytes.h"

#include "support/sound_fixtures.h"

namespace {

// Appends the high byte first by shifting, so the bytes come out the same whatever the byte order
// of the machine: 0x1234 goes in as 12 34. The header numbers built below go through this and
// PutBE32.
void PutBE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutBE32(Bytes& out, uint32_t v) {
    PutBE16(out, uint16_t(v >> 16));
    PutBE16(out, uint16_t(v));
}

// An 80-bit extended value of a positive integer.
Bytes Extended(uint32_t value) {
    Bytes out;
    // Zero has no highest set bit for the loop below to find: it would count down past 0 and shift
    // by a negative amount. Ten zero bytes are the format's own zero.
    if (value == 0) return Bytes(10, 0);
    int top = 31;
    while (!(value >> top)) --top;
    // The exponent is biased by 16383 and the mantissa keeps its leading 1 in bit 63. For 22050
    // the highest set bit is 14, so the exponent is 16397 (40 0D) and the mantissa begins AC 44,
    // which is 22050 shifted left by one.
    PutBE16(out, uint16_t(16383 + top));
    uint64_t mantissa = uint64_t(value) << (63 - top);
    PutBE32(out, uint32_t(mantissa >> 32));
    PutBE32(out, uint32_t(mantissa));
    return out;
}

// A chunk is its ID, a big-endian size and the data. A storedSize of 0 or more is written in place
// of the true size, to make headers that lie. The pad byte after odd data is not counted in the
// size: one byte of data gives size 1 but takes 10 bytes in all.
Bytes IffChunk(std::string_view id, const Bytes& data, int64_t storedSize = -1) {
    Bytes out;
    PutFourCC(out, id);
    PutBE32(out, storedSize < 0 ? uint32_t(data.size()) : uint32_t(storedSize));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

// The fields take 18 bytes: 2 for channels, 4 for frames, 2 for bits and 10 for the extended rate.
// A compression code, which AIFF-C needs, adds 4 more. A frame is one sample for every channel, so
// two stereo frames hold four samples.
Bytes Comm(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate, std::string_view compression = {}) {
    Bytes c;
    PutBE16(c, channels);
    PutBE32(c, frames);
    PutBE16(c, bits);
    Bytes r = Extended(rate);
    c.insert(c.end(), r.begin(), r.end());
    if (!compression.empty()) PutFourCC(c, compression);
    return IffChunk("COMM", c);
}

// The samples follow two 32-bit fields, the offset and a block size of 0. The bytes the offset
// skips are filled with 0xEE, so a reader that ignores it plays values the tests do not expect.
Bytes Ssnd(const Bytes& samples, uint32_t offset = 0) {
    Bytes s;
    PutBE32(s, offset);
    PutBE32(s, 0);
    s.insert(s.end(), offset, 0xEE);
    s.insert(s.end(), samples.begin(), samples.end());
    return IffChunk("SSND", s);
}

// The form type is part of the body, so its 4 bytes count in the FORM size.
Bytes IffForm(std::string_view type, const Bytes& chunks) {
    Bytes body;
    PutFourCC(body, type);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return IffChunk("FORM", body);
}

// The default size stands for the true data length; another value is stored as given, 0xFFFFFFFF
// included. The offset must be at least 24, the header's length, because offset - 24 is unsigned
// and would wrap to a huge fill.
Bytes Au(uint32_t encoding, uint32_t rate, uint32_t channels, const Bytes& data, uint32_t offset = 24,
         uint32_t size = 0xFFFFFFFE) {
    Bytes out = {'.', 's', 'n', 'd'};
    PutBE32(out, offset);
    PutBE32(out, size == 0xFFFFFFFE ? uint32_t(data.size()) : size);
    PutBE32(out, encoding);
    PutBE32(out, rate);
    PutBE32(out, channels);
    out.insert(out.end(), offset - 24, 0xEE);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Makes the two inherited helpers callable from the tests, each with all its overloads.
struct Probe : jAudioAIF {
    using jAudioAIF::BEtoLE;
    using jAudioAIF::ExtendedToLong;
};

using AifAu = SoundTest;

TEST(AifHelpers, ExtendedToLongAndByteOrder) {
    // Written out by hand, so the reader is also checked against bytes that Extended() did not
    // make.
    const unsigned char rate22050[10] = {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Probe::ExtendedToLong(rate22050), 22050u);
    // 1 and 0xFFFFFFFF are the smallest and largest values Extended() encodes through its loop.
    for (uint32_t rate : {8000u, 11025u, 22254u, 44100u, 48000u, 96000u, 1u, 0xFFFFFFFFu}) {
        Bytes e = Extended(rate);
        EXPECT_EQ(Probe::ExtendedToLong(e.data()), rate) << rate;
    }
    // The exponent 0x3FFE is one below the bias, so the value is under 1 and truncates to 0
    // instead of rounding up.
    const unsigned char fraction[10] = {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 0.5
    EXPECT_EQ(Probe::ExtendedToLong(fraction), 0u);
    // 0x4040 is 65 above the bias: too large for 32 bits, so the result stays at the maximum
    // instead of wrapping.
    const unsigned char huge[10] = {0x40, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 0};  // 2^65
    EXPECT_EQ(Probe::ExtendedToLong(huge), 0xFFFFFFFFu);
    EXPECT_EQ(Probe::BEtoLE(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(Probe::BEtoLE(uint32_t(0x12345678)), 0x78563412u);
}

TEST_F(AifAu, Aiff16BitStereo) {
    jWaveMix::PrefRate = 44100;
    Bytes samples = {0x12, 0x34, 0xFF, 0xFE, 0x80, 0x00, 0x7F, 0xFF};
    Bytes file = IffForm("AIFF", Concat({Comm(2, 2, 16, 44100), Ssnd(samples)}));
    jAudioAIF sound;
    EXPECT_TRUE(sound.HasObjectID("AAIF"));
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    EXPECT_EQ(sound.track.samplesPerSec, 44100u);
    EXPECT_EQ(sound.track.channels, 2);
    EXPECT_EQ(sound.track.bitsPerSample, 16);
    // Counts the samples of both channels: 2 frames of 2 channels are 4 samples, and at 2 bytes
    // each 8 bytes.
    EXPECT_EQ(sound.track.lengthSamples, 4u);
    EXPECT_EQ(sound.track.lengthBytes, 8u);
    // The AIFF header is turned into a 16-byte little-endian wave format: tag 1 (PCM), channels,
    // rate, bytes per second (44100 * 4 = 176400), bytes per frame (4) and bits.
    ASSERT_EQ(sound.formatSize, 16u);
    EXPECT_EQ(GetLE16(sound.format), 1);
    EXPECT_EQ(GetLE16(sound.format + 2), 2);
    EXPECT_EQ(GetLE32(sound.format + 4), 44100u);
    EXPECT_EQ(GetLE32(sound.format + 8), 176400u);
    EXPECT_EQ(GetLE16(sound.format + 12), 4);
    EXPECT_EQ(GetLE16(sound.format + 14), 16);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    auto s = device.Samples();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], 0x1234);
    EXPECT_EQ(s[1], -2);
    EXPECT_EQ(s[2], -32768);
    EXPECT_EQ(s[3], 32767);
    EXPECT_EQ(s[4], 0);
    EXPECT_EQ(notify.Count(WM_SOUND_DONE), 1u);
}

TEST_F(AifAu, Aiff8BitSignedBecomesUnsigned) {
    // With one output channel, each stored sample is one entry of device.Samples().
    jWaveMix::PrefChannels = 1;
    // The offset of 6 puts six 0xEE bytes before the samples; playing them would make the first
    // value -18 * 256 instead of 0.
    Bytes file = IffForm("AIFF", Concat({Comm(1, 4, 8, 22050), Ssnd({0x00, 0x7F, 0x80, 0xFF}, 6)}));
    jAudioAIF sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    auto s = device.Samples();
    EXPECT_EQ(s[0], 0);
    // AIFF stores 8-bit samples signed and the mixer takes them unsigned, around 128. 0x7F becomes
    // 255, heard as (255 - 128) * 256; 0x80 becomes 0, heard as -32768.
    EXPECT_EQ(s[1], 127 * 256);
    EXPECT_EQ(s[2], -32768);
    EXPECT_EQ(s[3], -256);
    EXPECT_EQ(s[4], 0);
}

TEST_F(AifAu, RatesAreSnapped) {
    // Rates near 22050 and 11025 are reported as those rates, while 8000, 44100 and 48000 stay as
    // stored.
    for (auto [stored, reported] : {std::pair{22254u, 22050u}, {22000u, 22050u}, {11127u, 11025u},
                                    {44100u, 44100u}, {8000u, 8000u}, {48000u, 48000u}}) {
        Bytes file = IffForm("AIFF", Concat({Comm(1, 2, 8, stored), Ssnd({1, 2})}));
        jAudioAIF sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        ASSERT_EQ(sound.ReadAudioHeader(0), 1);
        EXPECT_EQ(sound.track.samplesPerSec, reported) << stored;
        // The wave format must carry the snapped rate too, or it would disagree with the track.
        EXPECT_EQ(GetLE32(sound.format + 4), reported);
    }
}

TEST_F(AifAu, SoundChunkBeforeCommonChunk) {
    jWaveMix::PrefChannels = 1;
    // The reader has to pass a chunk it does not use, with its pad byte, and remember where the
    // samples are until the common chunk tells their format.
    Bytes file = IffForm("AIFF", Concat({IffChunk("NAME", {'x'}), Ssnd(Pcm16({0x0201, 0x0403})), Comm(1, 2, 16, 22050)}));
    jAudioAIF sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    auto s = device.Samples();
    // Stored big-endian: the little-endian bytes 01 02 read as 0x0102.
    EXPECT_EQ(s[0], 0x0102);
    EXPECT_EQ(s[1], 0x0304);
}

TEST_F(AifAu, AifcUncompressedPlaysOthersAreDecoded) {
    jWaveMix::PrefChannels = 1;
    Bytes plain = IffForm("AIFC", Concat({IffChunk("FVER", Bytes(4, 0)), Comm(1, 1, 16, 22050, "NONE"), Ssnd({0x10, 0x20})}));
    jAudioAIF a;
    Prepare(a, plain);
    ASSERT_EQ(a.PlayAudio(0, 1), 1);
    PlayOut();
    EXPECT_EQ(device.Samples()[0], 0x1020);

    // Other encodings are decoded (libsndfile); one nothing reads is refused by name.
    const Bytes sowt = {0x20, 0x10, 0x40, 0x30};
    Bytes swapped = IffForm("AIFC", Concat({Comm(1, 2, 16, 22050, "sowt"), Ssnd(sowt)}));
    jAudioAIF c;
    ASSERT_EQ(c.Open(swapped.data(), long(swapped.size())), 1);
    ASSERT_EQ(c.ReadAudioHeader(0), 1);
    EXPECT_TRUE(c.Decoded());
    // Two 16-bit samples after decoding; the length is that of the decoded sound.
    EXPECT_EQ(c.track.lengthBytes, 4u);
    EXPECT_EQ(c.track.bitsPerSample, 16);

    // Created only now, so the single notice expected below belongs to the refused file.
    NoticeRecorder notices;
    Bytes packed = IffForm("AIFC", Concat({Comm(1, 1, 16, 22050, "XYZW"), Ssnd({0x10, 0x20})}));
    jAudioAIF b;
    ASSERT_EQ(b.Open(packed.data(), long(packed.size())), 1);
    EXPECT_EQ(b.ReadAudioHeader(0), 0);
    EXPECT_EQ(b.PlayAudio(0, 1), 0);
    ASSERT_EQ(notices.count(), 1u);
    // rfind with position 0 matches only at the start, so the rest of the message is left open.
    EXPECT_EQ(notices.notices()[0].text.rfind("Incompatible audio mix:AIFF-C compression 'XYZW' in MEMORY (", 0), 0u)
        << notices.notices()[0].text;
    EXPECT_EQ(notices.notices()[0].caption, "Object ID AAIF");
}

TEST_F(AifAu, BadAiffFiles) {
    struct Case {
        const char* name;
        Bytes file;
        const char* notice;
    };
    // A null notice means the file is refused silently. The short common chunk ends after its
    // channels and half its frame count, so its rate reads as 0 and is reported like a stored 0.
    Case cases[] = {
        {"no sound chunk", IffForm("AIFF", Comm(1, 1, 8, 22050)), "Bad chunk type:MEMORY"},
        {"no common chunk", IffForm("AIFF", Ssnd({1, 2})), nullptr},
        {"other form", IffForm("8SVX", Concat({Comm(1, 1, 8, 22050), Ssnd({1, 2})})), nullptr},
        {"rate 0", IffForm("AIFF", Concat({Comm(1, 1, 8, 0), Ssnd({1, 2})})), "Value out of range:sample rate 0 in MEMORY"},
        {"channels 0", IffForm("AIFF", Concat({Comm(0, 1, 8, 8000), Ssnd({1, 2})})), "Value out of range:channels 0"},
        {"short common chunk", IffForm("AIFF", Concat({IffChunk("COMM", {0, 1, 0, 0}), Ssnd({1, 2})})),
         "Value out of range:sample rate 0"},
        {"form larger than the file", IffChunk("FORM", {'A', 'I', 'F', 'F'}, 1000000), nullptr},
        {"chunk larger than the form", IffForm("AIFF", IffChunk("COMM", Bytes(18, 0), 99999)), "Value out of range"},
        {"truncated header", Bytes{'F', 'O', 'R', 'M', 0, 0}, nullptr},
        {"empty", Bytes{}, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder notices;
        jAudioAIF sound;
        ASSERT_EQ(sound.Open(c.file.data(), long(c.file.size())), 1);
        EXPECT_EQ(sound.ReadAudioHeader(0), 0);
        // A refused header leaves no format behind, and PlayAudio then fails as well.
        EXPECT_EQ(sound.format, nullptr);
        EXPECT_EQ(sound.PlayAudio(0, 1), 0);
        if (c.notice) {
            ASSERT_GE(notices.count(), 1u);
            EXPECT_EQ(notices.notices()[0].text.rfind(c.notice, 0), 0u) << notices.notices()[0].text;
        } else {
            EXPECT_EQ(notices.count(), 0u) << (notices.count() ? notices.last().text : "");
        }
    }
}

TEST_F(AifAu, FramesBeyondTheDataAreNotPlayed) {
    jWaveMix::PrefChannels = 1;
    Bytes file = IffForm("AIFF", Concat({Comm(1, 100000, 16, 22050), Ssnd(Pcm16({1, 2, 3}))}));
    jAudioAIF sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    // The header claims 100000 frames, but only 6 bytes of samples exist, so both lengths come
    // from the data.
    EXPECT_EQ(sound.track.lengthBytes, 6u);
    EXPECT_EQ(sound.track.lengthSamples, 3u);
    ASSERT_EQ(sound.PlayAudio(0, 0), 1);
    // A loop count of 0 never ends by itself, so the condition is never true and the last argument
    // bounds the run.
    PlayUntil(device, [] { return false; }, 2);
    auto s = device.Samples();
    // Pcm16 writes 1 as the bytes 01 00, which read big-endian give 0x0100.
    EXPECT_EQ(s[0], 0x0100);
    EXPECT_EQ(s[3], 0x0100);  // the endless loop repeats the three samples
    sound.StopAudio();
}

TEST_F(AifAu, AuEncodings) {
    jWaveMix::PrefChannels = 1;
    // The output rate equals the files' rate, so the samples arrive without resampling and can be
    // compared exactly.
    jWaveMix::PrefRate = 8000;
    struct Case {
        uint32_t encoding;
        Bytes data;
        int16_t tag;
        int16_t bits;
        std::vector<int16_t> heard;
    };
    // Encoding 1 is 8-bit mu-law, passed on under wave format tag 7: its codes 0x00 and 0x80 are
    // the two extremes and 0xFF is silence. Encodings 2 and 3 are signed linear samples of 8 and
    // 16 bits, so both become tag 1.
    Case cases[] = {
        {1, {0x00, 0x80, 0xFF}, 7, 8, {-32124, 32124, 0}},
        {2, {0x00, 0x7F, 0x80}, 1, 8, {0, 127 * 256, -32768}},
        {3, {0x12, 0x34, 0xFF, 0xFF}, 1, 16, {0x1234, -1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        // A device for each case, so its samples start with that case's sound.
        ManualWaveDevice local;
        Bytes file = Au(c.encoding, 8000, 1, c.data);
        jAudioAU sound;
        EXPECT_TRUE(sound.HasObjectID("AAU "));
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        ASSERT_EQ(sound.ReadAudioHeader(0), 1);
        EXPECT_EQ(sound.FormatTag(), c.tag);
        EXPECT_EQ(sound.track.bitsPerSample, c.bits);
        EXPECT_EQ(sound.track.lengthBytes, c.data.size());
        EXPECT_EQ(sound.dataStart, 24u);
        ASSERT_EQ(sound.PlayAudio(0, 1), 1);
        // Mu-law has 8 bits like encoding 2, so the mixer's sample kind must be 7 to tell them
        // apart; linear samples use their bit count.
        EXPECT_EQ(sound.sampleKind, c.tag == 7 ? 7 : c.bits);
        PlayUntil(local, [&] { return !sound.info.playing; });
        auto s = local.Samples();
        for (size_t i = 0; i < c.heard.size(); ++i) EXPECT_EQ(s[i], c.heard[i]) << i;
    }
}

TEST_F(AifAu, AuHeaderFields) {
    jWaveMix::PrefChannels = 1;
    // A data offset of 28 skips the 4 bytes after the header; an unknown size plays the rest.
    Bytes file = Au(3, 22050, 1, {0x01, 0x02, 0x03, 0x04}, 28, 0xFFFFFFFF);
    jAudioAU sound;
    Prepare(sound, file);
    ASSERT_EQ(sound.ReadAudioHeader(0), 1);
    EXPECT_EQ(sound.dataStart, 28u);
    // The file is 32 bytes long and its data starts at 28, which leaves 4 bytes despite the stored
    // size of 0xFFFFFFFF.
    EXPECT_EQ(sound.track.lengthBytes, 4u);
    EXPECT_EQ(sound.track.lengthSamples, 2u);
    ASSERT_EQ(sound.PlayAudio(0, 1), 1);
    PlayOut();
    EXPECT_EQ(device.Samples()[0], 0x0102);
    EXPECT_EQ(device.Samples()[1], 0x0304);
}

TEST_F(AifAu, BadAuFiles) {
    struct Case {
        const char* name;
        Bytes file;
        const char* notice;
    };
    // The file with the wrong magic is a full 24 bytes long, so its magic is the reason it is
    // refused, not its length.
    Case cases[] = {
        {"unknown encoding", Au(99, 8000, 1, {1, 2, 3, 4}), "Incompatible audio mix:AU encoding 99 in MEMORY ("},
        {"wrong magic", Concat({Bytes{'.', 's', 'n', 'x'}, Bytes(20, 0)}), nullptr},
        {"short header", Bytes{'.', 's', 'n', 'd', 0, 0, 0}, nullptr},
        {"rate 0", Au(2, 0, 1, {1}), "Value out of range:sample rate 0 in MEMORY"},
        {"channels 0", Au(2, 8000, 0, {1}), "Value out of range:channels 0 in MEMORY"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder notices;
        jAudioAU sound;
        ASSERT_EQ(sound.Open(c.file.data(), long(c.file.size())), 1);
        EXPECT_EQ(sound.ReadAudioHeader(0), 0);
        EXPECT_EQ(sound.PlayAudio(0, 1), 0);
        if (c.notice) {
            // Exactly one notice, although both the header read and the play attempt failed.
            ASSERT_EQ(notices.count(), 1u);
            EXPECT_EQ(notices.notices()[0].text.rfind(c.notice, 0), 0u) << notices.notices()[0].text;
            EXPECT_EQ(notices.notices()[0].caption, "Object ID AAU ");
        } else {
            EXPECT_EQ(notices.count(), 0u);
        }
    }
    // An offset pointing past the file, or into the header: nothing beyond the file is read.
    for (uint32_t offset : {0u, 8u, 1000000u}) {
        Bytes file = Au(2, 8000, 1, {1, 2, 3});
        // The offset is patched in afterwards because Au() cannot build one below 24.
        file[4] = uint8_t(offset >> 24), file[5] = uint8_t(offset >> 16), file[6] = uint8_t(offset >> 8), file[7] = uint8_t(offset);
        jAudioAU sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        // A bad offset does not refuse the file; the start and length are brought into range
        // instead.
        ASSERT_EQ(sound.ReadAudioHeader(0), 1) << offset;
        // The file is 27 bytes long, so even an offset of 1000000 must leave a range that ends by
        // byte 27; offsets 0 and 8 must not play the header as sound.
        EXPECT_LE(sound.dataStart + sound.track.lengthBytes, file.size());
        EXPECT_GE(sound.dataStart, 24u);
    }
}

}  // namespace
