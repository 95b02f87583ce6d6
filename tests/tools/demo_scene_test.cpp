// The demo scene: its river flows by colour cycling alone, its ball is drawn transparent, its
// recorded path of clicks makes each thing answer, and it shows words, not flat rectangles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pictures.h"
#include "scene_files.h"
#include "platform/clock.h"
#include "platform/gdi.h"
#include "platform/wave_out.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "render/director.h"
#include "support/notice_recorder.h"
#include "support/wave_support.h"
#include "tools/demo_scene.h"

namespace {

class DemoSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        SelectWaveOutBackend("none");  // the scene's sounds and music play nowhere
        static bool registered = [] {
            WNDCLASS windowClass{};
            windowClass.lpfnWndProc = DefWindowProc;
            windowClass.lpszClassName = "DemoSceneStage";
            return RegisterClass(&windowClass) != 0;
        }();
        (void)registered;
        window = CreateWindow("DemoSceneStage", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
        director = std::make_unique<jDirector>(window, 64);
        scene = std::make_unique<DemoScene>(*director);
    }
    void TearDown() override {
        scene.reset();
        director.reset();
        DestroyWindow(window);
        PumpMessages();
        SelectWaveOutBackend("sdl");
    }
    void Run(DWORD milliseconds) {
        for (DWORD end = timeGetTime() + milliseconds; int32_t(end - timeGetTime()) > 0;) {
            WaitMessageTimeout(director->Frame());
            PumpMessages();
        }
    }

    VirtualClockScope clock;
    NoticeRecorder recorder;  // the music says it has no device
    HWND window = nullptr;
    std::unique_ptr<jDirector> director;
    std::unique_ptr<DemoScene> scene;
};

bool IsWater(int index) { return index >= DemoWaterFirst && index < DemoWaterFirst + DemoWaterCount; }

TEST_F(DemoSceneTest, TheRiverFlowsThroughThePaletteWithoutARedraw) {
    Run(200);
    DCView before, after;
    ASSERT_TRUE(GetWindowView(window, &before));
    const int16_t version = director->colorVersion;
    Run(450);
    ASSERT_TRUE(GetWindowView(window, &after));

    // Pixels that show water in both views: the colour of each has moved on, its index has not.
    int water = 0, moved = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x) {
            const int a = before.top[y * before.pitch + x], b = after.top[y * after.pitch + x];
            if (!IsWater(a) || a != b) continue;
            ++water;
            const PALETTEENTRY &was = before.colors[a], &is = after.colors[a];
            if (was.peRed != is.peRed || was.peGreen != is.peGreen || was.peBlue != is.peBlue) ++moved;
        }
    EXPECT_GT(water, 640 * 20);  // a band along the bottom
    EXPECT_EQ(moved, water);
    // The back buffer's colours are as the pictures gave them: renderers heard of no change.
    EXPECT_EQ(director->colorVersion, version);
    for (int i = 0; i < DemoWaterCount; ++i) {
        const RGBQUAD& kept = director->colorTable[DemoWaterFirst + i];
        const PALETTEENTRY& shown = before.colors[DemoWaterFirst + i];
        if (kept.rgbRed != shown.peRed || kept.rgbGreen != shown.peGreen || kept.rgbBlue != shown.peBlue) return;
    }
    ADD_FAILURE() << "the window shows the water entries as the back buffer holds them";
}

TEST_F(DemoSceneTest, TheRiverWaitsWhileAFadeShowsOtherColours) {
    Run(200);
    // What a palette fade does: the window's palette alone goes dark, the back buffer keeps its
    // colours.
    PALETTEENTRY dark[256];
    for (PALETTEENTRY& e : dark) e = PALETTEENTRY{0, 0, 0, PC_RESERVED};
    ASSERT_TRUE(AnimatePalette(director->palette, 0, 256, dark));
    Run(450);
    PALETTEENTRY shown[DemoWaterCount];
    ASSERT_EQ(GetPaletteEntries(director->palette, DemoWaterFirst, DemoWaterCount, shown), UINT(DemoWaterCount));
    for (const PALETTEENTRY& e : shown) EXPECT_EQ(e.peRed + e.peGreen + e.peBlue, 0);
}

