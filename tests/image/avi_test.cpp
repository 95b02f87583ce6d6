// AVI video: files written at test time by ffmpeg (each codec it can encode) and Microsoft RLE
// files written here decode frame by frame, in order and after seeks, to the pixels libavformat
// and libavcodec give; the sound track's bytes are the file's; hostile files never crash.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "audio/wave_mix.h"
#include "support/writers/avi_writer.h"
#include "core/bytes.h"
#include "image/image_avi.h"
#include "image_files.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "support/wave_support.h"

namespace {

// True only when the command ends with status 0; its error output is thrown away, so a caller
// learns of success or failure and nothing more.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string AllTexts(const NoticeRecorder& notices) {
    std::string all;
    for (const Notice& n : notices.notices()) all += n.caption + ": " + n.text + "\n";
    return all;
}

// One frame as libavcodec gives it: 0xRRGGBB per pixel and, for palette frames, the indices.
struct RefFrame {
    bool paletted = false;
    // One entry per pixel when paletted, otherwise empty; rows run top to bottom without padding,
    // as in rgb.
    std::vector<BYTE> index;
    std::vector<uint32_t> rgb;
};

// Decodes the whole of the best video stream into memory. When opening, stream search or codec
// set-up fails the result is empty and width and height keep their values, so callers have to
// check the number of frames.
std::vector<RefFrame> DecodeWithLibav(const std::string& path, int& width, int& height) {
    av_log_set_level(AV_LOG_QUIET);
    std::vector<RefFrame> out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> holdFormat(format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0) return out;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return out;
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    if (!codec) return out;
    // Declared after holdFormat, so the decoder context is freed before the file is closed; the
    // lambdas are needed because the library's free functions take the address of the pointer.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                      [](AVCodecContext* c) { avcodec_free_context(&c); });
    avcodec_parameters_to_context(context.get(), format->streams[stream]->codecpar);
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return out;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    auto take = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            RefFrame r;
            width = frame->width;
            height = frame->height;
            const auto pix = AVPixelFormat(frame->format);
            r.paletted = pix == AV_PIX_FMT_PAL8;
            for (int y = 0; y < frame->height; ++y) {
                // linesize may be larger than the row, and negative for a bottom-up picture, so y
                // is widened to a signed type before the product.
                const uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
                for (int x = 0; x < frame->width; ++x) {
                    uint32_t v = 0;
                    switch (pix) {
                        case AV_PIX_FMT_PAL8:
                            // The palette sits in data[1] as 32-bit words with alpha on top; the
                            // mask leaves 0xRRGGBB, the form RgbOf gives.
                            v = reinterpret_cast<const uint32_t*>(frame->data[1])[row[x]] & 0xFFFFFF;
                            r.index.push_back(row[x]);
                            break;
                        case AV_PIX_FMT_RGB24: v = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]; break;
                        case AV_PIX_FMT_BGR24: v = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
                        case AV_PIX_FMT_RGB555LE: {
                            const unsigned w = GetLE16(row + 2 * x);
                            // Each five-bit component goes to the top of its byte with the low
                            // three bits zero: white, 0x7FFF, becomes 0xF8F8F8.
                            v = ((w >> 10) & 31) << 19 | ((w >> 5) & 31) << 11 | (w & 31) << 3;
                            break;
                        }
                        case AV_PIX_FMT_GRAY8: v = uint32_t(row[x]) * 0x010101; break;
                        default: ADD_FAILURE() << "pixel format " << pix; return;
                    }
                    r.rgb.push_back(v);
                }
            }
            out.push_back(std::move(r));
        }
    };
    while (av_read_frame(format, packet.get()) >= 0) {
        // A packet without data tells the decoder that the stream has ended, after which it takes
        // no more packets. Empty chunks are therefore passed over, and a dropped frame has no
        // entry in the result.
        if (packet->stream_index == stream && packet->size > 0) {
            avcodec_send_packet(context.get(), packet.get());
            take();
        }
        av_packet_unref(packet.get());
    }
    // The null packet ends the stream and makes the decoder give out frames it still holds.
    avcodec_send_packet(context.get(), nullptr);
    take();
    return out;
}

uint32_t RgbOf(const RGBQUAD& c) { return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue; }
// Squared distance, at most 3 * 255 * 255 = 195075, so a start value of 1 << 30 is above every
// real one.
int Distance(uint32_t a, uint32_t b) {
    const int dr = int(a >> 16 & 255) - int(b >> 16 & 255), dg = int(a >> 8 & 255) - int(b >> 8 & 255),
              db = int(a & 255) - int(b & 255);
    return dr * dr + dg * dg + db * db;
}

// Draws the image's current frame and compares it with the reference: the same indices and
// colours for palette frames; for true colour, a colour no farther from the reference than the
// nearest colour of the palette plus what five bits per component lose.
void ExpectFrame(jImageAVI& avi, const RefFrame& ref, int width, int height, long frame) {
    SCOPED_TRACE(frame);
    Target target(width, height);
    avi.SetBitmap(&target.bitmap);
    // ReadFrame returns the number of the frame it read, so a seek that went elsewhere fails here
    // before any pixel is compared.
    ASSERT_EQ(avi.ReadFrame(0, 0, nullptr), frame);
    avi.SetBitmap(nullptr);
    const RGBQUAD* palette = avi.frameInfo->palette;
    ASSERT_NE(palette, nullptr);
    int wrong = 0;
    for (int y = 0; y < height && wrong < 3; ++y)
        for (int x = 0; x < width && wrong < 3; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const BYTE ours = target.At(x, y);
            if (ref.paletted) {
                if (ours != ref.index[i] || RgbOf(palette[ours]) != ref.rgb[i])
                    ++wrong, ADD_FAILURE() << "index " << int(ours) << " for " << int(ref.index[i]) << " at " << x << "," << y;
                continue;
            }
            int best = 1 << 30;
            for (int c = 0; c < 256; ++c) best = std::min(best, Distance(RgbOf(palette[c]), ref.rgb[i]));
            // The square root turns the best squared distance into a length before the allowance
            // is added: with a best of 100 the limit is 10 + 25 = 35, compared as 1225.
            const double slack = std::sqrt(double(best)) + 25;
            if (Distance(RgbOf(palette[ours]), ref.rgb[i]) > slack * slack)
                ++wrong, ADD_FAILURE() << "colour " << std::hex << RgbOf(palette[ours]) << " for " << ref.rgb[i] << std::dec
                                       << " at " << x << "," << y;
        }
}

