#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rect.h"
#include "paint_sprite.h"
#include "platform/clock.h"
#include "support/director_support.h"
#include "sprite/sprite_group.h"
#include "sprite/sprite_image.h"
#include "support/notice_recorder.h"

namespace {

// Gives the edges as text, so that a failed comparison prints readable coordinates.
std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A one-frame picture of one index that keeps count of the holds on its target and of the
// sound-track calls, as an image that plays a sound track would.
class HoldImage : public jImage {
public:
    HoldImage(int w, int h, BYTE index) : width(w), height(h), color(index) {}
    int ReadHeader() override {
        header.frames = 1;
        header.width = current.width = int16_t(width);
        header.height = current.height = int16_t(height);
        current.frame = 0;
        current.changed = RECT{0, 0, int16_t(width), int16_t(height)};
        return 1;
    }
    int WriteHeader() override { return 0; }
    // Paints nothing without a target or a clip rectangle. Right and bottom edges are exclusive,
    // so a picture drawn at x covers x to x + width - 1.
    long ReadFrame(int x, int y, const RECT* clip) override {
        if (!target || !clip) return 0;
        RECT frameRect{int16_t(x), int16_t(y), int16_t(x + width), int16_t(y + height)};
        if (Overlaps(frameRect, *clip)) {
            RECT r = Intersection(frameRect, *clip);
            target->Fill(color, &r, 1);
        }
        return 0;
    }
    long WriteFrame(int, int, const RECT*) override { return 0; }
    long SeekFrame(long frame, jSeekFlags) override { return frame; }
    void ColorChange() override {}
    int IsTransparentColor(const RECT*) override { return 0; }
    // A flag and not a count: it tells whether the sound track is running when a test looks.
    void PlayImageAudio() override { playing = 1; }
    void StopImageAudio() override { playing = 0; }
    int width, height;
    BYTE color;
    int playing = 0;
};

class SpriteGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
    }
    void TearDown() override { DisableVirtualClock(); }
    NoticeRecorder recorder;
};

// The empty box has left and top beyond the coordinates used here and right and bottom at 0, so
// plain minimum and maximum work from the first member on. The two members give min(10, 30),
// min(10, 5), max(50, 80) and max(40, 20).
TEST_F(SpriteGroupTest, TheRectangleIsTheMembersBoundingBox) {
    jSpriteGroup group;
    EXPECT_EQ(Str(group.rect), "30000,30000,0,0");  // empty: covers nothing
    EXPECT_EQ(group.interval, 1u);
    EXPECT_TRUE(group.GetFlags() & jSpriteLoop);
    EXPECT_TRUE(group.HasObjectID("SGRP"));
    auto* a = new PaintSprite(RECT{10, 10, 50, 40}, 1);
    auto* b = new PaintSprite(RECT{30, 5, 80, 20}, 2);
    group.AddSprite(a);
    group.AddSprite(b);
    EXPECT_EQ(Str(group.rect), "10,5,80,40");
    EXPECT_EQ(a->useCount, 1);
    group.AddSprite(a);  // already a member: refused, nothing changes
    EXPECT_EQ(a->useCount, 1);
    group.RemoveSprite(b);
    EXPECT_EQ(Str(group.rect), "10,10,50,40");
    EXPECT_EQ(b->useCount, 0);
    // RemoveSprite gives up the group's hold without destroying the sprite, so deleting it falls
    // to the test.
    delete b;
}

