// The stage's recorder: a scene on the virtual clock made into a GIF and an AVI, each decoded by
// ffmpeg to exactly what the window showed at every frame time, through a colour cycle, a fade
// to a colour the first table lacks, a frame that changes all 256 indices and a frame that
// changes nothing; and a film that cannot be made or is never finished leaves no file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "render/stage_recorder.h"
#include "support/director_support.h"
#include "support/temp_dir.h"

namespace {

constexpr int W = 64, H = 48, Fps = 10, Frames = 12;

// Frame k of the scene, drawn straight into the back buffer and shown: a square that moves over
// a ramp of 200 colours; at 3 the ramp's colours turn by one entry, at 4 nothing changes, at 5
// the square takes a colour no entry had, at 7 every pixel changes and all 256 indices show.
void DrawScene(jDirector& stage, int k) {
    if (k == 4) return;
    RGBQUAD colors[256];
    for (int i = 0; i < 256; ++i) {
        // Entries from 200 on repeat colours of the ramp, so the film shows 202 in all.
        const int c = k >= 3 && i < 200 ? (i + 1) % 200 : i % 200;
        colors[i] = RGBQUAD{BYTE(c), BYTE(255 - c), BYTE(c * 5), 0};
    }
    if (k >= 5) colors[250] = RGBQUAD{1, 2, 3, 0};
    stage.SetColors(colors, 0, 256);
    for (int y = 0; y < H; ++y) {
        BYTE* row = stage.topRow + y * stage.rowStep;
        for (int x = 0; x < W; ++x) {
            BYTE v = BYTE((x + y) % 200);
            if (x >= 4 * k && x < 4 * k + 8 && y >= 10 && y < 18) v = 250;
            if (k == 7) v = BYTE((x * 7 + y * 13) % 256 ^ (x & 1));
            row[x] = v;
        }
    }
    RECT all{0, 0, W, H};
    stage.Invalidate(&all, 1, 1);
}

std::vector<uint8_t> ShownRGB(HWND window) {
    DCView view;
    EXPECT_TRUE(GetWindowView(window, &view));
    std::vector<uint8_t> rgb;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x) {
            const PALETTEENTRY& c = view.colors[view.top[y * view.pitch + x]];
            rgb.insert(rgb.end(), {c.peRed, c.peGreen, c.peBlue});
        }
    return rgb;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FilmCase {
    const char* name;
    bool everyFrame;  // a frame for each frame time (AVI), or only for those that change (GIF)
};

class StageRecorderFilms : public testing::TestWithParam<FilmCase> {};

TEST_P(StageRecorderFilms, FfmpegDecodesWhatTheWindowShowed) {
    TempDir dir;
    const std::string film = (dir.path() / GetParam().name).string();
    EnableVirtualClock(1000);
    StageWindow stage(W, H);
    jStageRecorder recorder(*stage.director);
    VideoOutSettings settings;
    settings.fps = Fps;
    ASSERT_EQ(recorder.Start(film.c_str(), settings), 1) << recorder.Problem();
    std::vector<std::vector<uint8_t>> shown;
    for (int k = 0; k < Frames; ++k) {
        DrawScene(*stage.director, k);
        stage.director->Frame();
        stage.Pump();
        ASSERT_EQ(recorder.Frame(), 1) << recorder.Problem();
        shown.push_back(ShownRGB(stage.window));
        ASSERT_EQ(recorder.NextDue(), DWORD(1000 / Fps));
        AdvanceVirtualClock(1000 / Fps);
    }
    recorder.SetEnd(Frames * 1000 / Fps);
    ASSERT_EQ(recorder.Frame(), 1);
    EXPECT_EQ(recorder.Frames(), Frames);
    ASSERT_EQ(recorder.Stop(), 1) << recorder.Problem();
    DisableVirtualClock();

    const std::string raw = (dir.path() / "frames.rgb").string();
    const std::string command = "ffmpeg -v error -i '" + film + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> decoded = ReadAll(raw);
    const size_t frameBytes = size_t(W) * H * 3;
    std::vector<int> expected;
    for (int k = 0; k < Frames; ++k)
        if (GetParam().everyFrame || k != 4) expected.push_back(k);
    ASSERT_EQ(decoded.size(), expected.size() * frameBytes) << "frames decoded: " << decoded.size() / frameBytes;
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::vector<uint8_t> got(decoded.begin() + std::ptrdiff_t(i * frameBytes),
                                       decoded.begin() + std::ptrdiff_t((i + 1) * frameBytes));
        size_t wrong = 0, first = 0;
        for (size_t b = 0; b < frameBytes; ++b)
            if (got[b] != shown[size_t(expected[i])][b] && wrong++ == 0) first = b;
        EXPECT_EQ(wrong, 0u) << "frame " << expected[i] << " is not what the window showed: " << wrong
                             << " bytes differ, the first at pixel " << first / 3 << " (" << int(got[first]) << " for "
                             << int(shown[size_t(expected[i])][first]) << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StageRecorderFilms,
                         testing::Values(FilmCase{"film.gif", false}, FilmCase{"film.avi", true}),
                         [](const auto& info) { return std::string(info.param.name).substr(5); });

TEST(StageRecorder, GifDelaysAreSceneTime) {
    // 10 fps: every image shows 10 hundredths, the one before the unchanged frame 20.
    TempDir dir;
    const std::string film = (dir.path() / "film.gif").string();
    EnableVirtualClock(0);
    StageWindow stage(W, H);
    jStageRecorder recorder(*stage.director);
    VideoOutSettings settings;
    settings.fps = Fps;
    ASSERT_EQ(recorder.Start(film.c_str(), settings), 1);
    for (int k = 0; k < 6; ++k) {
        DrawScene(*stage.director, k);
        stage.director->Frame();
        stage.Pump();
        recorder.Frame();
        AdvanceVirtualClock(1000 / Fps);
    }
    ASSERT_EQ(recorder.Stop(), 1) << recorder.Problem();
    DisableVirtualClock();
    const std::string text = (dir.path() / "delays.txt").string();
    const std::string command = "gifsicle --info '" + film + "' | grep -o 'delay [0-9.]*s' > '" + text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<uint8_t> delays = ReadAll(text);
    EXPECT_EQ(std::string(delays.begin(), delays.end()),
              "delay 0.10s\ndelay 0.10s\ndelay 0.10s\ndelay 0.20s\ndelay 0.10s\n");
}

TEST(StageRecorder, AFilmThatIsNotMadeLeavesNoFile) {
    TempDir dir;
    StageWindow stage(W, H);
    struct Case {
        std::string name;
        const char* problem;
    };
    const Case refused[] = {
        {"film.txt", "films are written as .gif .avi .mp4 .webm .mkv .mov"},
        {"missing/film.gif", "cannot create it: No such file or directory"},
#ifndef __EMSCRIPTEN__  // the browser build has no film encoders
        {"missing/film.mp4", "cannot create it: No such file or directory"},
#endif
    };
    for (const Case& c : refused) {
        jStageRecorder recorder(*stage.director);
        const std::string path = (dir.path() / c.name).string();
        EXPECT_EQ(recorder.Start(path.c_str()), 0) << c.name;
        EXPECT_NE(std::string(recorder.Problem()).find(c.problem), std::string::npos) << c.name << ": " << recorder.Problem();
        EXPECT_EQ(recorder.Stop(), 0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Started, a frame taken, but never stopped: the file goes with the recorder.
#ifdef __EMSCRIPTEN__
    for (const char* name : {"a.gif", "a.avi"}) {
#else
    for (const char* name : {"a.gif", "a.avi", "a.mp4"}) {
#endif
        const std::string path = (dir.path() / name).string();
        {
            jStageRecorder recorder(*stage.director);
            ASSERT_EQ(recorder.Start(path.c_str()), 1) << recorder.Problem();
            stage.director->Frame();
            recorder.Frame();
            EXPECT_TRUE(std::filesystem::exists(path)) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(path)) << name << " was left behind";
    }
}

}  // namespace