// The file without its index: the chunk cut and the main header's flag cleared.
Bytes WithoutIndex(Bytes file) {
    const size_t idx = FindFourCC(file, "idx1", FindFourCC(file, "movi"));
    if (idx == std::string::npos) return file;
    // Everything from idx1 on goes, so the index has to be the last chunk of the file.
    file.resize(idx);
    // The RIFF size does not count its own id and size field, hence the 8.
    PutLE32(file, 4, uint32_t(file.size() - 8));
    const size_t avih = FindFourCC(file, "avih");
    // Past the 8-byte chunk header, the flags are the fourth 32-bit field of avih, at offset 12;
    // 0x10 there says that the file has an index, the same bit MakeAVI sets.
    PutLE32(file, avih + 8 + 12, GetLE32(&file[avih + 8 + 12]) & ~0x10u);
    return file;
}

// Every frame in order, then seeks forward and back, near and far, against the reference.
void CheckFramesAndSeeks(const std::string& path, bool expectPalette) {
    int width = 0, height = 0;
    const std::vector<RefFrame> ref = DecodeWithLibav(path, width, height);
    ASSERT_GT(ref.size(), 20u);
    EXPECT_EQ(ref.front().paletted, expectPalette);
    NoticeRecorder notices;
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    ASSERT_EQ(avi.ReadHeader(), 1);
    ASSERT_EQ(avi.imageInfo->frames, long(ref.size()));
    ASSERT_EQ(avi.frameInfo->width, width);
    ASSERT_EQ(avi.frameInfo->height, height);
    for (long f = 0; f < long(ref.size()); ++f) {
        ASSERT_EQ(avi.SeekFrame(f, jSeekStart), f);
        ExpectFrame(avi, ref[size_t(f)], width, height, f);
    }
    const long last = long(ref.size()) - 1;
    // With 40 frames last is 39, and the order is 3, 39, 4, 17, 9, 0, 19, 31, 1, so each jump
    // starts from a decoder state left by another place in the file.
    for (const long f : {3L, last, 4L, 17L, 9L, 0L, last / 2, last / 2 + 12, 1L}) {
        ASSERT_EQ(avi.SeekFrame(f, jSeekStart), f);
        ExpectFrame(avi, ref[size_t(f)], width, height, f);
    }
    EXPECT_EQ(notices.count(), 0u) << AllTexts(notices);
    avi.Close();
}

struct Encoded {
    const char* name;
    const char* options;  // ffmpeg's output options
    bool palette;
};
// GoogleTest finds this by name and prints the parameter as its codec name instead of its raw
// bytes.
void PrintTo(const Encoded& e, std::ostream* os) { *os << e.name; }

class FfmpegAvi : public ::testing::TestWithParam<Encoded> {};

TEST_P(FfmpegAvi, SameFramesAsLibavcodecInOrderAndAfterSeeks) {
    const Encoded& e = GetParam();
    TempDir dir;
    const std::string path = (dir.path() / (std::string(e.name) + ".avi")).string();
    // 10 frames a second for 4 seconds make 40 frames, enough for the fixed positions that
    // CheckFramesAndSeeks visits.
    const std::string make = std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=48x36:rate=10 -t 4 ") + e.options +
                             " '" + path + "'";
    ASSERT_TRUE(Shell(make)) << make;
    CheckFramesAndSeeks(path, e.palette);
    // The same file without its index seeks by decoding.
    const std::string bare = (dir.path() / (std::string(e.name) + "_noindex.avi")).string();
    // The length is given so that zero bytes do not end the string. Pointer and length come from
    // two separate calls with equal results, and the temporary behind the pointer lives until the
    // string has been copied from it.
    std::ofstream(bare, std::ios::binary) << std::string(reinterpret_cast<const char*>(WithoutIndex(ReadAll(path)).data()),
                                                         WithoutIndex(ReadAll(path)).size());
    CheckFramesAndSeeks(bare, e.palette);
}

// With -g 6 key frames are at most 6 apart, so many seeks land between them; raw video has only
// key frames.
INSTANTIATE_TEST_SUITE_P(
    Codecs, FfmpegAvi,
    ::testing::Values(Encoded{"msvideo1", "-c:v msvideo1 -g 6", false}, Encoded{"cinepak", "-c:v cinepak -g 6", false},
                      Encoded{"raw_palette", "-c:v rawvideo -pix_fmt pal8", true},
                      Encoded{"raw_bgr24", "-c:v rawvideo -pix_fmt bgr24", false},
                      Encoded{"raw_rgb555", "-c:v rawvideo -pix_fmt rgb555le", false}));

