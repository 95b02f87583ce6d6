// Wave output: header flags, completion order and delivery, reset and close, volume, the
// capture device paced by the virtual clock, and the SDL2 device on SDL's disk driver.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio/audio.h"
#include "platform/clock.h"
#include "platform/capture/wave_capture.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "support/file_limit.h"
#include "support/writers/riff_writer.h"
#include "support/temp_dir.h"
#include "support/wave_support.h"
#include "support/wasm_skip.h"

namespace {

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WORD align = WORD(channels * bits / 8);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

struct Done {
    WPARAM device;
    WAVEHDR* header;
    DWORD time;
    DWORD flags;
};
std::vector<Done> done;

LRESULT DoneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_WOM_DONE) {
        auto* h = reinterpret_cast<WAVEHDR*>(lParam);
        done.push_back({wParam, h, timeGetTime(), h->dwFlags});
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override {
        done.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = DoneProc;
        wc.lpszClassName = "WaveOutTest";
        RegisterClass(&wc);
        window = CreateWindow("WaveOutTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        UnregisterClass("WaveOutTest", nullptr);
    }
    HWAVEOUT Open(const WAVEFORMATEX& f) {
        HWAVEOUT h = nullptr;
        EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        return h;
    }
    HWND window = nullptr;
};

struct Buffer {
    explicit Buffer(size_t bytes, unsigned char fill = 0) : data(bytes, fill) {
        header.lpData = reinterpret_cast<char*>(data.data());
        header.dwBufferLength = DWORD(bytes);
    }
    std::vector<unsigned char> data;
    WAVEHDR header{};
};

TEST_F(WaveOut, NoDeviceWithoutDriver) {
    ASSERT_TRUE(SelectWaveOutBackend("none"));
    EXPECT_STREQ(GetWaveOutBackendName(), "none");
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    WAVEOUTCAPS caps;
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    HWAVEOUT h = nullptr;
    WAVEFORMATEX f = Pcm(2, 22050, 16);
    EXPECT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(SelectWaveOutBackend("no-such-backend"));
}

TEST_F(WaveOut, FormatsAndParameters) {
    ManualWaveDevice device;
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    WAVEOUTCAPS caps;
    ASSERT_EQ(waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwFormats, 0xFFFu);
    EXPECT_EQ(waveOutGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    HWAVEOUT h = nullptr;
    for (WAVEFORMATEX bad : {WAVEFORMATEX{2, 1, 22050, 0, 1, 4, 0}, Pcm(2, 22050, 24), Pcm(0, 22050, 16), Pcm(2, 0, 16)})
        EXPECT_EQ(waveOutOpen(&h, 0, &bad, 0, 0, 0), WAVERR_BADFORMAT);
    WAVEFORMATEX good = Pcm(1, 11025, 8);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(device.Opens(), 0);
    EXPECT_EQ(waveOutOpen(&h, 0, &good, 0, 0, 0x00050000), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutWrite(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOut, CompletionsComeBackInOrderOnTheApplicationThread) {
    QUARROW_SKIP_IN_WASM("threads");
    ManualWaveDevice device;
    HWAVEOUT h = Open(Pcm(2, 22050, 16));
    ASSERT_NE(h, nullptr);
    Buffer a(64, 1), b(64, 2), c(64, 3);
    EXPECT_EQ(waveOutWrite(h, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    for (Buffer* x : {&a, &b, &c}) {
        ASSERT_EQ(waveOutPrepareHeader(h, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(h, &x->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(x->header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    }
    EXPECT_EQ(waveOutUnprepareHeader(h, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(h), WAVERR_STILLPLAYING);

    // The device reports from its own thread; nothing changes until messages are pumped.
    std::thread device_thread([&] { device.Complete(2); });
    device_thread.join();
    EXPECT_FALSE(a.header.dwFlags & WHDR_DONE);
    PumpMessages();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].header, &a.header);
    EXPECT_EQ(done[1].header, &b.header);
    EXPECT_EQ(done[0].device, reinterpret_cast<WPARAM>(h));
    EXPECT_EQ(done[0].flags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(c.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(device.Buffers()[1], b.data);

    // Reset returns the rest at once; their completions are posted.
    EXPECT_EQ(waveOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(c.header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(device.Complete(1), 0);  // the device holds nothing any more
    PumpMessages();
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].header, &c.header);
    EXPECT_EQ(waveOutUnprepareHeader(h, &c.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(c.header.dwFlags, WHDR_DONE);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(h), MMSYSERR_INVALHANDLE);
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(WaveOut, CompletionsAfterCloseAreDropped) {
    ManualWaveDevice device;
    HWAVEOUT h = Open(Pcm(1, 8000, 8));
    Buffer a(16);
    waveOutPrepareHeader(h, &a.header, sizeof(WAVEHDR));
    waveOutWrite(h, &a.header, sizeof(WAVEHDR));
    device.Complete(1);  // reported, not yet delivered
    waveOutReset(h);
    waveOutClose(h);
    done.clear();
    PumpMessages();  // the reset's post may arrive; the stale report must not
    EXPECT_EQ(done.size(), 1u);
}

TEST(WaveVolume, ScalesWhatIsPlayed) {
    WAVEFORMATEX stereo = Pcm(2, 22050, 16), mono8 = Pcm(1, 22050, 8);
    int16_t in[4] = {32767, -32768, 1000, -1000}, out[4];
    CopyWithVolume(reinterpret_cast<char*>(out), reinterpret_cast<char*>(in), 8, stereo, 0xFFFFFFFF);
    EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(in, in + 4));
    CopyWithVolume(reinterpret_cast<char*>(out), reinterpret_cast<char*>(in), 8, stereo, 0x00008000);
    EXPECT_EQ(out[0], 16383);  // left at half
    EXPECT_EQ(out[1], 0);      // right silent
    EXPECT_EQ(out[2], 500);
    EXPECT_EQ(out[3], 0);
    unsigned char bytes[3] = {0, 128, 255}, scaled[3];
    CopyWithVolume(reinterpret_cast<char*>(scaled), reinterpret_cast<char*>(bytes), 3, mono8, 0x8000);
    EXPECT_EQ(scaled[0], 64);
    EXPECT_EQ(scaled[1], 128);
    EXPECT_EQ(scaled[2], 191);
}

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t LE32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The capture device plays on the virtual clock: each buffer finishes exactly at its end.
TEST_F(WaveOut, CaptureIsPacedByTheVirtualClock) {
    TempDir dir;
    std::string path = (dir.path() / "out.wav").string();
    VirtualClockScope clock(10000);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT h = Open(Pcm(2, 8000, 16));
    Buffer a(4000, 0x11), b(4000, 0x22);  // 1000 frames each: 125 ms
    for (Buffer* x : {&a, &b}) {
        waveOutPrepareHeader(h, &x->header, sizeof(WAVEHDR));
        waveOutWrite(h, &x->header, sizeof(WAVEHDR));
    }
    MSG m;
    while (done.size() < 2 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].time, 10125u);
    EXPECT_EQ(done[1].time, 10250u);
    EXPECT_EQ(timeGetTime(), 10250u);
    waveOutClose(h);

    // Reopened 250 ms later: the gap is written as silence, the file keeps the timeline.
    WaitMessageTimeout(250);
    h = Open(Pcm(2, 8000, 16));
    waveOutSetVolume(0, 0x8000FFFF);  // right channel at half
    Buffer c(400, 0x40);
    waveOutPrepareHeader(h, &c.header, sizeof(WAVEHDR));
    waveOutWrite(h, &c.header, sizeof(WAVEHDR));
    while (done.size() < 3 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(done[2].time, 10500u + 13);
    waveOutClose(h);
    FinishWaveCapture();

    auto file = ReadFile(path);
    ASSERT_EQ(file.size(), 44u + 8000 + 8000 + 400);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(LE32(file, 4), file.size() - 8);
    EXPECT_EQ(LE32(file, 24), 8000u);
    EXPECT_EQ(LE32(file, 40), file.size() - 44);
    EXPECT_EQ(file[44], 0x11);
    EXPECT_EQ(file[44 + 4000], 0x22);
    EXPECT_EQ(file[44 + 8000], 0);  // the gap
    EXPECT_EQ(file[44 + 16000 - 1], 0);
    // Left unchanged, right at half: 0x4040 -> 0x2020.
    EXPECT_EQ(file[44 + 16000], 0x40);
    EXPECT_EQ(file[44 + 16000 + 2], 0x20);
    EXPECT_EQ(file[44 + 16000 + 3], 0x20);
}

// Two devices open at once (sound and music) play into one file: added up on the timeline,
// the later one converted to the file's format, the sum saturated.
TEST_F(WaveOut, CaptureMixesDevicesOpenAtOnce) {
    TempDir dir;
    std::string path = (dir.path() / "both.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    auto constant = [](size_t frames, int16_t left, int16_t right) {
        Buffer b(frames * 4);
        for (size_t i = 0; i < frames; ++i) {
            std::memcpy(&b.data[4 * i], &left, 2);
            std::memcpy(&b.data[4 * i + 2], &right, 2);
        }
        return b;
    };
    HWAVEOUT sound = Open(Pcm(2, 22050, 16));
    HWAVEOUT music = Open(Pcm(2, 44100, 16));  // another format: converted into the file's
    Buffer a = constant(2205, 1000, 30000), b = constant(4410, 500, 10000), c = constant(4410, -500, -10000);
    for (auto [device, buffer] : {std::pair{sound, &a}, std::pair{music, &b}, std::pair{music, &c}}) {
        waveOutPrepareHeader(device, &buffer->header, sizeof(WAVEHDR));
        waveOutWrite(device, &buffer->header, sizeof(WAVEHDR));
    }
    MSG m;
    while (done.size() < 3 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(timeGetTime(), 200u);
    waveOutClose(sound);
    waveOutClose(music);
    FinishWaveCapture();
    auto file = ReadFile(path);
    EXPECT_EQ(LE32(file, 24), 22050u);
    ASSERT_EQ(file.size(), 44u + 4 * 4410);
    auto at = [&](size_t frame, int channel) { return int16_t(file[44 + 4 * frame + 2 * channel] | file[45 + 4 * frame + 2 * channel] << 8); };
    for (size_t frame : {0, 1000, 2204}) {
        EXPECT_EQ(at(frame, 0), 1500) << frame;
        EXPECT_EQ(at(frame, 1), 32767) << frame;  // 30000 + 10000, saturated
    }
    for (size_t frame : {2205, 4409}) {
        EXPECT_EQ(at(frame, 0), -500) << frame;
        EXPECT_EQ(at(frame, 1), -10000) << frame;
    }
    SelectWaveOutBackend("none");
}

Bytes ToneFile(std::vector<int16_t>* samples) {
    Bytes fmt, data;
    PutLE16(fmt, 1), PutLE16(fmt, 2), PutLE32(fmt, 22050), PutLE32(fmt, 88200), PutLE16(fmt, 4), PutLE16(fmt, 16);
    for (int i = 0; i < 6000; ++i) {
        int16_t s = int16_t((i * 37) % 20000 - 10000);
        samples->push_back(s);
        PutLE16(data, uint16_t(s));
    }
    return Form("WAVE", Concat({Chunk("fmt ", fmt), Chunk("data", data)}));
}

// A host program drives the capture: a sound plays to its end at full speed on the virtual
// clock, and the file holds exactly what the mixer produced.
TEST_F(WaveOut, CaptureDrivenByTheMixer) {
    TempDir dir;
    std::string path = (dir.path() / "mix.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    std::vector<int16_t> samples;
    Bytes file = ToneFile(&samples);
    {
        jAudioWAV sound;
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        sound.NotifyDone(window, WM_USER + 9, 0);
        ASSERT_EQ(sound.PlayAudio(0, 1), 1);
        bool ended = false;
        MSG m;
        while (!ended && GetMessage(&m, nullptr, 0, 0)) {
            ended = m.message == WM_USER + 9;
            DispatchMessage(&m);
        }
        EXPECT_EQ(sound.info.playing, 0);
        // 3000 frames need two buffers of 2760 frames; the end is told when the second has
        // played: 5520 frames at 22050 Hz end at 250.3 ms.
        EXPECT_EQ(timeGetTime(), 251u);
        sound.Close();
    }
    FinishWaveCapture();
    auto out = ReadFile(path);
    ASSERT_EQ(out.size(), 44u + 2 * 11040);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(int16_t(out[44 + 2 * i] | out[45 + 2 * i] << 8), samples[i]) << i;
    SelectWaveOutBackend("none");
}

// The real SDL2 device, on SDL's disk driver: what SDL wrote is what the mixer produced, and
// the device volume really changes it.
TEST_F(WaveOut, SdlDiskDriverPlaysTheMix) {
    if (std::string(WaveOutBackendNames()).find("sdl") == std::string::npos)
        GTEST_SKIP() << "this build has no SDL wave driver (" << WaveOutBackendNames() << ")";
    TempDir dir;
    std::string raw = (dir.path() / "sdl.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "5", 1);
    ASSERT_TRUE(SelectWaveOutBackend("sdl"));
    ASSERT_EQ(waveOutGetNumDevs(), 1u);
    std::vector<int16_t> samples;
    Bytes file = ToneFile(&samples);
    {
        jAudioWAV sound;
        ASSERT_EQ(sound.info.numDevices, 1);
        ASSERT_EQ(sound.Open(file.data(), long(file.size())), 1);
        sound.SetVolume(0xFFFF, 0x8000);  // right at half
        sound.NotifyDone(window, WM_USER + 9, 0);
        ASSERT_EQ(sound.PlayAudio(0, 1), 1);
        bool ended = false;
        MSG m;
        DWORD start = timeGetTime();
        while (!ended && timeGetTime() - start < 10000) {
            if (!WaitMessageTimeout(100)) continue;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                ended |= m.message == WM_USER + 9;
                DispatchMessage(&m);
            }
        }
        ASSERT_TRUE(ended);
        sound.Close();
    }
    auto out = ReadFile(raw);
    std::vector<int16_t> heard;
    for (size_t i = 0; i + 1 < out.size(); i += 2) heard.push_back(int16_t(out[i] | out[i + 1] << 8));
    // Find the first sample of the sound in the stream (after any leading silence).
    auto first = std::find(heard.begin(), heard.end(), samples[0]);
    ASSERT_NE(first, heard.end());
    size_t at = size_t(first - heard.begin());
    ASSERT_GE(heard.size(), at + samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        int16_t expected = (i % 2) ? int16_t((int32_t(samples[i]) * 32768) >> 16) : samples[i];
        ASSERT_EQ(heard[at + i], expected) << i;
    }
    SelectWaveOutBackend("none");
}

// Plays `buffers` one after the other on an open capture device and waits until all are done.
void PlayAll(HWAVEOUT h, std::vector<Buffer*> buffers) {
    const size_t before = done.size();
    for (Buffer* x : buffers) {
        waveOutPrepareHeader(h, &x->header, sizeof(WAVEHDR));
        waveOutWrite(h, &x->header, sizeof(WAVEHDR));
    }
    MSG m;
    while (done.size() < before + buffers.size() && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
}

std::vector<unsigned char> ReadTail(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = size_t(in.tellg());
    in.seekg(std::streamoff(size - std::min(size, bytes)));
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Another format goes on in a new file that begins where the one before ends: the silence
// between the two is kept at the end of the first, so the files one after the other are the
// timeline from the first sound on.
TEST_F(WaveOut, CaptureStartsANewFileForAnotherFormatWhereTheLastEnds) {
    TempDir dir;
    std::string path = (dir.path() / "take.wav").string();
    VirtualClockScope clock(5000);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT h = Open(Pcm(1, 8000, 8));
    Buffer low(800, 0xC0);  // 100 ms
    PlayAll(h, {&low});
    waveOutClose(h);
    AdvanceVirtualClock(150);
    h = Open(Pcm(2, 22050, 16));
    Buffer high(4 * 441, 0x22);  // 20 ms
    PlayAll(h, {&high});
    waveOutClose(h);
    ASSERT_TRUE(FinishWaveCapture()) << WaveCaptureProblem();
    EXPECT_EQ(WaveCaptureFiles(), 2);
    EXPECT_EQ(WaveCaptureStart(), 5000u);
    const auto first = ReadFile(path), second = ReadFile((dir.path() / "take-2.wav").string());
    EXPECT_EQ(LE32(first, 24), 8000u);
    ASSERT_EQ(first.size(), 44u + 2 * 2000);  // 250 ms of 16-bit mono: the sound and the silence after it
    EXPECT_EQ(first[44 + 1], 0x40);
    EXPECT_EQ(first[44 + 2 * 800 + 1], 0);
    EXPECT_EQ(LE32(second, 24), 22050u);
    ASSERT_EQ(second.size(), 44u + 4 * 441);
    EXPECT_EQ(second[44], 0x22);
}

// A full file is closed with correct sizes and the timeline goes on in the next numbered one.
TEST_F(WaveOut, CaptureGoesOnInANumberedFileAtItsSizeLimit) {
    TempDir dir;
    std::string path = (dir.path() / "out.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    SetWaveCaptureLimit(6002);  // not a whole frame: a file holds 1500 frames
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);  // a test before may have left another volume
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT h = Open(Pcm(2, 8000, 16));
    Buffer a(4000, 0x11), b(4000, 0x22), c(4000, 0x33), d(4000, 0x44);
    PlayAll(h, {&a, &b, &c, &d});
    EXPECT_EQ(done.back().time, 500u);  // four buffers of 125 ms: the split costs no time
    waveOutClose(h);
    EXPECT_TRUE(FinishWaveCapture());
    SetWaveCaptureLimit(0);
    EXPECT_EQ(WaveCaptureFiles(), 3);

    std::vector<unsigned char> all;
    for (const char* name : {"out.wav", "out-2.wav", "out-3.wav"}) {
        auto file = ReadFile((dir.path() / name).string());
        ASSERT_GE(file.size(), 44u) << name;
        EXPECT_EQ(LE32(file, 4), file.size() - 8) << name;
        EXPECT_EQ(LE32(file, 40), file.size() - 44) << name;
        EXPECT_LE(file.size() - 44, 6000u) << name;
        all.insert(all.end(), file.begin() + 44, file.end());
    }
    ASSERT_EQ(all.size(), 16000u);
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 0x11 * (1 + i / 4000)) << i;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out-4.wav"));
}

// A sprite script may wait for hours between two sounds: the gap is a hole in the file, so it
// costs no time and no disk, and where it passes the 32-bit size it goes on in the next file.
TEST_F(WaveOut, CaptureKeepsAFourteenHourGapWithoutWritingIt) {
    QUARROW_SKIP_IN_WASM("files past 4 GiB");
    TempDir dir;
    std::string path = (dir.path() / "long.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT h = Open(Pcm(2, 22050, 16));
    Buffer first(4400, 0x55), last(4400, 0x66);  // 1100 frames each
    PlayAll(h, {&first});
    waveOutClose(h);
    AdvanceVirtualClock(14 * 3600 * 1000);
    const uint64_t gapEnd = uint64_t(timeGetTime()) * 22050 / 1000;  // frames on the timeline
    h = Open(Pcm(2, 22050, 16));
    PlayAll(h, {&last});
    waveOutClose(h);
    ASSERT_TRUE(FinishWaveCapture()) << WaveCaptureProblem();
    ASSERT_EQ(WaveCaptureFiles(), 2);

    const std::string second = (dir.path() / "long-2.wav").string();
    const uint64_t size1 = std::filesystem::file_size(path), size2 = std::filesystem::file_size(second);
    EXPECT_EQ(size1 - 44, (0xFFFFFFFFull - 36) / 4 * 4);
    EXPECT_EQ((size1 - 44) + (size2 - 44), (gapEnd + 1100) * 4);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_LT(uint64_t(status.st_blocks) * 512, 1u << 20);  // 4 GB long, hardly any of it on disk
    auto tail = ReadTail(second, 4400 + 8);
    ASSERT_EQ(tail.size(), 4408u);
    EXPECT_EQ(tail[0], 0);  // the end of the gap
    for (size_t i = 8; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0x66) << i;
}

// The application's thread may be held up for hours while music plays (a modal box, a machine
// asleep) and then start a sound before it pumps messages: the music's overdue buffers are
// finished first, so the gap between them and the sound is a hole, not hours held in memory.
TEST_F(WaveOut, CaptureFinishesOverdueBuffersBeforeASoundStartsHoursLater) {
    QUARROW_SKIP_IN_WASM("files past 4 GiB");
    TempDir dir;
    std::string path = (dir.path() / "late.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT music = Open(Pcm(2, 22050, 16));
    HWAVEOUT sound = Open(Pcm(2, 22050, 16));
    Buffer a(4400, 0x11), b(4400, 0x22), c(4400, 0x33);  // 1100 frames each
    for (Buffer* x : {&a, &b}) {
        waveOutPrepareHeader(music, &x->header, sizeof(WAVEHDR));
        waveOutWrite(music, &x->header, sizeof(WAVEHDR));
    }
    AdvanceVirtualClock(14 * 3600 * 1000);  // no message pumped meanwhile
    const uint64_t soundStart = uint64_t(timeGetTime()) * 22050 / 1000;
    waveOutPrepareHeader(sound, &c.header, sizeof(WAVEHDR));
    waveOutWrite(sound, &c.header, sizeof(WAVEHDR));
    MSG m;
    while (done.size() < 3 && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[2].header, &c.header);
    waveOutClose(music);
    waveOutClose(sound);
    ASSERT_TRUE(FinishWaveCapture()) << WaveCaptureProblem();
    ASSERT_EQ(WaveCaptureFiles(), 2);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(44 + 8804);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    EXPECT_EQ(head[44], 0x11);
    EXPECT_EQ(head[44 + 4400], 0x22);
    EXPECT_EQ(head[44 + 8800], 0);  // the gap
    const std::string second = (dir.path() / "late-2.wav").string();
    EXPECT_EQ((std::filesystem::file_size(path) - 44) + (std::filesystem::file_size(second) - 44), (soundStart + 1100) * 4);
    auto tail = ReadTail(second, 4400);
    for (size_t i = 0; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0x33) << i;
}

// 8-bit sound is kept widened to 16 bits without loss, so its gaps are holes as well.
TEST_F(WaveOut, CaptureWidensEightBitSoundAndItsGapsAreHoles) {
    TempDir dir;
    std::string path = (dir.path() / "eight.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    waveOutSetVolume(0, 0xFFFFFFFF);
    HWAVEOUT h = Open(Pcm(1, 8000, 8));
    Buffer first(800, 0x90), last(400, 0x70);
    PlayAll(h, {&first});
    waveOutClose(h);
    AdvanceVirtualClock(3600 * 1000);
    const uint64_t gapEnd = uint64_t(timeGetTime()) * 8000 / 1000;
    h = Open(Pcm(1, 8000, 8));
    PlayAll(h, {&last});
    waveOutClose(h);
    ASSERT_TRUE(FinishWaveCapture()) << WaveCaptureProblem();
    EXPECT_EQ(WaveCaptureFiles(), 1);

    EXPECT_EQ(std::filesystem::file_size(path), 44 + 2 * (gapEnd + 400));
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_LT(uint64_t(status.st_blocks) * 512, 1u << 20);  // an hour of silence, hardly on disk
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> head(44 + 1602);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    EXPECT_EQ(head[34], 16);  // bits per sample
    EXPECT_EQ(head[32], 2);   // bytes per frame
    for (size_t i = 0; i < 800; ++i) ASSERT_EQ(int16_t(head[44 + 2 * i] | head[45 + 2 * i] << 8), 0x10 * 256) << i;
    EXPECT_EQ(head[44 + 1600], 0);  // the gap
    EXPECT_EQ(head[44 + 1601], 0);
    auto tail = ReadTail(path, 800);
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(int16_t(tail[2 * i] | tail[2 * i + 1] << 8), -0x10 * 256) << i;
}

// Output that cannot be kept is told: the device still plays (the scene keeps its timing),
// and FinishWaveCapture says which file failed and why.
TEST_F(WaveOut, CaptureReportsFilesThatCannotBeWritten) {
    QUARROW_SKIP_IN_WASM("devices and file size limits");
    TempDir dir;
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{(dir.path() / "missing" / "out.wav").string(), "cannot create it: No such file"},
                          Case{"/dev/full", "cannot write it: No space left on device"}}) {
        SCOPED_TRACE(c.path);
        VirtualClockScope clock(0);
        SetWaveCapturePath(c.path.c_str());
        ASSERT_TRUE(SelectWaveOutBackend("capture"));
        HWAVEOUT h = Open(Pcm(1, 8000, 8));
        ASSERT_NE(h, nullptr);
        Buffer a(800, 0x90);
        PlayAll(h, {&a});
        EXPECT_EQ(done.back().time, 100u);
        waveOutClose(h);
        EXPECT_FALSE(FinishWaveCapture());
        EXPECT_STRNE(WaveCaptureProblem(), "");
        EXPECT_NE(std::string(WaveCaptureProblem()).find(c.path + ": " + c.reason), std::string::npos)
            << WaveCaptureProblem();
    }
    // A file that fills up part way: its size limit for this process stands in for a full disk.
    const std::string path = (dir.path() / "part.wav").string();
    VirtualClockScope clock(0);
    SetWaveCapturePath(path.c_str());
    ASSERT_TRUE(SelectWaveOutBackend("capture"));
    HWAVEOUT h = Open(Pcm(1, 8000, 8));
    Buffer a(800, 0x90), b(800, 0x91);
    {
        FileSizeLimit limit(1000);
        PlayAll(h, {&a, &b});
    }
    waveOutClose(h);
    EXPECT_FALSE(FinishWaveCapture());
    EXPECT_STRNE(WaveCaptureProblem(), "");
    EXPECT_NE(std::string(WaveCaptureProblem()).find("part.wav: cannot write it"), std::string::npos);

    // A capture with nothing played writes no file, and that is no failure.
    SetWaveCapturePath((dir.path() / "quiet.wav").string().c_str());
    EXPECT_TRUE(FinishWaveCapture());
    EXPECT_EQ(WaveCaptureFiles(), 0);
    EXPECT_STREQ(WaveCaptureProblem(), "");  // an empty text, not a null pointer
    SelectWaveOutBackend("none");
}

}  // namespace
