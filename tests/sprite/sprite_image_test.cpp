/*
 * Runs image sprites on a small stage and checks their timing, looping, scrolling, redrawing,
 * picking, sharing, palettes, scripts and hit levels. Most tests give a fake image to a sprite,
 * add the sprite to the director, advance the virtual clock and call Frame, then look at the
 * sprite's state, the calls the image recorded or the pixels shown. Time moves only when a test
 * advances the clock, so step counts and intervals are exact. The display and the clock outlive a
 * single test, which is why the fixture resets one and switches the other on and off around each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/rect.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/director_support.h"
#include "sprite/sprite_image.h"
#include "sprite_support.h"
#include "support/notice_recorder.h"

namespace {

// An image of `count` frames of w × h that paints frame f in index 10 + f, records where it
// was asked to draw, and reports its left half as transparent.
class FakeImage : public jImage {
public:
    // A time of 0 makes the frames untimed. With looping off, loops of -1 ends the animation after
    // one pass, while 3 lets it run three.
    FakeImage(int count, int w, int h, int time, int loops = -1) : frames(count), width(w), height(h), time(time), loops(loops) {}

    int ReadHeader() override {
        header.frames = frames;
        header.width = int16_t(width);
        header.height = int16_t(height);
        header.loops = int16_t(loops);
        current.width = int16_t(width);
        current.height = int16_t(height);
        current.frameTime = time;
        // Only a negative frame is replaced, so reading the header again keeps the frame reached
        // by SeekFrame.
        if (current.frame < 0) current.frame = 0;
        // The changed area is smaller than the whole picture, so a test can tell a partial redraw
        // from a full one.
        current.changed = RECT{2, 2, 6, 6};
        ++headers;
        return 1;
    }
    int WriteHeader() override { return 0; }
    long ReadFrame(int x, int y, const RECT* clip) override {
        // The position is recorded before the early returns, so calls that paint nothing are
        // counted too.
        draws.push_back(POINT{int16_t(x), int16_t(y)});
        if (!target || !clip) return current.frame;
        RECT frameRect{int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height)};
        if (!Overlaps(frameRect, *clip)) return current.frame;
        // Painting is confined to the part of the frame inside the clip, so tiles that stick out
        // of a view do not spill over its edge.
        RECT r = Intersection(frameRect, *clip);
        target->Fill(DWORD(10 + current.frame), &r, 1);
        return current.frame;
    }
    long WriteFrame(int, int, const RECT*) override { return 0; }
    // The frame is stored as asked, with no range check, so a sprite that runs past the last frame
    // would show it in the recorded state.
    long SeekFrame(long frame, jSeekFlags) override {
        current.frame = int32_t(frame);
        seeks.push_back(frame);
        return frame;
    }
    void ColorChange() override { ++colorChanges; }
    // The area is in the image's own coordinates. One that reaches even a pixel past the middle
    // counts as opaque: for a width of 32, a right edge of 16 is transparent and 17 is not.
    int IsTransparentColor(const RECT* area) override { return area->right <= width / 2 ? 1 : 0; }
    void PlayImageAudio() override { ++audioPlays; }

    int frames, width, height, time, loops;
    int headers = 0, colorChanges = 0, audioPlays = 0;
    std::vector<POINT> draws;
    std::vector<long> seeks;
};

// Values from WM_USER up are left to applications, so this message cannot be confused with a
// system one.
constexpr UINT WM_DONE = WM_USER + 7;

class SpriteImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
    }
    void TearDown() override { DisableVirtualClock(); }

    // Messages posted to the stage window for WM_DONE, with their parameters.
    std::vector<MSG> DoneMessages(StageWindow& stage) {
        // Messages are taken off the queue as they are read, so a second call returns only those
        // posted since the first.
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, stage.window, WM_DONE, WM_DONE, PM_REMOVE)) out.push_back(m);
        return out;
    }
    NoticeRecorder recorder;
};

TEST_F(SpriteImageTest, AStillPictureIsDrawnOnceAndNeverCycled) {
    StageWindow stage(64, 64);
    auto* image = new FakeImage(1, 16, 16, 0);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    EXPECT_EQ(image->useCount, 1);
    sprite->Move(8, 8, 1);
    stage.director->Add(sprite);
    // An interval of 0 marks a sprite that is not timed.
    EXPECT_EQ(sprite->interval, 0u);
    stage.director->Frame();
    std::vector<BYTE> shown = stage.Shown();
    EXPECT_EQ(shown[size_t(8 * 64 + 8)], 10);
    // At (8, 8) the 16 × 16 picture covers pixels 8 to 23, so this is its last one and (24, 24)
    // lies just outside.
    EXPECT_EQ(shown[size_t(23 * 64 + 23)], 10);
    EXPECT_EQ(shown[size_t(24 * 64 + 24)], BYTE(stage.director->background->colorIndex));
    AdvanceVirtualClock(10000);
    // The count is compared with its value after the first frame, so the test does not depend on
    // how many calls the first drawing took.
    size_t draws = image->draws.size();
    stage.director->Frame();
    EXPECT_EQ(image->draws.size(), draws);  // nothing changed, nothing drawn
}

TEST_F(SpriteImageTest, AnAnimationPlaysOnceAtDoubleSpeedAndNotifies) {
    StageWindow stage(64, 64);
    auto* image = new FakeImage(10, 8, 8, 100, -1);
    auto* sprite = new jSpriteImage;
    // The speed is set before there is an image, so it has to be applied when the image's frame
    // time arrives: 100 ms at 200 percent gives 50.
    sprite->Speed(200);
    sprite->SetImage(image);
    sprite->Loop(0);
    sprite->NotifyDone(stage.window, WM_DONE, 42);
    stage.director->Add(sprite);
    EXPECT_EQ(sprite->interval, 50u);
    std::vector<int> shownFrames;
    for (int step = 0; step < 15; ++step) {
        AdvanceVirtualClock(50);
        stage.director->Frame();
        shownFrames.push_back(sprite->frame);
    }
    // The first entry is already 1 because the clock moves before the first Frame. Nine steps
    // reach the last frame, which then stays up while the interval drops to 0.
    EXPECT_EQ(shownFrames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(sprite->interval, 0u);
    auto done = DoneMessages(stage);
    // The loop runs five steps past the ten of the single pass, so a notification repeated at
    // every later step would be caught.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].wParam, 42u);
    EXPECT_EQ(done[0].lParam, reinterpret_cast<LPARAM>(sprite));
}

TEST_F(SpriteImageTest, LoopsCountPassesUnlessLoopingIsOn) {
    for (bool looping : {false, true}) {
        StageWindow stage(64, 64);
        auto* image = new FakeImage(10, 8, 8, 10, 3);
        auto* sprite = new jSpriteImage;
        sprite->SetImage(image);
        // Looping is on unless switched off, so the other case needs no call.
        if (!looping) sprite->Loop(0);
        sprite->NotifyDone(stage.window, WM_DONE, 0);
        stage.director->Add(sprite);
        int notifiedAt = -1;
        for (int step = 1; step <= 60; ++step) {
            AdvanceVirtualClock(10);
            stage.director->Frame();
            // The queue is polled after every step to learn when the message came, not just that
            // it came.
            if (notifiedAt < 0 && !DoneMessages(stage).empty()) notifiedAt = step;
        }
        if (looping) {
            EXPECT_EQ(notifiedAt, -1);
            EXPECT_EQ(sprite->interval, 10u);
        } else {
            // Three passes of ten frames at 10 ms each make 30 steps.
            EXPECT_EQ(notifiedAt, 30);
        }
    }
}

TEST_F(SpriteImageTest, ScrollingWrapsAndTurnsTilingOn) {
    jSpriteImage sprite;
    auto* image = new FakeImage(1, 64, 20, 0);
    sprite.SetImage(image);
    // Offsets wrap into the image's size, so -5 in a width of 64 becomes 59. Scrolling also sets
    // the view, which was never given here, to the image's own size.
    sprite.ScrollRel(-5, 0);
    EXPECT_EQ(sprite.scrollX, 59);
    EXPECT_EQ(sprite.viewWidth, 64);
    EXPECT_EQ(sprite.viewHeight, 20);
    sprite.Scroll(0, 0);
    // From 0, 130 goes twice round the width of 64 and leaves 2.
    sprite.ScrollRel(130, 0);
    EXPECT_EQ(sprite.scrollX, 2);
    // In a height of 20, -41 needs three heights added to come back into range: -41 + 60 = 19.
    sprite.ScrollRel(0, -41);
    EXPECT_EQ(sprite.scrollY, 19);
}

TEST_F(SpriteImageTest, AViewWindowIsTiledFromTheScrollOffset) {
    StageWindow stage(200, 120);
    auto* image = new FakeImage(1, 64, 64, 0);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->ViewSize(100, 50);
    sprite->Scroll(10, 0);
    sprite->Move(20, 30, 1);
    stage.director->Add(sprite);
    // Whatever was drawn on the way here is forgotten, so only the full redraw requested below is
    // counted.
    image->draws.clear();
    RECT dirty{20, 30, 120, 80};
    stage.director->Invalidate(&dirty, 1, 0);
    stage.director->Frame();
    std::vector<int> xs, ys;
    for (POINT p : image->draws) {
        // Taking off the sprite's position gives offsets inside the view.
        xs.push_back(p.x - 20);
        ys.push_back(p.y - 30);
    }
    // A scroll of 10 puts the first tile at -10, and the next follows 64 further on at 54. That
    // one ends at 118, past the view's width of 100, so no third is needed; one row of tiles 64
    // high covers the height of 50.
    EXPECT_EQ(xs, (std::vector<int>{-10, 54}));
    EXPECT_EQ(ys, (std::vector<int>{0, 0}));
    // The sprite's rectangle takes the size of the view, not of the image.
    EXPECT_TRUE(sprite->rect == (RECT{20, 30, 120, 80}));
}

TEST_F(SpriteImageTest, InPlaceAnimationInvalidatesOnlyWhatChanged) {
    StageWindow stage(64, 64);
    auto* image = new FakeImage(4, 16, 16, 20);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->Move(8, 4, 1);
    stage.director->Add(sprite);
    stage.director->Frame();
    AdvanceVirtualClock(20);
    // Cycle is called without the drawing that Frame would add, so the invalid rectangles can
    // still be read.
    stage.director->Cycle();
    // The frame's changed rectangle (2, 2, 6, 6) moved to the sprite, 4-aligned.
    EXPECT_EQ(stage.Dirty().size(), 1u);
    // Moved by (8, 4) the changed area is (10, 6, 14, 10). Left goes down to 8 and right up to 16,
    // while top and bottom stay as they are.
    EXPECT_TRUE(stage.Dirty()[0] == (RECT{8, 6, 16, 10}));
    // Drawing and displaying first uses up the animation's rectangle, so the next reading holds
    // only what the move adds.
    stage.director->Draw();
    stage.director->Display();
    sprite->Move(9, 4, 0);
    std::vector<RECT> dirty = stage.Dirty();
    // The box starts inside out, so the first rectangle replaces all four sides.
    RECT box{32000, 32000, 0, 0};
    for (const RECT& r : dirty) box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right), std::max(box.bottom, r.bottom)};
    // The old place (8, 4, 24, 20) and the new one (9, 4, 25, 20) join to (8, 4, 25, 20), and
    // aligning the right side to 4 makes it 28. The comparison uses the joined box, so it does not
    // matter whether one rectangle or several were queued.
    EXPECT_TRUE(box == (RECT{8, 4, 28, 20}));  // the old and the new rectangle
}

TEST_F(SpriteImageTest, DroppingFramesCatchesUp) {
    StageWindow stage(64, 64);
    auto* image = new FakeImage(20, 8, 8, 100);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->DropFrames(1);
    stage.director->Add(sprite);
    AdvanceVirtualClock(130);  // 30 late
    stage.director->Frame();
    EXPECT_EQ(sprite->frame, 1);
    // The lateness is taken off the next wait, 100 - 30 = 70, which keeps the animation on its
    // original schedule.
    EXPECT_EQ(sprite->interval, 70u);
    AdvanceVirtualClock(70 + 230);  // 230 late
    stage.director->Frame();
    // The clock stands at 430 ms, so the steps due at 200, 300 and 400 are all taken at once, from
    // frame 1 to 4. The next is due at 500, again 70 away.
    EXPECT_EQ(sprite->frame, 4);
    EXPECT_EQ(sprite->interval, 70u);
}

TEST_F(SpriteImageTest, ZeroFrameTimeWithFrameDroppingDoesNotSpin) {
    StageWindow stage(64, 64);
    auto* image = new FakeImage(5, 8, 8, 0);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(image);
    sprite->DropFrames(1);
    sprite->interval = 10;
    stage.director->Add(sprite);
    // The interval is set again after Add, so the sprite is timed whatever value being added to
    // the stage left it with.
    sprite->interval = 10;
    // With a frame time of 0, catching up by subtracting frame times would never use up a delay
    // this long.
    AdvanceVirtualClock(100000);
    stage.director->Frame();
    // The frames without a time are shown the untimed floor: the late sprite catches up a
    // bounded number of steps and waits for the next, rather than stepping for ever at once.
    EXPECT_GT(sprite->interval, 0u) << "an animation of untimed frames goes on stepping";
    EXPECT_LE(sprite->interval, DWORD(jImage::UntimedFrameTime));
    // 4 is the last of the five frames, so the catching up must not run past the end either.
    EXPECT_LE(sprite->frame, 4);
}

TEST_F(SpriteImageTest, PickSpriteLooksThroughTransparentPixels) {
    StageWindow stage(64, 64);
    auto* below = new jSpriteImage;
    below->SetImage(new FakeImage(1, 32, 32, 0));
    below->Move(0, 0, 1);
    auto* above = new jSpriteImage;
    above->SetImage(new FakeImage(1, 32, 32, 0));
    above->Move(0, 0, 2);
    stage.director->Add(below);
    stage.director->Add(above);
    // The left half of every fake image is transparent.
    EXPECT_EQ(stage.director->PickSprite(5, 5, 1, 1), nullptr);
    // Both sprites are opaque here, so the higher z level decides.
    EXPECT_EQ(stage.director->PickSprite(25, 5, 1, 1), static_cast<jSprite*>(above));
    // Pick goes by rectangles alone, so the point that PickSprite sees through still finds the
    // upper sprite.
    EXPECT_EQ(stage.director->Pick(5, 5, 1, 1), static_cast<jRenderer*>(above));
}

// A renderer that takes an image sprite's ID without being one, and covers everything.
class ClaimsImageID : public jRenderer {
public:
    ClaimsImageID() {
        SetObjectID("SIMG");
        rect = hitRect = RECT{0, 0, 64, 64};
        // This level puts it above the sprite of the test, so a search from the top meets it
        // first.
        zLevel = 9;
    }
};

TEST_F(SpriteImageTest, PickSpritePassesOverARendererThatOnlyClaimsTheImageID) {
    StageWindow stage(64, 64);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(new FakeImage(1, 32, 32, 0));
    sprite->Move(0, 0, 1);
    stage.director->Add(sprite);
    auto* impostor = new ClaimsImageID;
    stage.director->Add(impostor);
    EXPECT_EQ(stage.director->Pick(25, 5, 1, 1), static_cast<jRenderer*>(impostor));
    // The search has to go on below the impostor, and must not treat it as a sprite on the
    // strength of its ID.
    EXPECT_EQ(stage.director->PickSprite(25, 5, 1, 1), static_cast<jSprite*>(sprite));
    // The pick is shifted into the sprite's own corner: moved right by 20, pixel 24 is its 4.
    sprite->Move(20, 0, 1);
    EXPECT_EQ(stage.director->PickSprite(25, 5, 1, 1), nullptr);
    // Pixel 44 is the sprite's own 24, in its opaque right half.
    EXPECT_EQ(stage.director->PickSprite(45, 5, 1, 1), static_cast<jSprite*>(sprite));
}

TEST_F(SpriteImageTest, CopiesShareOneImageAndTheLastReleasesIt) {
    auto* image = new FakeImage(3, 8, 8, 10);
    auto* first = new jSpriteImage;
    first->SetImage(image);
    // Copying the sprite adds a hold on the image and does not duplicate the picture.
    auto* second = new jSpriteImage(*first);
    EXPECT_EQ(second->image, image);
    EXPECT_EQ(image->useCount, 2);
    jSpriteImage third;
    // Assignment must take a hold just as the copy constructor does, or the deletes below would
    // destroy the image under the third sprite.
    third = *second;
    EXPECT_EQ(image->useCount, 3);
    delete first;
    delete second;
    // The image can still be read here only because the third sprite holds it.
    EXPECT_EQ(image->useCount, 1);
    third.SetImage(nullptr);  // the last holder destroys it
    EXPECT_EQ(recorder.count(), 0u);
}

class PaletteImage : public FakeImage {
public:
    explicit PaletteImage(int wantsTranslation) : FakeImage(1, 8, 8, 0), translation(wantsTranslation) {}
    int ReadHeader() override {
        // The base fills in the size and frame fields first; only the palette fields are added on
        // top.
        FakeImage::ReadHeader();
        // RGBQUAD starts with blue, so entry i has blue i and red 255 - i: entry 100 has blue 100
        // and red 155.
        for (int i = 0; i < 256; ++i) colors[i] = RGBQUAD{BYTE(i), 0, BYTE(255 - i), 0};
        // The frame points at this object's own array, so the palette is valid only as long as the
        // image lives.
        current.palette = colors;
        current.paletteChanged = 1;
        current.translate = int16_t(translation);
        return 1;
    }
    int translation;
    RGBQUAD colors[256];
};

TEST_F(SpriteImageTest, APaletteFrameHandsItsColoursOverUnlessItTranslates) {
    for (int translate : {0, 1}) {
        StageWindow stage(32, 32);
        // This is a copy taken before the sprite is added, as the director's table may change with
        // Add.
        RGBQUAD before = stage.director->colorTable[100];
        auto* image = new PaletteImage(translate);
        auto* sprite = new jSpriteImage;
        sprite->SetImage(image);
        stage.director->Add(sprite);
        const RGBQUAD& now = stage.director->colorTable[100];
        if (translate) {
            EXPECT_EQ(now.rgbRed, before.rgbRed);  // the director keeps its colours
            EXPECT_EQ(image->colorChanges, 1);    // and the image translates to them
        } else {
            EXPECT_EQ(now.rgbBlue, 100);  // the image's colours became the director's
            EXPECT_EQ(now.rgbRed, 155);
        }
    }
}

}  // namespace

namespace {

TEST_F(SpriteImageTest, AScriptMovesAStillPicture) {
    StageWindow stage(128, 64);
    auto* sprite = new jSpriteImage;
    sprite->SetImage(new FakeImage(1, 8, 8, 0));
    // ":1" serves as the label that LOOP 1 goes back to, so the move repeats at every delay.
    std::string text = ":1\nMOVEX 5\nDELAY 10\nLOOP 1\n";
    jFile file;
    ASSERT_TRUE(file.Open(text.data(), long(text.size())));
    ASSERT_EQ(sprite->LoadFromScript(&file), 1);
    file.Close();
    sprite->Move(0, 0, 1);
    stage.director->Add(sprite);
    sprite->interval = 10;  // a still picture is not timed by itself
    for (int step = 0; step < 3; ++step) {
        AdvanceVirtualClock(10);
        stage.director->Frame();
    }
    // Three slices of 5 pixels each.
    EXPECT_EQ(sprite->posX, 15);
    EXPECT_EQ(sprite->rect.left, 15);
    EXPECT_EQ(sprite->interval, 10u);
    // Pixel (16, 2) lies outside the starting rectangle, 0 to 8, so it shows the picture's index
    // 10 only if the drawing followed the move.
    EXPECT_EQ(stage.Shown()[size_t(2 * 128 + 16)], 10);  // drawn where it went
}

}  // namespace

namespace {

// A sprite moved in z collides at its new level, an image sprite as a plain one, whether it
// moved before it was added to the stage or while it stood on it.
TEST_F(SpriteImageTest, AMoveInZCarriesTheHitRange) {
    struct Case {
        const char* what;
        bool image;
        bool onStage;  // moved after being added
        int from, to;  // z levels: where the hit depth was set, where it moves
        bool hit;      // with a target at z 5 whose hit range is 5 alone
    } cases[] = {
        {"image sprite moved to the target's level before it is added", true, false, 1, 5, true},
        {"image sprite moved away from the target's level before it is added", true, false, 5, 9, false},
        {"image sprite moved to the target's level on the stage", true, true, 1, 5, true},
        {"image sprite moved away from the target's level on the stage", true, true, 5, 9, false},
        {"plain sprite moved to the target's level before it is added", false, false, 1, 5, true},
        {"plain sprite moved away from the target's level before it is added", false, false, 5, 9, false},
        {"image sprite moved to a level past 16 bits", true, false, 1, 70000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh stage for each case keeps the sprites of earlier cases out of the hit check.
        StageWindow stage(100, 80);
        auto* target = new TestSprite;  // the director's list owns both
        target->rect = target->hitRect = RECT{0, 0, 40, 40};
        target->Move(0, 0, 5);
        // The depth is set after the move to z 5, so the target's hit range is 5 alone.
        target->SetHitDepth(1);
        target->hitMask = 2;
        jSprite* hitter = nullptr;
        if (c.image) {
            auto* picture = new jSpriteImage;
            picture->SetImage(new FakeImage(1, 20, 20, 0));
            hitter = picture;
        } else {
            hitter = new TestSprite;
            hitter->rect = hitter->hitRect = RECT{0, 0, 20, 20};
        }
        hitter->hitID = 2;
        // Only the target looks for hits, its mask matching the hitter's ID of 2, so the result is
        // read from the target's flags.
        hitter->hitMask = 0;
        hitter->Move(10, 10, c.from);
        // The hit range is set at the starting level, so the later move has to carry it along. At
        // (10, 10) the 20 × 20 hitter lies wholly inside the target, which leaves z alone to
        // decide.
        hitter->SetHitDepth(1);
        if (!c.onStage) hitter->Move(10, 10, c.to);
        stage.director->Add(target);
        stage.director->Add(hitter);
        if (c.onStage) hitter->Move(10, 10, c.to);
        // Levels stop at the 16-bit maximum: 70000 becomes 32767, where cutting it to 16 bits
        // would give 4464.
        EXPECT_EQ(hitter->zLevel, std::min(c.to, 32767));
        stage.director->HitCheck();
        EXPECT_EQ((target->GetFlags() & jSpriteHitPending) != 0, c.hit)
            << "hitter's z range " << hitter->zMin << " to " << hitter->zMax << ", the target's " << target->zMin << " to "
            << target->zMax;
    }
}

}  // namespace