std::vector<RGBQUAD> SceneColours() {
    std::vector<RGBQUAD> c;
    // No two entries are equal: 7 is odd, so i * 7 modulo 256 takes each blue value once. A wrong
    // index therefore also shows as a wrong colour. The initialiser order is blue, green, red.
    for (int i = 0; i < 256; ++i) c.push_back(RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 40), 0});
    return c;
}

// Microsoft RLE: a key frame every `keyEvery`, difference frames between.
AviFile RleAvi(int width, int height, int frames, int keyEvery) {
    AviFile fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colors = SceneColours();
    const auto scene = MovingScene(width, height, frames);
    for (int f = 0; f < frames; ++f) {
        const bool key = f % keyEvery == 0;
        fixture.frames.push_back(EncodeMSRLE(scene[size_t(f)], width, height, key ? nullptr : &scene[size_t(f - 1)]));
        fixture.keys.push_back(key);
    }
    return fixture;
}

// A PCM sound chunk per frame: a ramp that never repeats within the file.
AviSound RampSound(int frames, int channels, int bytesPerChunk, int seed = 0) {
    AviSound s;
    s.channels = channels;
    s.rate = 22050;
    s.bits = 16;
    for (int f = 0; f < frames; ++f) {
        Bytes c;
        // Samples wrap at 16 bits. Adjacent chunks start 613 apart and samples 7 apart, so a lost,
        // doubled or swapped chunk changes the bytes; seed moves the whole ramp, which tells two
        // tracks apart.
        for (int i = 0; i < bytesPerChunk / 2; ++i) AppendLE16(c, uint16_t(seed * 9001 + f * 613 + i * 7));
        s.chunks.push_back(c);
    }
    return s;
}

Bytes Joined(const std::vector<Bytes>& chunks) {
    Bytes all;
    for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
    return all;
}

TEST(AviRleTest, SameFramesAsLibavcodec) {
    struct Case {
        const char* name;
        int keyEvery;
        bool rec, interleave, index;
    };
    for (const Case& c : {Case{"keys_every_7", 7, false, true, true}, Case{"rec_lists", 5, true, true, true},
                          Case{"sound_after", 9, false, false, true}, Case{"no_index", 8, false, true, false},
                          Case{"one_key", 1000, false, true, true}}) {
        SCOPED_TRACE(c.name);
        AviFile fixture = RleAvi(37, 23, 40, c.keyEvery);
        fixture.recLists = c.rec;
        fixture.interleave = c.interleave;
        fixture.index = c.index;
        fixture.sounds.push_back(RampSound(40, 2, 600));
        TempDir dir;
        const std::string path = dir.Write("rle.avi", MakeAVI(fixture));
        CheckFramesAndSeeks(path, true);
    }
}

// Frames kept in memory by the test as the scene it coded, for the files libavformat is not
// asked about.
std::vector<Indices> Scene(int width, int height, int frames) { return MovingScene(width, height, frames); }

// Compares indices only, not the palette. The ASSERTs leave just this helper on the first wrong
// pixel; the calling test goes on.
void ExpectScene(jImageAVI& avi, const Indices& want, int width, int height, long frame) {
    SCOPED_TRACE(frame);
    Target target(width, height);
    avi.SetBitmap(&target.bitmap);
    ASSERT_EQ(avi.ReadFrame(0, 0, nullptr), frame);
    avi.SetBitmap(nullptr);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(target.At(x, y), want[size_t(y * width + x)]) << x << "," << y;
}

// A forward seek through the index whose last key frame is the frame decoded goes on from it,
// not from that key frame's chunk again (which put every later frame one behind).
TEST(AviRleTest, ForwardSeekFromTheDecodedKeyFrame) {
    AviFile fixture = RleAvi(31, 19, 50, 1000);
    fixture.keys[20] = true;
    const auto scene = Scene(31, 19, 50);
    fixture.frames[20] = EncodeMSRLE(scene[20], 31, 19);
    Bytes file = MakeAVI(fixture);
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    ASSERT_EQ(avi.SeekFrame(20, jSeekStart), 20);
    ExpectScene(avi, scene[20], 31, 19, 20);
    ASSERT_EQ(avi.SeekFrame(35, jSeekStart), 35);
    ExpectScene(avi, scene[35], 31, 19, 35);
    avi.Close();
}

// A forward seek without a key frame in between goes on from where the video was, whatever
// the sound's loading did to the file's position meanwhile.
TEST(AviRleTest, ForwardSeekAfterTheSoundMovedTheFile) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(31, 19, 50, 1000);
    fixture.interleave = false;  // the sound chunks lie after every frame
    fixture.sounds.push_back(RampSound(50, 2, 400));
    const auto scene = Scene(31, 19, 50);
    Bytes file = MakeAVI(fixture);
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    ASSERT_EQ(avi.SeekFrame(5, jSeekStart), 5);
    ExpectScene(avi, scene[5], 31, 19, 5);
    avi.PlayImageAudio();
    ASSERT_TRUE(avi.audioInfo->playing);
    ASSERT_EQ(avi.SeekFrame(30, jSeekStart), 30);
    ExpectScene(avi, scene[30], 31, 19, 30);
    avi.StopImageAudio();
    avi.Close();
}

