/*
 * Exercises a sprite's state, movement, timing, sounds, copying and hit handling by calling it
 * directly and comparing fields and dirty rectangles with literal values. Tests that need a
 * director put the sprite on a stage, where dirty rectangles pile up until Display empties the
 * list; that is why a Display stands between two checks of the list. The rest use a sprite on the
 * stack that no director holds. The fixture runs each test on the virtual clock and also fails it
 * if a notice was recorded by the time of TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rect.h"
#include "platform/clock.h"
#include "support/director_support.h"
#include "sprite/sprite.h"
#include "sprite_support.h"
#include "support/notice_recorder.h"

namespace {

// Joins the rectangles as "(left,top,right,bottom)" in the order given, with nothing between them.
// An empty list gives "", which the tests use for "nothing dirty", and a comparison with two
// rectangles also fixes their order.
std::string Show(const std::vector<RECT>& rects) {
    std::string out;
    for (const RECT& r : rects)
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    return out;
}

std::string Show(const RECT& r) { return Show(std::vector<RECT>{r}); }

// Every pixel of `area` lies in one of the rectangles.
bool Covered(const std::vector<RECT>& rects, const RECT& area) {
    // Tested pixel by pixel because several rectangles may cover the area only together. Right and
    // bottom are exclusive, and an empty area counts as covered.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            bool inside = false;
            for (const RECT& r : rects) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
            if (!inside) return false;
        }
    return true;
}

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
    }
    void TearDown() override {
        DisableVirtualClock();
        // last() reads the back of the recorder's vector, so it may be called only when count() is
        // not zero; hence the condition inside the message.
        EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
    }

    // A sprite covering (x, y, x + 20, y + 20), shown by the stage's director, nothing dirty.
    TestSprite* Shown(StageWindow& stage, int x = 10, int y = 10) {
        auto* sprite = new TestSprite;  // the director's list owns it
        // The fields are set directly, not through Move, so rectangles and position must be kept
        // in step here: Move and SetOrigin are later checked against them.
        sprite->rect = sprite->hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + 20), int16_t(y + 20)};
        sprite->posX = int16_t(x);
        sprite->posY = int16_t(y);
        stage.director->Add(sprite);
        // Adding and displaying come before the test's own steps, so that whatever Dirty() lists
        // afterwards was caused by the test alone.
        stage.director->Display();
        return sprite;
    }

    NoticeRecorder recorder;
};

TEST_F(SpriteTest, StartsStoppedAtFrameZeroWithoutScript) {
    TestSprite sprite;
    EXPECT_TRUE(sprite.HasObjectID("SPRT"));
    EXPECT_EQ(sprite.speed, 100);
    EXPECT_EQ(sprite.interval, 0u);
    EXPECT_EQ(sprite.GetFlags(), 0);
    EXPECT_EQ(sprite.hitMask, 0xFFFFFFFFu);
    EXPECT_EQ(sprite.hitDepth, 32767);
    EXPECT_EQ(sprite.script, nullptr);
    EXPECT_EQ(sprite.sounds, nullptr);
    EXPECT_EQ(sprite.frame, 0);
    POINT p = sprite.GetPosition();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST_F(SpriteTest, HidesNestAndInvalidateOnlyAtTheEdges) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    // The sprite spans x 10 to 30, but dirty rectangles come out widened to multiples of 4: left
    // 10 becomes 8 and right 30 becomes 32. Top and bottom stay exact. The other expected dirty
    // lists in these tests follow the same rule.
    const std::string area = "(8,10,32,30)";

    sprite->Hide();
    EXPECT_EQ(Show(stage.Dirty()), area);
    EXPECT_EQ(sprite->GetFlags() & jSpriteHidden, jSpriteHidden);
    stage.director->Display();

    // hideCount goes from -1 to -2 and back to -1. The sprite is shown only at 0, so neither call
    // crosses the edge and nothing is invalidated.
    sprite->Hide();
    sprite->Show();
    EXPECT_EQ(Show(stage.Dirty()), "");  // still hidden once
    EXPECT_EQ(sprite->hideCount, -1);
    EXPECT_TRUE(sprite->GetFlags() & jSpriteHidden);

    sprite->Show();
    EXPECT_EQ(Show(stage.Dirty()), area);
    EXPECT_EQ(sprite->GetFlags() & jSpriteHidden, 0);
    stage.director->Display();

    sprite->Show();  // already shown
    EXPECT_EQ(sprite->hideCount, 0);
    EXPECT_EQ(Show(stage.Dirty()), "");
}

TEST_F(SpriteTest, HidesNeverWrapRoundToShown) {
    TestSprite sprite;
    // More hides than a 16-bit count can hold. Wrapping would leave 65536 - 40000 = 25536, a
    // positive count; instead it stops at -32768, and one Show then raises it by just one.
    for (int i = 0; i < 40000; ++i) sprite.Hide();
    EXPECT_EQ(sprite.hideCount, -32768);
    EXPECT_TRUE(sprite.GetFlags() & jSpriteHidden);
    sprite.Show();
    EXPECT_EQ(sprite.hideCount, -32767);
    EXPECT_TRUE(sprite.GetFlags() & jSpriteHidden);
}

TEST_F(SpriteTest, MoveCarriesBothRectanglesAndInvalidatesOldAndNew) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    // A hit rectangle smaller than the sprite shows that both are shifted by the same distance and
    // neither is rebuilt from the other: the move is +40, +20, so 12,12 becomes 52,32.
    sprite->hitRect = RECT{12, 12, 18, 18};
    sprite->Move(50, 30, 0);
    EXPECT_EQ(Show(sprite->rect), "(50,30,70,50)");
    EXPECT_EQ(Show(sprite->hitRect), "(52,32,58,38)");
    EXPECT_EQ(sprite->posX, 50);
    EXPECT_EQ(sprite->posY, 30);
    EXPECT_EQ(Show(stage.Dirty()), "(8,10,32,30)(48,30,72,50)");
    stage.director->Display();

    // A move by nothing still invalidates. Old and new place coincide, so the list holds one
    // rectangle.
    sprite->MoveRel(0, 0, 0);
    EXPECT_EQ(Show(stage.Dirty()), "(48,30,72,50)");
    stage.director->Display();

    sprite->Hide();
    stage.director->Display();
    sprite->Move(100, 100, 0);  // hidden: moves without invalidating
    EXPECT_EQ(Show(sprite->rect), "(100,100,120,120)");
    EXPECT_EQ(Show(stage.Dirty()), "");
    sprite->Show();
    EXPECT_EQ(Show(stage.Dirty()), "(100,100,120,120)");
}

// A step that leaves the old and new rectangles overlapping invalidates one rectangle around
// both, not the new one and the strips of the old one around it.
TEST_F(SpriteTest, ShortStepsInvalidateOneRectangleAroundBoth) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    stage.director->Display();
    // The old (10,10,30,30) and new (13,8,33,28) together span (10,8,33,30), which widens to
    // (8,8,36,30).
    sprite->MoveRel(3, -2, 0);
    EXPECT_EQ(Show(sprite->rect), "(13,8,33,28)");
    EXPECT_EQ(Show(stage.Dirty()), "(8,8,36,30)");
    stage.director->Display();
    sprite->MoveRel(30, 30, 0);  // apart: both
    EXPECT_EQ(Show(stage.Dirty()), "(12,8,36,28)(40,38,64,58)");
}

TEST_F(SpriteTest, MoveChangesZOnlyAboveZero) {
    StageWindow stage(320, 200);
    TestSprite* low = Shown(stage);
    TestSprite* high = Shown(stage);
    // Moving to its own position changes z alone. The render list is a ring, so head->prev is its
    // last entry, where the sprite with the higher z is expected.
    high->Move(high->posX, high->posY, 5);
    EXPECT_EQ(high->zLevel, 5);
    EXPECT_EQ(stage.director->renderList->head->prev, high);

    // Zero and negative values leave z as it is, which is what lets the other tests pass 0 to Move
    // when they mean only the position.
    for (int z : {0, -5}) {
        high->Move(1, 2, z);
        EXPECT_EQ(high->zLevel, 5) << z;
    }
    low->Move(0, 0, 9);
    EXPECT_EQ(stage.director->renderList->head->prev, low);

    // Out of a list the hit range follows z as well.
    TestSprite loose;
    // The hit depth is spread evenly around z: depth 4 at z 10 gives 10 - 2 = 8 and 10 + 2 = 12.
    loose.SetHitDepth(4);
    loose.Move(0, 0, 10);
    EXPECT_EQ(loose.zMin, 8);
    EXPECT_EQ(loose.zMax, 12);
}

TEST_F(SpriteTest, OriginPlacesTheContentAndRepeatsDoNotAccumulate) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage, 40, 40);
    // The origin is subtracted from the position: 40 - 8 = 32 and 40 - 4 = 36. Setting it again
    // must start from the position, not from the moved rectangle, or the second call would give
    // 24,32.
    sprite->SetOrigin(8, 4);
    EXPECT_EQ(Show(sprite->rect), "(32,36,52,56)");
    EXPECT_EQ(Show(sprite->hitRect), "(32,36,52,56)");
    // The area left behind is redrawn as well.
    EXPECT_TRUE(Covered(stage.Dirty(), RECT{32, 36, 52, 56}));
    EXPECT_TRUE(Covered(stage.Dirty(), RECT{40, 40, 60, 60}));
    sprite->SetOrigin(8, 4);
    EXPECT_EQ(Show(sprite->rect), "(32,36,52,56)");
    sprite->SetOrigin(0, 0);
    EXPECT_EQ(Show(sprite->rect), "(40,40,60,60)");
}

TEST_F(SpriteTest, ScrollGoesThroughScrollRel) {
    // Records each relative scroll and passes it on to the base, without which scrollX and scrollY
    // would not change and Scroll would work out the wrong distance.
    class Recording : public TestSprite {
    public:
        void ScrollRel(int dx, int dy) override {
            calls.push_back({dx, dy});
            jSprite::ScrollRel(dx, dy);
        }
        std::vector<std::pair<int, int>> calls;
    } sprite;
    sprite.ScrollRel(3, -2);
    // From 3,-2 to 10,10 the distance is 10 - 3 = 7 and 10 + 2 = 12. Because Scroll calls the
    // virtual ScrollRel, a subclass that overrides only the latter sees absolute scrolls too.
    sprite.Scroll(10, 10);
    EXPECT_EQ(sprite.scrollX, 10);
    EXPECT_EQ(sprite.scrollY, 10);
    ASSERT_EQ(sprite.calls.size(), 2u);
    EXPECT_EQ(sprite.calls[1], (std::pair<int, int>{7, 12}));
}

TEST_F(SpriteTest, ViewSizeNeedsBothSidesAndMovesTheRectangle) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    sprite->ViewSize(30, 40);
    EXPECT_EQ(sprite->viewWidth, 30);
    EXPECT_EQ(sprite->viewHeight, 40);
    EXPECT_EQ(Show(stage.Dirty()), "(8,10,32,30)");  // the Move that follows the rectangle
    // One side of zero or below clears both, so a view never has a width without a height.
    sprite->ViewSize(30, 0);
    EXPECT_EQ(sprite->viewWidth, 0);
    EXPECT_EQ(sprite->viewHeight, 0);
    sprite->ViewSize(-1, 10);
    EXPECT_EQ(sprite->viewWidth, 0);
}

TEST_F(SpriteTest, SpeedRescalesTheIntervalAndRefusesZeroAndBelow) {
    TestSprite sprite;
    // The new interval is the current one times 100 / speed, not scaled by the change of speed. So
    // 200 given twice halves it twice: 100, 50, 25; and 50 then doubles 25 to 50.
    sprite.interval = 100;
    sprite.Speed(200);
    EXPECT_EQ(sprite.interval, 50u);
    sprite.Speed(200);
    EXPECT_EQ(sprite.interval, 25u);
    EXPECT_EQ(sprite.speed, 200);
    for (int bad : {0, -1, -100}) {
        sprite.Speed(bad);
        EXPECT_EQ(sprite.speed, 200) << bad;
        EXPECT_EQ(sprite.interval, 25u) << bad;
    }
    sprite.Speed(50);
    EXPECT_EQ(sprite.interval, 50u);

    // A running interval never rounds down to "never cycled", nor wraps.
    sprite.interval = 1;
    sprite.Speed(1000);
    EXPECT_EQ(sprite.interval, 1u);
    sprite.interval = 0;
    sprite.Speed(100);
    EXPECT_EQ(sprite.interval, 0u);
    sprite.interval = 0x7FFFFFFF;
    sprite.Speed(1);
    EXPECT_EQ(sprite.interval, 0xFFFFFFFFu);
    sprite.Speed(40000);
    EXPECT_EQ(sprite.speed, 32767);
}

TEST_F(SpriteTest, AutoScrollIntervalsFollowTheSpeed) {
    struct Case {
        int speed;
        int delay;
        DWORD interval;
    };
    // The interval is delay * 100 / speed: 80 at speed 50 gives 160. A delay of 1 at speed 300
    // would round to 0 and is held at 1, whereas a delay of 0 really gives 0.
    for (const Case& c : {Case{50, 80, 160}, Case{100, 400, 400}, Case{200, 0, 0}, Case{300, 1, 1}}) {
        TestSprite sprite;
        sprite.speed = int16_t(c.speed);
        sprite.AutoScroll(1, -2, c.delay);
        EXPECT_EQ(sprite.interval, c.interval) << c.speed << " " << c.delay;
        EXPECT_EQ(sprite.autoScrollDelay, c.delay);
        EXPECT_EQ(sprite.autoScrollX, 1);
        EXPECT_EQ(sprite.autoScrollY, -2);
    }
    TestSprite sprite;
    sprite.AutoScroll(1, 0, 80);
    sprite.AutoScroll(3, 4, -1);  // a negative delay keeps delay and interval
    EXPECT_EQ(sprite.autoScrollX, 3);
    EXPECT_EQ(sprite.autoScrollDelay, 80);
    EXPECT_EQ(sprite.interval, 80u);
}

TEST_F(SpriteTest, FrameDroppingCatchesUpWithinBounds) {
    struct Case {
        bool drop;
        DWORD interval;
        DWORD late;
        int steps;
    };
    // One step is always taken; each further one needs the remaining lateness to reach the
    // interval, equality included, which is why 99 gives one step and 100 gives two. The last case
    // would need a million extra steps and is cut off at MaxCatchUpSteps.
    const Case cases[] = {
        {true, 100, 250, 3},    // 250, 150, 50 left after each test
        {false, 100, 250, 1},   // without dropping: one step however late
        {true, 100, 99, 1},     {true, 100, 100, 2},
        {true, 0, 5000, 1},     // a zero interval never catches up
        {true, 1, 1000000, 1 + jSprite::MaxCatchUpSteps},
    };
    for (const Case& c : cases) {
        TestSprite sprite;
        sprite.interval = c.interval;
        sprite.DropFrames(c.drop);
        sprite.Cycle(c.late);
        // Without a script each step advances the frame by one, so the frame counts the steps. The
        // catch-up flag must not outlast the call to Cycle.
        EXPECT_EQ(sprite.frame, c.steps) << c.interval << " " << c.late;
        EXPECT_EQ(sprite.GetFlags() & jSpriteCatchUp, 0);
    }
    TestSprite sprite;
    sprite.DropFrames(1);
    EXPECT_TRUE(sprite.GetFlags() & jSpriteDropFrames);
    sprite.DropFrames(0);
    EXPECT_FALSE(sprite.GetFlags() & jSpriteDropFrames);
}

TEST_F(SpriteTest, PausedSpriteNeitherStepsNorMoves) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    sprite->Pause();
    EXPECT_TRUE(sprite->GetFlags() & jSpritePaused);
    sprite->Cycle(0);
    EXPECT_EQ(sprite->frame, 0);
    EXPECT_EQ(Show(stage.Dirty()), "");
    sprite->Resume();
    sprite->Cycle(0);
    EXPECT_EQ(sprite->frame, 1);
    EXPECT_EQ(Show(stage.Dirty()), "(8,10,32,30)");  // the Move that ends every step
}

TEST_F(SpriteTest, AddedPlaysFromTheStartUnlessPaused) {
    StageWindow stage(320, 200);
    auto* playing = new TestSprite;
    // A frame other than 0 makes the difference visible: Add restarts a playing sprite at 0 but
    // leaves a paused one where it was.
    playing->frame = 7;
    stage.director->Add(playing);
    EXPECT_EQ(playing->frame, 0);

    auto* paused = new TestSprite;
    paused->frame = 7;
    paused->Pause();
    stage.director->Add(paused);
    EXPECT_EQ(paused->frame, 7);
    EXPECT_TRUE(paused->GetFlags() & jSpritePaused);

    paused->Play(-3);  // without a script the frame takes the start, sign and all
    EXPECT_EQ(paused->frame, -3);
    EXPECT_FALSE(paused->GetFlags() & jSpritePaused);
}

TEST_F(SpriteTest, LoopSwitchResetsThePassCount) {
    TestSprite sprite;
    sprite.passCount = 4;
    sprite.Loop(1);
    EXPECT_TRUE(sprite.GetFlags() & jSpriteLoop);
    // The count is cleared by switching the loop off as well as on, so passes from an earlier run
    // are not carried over.
    EXPECT_EQ(sprite.passCount, 0);
    sprite.passCount = 2;
    sprite.Loop(0);
    EXPECT_FALSE(sprite.GetFlags() & jSpriteLoop);
    EXPECT_EQ(sprite.passCount, 0);
}

TEST_F(SpriteTest, SoundsPlayByIndexAndGoWithTheLastHolder) {
    bool firstGone = false, secondGone = false;
    auto* first = new FakeAudio(&firstGone);
    auto* second = new FakeAudio(&secondGone);
    {
        TestSprite sprite;
        EXPECT_EQ(sprite.PlaySound(0, 0, 1), 0);
        sprite.AddSound(first);
        sprite.AddSound(second);
        EXPECT_EQ(first->useCount, 1);
        EXPECT_EQ(sprite.PlaySound(1, 250, 3), 1);
        ASSERT_EQ(second->plays.size(), 1u);
        EXPECT_EQ(second->plays[0].length, 250u);
        EXPECT_EQ(second->plays[0].loops, 3);
        EXPECT_TRUE(first->plays.empty());
        EXPECT_EQ(sprite.PlaySound(2, 0, 1), 0);
        EXPECT_EQ(sprite.PlaySound(-1, 0, 1), 0);

        TestSprite copy;
        bool ownGone = false;
        auto* own = new FakeAudio(&ownGone);
        copy.AddSound(own);
        // The copy now holds own, first, second at indices 0, 1, 2. The sounds are shared, not
        // duplicated, so second's use count rises to 2 and it records plays asked for through
        // either sprite.
        copy.Copy(sprite);  // the source's sounds come after the copy's own
        EXPECT_EQ(second->useCount, 2);
        EXPECT_EQ(copy.PlaySound(0, 0, 1), 1);
        EXPECT_EQ(own->plays.size(), 1u);
        EXPECT_EQ(copy.PlaySound(2, 0, 1), 1);
        EXPECT_EQ(second->plays.size(), 2u);
        {
            // Going out of scope, this sprite gives up only its own hold; the sounds it shared
            // must survive for the others.
            TestSprite third;
            third.Copy(copy);
        }
        EXPECT_FALSE(ownGone);
        EXPECT_FALSE(firstGone);
    }
    EXPECT_TRUE(firstGone);
    EXPECT_TRUE(secondGone);
}

TEST_F(SpriteTest, CopyTakesTheSpriteStateButNotTheRendererFields) {
    TestSprite source;
    source.Move(12, 34, 0);
    source.SetOrigin(2, 3);
    source.ViewSize(40, 50);
    source.Scroll(5, 6);
    source.AutoScroll(1, 2, 70);
    source.Hide();
    source.Speed(200);
    source.frame = 9;
    source.Loop(1);
    // Set after Loop, which would clear it. The source's fields get values unlike the defaults, so
    // that a field Copy left out would show up.
    source.passCount = 2;
    source.userFlags = 0x55;
    // A made-up handle is enough, since the test only compares it and no notification is sent to
    // it.
    HWND fakeWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));
    source.NotifyDone(fakeWindow, 0x8001, 0x42);
    source.hitID = 7;
    source.zLevel = 3;

    TestSprite copy;
    copy.Copy(source);
    EXPECT_EQ(copy.posX, 12);
    EXPECT_EQ(copy.posY, 34);
    EXPECT_EQ(copy.originX, 2);
    EXPECT_EQ(copy.originY, 3);
    EXPECT_EQ(copy.viewWidth, 40);
    EXPECT_EQ(copy.viewHeight, 50);
    EXPECT_EQ(copy.scrollX, 5);
    EXPECT_EQ(copy.scrollY, 6);
    EXPECT_EQ(copy.autoScrollX, 1);
    EXPECT_EQ(copy.autoScrollY, 2);
    EXPECT_EQ(copy.autoScrollDelay, 70);
    EXPECT_EQ(copy.hideCount, -1);
    EXPECT_EQ(copy.speed, 200);
    EXPECT_EQ(copy.frame, 9);
    EXPECT_EQ(copy.passCount, 2);
    EXPECT_EQ(copy.flags, source.flags);
    EXPECT_EQ(copy.userFlags, 0x55u);
    EXPECT_EQ(copy.notifyWindow, fakeWindow);
    EXPECT_EQ(copy.notifyMessage, 0x8001);
    EXPECT_EQ(copy.notifyParam, 0x42);
    EXPECT_EQ(copy.hitID, 0u);
    EXPECT_EQ(copy.zLevel, 0);
    // The source's interval is not 0: the delay of 70 gave 70, and Speed(200) halved it to 35.
    // Copy leaves it behind along with hitID and zLevel.
    EXPECT_EQ(copy.interval, 0u);

    copy.userFlags = 1;
    copy.Copy(copy);  // itself: nothing
    EXPECT_EQ(copy.userFlags, 1u);
}

TEST_F(SpriteTest, HitRecordsThePendingHitAndTheHitter) {
    StageWindow stage(320, 200);
    TestSprite* target = Shown(stage, 10, 10);
    TestSprite* hitter = Shown(stage, 20, 20);
    // The sprites overlap between 20,20 and 30,30. The target's mask 4 shares a bit with the
    // hitter's id 12, so it is hit, and it records the whole id 12, not just the matching bit. The
    // hitter's own mask of 0 matches nothing.
    target->hitMask = 4;
    hitter->hitID = 4 | 8;
    hitter->hitMask = 0;
    stage.director->HitCheck();
    EXPECT_TRUE(target->GetFlags() & jSpriteHitPending);
    EXPECT_EQ(target->lastHitID, 12u);
    EXPECT_FALSE(hitter->GetFlags() & jSpriteHitPending);
}

TEST_F(SpriteTest, PickSeesAPlainSpriteButPickSpriteSkipsIt) {
    StageWindow stage(320, 200);
    TestSprite* sprite = Shown(stage);
    EXPECT_EQ(stage.director->Pick(15, 15, 1, 1), sprite);
    EXPECT_EQ(stage.director->PickSprite(15, 15, 1, 1), nullptr);  // it shows nothing
}

}  // namespace