TEST_F(SpriteGroupTest, AViewWindowFixesTheRectangleAndCutsTheMembers) {
    StageWindow stage(160, 120);
    auto* group = new jSpriteGroup;
    auto* member = new PaintSprite(RECT{0, 0, 150, 110}, 7);
    group->AddSprite(member);
    group->Move(20, 30, 1);  // the member follows: (20, 30, 170, 140)
    group->ViewSize(100, 60);
    // The view starts at the group's position: 20 + 100 = 120 and 30 + 60 = 90.
    EXPECT_EQ(Str(group->rect), "20,30,120,90");
    // The member now covers (15, 25, 165, 135), more than the view on all four sides, so the
    // pixels below test the cut and not the member's own edges.
    member->MoveRel(-5, -5, 0);
    group->ComputeBoundBox();
    EXPECT_EQ(Str(group->rect), "20,30,120,90");  // member moves no longer change it
    stage.director->Add(group);
    stage.director->Frame();
    std::vector<BYTE> shown = stage.Shown();
    BYTE back = BYTE(stage.director->background->colorIndex);
    // A pixel is found at y * 160 + x. (20, 30) and (119, 89) are the first and the last one
    // inside the view.
    EXPECT_EQ(shown[size_t(30 * 160 + 20)], 7);
    EXPECT_EQ(shown[size_t(89 * 160 + 119)], 7);
    EXPECT_EQ(shown[size_t(90 * 160 + 60)], back);   // below the window: cut
    EXPECT_EQ(shown[size_t(60 * 160 + 120)], back);  // right of it
    EXPECT_EQ(shown[size_t(29 * 160 + 60)], back);   // the member reaches up to 25, the window stops at 30
}

// For the members the move is an offset: b goes from 20 to 70, not to 50, and keeps its distance
// from a. The level 0 given to the group does not reach them.
TEST_F(SpriteGroupTest, MovingTheGroupMovesEveryMemberAndKeepsTheirZ) {
    jSpriteGroup group;
    auto* a = new PaintSprite(RECT{0, 0, 10, 10}, 1);
    auto* b = new PaintSprite(RECT{20, 5, 30, 15}, 2);
    a->zLevel = 3;
    b->zLevel = 7;
    group.AddSprite(a);
    group.AddSprite(b);
    group.Move(50, 50, 0);
    EXPECT_EQ(Str(a->rect), "50,50,60,60");
    EXPECT_EQ(Str(b->rect), "70,55,80,65");
    EXPECT_EQ(a->zLevel, 3);
    EXPECT_EQ(b->zLevel, 7);
    EXPECT_EQ(group.posX, 50);
    EXPECT_EQ(Str(group.rect), "50,50,80,65");
}

// A group of `a` and `b` whose script moves it 2 pixels every 10 ms.
jSpriteGroup* ScriptedGroup(jSprite* a, jSprite* b) {
    auto* group = new jSpriteGroup;
    group->AddSprite(a);
    group->AddSprite(b);
    std::string text = "LABEL 1\nMOVEX 2\nDELAY 10\nLOOP 1\n";
    jFile file;
    if (!file.Open(text.data(), long(text.size()))) return nullptr;
    group->LoadFromScript(&file);
    file.Close();
    return group;
}

TEST_F(SpriteGroupTest, AGroupScriptCarriesTheMembersWhileTheyAnimate) {
    StageWindow stage(200, 100);
    auto* a = new PaintSprite(RECT{0, 0, 10, 10}, 1, 25);
    auto* b = new PaintSprite(RECT{20, 0, 30, 10}, 2, 50);
    jSpriteGroup* group = ScriptedGroup(a, b);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->interval, 1u);  // the group itself keeps being cycled every millisecond
    stage.director->Add(group);
    for (int ms = 0; ms < 100; ++ms) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    // 100 ms: a slice every 10 ms, 2 pixels each; the members step at their own rates.
    EXPECT_EQ(a->rect.left, 20);
    EXPECT_EQ(b->rect.left, 40);
    EXPECT_EQ(a->steps, 4);
    EXPECT_EQ(b->steps, 2);
    EXPECT_EQ(group->scriptInterval, 10u);
    EXPECT_EQ(group->interval, 1u);
}