// Plays the file's sound while reading its frames; what the device played, less the silence
// after the end, is the sound's bytes.
Bytes PlayedSound(jImageAVI& avi, ManualWaveDevice& device, bool fillRingFirst) {
    avi.PlayImageAudio();
    // Not an ASSERT: those return without a value, which a function returning Bytes cannot do.
    EXPECT_TRUE(avi.audioInfo->playing);
    Target target(avi.frameInfo->width, avi.frameInfo->height);
    avi.SetBitmap(&target.bitmap);
    for (long f = 0; f < avi.imageInfo->frames; ++f) {
        avi.SeekFrame(f, jSeekStart);
        EXPECT_EQ(avi.ReadFrame(0, 0, nullptr), f);
        // With the device held, the ring stays full while frames pass their sound chunks.
        if (!fillRingFirst) {
            // Each frame completes one buffer and then handles the messages, so sound and frames
            // advance in step without a clock.
            device.Complete(1);
            PumpMessages();
        }
    }
    avi.SetBitmap(nullptr);
    PlayUntil(device, [&] { return !avi.audioInfo->playing; });
    // The result starts with the device's first buffer, and callers compare from its beginning, so
    // the device has to be a fresh one.
    Bytes played;
    for (const auto& b : device.Buffers()) played.insert(played.end(), b.begin(), b.end());
    return played;
}

TEST(AviSoundTest, TheTracksBytesReachTheDevice) {
    for (const bool hold : {false, true}) {
        for (const bool rec : {false, true}) {
            SCOPED_TRACE(std::string(hold ? "ring full" : "device running") + (rec ? ", rec lists" : ""));
            ManualWaveDevice device;
            AviFile fixture = RleAvi(16, 12, 30, 5);
            fixture.recLists = rec;
            fixture.sounds.push_back(RampSound(30, 2, 1764));
            Bytes file = MakeAVI(fixture);
            jImageAVI avi;
            ASSERT_TRUE(OpenMemory(avi, file));
            ASSERT_EQ(avi.ReadHeader(), 1);
            EXPECT_EQ(avi.audioInfo->numTracks, 1);
            const Bytes want = Joined(fixture.sounds[0].chunks);
            EXPECT_EQ(avi.trackInfo->lengthBytes, want.size());
            const Bytes played = PlayedSound(avi, device, hold);
            ASSERT_GE(played.size(), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin()));
            EXPECT_TRUE(std::all_of(played.begin() + long(want.size()), played.end(), [](BYTE b) { return b == 0; }));
            avi.Close();
        }
    }
}

// Sound chunks larger than the stream's buffers are loaded in pieces, none of them lost.
TEST(AviSoundTest, LargeChunksLoadInPieces) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(16, 12, 6, 3);
    fixture.interleave = false;
    fixture.sounds.push_back(RampSound(6, 2, 9000));
    fixture.sounds[0].chunks.resize(3);  // three chunks after the frames
    Bytes file = MakeAVI(fixture);
    // Suggested sizes smaller than the chunks.
    const size_t strh = FindFourCC(file, "auds");
    PutLE32(file, strh + 36, 1000);
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    const Bytes want = Joined(fixture.sounds[0].chunks);
    const Bytes played = PlayedSound(avi, device, false);
    ASSERT_GE(played.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin()));
    avi.Close();
}

// SetTrack keeps the stream it names, though a later one has the same priority.
TEST(AviSoundTest, SetTrackKeepsItsStream) {
    for (const int track : {1, 2}) {
        SCOPED_TRACE(track);
        ManualWaveDevice device;
        AviFile fixture = RleAvi(16, 12, 10, 5);
        fixture.sounds.push_back(RampSound(10, 2, 800, 1));
        fixture.sounds.push_back(RampSound(10, 2, 800, 2));
        Bytes file = MakeAVI(fixture);
        jImageAVI avi;
        ASSERT_TRUE(OpenMemory(avi, file));
        EXPECT_EQ(avi.SetTrack(track), track);
        ASSERT_EQ(avi.ReadHeader(), 1);
        EXPECT_EQ(avi.audioInfo->numTracks, 2);
        const Bytes want = Joined(fixture.sounds[size_t(track - 1)].chunks);
        const Bytes played = PlayedSound(avi, device, false);
        ASSERT_GE(played.size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin()));
        avi.Close();
    }
}

// The sound of a file ffmpeg wrote, interleaved with the frames, is what ffmpeg extracts.
TEST(AviSoundTest, FfmpegSoundTrackBytes) {
    TempDir dir;
    const std::string path = (dir.path() / "sound.avi").string(), raw = (dir.path() / "sound.raw").string();
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i "
                      "sine=frequency=330:sample_rate=22050 -ac 2 -t 2 -c:v msvideo1 -c:a pcm_s16le '" + path + "'"));
    // With -c:a copy the samples pass through unchanged, and -f s16le writes them without a
    // header, so raw holds just the track's bytes: about 2 * 22050 * 4 = 176400.
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i '" + path + "' -vn -c:a copy -f s16le '" + raw + "'"));
    const Bytes want = ReadAll(raw);
    ASSERT_GT(want.size(), 40000u);
    ManualWaveDevice device;
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    ASSERT_EQ(avi.ReadHeader(), 1);
    const Bytes played = PlayedSound(avi, device, false);
    ASSERT_GE(played.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), played.begin()));
    avi.Close();
}

std::vector<int16_t> Samples16(const Bytes& b) {
    std::vector<int16_t> s;
    for (size_t i = 0; i + 1 < b.size(); i += 2) s.push_back(int16_t(b[i] | b[i + 1] << 8));
    return s;
}

// The best normalised correlation of `got` with `want` over shifts of whole frames within
// +-`search`, and the shift (frames `got` lags behind `want`).
std::pair<double, int> BestCorrelation(const std::vector<int16_t>& want, const std::vector<int16_t>& got, int channels,
                                       int search) {
    std::pair<double, int> best{-2.0, 0};
    for (int shift = -search; shift <= search; ++shift) {
        double dot = 0, ww = 0, gg = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            const long j = long(i) + long(shift) * channels;
            const double g = j >= 0 && size_t(j) < got.size() ? got[size_t(j)] : 0;
            dot += g * want[i];
            ww += double(want[i]) * want[i];
            gg += g * g;
        }
        const double c = ww > 0 && gg > 0 ? dot / std::sqrt(ww * gg) : 0;
        if (c > best.first) best = {c, shift};
    }
    return best;
}

