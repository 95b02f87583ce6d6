/*
 * Runs compiled scripts and checks what they do to a sprite's position, frame, flags, depth, hits
 * and sounds. Some tests call ExecuteScript directly, which runs one slice: instructions up to a
 * PAUSE, LOOP, ENDCYCLE, the slice bound or the end of the script. Others put the sprite on a
 * stage, where the director's frames drive the slices by the virtual clock. ExecuteScript returns
 * 1 while there is more to run and 0 once the script has run past its end, and scriptPos carries
 * the place from one slice to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/director_support.h"
#include "sprite/script.h"
#include "sprite/sprite.h"
#include "sprite_support.h"
#include "support/notice_recorder.h"

namespace {

class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
    }
    void TearDown() override {
        DisableVirtualClock();
        // Checked after each test, so a script with a typo, which would run as NOPs, fails here.
        // The last notice is read only if there is one.
        EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
    }
    NoticeRecorder recorder;
};

// A scripted sprite on a stage, cycled every 100 ms; Step() runs one director frame per interval.
struct Stage {
    explicit Stage(const std::string& text) : window(320, 200) {
        sprite = new TestSprite;
        sprite->rect = sprite->hitRect = RECT{0, 0, 8, 8};
        EXPECT_EQ(sprite->Load(text), 1);
        // Set after loading and before the sprite joins the director, so the first step is due 100
        // ms after the start.
        sprite->interval = 100;
        window.director->Add(sprite);
        window.director->Display();
    }
    void Step() {
        // Advances by exactly one current interval, so one slice falls due per step.
        AdvanceVirtualClock(sprite->interval);
        window.director->Frame();
    }
    StageWindow window;
    TestSprite* sprite;
};

// LOOP jumps back and ends the slice, so one step is one pass through the body. After step 3 the
// position is 12, the frame 3, and the 8-pixel hit rectangle ends at 20.
TEST_F(ScriptRunTest, ALoopMovesAndAdvancesEveryStepAndTheRectangleFollows) {
    Stage stage("LABEL 1\nMOVEX 4\nADVANCEFRAME\nLOOP 1\n");
    for (int step = 1; step <= 3; ++step) {
        stage.Step();
        EXPECT_EQ(stage.sprite->posX, 4 * step);
        EXPECT_EQ(stage.sprite->frame, step);
        EXPECT_EQ(stage.sprite->rect.left, 4 * step);
        EXPECT_EQ(stage.sprite->hitRect.right, 8 + 4 * step);
    }
}

// ENDCYCLE ends one slice after the move, and the next slice holds nothing but the LOOP, which
// ends it again. Moves therefore fall on steps 1, 3 and 5.
TEST_F(ScriptRunTest, EndCycleBeforeTheLoopMovesEverySecondStep) {
    Stage stage("LABEL 1\nMOVEX 4\nADVANCEFRAME\nENDCYCLE\nLOOP 1\n");
    std::vector<int> positions;
    for (int step = 0; step < 6; ++step) {
        stage.Step();
        positions.push_back(stage.sprite->posX);
    }
    EXPECT_EQ(positions, (std::vector<int>{4, 4, 8, 8, 12, 12}));
    EXPECT_EQ(stage.sprite->frame, 3);
}

TEST_F(ScriptRunTest, SlicesEndAtPauseLoopAndEndCycleAndPastTheEnd) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("FRAME 1\nENDCYCLE\nFRAME 2\nPAUSE\nFRAME 3\n:6\nLOOP 6\n"), 1);
    EXPECT_EQ(sprite.ExecuteScript(), 1);
    EXPECT_EQ(sprite.frame, 1);
    EXPECT_EQ(sprite.ExecuteScript(), 1);
    EXPECT_EQ(sprite.frame, 2);
    EXPECT_TRUE(sprite.GetFlags() & jSpritePaused);
    sprite.Cycle(0);  // paused: nothing
    EXPECT_EQ(sprite.frame, 2);
    sprite.Resume();
    EXPECT_EQ(sprite.ExecuteScript(), 1);  // FRAME 3, the label, LOOP back to it
    EXPECT_EQ(sprite.frame, 3);
    // LOOP is at index 6 and its label at 5, so the next slice begins at the label, not at FRAME
    // 3.
    EXPECT_EQ(sprite.scriptPos, 5);

    TestSprite ends;
    ASSERT_EQ(ends.Load("MOVEX 1\n"), 1);
    EXPECT_EQ(ends.ExecuteScript(), 0);
    EXPECT_EQ(ends.ExecuteScript(), 0);  // stays finished
    EXPECT_EQ(ends.posX, 1);
    ends.Cycle(0);
    EXPECT_EQ(ends.frame, 0);  // a scripted sprite steps its script, not its frame
    // Play rewinds a finished script but leaves the sprite where it is, so the second MOVEX takes
    // it from 1 to 2.
    ends.Play(0);
    EXPECT_EQ(ends.ExecuteScript(), 0);
    EXPECT_EQ(ends.posX, 2);

    TestSprite none;
    EXPECT_EQ(none.ExecuteScript(), 0);
}

TEST_F(ScriptRunTest, PlayRestartsAtAnIndexAndOutsideTheScriptIsFinished) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("MOVEX 1\nMOVEX 10\nMOVEX 100\n"), 1);
    sprite.Play(1);
    EXPECT_EQ(sprite.ExecuteScript(), 0);
    // Starting at index 1 skips the first move: 10 + 100 = 110.
    EXPECT_EQ(sprite.posX, 110);
    // 3 is the first index past the end. The values of 40000 don't fit 16 bits and must not wrap
    // round to an index inside the script.
    for (int start : {-1, -40000, 3, 40000}) {
        sprite.posX = 0;
        sprite.Play(start);
        EXPECT_EQ(sprite.ExecuteScript(), 0) << start;
        EXPECT_EQ(sprite.posX, 0) << start;
    }
    sprite.scriptPos = -7;  // set from outside: finished as well, never read out of bounds
    EXPECT_EQ(sprite.ExecuteScript(), 0);
}

TEST_F(ScriptRunTest, AJumpCycleEndsAtTheSliceBound) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("LABEL 1\nMOVEX 1\nGOTO 1\n"), 1);
    EXPECT_EQ(sprite.ExecuteScript(), 1);
    // Instruction k of the run is MOVEX when k % 3 is 1.
    constexpr int bound = jSprite::MaxSliceInstructions;
    // Counts the k below bound with k % 3 equal to 1: five instructions (0..4) give moves at 1 and
    // 4, and (5 + 1) / 3 = 2. For the second slice k simply goes on counting, hence 2 * bound.
    EXPECT_EQ(sprite.posX, (bound + 1) / 3);
    EXPECT_EQ(sprite.ExecuteScript(), 1);  // and goes on where it stopped
    EXPECT_EQ(sprite.posX, (2 * bound + 1) / 3);
}

TEST_F(ScriptRunTest, FrameDroppingCatchesUpWholeSlicesButNotAtAZeroDelay) {
    struct Case {
        const char* delay;
        DWORD late;
        int slices;
    };
    // With a delay of 10, being 35 ms late means the due slice plus three whole intervals, so 4; 9
    // ms is less than one interval, so 1. A delay of 0 has no interval to catch up by and gets a
    // single slice however late it is.
    for (const Case& c : {Case{"DELAY 10", 35, 4}, Case{"DELAY 10", 9, 1}, Case{"DELAY 0", 1000000, 1}}) {
        TestSprite sprite;
        ASSERT_EQ(sprite.Load(std::string(c.delay) + "\nLABEL 1\nADVANCEFRAME\nLOOP 1\n"), 1);
        sprite.DropFrames(1);
        sprite.Cycle(c.late);
        EXPECT_EQ(sprite.frame, c.slices) << c.delay << " " << c.late;
    }
}

TEST_F(ScriptRunTest, FlagTestsJumpByMask) {
    struct Case {
        const char* test;
        uint32_t flags;
        bool jumps;
    };
    // IF jumps when any bit of the mask is set in the flags, IFNOT when none is: 3 & 4 is 0, so IF
    // 3 stays and IFNOT 3 jumps. A mask of -1 covers all 32 bits, and a mask of 0 matches nothing.
    const Case cases[] = {
        {"IF 3,5", 0, false},     {"IF 3,5", 1, true},     {"IF 3,5", 2, true},     {"IF 3,5", 4, false},
        {"IFNOT 3,5", 0, true},   {"IFNOT 3,5", 2, false}, {"IFNOT 3,5", 4, true},  {"IF -1,5", 0x80000000u, true},
        {"IF 0,5", 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        TestSprite sprite;
        // ENDCYCLE keeps the path without a jump from running on into POSX 2, so the position
        // shows which way was taken.
        ASSERT_EQ(sprite.Load(std::string(c.test) + "\nPOSX 1\nENDCYCLE\n:5\nPOSX 2\n"), 1);
        sprite.userFlags = c.flags;
        sprite.ExecuteScript();
        EXPECT_EQ(sprite.posX, c.jumps ? 2 : 1) << c.test << " " << c.flags;
    }
}

TEST_F(ScriptRunTest, SetClearAndFrameTests) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("SET 6\nCLEAR 2\nIF 2,9\nIFNOT 4,9\nFRAME 7\nADVANCEFRAME 2\nIFFRAME 9,9\nPOSX 1\n"
                          "LABEL 9\nPOSY 5\n"),
              1);
    sprite.ExecuteScript();
    // 6 sets bits 4 and 2, CLEAR takes 2 away. Neither IF 2 nor IFNOT 4 jumps then, and the frame
    // goes 7 + 2 = 9.
    EXPECT_EQ(sprite.userFlags, 4u);
    EXPECT_EQ(sprite.frame, 9);
    EXPECT_EQ(sprite.posX, 0);  // IFFRAME jumped over it
    EXPECT_EQ(sprite.posY, 5);
}

// A test that doesn't match leaves the hit pending for the next one; the test that matches clears
// it. The three branches set posX to 1, 11 or 22 to show which was reached.
TEST_F(ScriptRunTest, AHitStaysPendingUntilATestTakesIt) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("IFHITID 2,1\nIFHIT 2\nPOSX 1\nENDCYCLE\n:1\nPOSX 11\nENDCYCLE\n:2\nPOSX 22\nENDCYCLE\n"
                          "IFHITMASK 6,1\nENDCYCLE\n"),
              1);
    jRenderer other;
    other.hitID = 4;
    sprite.Hit(&other);
    EXPECT_EQ(sprite.lastHitID, 4u);
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.posX, 22);  // IFHITID 2 not taken, IFHIT took it
    EXPECT_FALSE(sprite.GetFlags() & jSpriteHitPending);

    sprite.Play(0);
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.posX, 1);  // no hit pending now

    sprite.Hit(&other);
    // Index 10 is the IFHITMASK line, counting the labels as instructions.
    sprite.scriptPos = 10;  // IFHITMASK 6: 4 & 6 is not 0
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.posX, 11);
    EXPECT_FALSE(sprite.GetFlags() & jSpriteHitPending);

    other.hitID = 2;
    sprite.Hit(&other);
    sprite.posX = 0;
    sprite.Play(0);
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.posX, 11);  // IFHITID 2 took it
}

TEST_F(ScriptRunTest, HitsFromTheDirectorReachTheScript) {
    Stage stage("LABEL 1\nIFHITID 8,2\nMOVEX 1\nLOOP 1\n:2\nSET 1\nPAUSE\n");
    auto* wall = new jRenderer;
    wall->hitID = 8;
    wall->rect = wall->hitRect = RECT{20, 0, 30, 8};
    stage.window.director->Add(wall);
    int steps = 0;
    // The bound of 100 steps makes a missed hit fail the checks below instead of looping for ever.
    while (!(stage.sprite->GetFlags() & jSpritePaused) && steps < 100) {
        stage.Step();
        ++steps;
    }
    EXPECT_EQ(stage.sprite->userFlags, 1u);
    // At 12 the right edge is 20 and merely touches the wall; at 13 they overlap. The next slice
    // tests the hit before MOVEX, so the sprite stays at 13.
    EXPECT_EQ(stage.sprite->posX, 13);  // its hit rectangle (13..21) reached the wall at 20
}

TEST_F(ScriptRunTest, DelayAndSpeedSetOnlyTheirFields) {
    TestSprite sprite;
    // ENDCYCLE splits the script so the refused speeds can be checked before SPEED 40000 runs,
    // which is held to 32767.
    ASSERT_EQ(sprite.Load("SPEED 200\nDELAY 80\nSPEED 0\nSPEED -5\nENDCYCLE\nSPEED 40000\n"), 1);
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.speed, 200);  // 0 and below are refused
    EXPECT_EQ(sprite.interval, 80u);  // not scaled by the speed
    sprite.ExecuteScript();
    EXPECT_EQ(sprite.speed, 32767);
}

TEST_F(ScriptRunTest, ZHitAndVisibilityInstructions) {
    StageWindow window(320, 200);
    auto* sprite = new TestSprite;
    ASSERT_EQ(sprite->Load("POSZ 5\nMOVEZ 3\nHITID 12\nHITMASK 3\nHITDEPTH 4\nHIDE\nENDCYCLE\nSHOW\n"), 1);
    auto* other = new TestSprite;
    other->zLevel = 6;
    window.director->Add(sprite);
    window.director->Add(other);
    sprite->ExecuteScript();
    EXPECT_EQ(sprite->zLevel, 8);
    // Its depth of 8 has passed the other sprite's 6, so the director's list must have been put in
    // order again.
    EXPECT_EQ(window.director->renderList->head->prev, sprite);
    EXPECT_EQ(sprite->hitID, 12u);
    EXPECT_EQ(sprite->hitMask, 3u);
    // A depth of 4 reaches 2 to either side of level 8, giving 6 to 10.
    EXPECT_EQ(sprite->zMin, 6);
    EXPECT_EQ(sprite->zMax, 10);
    EXPECT_TRUE(sprite->GetFlags() & jSpriteHidden);
    sprite->ExecuteScript();
    EXPECT_FALSE(sprite->GetFlags() & jSpriteHidden);
}

TEST_F(ScriptRunTest, SoundPlaysTheNumberedSoundOnce) {
    auto* first = new FakeAudio;
    auto* second = new FakeAudio;
    TestSprite sprite;
    sprite.AddSound(first);
    sprite.AddSound(second);
    // Sounds count from zero, so 1 is the second; 5 and -1 name no sound and are ignored.
    ASSERT_EQ(sprite.Load("SOUND 1\nSOUND 5\nSOUND -1\n"), 1);
    sprite.ExecuteScript();
    EXPECT_TRUE(first->plays.empty());
    ASSERT_EQ(second->plays.size(), 1u);
    EXPECT_EQ(second->plays[0].length, 0u);
    EXPECT_EQ(second->plays[0].loops, 1);
}

TEST_F(ScriptRunTest, CopiesShareTheScriptAndKeepTheirOwnPosition) {
    auto* original = new TestSprite;
    ASSERT_EQ(original->Load("MOVEX 1\nENDCYCLE\nMOVEX 10\nENDCYCLE\n"), 1);
    jScript* script = original->script;
    auto* copy = new TestSprite;
    // Copying shares the script object and raises its use count, while position and scriptPos
    // belong to each sprite: two slices bring the original to 1 + 10 = 11, one slice the copy to
    // 1.
    copy->Copy(*original);
    EXPECT_EQ(copy->script, script);
    EXPECT_EQ(script->useCount, 2);

    original->ExecuteScript();
    original->ExecuteScript();
    copy->ExecuteScript();
    EXPECT_EQ(original->posX, 11);
    EXPECT_EQ(copy->posX, 1);
    // The copy stopped after the ENDCYCLE at index 1, so it goes on at 2.
    EXPECT_EQ(copy->scriptPos, 2);

    // A copy with a script of its own lets it go for the shared one.
    auto* other = new TestSprite;
    ASSERT_EQ(other->Load("SHOW\n"), 1);
    other->Copy(*copy);
    EXPECT_EQ(other->script, script);
    EXPECT_EQ(script->useCount, 3);

    // Each deleted holder gives back one reference. The sprite that first loaded the script may go
    // first; the others can still run it.
    delete original;
    EXPECT_EQ(script->useCount, 2);
    delete copy;
    EXPECT_EQ(script->useCount, 1);
    EXPECT_EQ(other->ExecuteScript(), 1);
    delete other;  // the last holder destroys it (the sanitizer build sees any use after)
}

}  // namespace