TEST_F(DemoSceneTest, TheBallShowsTheLandscapeRoundIt) {
    director->Frame();  // the first frame: the ball where the scene put it, at (40, 320)
    jSprite* ball = director->PickSprite(60, 340, 1, 1);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->rect.left, 40);
    EXPECT_EQ(ball->rect.top, 320);
    EXPECT_EQ(ball->rect.right, 80);
    EXPECT_EQ(ball->rect.bottom, 360);
    // Its corners are transparent: picking there finds what lies behind, and the window shows
    // the landscape's own pixels.
    const std::vector<unsigned char> landscape = MakeLandscapeBMP(640, 480);
    const size_t pixels = 14 + 40 + 256 * 4;
    DCView view;
    ASSERT_TRUE(GetWindowView(window, &view));
    for (auto [x, y] : {std::pair{40, 320}, std::pair{79, 320}, std::pair{40, 359}, std::pair{79, 359}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_NE(director->PickSprite(x, y, 1, 1), ball);
        EXPECT_EQ(view.top[y * view.pitch + x], landscape[pixels + size_t(479 - y) * 640 + size_t(x)]);
    }
}

}  // namespace

namespace {

TEST_F(DemoSceneTest, TheGullFliesByItsLodFile) {
    // Placed at (-70, 70) before the stage first draws it; on the stage its script starts
    // again, placing it at 40 ms and going 4 pixels right every 40 ms after. Before 1000 ms
    // come the steps at 80, 120 ... 960: 23 of them, the last one 4 pixels short of the end
    // of its swoop (3.6 above 70).
    Run(1000);
    constexpr int steps = 23, x = -70 + steps * 4, y = 66;
    jSprite* gull = director->PickSprite(x + DemoGullWidth / 2, y + DemoGullHeight / 2, 1, 1);
    ASSERT_NE(gull, nullptr);
    EXPECT_EQ(gull->rect.left, x);
    EXPECT_EQ(gull->rect.top, y);
    EXPECT_EQ(gull->rect.right - gull->rect.left, DemoGullWidth);
    EXPECT_EQ(gull->rect.bottom - gull->rect.top, DemoGullHeight);
    auto* sprite = dynamic_cast<jSpriteImage*>(gull);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->image->HasObjectID("IMAP"));  // its frames cut from the strip
    EXPECT_EQ(sprite->image->imageInfo->frames, DemoGullFrames);
    EXPECT_EQ(sprite->frame, steps % DemoGullFrames);  // one frame on at every step
    ASSERT_NE(sprite->sounds, nullptr);  // its call, named by the script
}

TEST_F(DemoSceneTest, TheRecordedPathClicksEachThingWhereItIsAndEachAnswers) {
    // Its steps before the scene changes back: the gull, the ball, the lantern, the windmill.
    Run(5400);
    const std::vector<DemoScene::Clicked>& clicks = scene->RecordedClicks();
    ASSERT_GE(clicks.size(), 4u);
    const char* expected[] = {"gull", "ball", "lantern", "windmill"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(clicks[i].what, expected[i]) << "the click at (" << clicks[i].x << ", " << clicks[i].y << ")";
        EXPECT_EQ(clicks[i].at, DemoScene::Path()[i].at);
    }
    EXPECT_EQ(scene->Scene(), 1) << "the windmill brought the night";
    Run(4000);
    EXPECT_EQ(scene->Scene(), 0) << "the title brought the day back";
}

TEST_F(DemoSceneTest, AClickOnTheGullIsAnsweredAndAPersonsClickStopsThePath) {
    Run(1200);
    jSprite* gull = nullptr;
    int gx = 0, gy = 0;
    for (int y = 0; y < 200 && !gull; y += 2)
        for (int x = 0; x < 640 && !gull; x += 2)
            if (jSprite* s = director->PickSprite(x + 1, y + 1, 1, 1); s && s->sounds && s->rect.right - s->rect.left == DemoGullWidth) {
                gull = s;
                gx = x;
                gy = y;
            }
    ASSERT_NE(gull, nullptr) << "no gull in the sky";
    EXPECT_EQ(scene->Click(gx, gy), "gull");
    ASSERT_NE(scene->Caption(), nullptr);
    EXPECT_EQ(scene->Caption()->Text(), "The gull calls out over the river.");
    const size_t recorded = scene->RecordedClicks().size();
    Run(6000);
    EXPECT_EQ(scene->RecordedClicks().size(), recorded) << "the recorded path went on after a person clicked";
    EXPECT_EQ(scene->Click(5, 470), "") << "the river answers nothing";
}

TEST_F(DemoSceneTest, NoFlatRectangleCoversTheLandscapeAndTheTitleIsText) {
    director->Frame();
    int solids = 0, texts = 0;
    jRenderer* r = director->renderList->head;
    do {
        if (r->HasObjectID("RSOL") && r != director->background) {
            ++solids;
            EXPECT_LE((r->rect.right - r->rect.left) * (r->rect.bottom - r->rect.top), 640 * 32) << "only the caption's panel";
        }
        texts += r->HasObjectID("STXT");
        r = r->next;
    } while (r != director->renderList->head);
    EXPECT_EQ(solids, 1);
    EXPECT_EQ(texts, 2) << "the title and the caption";
}

}  // namespace