// Sound tracks in every encoding ffmpeg writes into AVI files play what ffmpeg decodes: the
// stored ones byte for byte, those decoded on their way (ADPCM, A-law, 24-bit, MP3, MPEG layer
// II) as the WAV reader decodes them, at their length.
struct CodedTrack {
    const char* codec;
    const char* encoding;  // as the track names it
    bool decoded;
    bool lossy;
    int tolerance;  // of a sample against ffmpeg's (IMA ADPCM decoders round their steps apart)
};

void PrintTo(const CodedTrack& t, std::ostream* os) { *os << t.codec; }

class AviCodedTrack : public ::testing::TestWithParam<CodedTrack> {};

TEST_P(AviCodedTrack, PlaysWhatFfmpegDecodes) {
    const CodedTrack& t = GetParam();
    TempDir dir;
    const std::string path = (dir.path() / "coded.avi").string(), raw = (dir.path() / "coded.raw").string();
    // Left and right differ, so that a swap or a mono mix shows.
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i "
                      "'aevalsrc=0.6*sin(2*PI*330*t)|0.5*sin(2*PI*550*t):s=22050' -t 2 -c:v msvideo1 -c:a " +
                      std::string(t.codec) + " '" + path + "'"))
        << "ffmpeg is needed (./run installs it) and must write " << t.codec;
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i '" + path + "' -vn -ac 2 -f s16le -c:a pcm_s16le '" + raw + "'"));
    const std::vector<int16_t> want = Samples16(ReadAll(raw));
    ASSERT_GT(want.size(), 60000u);
    NoticeRecorder notices;
    ManualWaveDevice device;
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    ASSERT_EQ(avi.ReadHeader(), 1);
    EXPECT_EQ(avi.audioInfo->numTracks, 1);
    EXPECT_EQ(avi.Decoded(), t.decoded);
    EXPECT_EQ(avi.Encoding(), t.encoding);
    EXPECT_EQ(avi.trackInfo->channels, 2);
    EXPECT_EQ(avi.trackInfo->samplesPerSec, 22050u);
    const std::vector<int16_t> played = Samples16(PlayedSound(avi, device, false));
    EXPECT_EQ(notices.count(), 0u) << AllTexts(notices);
    EXPECT_EQ(device.Format().nSamplesPerSec, 22050u);
    const size_t buffer = (22050 / 8 + 16) * 2;  // the samples of one output buffer
    if (t.lossy) {
        // Decoders may trim a codec's delay differently; the sound must be the same.
        const auto [correlation, shift] = BestCorrelation(want, played, 2, 1200);
        EXPECT_GE(correlation, 0.99) << "shifted by " << shift << " frames";
        EXPECT_NEAR(double(avi.trackInfo->lengthSamples), double(want.size()), 2400.0 * 2);
        EXPECT_NEAR(double(played.size()), double(want.size()), 2400.0 * 2 + double(buffer));
    } else {
        ASSERT_GE(played.size(), want.size());
        EXPECT_LE(played.size() - want.size(), buffer);  // the rest of the last buffer, silent
        EXPECT_EQ(avi.trackInfo->lengthSamples, want.size());
        // Stored samples are the file's own; decoders may round the last bit another way.
        int largest = 0;
        size_t at = 0;
        for (size_t i = 0; i < want.size(); ++i)
            if (std::abs(played[i] - want[i]) > largest) largest = std::abs(played[i] - want[i]), at = i;
        EXPECT_LE(largest, t.tolerance) << "sample " << at << " is " << played[at] << ", ffmpeg's " << want[at];
        EXPECT_GE(BestCorrelation(want, played, 2, 0).first, 0.999);
    }
    avi.Close();
}

INSTANTIATE_TEST_SUITE_P(Encodings, AviCodedTrack,
                         ::testing::Values(CodedTrack{"pcm_u8", "8-bit PCM", false, false, 0},
                                           CodedTrack{"pcm_s16le", "16-bit PCM", false, false, 0},
                                           CodedTrack{"pcm_mulaw", "mu-law", false, false, 0},
                                           CodedTrack{"pcm_alaw", "A-law", true, false, 0},
                                           CodedTrack{"pcm_s24le", "24-bit PCM", true, false, 1},
                                           CodedTrack{"adpcm_ima_wav", "IMA ADPCM", true, false, 48},
                                           CodedTrack{"adpcm_ms", "MS ADPCM", true, false, 0},
                                           CodedTrack{"libmp3lame", "MP3", true, true, 0},
                                           CodedTrack{"mp2", "MPEG layer II", true, true, 0}),
                         [](const auto& info) { return std::string(info.param.codec); });