// The director waits for what is next due in the group (a member's step or a script slice),
// not the group's 1 ms poll, and the scene comes out as when it is cycled every millisecond.
TEST_F(SpriteGroupTest, FrameWaitsForTheNextMemberStepOrScriptSlice) {
    StageWindow stage(200, 100);
    auto* a = new PaintSprite(RECT{0, 0, 10, 10}, 1, 25);
    auto* b = new PaintSprite(RECT{20, 0, 30, 10}, 2, 50);
    jSpriteGroup* group = ScriptedGroup(a, b);
    ASSERT_TRUE(group);
    stage.director->Add(group);
    std::string waits;
    for (DWORD elapsed = 0; elapsed < 100;) {
        DWORD due = stage.director->Frame();
        ASSERT_GT(due, 0u);
        waits += (waits.empty() ? "" : " ") + std::to_string(due);
        AdvanceVirtualClock(due);
        elapsed += due;
    }
    stage.director->Frame();
    // The first slice 1 ms after the start (the group's own interval), then one every 10 ms;
    // the members at 25, 50, 75 and 100.
    EXPECT_EQ(waits, "1 10 10 4 6 10 9 1 10 10 4 6 10 9");
    EXPECT_EQ(a->rect.left, 20);
    EXPECT_EQ(b->rect.left, 40);
    EXPECT_EQ(a->steps, 4);
    EXPECT_EQ(b->steps, 2);
    EXPECT_EQ(group->interval, 1u);  // still cycled at every director cycle
}

TEST_F(SpriteGroupTest, LoopSpeedAndDropFramesAreHandedToTheMembers) {
    jSpriteGroup group;
    auto* a = new PaintSprite(RECT{0, 0, 10, 10}, 1, 100);
    auto* b = new PaintSprite(RECT{0, 0, 10, 10}, 1, 100);
    a->Loop(1);
    b->Loop(1);
    a->passCount = 2;
    b->passCount = 5;
    group.AddSprite(a);
    group.AddSprite(b);
    group.Loop(0);
    // The casts give the list one element type, which a loop over a braced list needs.
    for (jSprite* s : {static_cast<jSprite*>(&group), static_cast<jSprite*>(a), static_cast<jSprite*>(b)}) {
        EXPECT_FALSE(s->GetFlags() & jSpriteLoop);
        EXPECT_EQ(s->passCount, 0);
    }
    group.DropFrames(1);
    EXPECT_TRUE(a->GetFlags() & jSpriteDropFrames);
    EXPECT_TRUE(b->GetFlags() & jSpriteDropFrames);
    // Speed scales the interval: 100 * 100 / 200 = 50. The group's own 1 would come to 0 in whole
    // numbers and is held at 1.
    group.Speed(200);
    EXPECT_EQ(a->interval, 50u);
    EXPECT_EQ(b->speed, 200);
    EXPECT_EQ(group.interval, 1u);  // not 0: the group would stop being cycled
    // The interval already shortened is scaled again: 50 * 100 / 400 = 12 in whole numbers, not
    // the 25 that the first 100 would give.
    group.Speed(400);
    EXPECT_EQ(group.interval, 1u);
    EXPECT_EQ(a->interval, 12u);
}

// Adding the group plays its members from frame 0 except the paused one, which keeps its frame but
// still gets the director pointer.
TEST_F(SpriteGroupTest, APausedMemberIsNotRestartedWhenTheGroupIsAdded) {
    StageWindow stage(64, 64);
    auto* group = new jSpriteGroup;
    auto* playing = new PaintSprite(RECT{0, 0, 8, 8}, 1);
    auto* paused = new PaintSprite(RECT{8, 0, 16, 8}, 2);
    playing->frame = 5;
    paused->frame = 5;
    paused->Pause();
    group->AddSprite(playing);
    group->AddSprite(paused);
    stage.director->Add(group);
    EXPECT_EQ(playing->frame, 0);
    EXPECT_EQ(paused->frame, 5);
    EXPECT_EQ(playing->director, stage.director.get());
    EXPECT_EQ(paused->director, stage.director.get());
}

// Hiding has to bring the background back where the member was, not just stop drawing it.
TEST_F(SpriteGroupTest, AHiddenGroupDrawsNothingAndShowsAgain) {
    StageWindow stage(64, 64);
    auto* group = new jSpriteGroup;
    group->AddSprite(new PaintSprite(RECT{0, 0, 32, 32}, 9));
    stage.director->Add(group);
    stage.director->Frame();
    EXPECT_EQ(stage.Shown()[10 * 64 + 10], 9);
    group->Hide();
    stage.director->Frame();
    EXPECT_EQ(stage.Shown()[10 * 64 + 10], BYTE(stage.director->background->colorIndex));
    group->Show();
    stage.director->Frame();
    EXPECT_EQ(stage.Shown()[10 * 64 + 10], 9);
}

