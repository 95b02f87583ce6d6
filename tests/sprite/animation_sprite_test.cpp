// GIF and FLIC files shown by image sprites: frames at their own times, the GIF's loop count,
// a FLIC looping through its ring frame.
#include <gtest/gtest.h>

#include <vector>

#include "support/writers/flic_writer.h"
#include "platform/gif_writer.h"
#include "image/image_flic.h"
#include "image/image_gif.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/director_support.h"
#include "sprite/sprite_image.h"
#include "support/notice_recorder.h"

namespace {

constexpr UINT WM_DONE = WM_USER + 9;

class AnimationSprite : public ::testing::Test {
protected:
    // Time moves only when a test advances the virtual clock, so frame changes fall on exact
    // milliseconds whatever the machine's load.
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
    }
    void TearDown() override { DisableVirtualClock(); }

    // The index shown at (x, y) every `step` ms for `duration` ms, one entry per step.
    static std::vector<int> Watch(StageWindow& stage, int x, int y, int step, int duration) {
        std::vector<int> seen;
        for (int t = 0; t < duration; t += step) {
            // The frame is drawn and read before the clock moves, so entry k shows the stage at k
            // * step ms and the first entry is time 0.
            stage.director->Frame();
            seen.push_back(stage.Shown()[size_t(y) * size_t(stage.director->width) + size_t(x)]);
            AdvanceVirtualClock(DWORD(step));
        }
        return seen;
    }
    NoticeRecorder notices;
};

std::vector<uint32_t> Colours() {
    std::vector<uint32_t> c;
    // A grey ramp: multiplying by 0x010101 puts i in all three colour bytes, so the 256 entries
    // all differ.
    for (uint32_t i = 0; i < 256; ++i) c.push_back(i * 0x010101u);
    return c;
}

TEST_F(AnimationSprite, AGifPlaysEachFrameForItsDelayAsOftenAsItsLoopCountSays) {
    GifPicture fixture;
    fixture.width = fixture.height = 16;
    fixture.globalColors = Colours();
    fixture.loops = 2;
    // GIF delays count hundredths of a second, so 3, 5 and 2 mean 30, 50 and 20 ms.
    const int delays[3] = {3, 5, 2};
    for (int f = 0; f < 3; ++f) {
        GifFrame frame;
        frame.width = frame.height = 16;
        // 16 * 16 = 256 pixels of one index, so a single sampled pixel tells which frame is up:
        // 20, 21 or 22.
        frame.pixels.assign(256, uint8_t(20 + f));
        frame.delay = delays[f];
        fixture.frames.push_back(frame);
    }
    std::vector<uint8_t> file = EncodeGIF(fixture);
    StageWindow stage(48, 48);
    auto* image = new jImageGIF;
    ASSERT_TRUE(image->Open(file.data(), long(file.size())));
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->Loop(0);  // the file's count decides
    sprite->NotifyDone(stage.window, WM_DONE, 3);
    // At (8, 8) the picture covers 8..23 both ways, so the sampled point (10, 10) lies inside it.
    sprite->Move(8, 8, 1);
    stage.director->Add(sprite);
    // A 10 ms step equals one GIF delay unit, so a frame is seen as many times as its delay says.
    const std::vector<int> seen = Watch(stage, 10, 10, 10, 250);
    // 30, 50 and 20 ms; twice; then the last frame stays.
    std::vector<int> expected;
    for (int pass = 0; pass < 2; ++pass)
        for (int f = 0; f < 3; ++f) expected.insert(expected.end(), size_t(delays[f]), 20 + f);
    // Two passes of 3 + 5 + 2 entries make 20; the other five of the 25 samples repeat the last
    // frame's index, 22.
    expected.resize(25, 22);
    EXPECT_EQ(seen, expected);
    MSG m;
    // The queue is drained and counted: one message for the whole run, not one for each pass.
    int done = 0;
    while (PeekMessage(&m, stage.window, WM_DONE, WM_DONE, PM_REMOVE)) ++done;
    EXPECT_EQ(done, 1);
    EXPECT_EQ(image->imageInfo->frames, 3);
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(AnimationSprite, AFlicLoopsThroughItsRingFrame) {
    const int w = 20, h = 12;
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < 4; ++f) {
        std::vector<uint8_t> p(size_t(w * h), 30);
        // Row 4 holds five pixels starting at column 4 * f, so the last bar covers 12..16 and
        // still fits the width of 20.
        for (int x = 0; x < 5; ++x) p[size_t(4 * w + 4 * f + x)] = uint8_t(40 + f);  // a bar that moves
        pictures.push_back(p);
    }
    std::vector<uint8_t> file = EncodeAnimation(true, w, h, 40, Colours(), pictures);
    StageWindow stage(48, 48);
    auto* image = new jImageFLIC;
    ASSERT_TRUE(image->Open(file.data(), long(file.size())));
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->Move(0, 0, 1);
    stage.director->Add(sprite);
    // The bar's first pixel in each frame's place, every 40 ms, three times round.
    std::vector<int> seen;
    // Twelve steps over four pictures cross the wrap from last to first twice, at steps 4 and 8.
    for (int step = 0; step < 12; ++step) {
        stage.director->Frame();
        const std::vector<BYTE> shown = stage.Shown();
        int at = -1;
        for (int x = 0; x < w; ++x)
            if (shown[size_t(4 * stage.director->width + x)] != 30) {
                // The leftmost pixel that isn't background 30 gives the bar's place; its index, 40
                // + step % 4, confirms which picture it came from.
                at = x;
                break;
            }
        seen.push_back(at);
        EXPECT_EQ(shown[size_t(4 * stage.director->width + at)], 40 + step % 4) << step;
        AdvanceVirtualClock(40);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12}));
    EXPECT_EQ(image->frameInfo->changed.bottom - image->frameInfo->changed.top, 1);  // only the bar's row was redrawn
    EXPECT_EQ(notices.count(), 0u);
}

}  // namespace