// A decoded track starts again with the video, from its first sample, and a video that goes
// back to a frame in the middle plays its sound from that frame's time.
TEST(AviSoundTest, DecodedTrackStartsAgainWithTheVideo) {
    TempDir dir;
    const std::string path = (dir.path() / "ima.avi").string(), raw = (dir.path() / "ima.raw").string();
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i "
                      "'aevalsrc=0.6*sin(2*PI*(200+300*t)*t):s=22050' -ac 2 -t 2 -c:v rawvideo -pix_fmt bgr24 -c:a adpcm_ima_wav '" +
                      path + "'"));
    ASSERT_TRUE(Shell("ffmpeg -v error -y -i '" + path + "' -vn -f s16le -c:a pcm_s16le '" + raw + "'"));
    const std::vector<int16_t> want = Samples16(ReadAll(raw));
    ManualWaveDevice device;
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    ASSERT_EQ(avi.ReadHeader(), 1);
    ASSERT_TRUE(avi.Decoded());
    const std::vector<int16_t> first = Samples16(PlayedSound(avi, device, false));
    EXPECT_FALSE(avi.audioInfo->playing);
    ASSERT_GE(first.size(), want.size());
    for (const long frame : {0L, 15L}) {
        SCOPED_TRACE(frame);
        const size_t before = device.Samples().size();
        // Back to the start from the end, or from the end to frame 15 (an unsigned jump back).
        ASSERT_EQ(avi.SeekFrame(frame, jSeekStart), frame);
        ASSERT_TRUE(avi.audioInfo->playing);
        PlayUntil(device, [&] { return !avi.audioInfo->playing; });
        const std::vector<int16_t> all = device.Samples();
        const std::vector<int16_t> again(all.begin() + long(before), all.end());
        const size_t from = size_t(frame) * 2205 * 2;  // 0.1 s a frame
        // The same samples as the first time through, from that frame's on.
        ASSERT_GE(again.size(), want.size() - from);
        for (size_t i = 0; i < want.size() - from; ++i) ASSERT_EQ(again[i], first[from + i]) << "sample " << i;
        avi.SeekFrame(19, jSeekStart);
    }
    avi.StopImageAudio();
    avi.Close();
}

// A coded track that cannot be decoded is said once, and the video plays without it.
TEST(AviSoundTest, AnUndecodableTrackIsSaidOnce) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(16, 12, 6, 3);
    fixture.sounds.push_back(RampSound(6, 1, 400));
    Bytes file = MakeAVI(fixture);
    const size_t strf = FindFourCC(file, "strf", FindFourCC(file, "auds"));
    PutLE16(file, strf + 8, 0x4321);  // a format tag nothing decodes
    NoticeRecorder notices;
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    EXPECT_EQ(avi.audioInfo->numTracks, 0);
    ASSERT_EQ(avi.ReadHeader(), 1);
    avi.PlayImageAudio();
    EXPECT_FALSE(avi.audioInfo->playing);
    ASSERT_EQ(notices.count(), 1u) << AllTexts(notices);
    EXPECT_EQ(notices.last().text.rfind("Incompatible audio mix:format tag 0x4321 in MEMORY (", 0), 0u) << notices.last().text;
    Target target(16, 12);
    avi.SetBitmap(&target.bitmap);
    EXPECT_EQ(avi.ReadFrame(0, 0, nullptr), 0);
    avi.SetBitmap(nullptr);
    avi.Close();
}

// A video that starts again at frame 0 starts its sound again.
TEST(AviSoundTest, SoundStartsAgainWithTheVideo) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(16, 12, 8, 4);
    fixture.sounds.push_back(RampSound(8, 2, 400));
    Bytes file = MakeAVI(fixture);
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    const Bytes once = PlayedSound(avi, device, false);
    EXPECT_FALSE(avi.audioInfo->playing);
    ASSERT_EQ(avi.SeekFrame(0, jSeekStart), 0);
    EXPECT_TRUE(avi.audioInfo->playing);
    avi.StopImageAudio();
    ASSERT_EQ(avi.SeekFrame(3, jSeekStart), 3);
    ASSERT_EQ(avi.SeekFrame(0, jSeekStart), 0);
    EXPECT_FALSE(avi.audioInfo->playing);  // stopped: it stays so
    avi.Close();
}

// Dropped frames (no data) show the frame before them; a frame whose chunk ends early is
// decoded from its own bytes only, as libavcodec decodes the packet.
TEST(AviRleTest, DroppedAndShortFrames) {
    AviFile fixture = RleAvi(20, 14, 12, 4);
    fixture.frames[5].clear();
    fixture.frames[9].resize(fixture.frames[9].size() / 2);
    TempDir dir;
    const std::string path = dir.Write("dropped.avi", MakeAVI(fixture));
    const auto scene = Scene(20, 14, 12);
    int width = 0, height = 0;
    const auto ref = DecodeWithLibav(path, width, height);  // it has no frame for the empty chunk
    ASSERT_EQ(ref.size(), 11u);
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    ASSERT_EQ(avi.ReadHeader(), 1);
    for (long f = 0; f < 12; ++f) {
        avi.SeekFrame(f, jSeekStart);
        if (f == 5)
            ExpectScene(avi, scene[4], 20, 14, f);
        else
            ExpectFrame(avi, ref[size_t(f < 5 ? f : f - 1)], 20, 14, f);
    }
    avi.Close();
}