TEST_F(SpriteGroupTest, PickLooksIntoTheMembers) {
    StageWindow stage(100, 100);
    auto* group = new jSpriteGroup;
    auto* low = new PaintSprite(RECT{0, 0, 40, 40}, 1);
    auto* high = new PaintSprite(RECT{20, 20, 60, 60}, 2);
    low->zLevel = 1;
    high->zLevel = 2;
    group->AddSprite(low);
    group->AddSprite(high);
    // The low member now covers (10, 10, 50, 50) and the high one (30, 30, 70, 70).
    group->Move(10, 10, 5);
    stage.director->Add(group);
    EXPECT_EQ(group->Pick(21, 21, 1, 1), low);      // (20, 20) lies in the low one only
    EXPECT_EQ(group->Pick(41, 41, 1, 1), high);     // both: the higher
    EXPECT_EQ(group->Pick(95, 95, 1, 1), nullptr);  // neither
    // The director's Pick stops at the group, the renderer that was added to it; the group's own
    // Pick goes on to the members.
    EXPECT_EQ(stage.director->Pick(41, 41, 1, 1), group);
}

// On a director the image has it as its target and adds to its use count. Remove therefore has to
// reach through the group and the member to the image, or the count would stay too high.
TEST_F(SpriteGroupTest, RemovingTheGroupTakesItsImageMembersOffTheDirector) {
    StageWindow stage(64, 64);
    const int16_t before = stage.director->useCount;
    auto* image = new HoldImage(16, 16, 4);
    auto* member = new jSpriteImage;
    member->SetImage(image);
    auto* group = new jSpriteGroup;
    group->AddSprite(member);
    stage.director->Add(group);
    EXPECT_EQ(image->target, stage.director.get());
    EXPECT_GT(stage.director->useCount, before);
    EXPECT_EQ(image->playing, 1);
    stage.director->Remove(group);
    EXPECT_EQ(image->target, nullptr);
    EXPECT_EQ(stage.director->useCount, before);  // no hold left: no "Still in use" later
    EXPECT_EQ(image->playing, 0);                 // its sound track stopped
    EXPECT_EQ(member->director, nullptr);
    stage.director->Add(group);  // and back again
    EXPECT_EQ(image->target, stage.director.get());
    stage.director->Remove(group);
    // The group is off the director by now, so the test deletes it, and that must not raise a
    // notice either.
    delete group;
    EXPECT_EQ(recorder.count(), 0u);
}

}  // namespace

namespace {

// An image that is transparent in its left half.
class HalfImage : public HoldImage {
public:
    using HoldImage::HoldImage;
    // The area is in the image's own coordinates and has to lie wholly in the left half: with a
    // width of 20, a right edge of 10 passes and 11 does not.
    int IsTransparentColor(const RECT* area) override { return area->right <= width / 2 ? 1 : 0; }
};

TEST_F(SpriteGroupTest, TheDirectorPicksSpritesInsideAGroup) {
    StageWindow stage(100, 100);
    auto* under = new jSpriteImage;
    under->SetImage(new HoldImage(100, 100, 3));
    under->Move(0, 0, 1);
    stage.director->Add(under);
    auto* member = new jSpriteImage;
    member->SetImage(new HalfImage(20, 20, 5));
    auto* group = new jSpriteGroup;
    group->AddSprite(member);
    group->Move(40, 40, 2);
    stage.director->Add(group);
    stage.director->Frame();
    // The member covers columns 40 to 59. Pixel 55 is its column 15; pixel 45 is its column 5,
    // where the pick falls through.
    EXPECT_EQ(stage.director->PickSprite(56, 51, 1, 1), member);  // (55, 50): the opaque half
    EXPECT_EQ(stage.director->PickSprite(46, 51, 1, 1), under);   // its transparent half: below
    // The group stays above the full-stage image, as the next pick shows. Pixel 15 is now the
    // member's column 15, and pixel 55 has only the lower image left.
    group->Move(0, 0, 0);                                         // the member follows the group
    EXPECT_EQ(stage.director->PickSprite(16, 11, 1, 1), member);
    EXPECT_EQ(stage.director->PickSprite(56, 51, 1, 1), under);
}

}  // namespace