TEST(AviTest, RecordsAndEdges) {
    AviFile fixture = RleAvi(24, 16, 15, 5);
    fixture.microSecPerFrame = 66666;
    Bytes file = MakeAVI(fixture);
    NoticeRecorder notices;
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    EXPECT_EQ(avi.imageInfo->frames, 15);
    EXPECT_EQ(avi.frameInfo->frameTime, 66);
    EXPECT_EQ(avi.frameInfo->bitCount, 8);
    EXPECT_EQ(avi.imageInfo->dataSize, int32_t(file.size()));
    EXPECT_EQ(avi.audioInfo->numTracks, 0);
    EXPECT_EQ(avi.frameInfo->paletteChanged, 1);
    avi.PlayImageAudio();  // no sound track: nothing plays
    EXPECT_EQ(avi.audioInfo->playing, 0);
    EXPECT_EQ(avi.SeekFrame(15, jSeekStart), 0);  // beyond the last frame: stays
    EXPECT_EQ(avi.SeekFrame(-4, jSeekCurrent), 0);
    Target target(24, 16, 0xEE);
    avi.SetBitmap(&target.bitmap);
    const RECT away{30, 30, 40, 40};
    EXPECT_EQ(avi.ReadFrame(0, 0, &away), 0);  // decoded, nothing drawn
    EXPECT_EQ(avi.frameInfo->paletteChanged, 0);
    EXPECT_EQ(target.At(0, 0), 0xEE);
    EXPECT_EQ(avi.ReadFrame(0, 0, nullptr), 0);
    EXPECT_NE(target.At(0, 0), 0xEE);
    EXPECT_EQ(avi.SeekFrame(2, jSeekEnd), 13);
    EXPECT_EQ(avi.ReadFrame(0, 0, nullptr), 13);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(RgbOf(avi.frameInfo->palette[i]), RgbOf(fixture.colors[size_t(i)]));
    avi.SetBitmap(nullptr);
    EXPECT_EQ(avi.WriteHeader(), 0);
    EXPECT_EQ(avi.WriteFrame(0, 0, nullptr), 0);
    EXPECT_EQ(notices.count(), 2u);
    avi.Close();
}

// Translating, a palette codec's frames are translated to the target's colours by the blit.
TEST(AviTest, TranslatedFramesShowTheTargetsNearestColours) {
    AviFile fixture = RleAvi(24, 16, 4, 2);
    Bytes file = MakeAVI(fixture);
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    Target target(24, 16);
    const std::vector<RGBQUAD> grey = GreyColors();
    target.bitmap.SetColors(grey.data(), 0, 256);
    avi.SetBitmap(&target.bitmap);
    avi.SetTranslate(1);
    ASSERT_EQ(avi.ReadHeader(), 1);
    EXPECT_EQ(avi.frameInfo->paletteChanged, 0);
    avi.ColorChange();
    ASSERT_EQ(avi.ReadFrame(0, 0, nullptr), 0);
    const auto scene = Scene(24, 16, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint32_t colour = RgbOf(fixture.colors[scene[0][size_t(y * 24 + x)]]);
            ASSERT_EQ(RgbOf(grey[target.At(x, y)]), RgbOf(grey[target.bitmap.FindClosestRGB(&fixture.colors[scene[0][size_t(y * 24 + x)]])]))
                << x << "," << y << " " << std::hex << colour;
        }
    avi.SetBitmap(nullptr);
    avi.Close();
}

// Translating, a true-colour codec maps its frames straight to the target's colours.
TEST(AviTest, TrueColourTranslatedToTheTargetsColours) {
    TempDir dir;
    const std::string path = (dir.path() / "cvid.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -t 1 -c:v cinepak '" + path + "'"));
    int width = 0, height = 0;
    const auto ref = DecodeWithLibav(path, width, height);
    ASSERT_FALSE(ref.empty());
    jImageAVI avi;
    ASSERT_TRUE(avi.Open(path.c_str(), jOpenRead));
    Target target(width, height);
    std::vector<RGBQUAD> cube;
    // 8 blues, 8 greens and 4 reds: index 255 gives 7 * 36 = 252 for blue and green and 3 * 85 =
    // 255 for red.
    for (int i = 0; i < 256; ++i) cube.push_back(RGBQUAD{BYTE((i & 7) * 36), BYTE((i >> 3 & 7) * 36), BYTE((i >> 6) * 85), 0});
    target.bitmap.SetColors(cube.data(), 0, 256);
    avi.SetBitmap(&target.bitmap);
    avi.SetTranslate(1);
    ASSERT_EQ(avi.ReadHeader(), 1);
    avi.ColorChange();
    for (long f = 0; f < long(ref.size()); f += 3) {
        SCOPED_TRACE(f);
        avi.SeekFrame(f, jSeekStart);
        ASSERT_EQ(avi.ReadFrame(0, 0, nullptr), f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t want = ref[size_t(f)].rgb[size_t(y * width + x)];
                int best = 1 << 30;
                for (const RGBQUAD& c : cube) best = std::min(best, Distance(RgbOf(c), want));
                const double slack = std::sqrt(double(best)) + 25;
                ASSERT_LE(Distance(RgbOf(cube[target.At(x, y)]), want), slack * slack) << x << "," << y;
            }
    }
    avi.SetBitmap(nullptr);
    avi.Close();
}

// Hostile files: every 97th truncation, sizes past the file, zero-sized headers, an index
// outside movi, absurd frame sizes, an unknown codec, frames a codec refuses. Never a crash;
// at most one report of a refused frame.
void Exercise(Bytes& file, ManualWaveDevice& device) {
    jImageAVI avi;
    if (!avi.Open(file.data(), long(file.size()))) return;
    Target target(40, 30);
    avi.SetBitmap(&target.bitmap);
    if (avi.ReadHeader()) {
        avi.PlayImageAudio();
        // The header may claim far more frames than there are, 100000 in one case, so the loop is
        // capped at 60.
        for (long f = 0; f < std::min<long>(avi.imageInfo->frames, 60); ++f) {
            avi.SeekFrame(f, jSeekStart);
            // x runs from -3 to 3 and y from 0 to -4, so the frame is also cut at the left and top
            // edges of the target.
            avi.ReadFrame(f % 7 - 3, -(f % 5), nullptr);
            device.Complete(1);
            PumpMessages();
        }
        // The last frame by the header's count, then a jump back to 1: long ways in both
        // directions, even where those frames have no data.
        avi.SeekFrame(avi.imageInfo->frames - 1, jSeekStart);
        avi.ReadFrame(0, 0, nullptr);
        avi.SeekFrame(1, jSeekStart);
        avi.ReadFrame(0, 0, nullptr);
        PlayUntil(device, [&] { return !avi.audioInfo->playing; }, 200);
    }
    avi.SetBitmap(nullptr);
    avi.Close();
}

TEST(AviHostileTest, TruncatedEveryWay) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(30, 20, 24, 6);
    fixture.sounds.push_back(RampSound(24, 1, 300));
    const Bytes good = MakeAVI(fixture);
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        SCOPED_TRACE(cut);
        Bytes file(good.begin(), good.begin() + long(cut));
        NoticeRecorder notices;
        Exercise(file, device);
        EXPECT_LE(notices.count(), 2u) << AllTexts(notices);
    }
}

TEST(AviHostileTest, DamagedHeadersAndChunks) {
    ManualWaveDevice device;
    AviFile fixture = RleAvi(30, 20, 24, 6);
    fixture.sounds.push_back(RampSound(24, 1, 300));
    const Bytes good = MakeAVI(fixture);
    const size_t movi = FindFourCC(good, "movi"), idx = FindFourCC(good, "idx1", movi);
    const size_t strf = FindFourCC(good, "strf"), strh = FindFourCC(good, "strh"), avih = FindFourCC(good, "avih");
    const size_t frame = FindFourCC(good, "00dc", movi), sound = FindFourCC(good, "01wb", movi);
    struct Damage {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Damage cases[] = {
        {"frame size past the file", frame + 4, 0x7FFFFFF0},
        {"sound chunk size past the file", sound + 4, 0xFFFFFFF0},
        {"movi size past the file", movi - 4, 0x7FFFFFFF},
        {"zero stream header", strh + 4, 0},
        {"zero stream format", strf + 4, 0},
        {"index outside movi", idx + 8 + 8 + 16 * 6, 0x10000000},
        {"every index offset wrong", idx + 8 + 8, 0xFFFFFF00},
        {"absurd width", strf + 8 + 4, 100000},
        {"absurd height", strf + 8 + 8, 0x80000000},
        {"negative height", strf + 8 + 8, uint32_t(-20)},
        {"unknown codec", strh + 8 + 4, MakeFourCC('X', 'Y', 'Z', 'W')},
        {"a true-colour depth for RLE", strf + 8 + 14, 24},
        {"absurd stream count", avih + 8 + 24, 1000000},
        {"no frames", avih + 8 + 16, 0},
        {"many more frames than chunks", avih + 8 + 16, 100000},
        {"huge suggested buffer", strh + 8 + 36, 0xFFFFFFFF},
        {"absurd sound rate", FindFourCC(good, "strf", strf + 4) + 8 + 4, 0},
        {"colours beyond the format", strf + 8 + 32, 0xFFFF},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        ASSERT_LT(d.at + 4, good.size());
        Bytes file = good;
        PutLE32(file, d.at, d.value);
        NoticeRecorder notices;
        Exercise(file, device);
        EXPECT_LE(notices.count(), 2u) << AllTexts(notices);
    }
}

// The frame chunks of a file, in order.
std::vector<Bytes> FramesOf(const Bytes& avi) {
    std::vector<Bytes> frames;
    const size_t movi = FindFourCC(avi, "movi");
    size_t at = movi + 4;
    while (movi != std::string::npos && at + 8 <= avi.size()) {
        const uint32_t size = GetLE32(&avi[at + 4]);
        if (std::memcmp(&avi[at], "LIST", 4) == 0) {
            // Steps over id, size and type only, so the walk goes into a rec list and its chunks
            // are seen like the others.
            at += 12;
            continue;
        }
        if (std::memcmp(&avi[at], "idx1", 4) == 0) break;
        // Only the first three characters are tested, so both 00dc and 00db count as frames; a
        // chunk that runs past the end is cut there.
        if (avi[at] == '0' && avi[at + 1] == '0' && avi[at + 2] == 'd')
            frames.emplace_back(avi.begin() + long(at + 8), avi.begin() + long(std::min(avi.size(), at + 8 + size)));
        // Chunks start on even offsets: 5 bytes of data take 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return frames;
}

// A codec that fails on a frame says so once; the frames after it still come.
TEST(AviHostileTest, CodecFailsMidStream) {
    TempDir dir;
    const std::string path = (dir.path() / "cvid.avi").string();
    ASSERT_TRUE(Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=10 -t 1 -c:v cinepak '" + path + "'"));
    AviFile fixture;
    fixture.width = 32;
    fixture.height = 24;
    fixture.handler = "cvid";
    fixture.compression = MakeFourCC('c', 'v', 'i', 'd');
    fixture.bits = 24;
    fixture.frames = FramesOf(ReadAll(path));
    ASSERT_EQ(fixture.frames.size(), 10u);
    fixture.frames[3] = fixture.frames[5] = Bytes{1, 2, 3};  // shorter than any frame header
    Bytes file = MakeAVI(fixture);
    NoticeRecorder notices;
    jImageAVI avi;
    ASSERT_TRUE(OpenMemory(avi, file));
    ASSERT_EQ(avi.ReadHeader(), 1);
    Target target(32, 24);
    avi.SetBitmap(&target.bitmap);
    for (long f = 0; f < 10; ++f) {
        avi.SeekFrame(f, jSeekStart);
        EXPECT_EQ(avi.ReadFrame(0, 0, nullptr), f);
    }
    ASSERT_EQ(notices.count(), 1u) << AllTexts(notices);
    EXPECT_NE(notices.last().text.find("Bad frame header"), std::string::npos);
    avi.SetBitmap(nullptr);
    avi.Close();
}

}  // namespace
