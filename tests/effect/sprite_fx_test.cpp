/*
 * Runs whole transitions on a stage window and checks the pixels shown, the messages posted and
 * the lists the sprites are in. Time moves only through AdvanceVirtualClock; director->Frame then
 * runs the step that is due and draws. A transition takes the from-sprite's place in the
 * director's list and holds both sprites in its own. When it ends, it leaves the director's list
 * and the to-sprite goes back there, so the loops run until fx->renderList is null.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/object.h"
#include "effect/effect_explode.h"
#include "effect/effect_wipe.h"
#include "effect_support.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/director_support.h"
#include "support/notice_recorder.h"

namespace {

constexpr UINT WM_DONE = WM_USER + 9;
// The two values must differ from each other and from the empty stage, since Seen tells the
// sprites apart by them alone.
constexpr BYTE fromColor = 5, toColor = 9;

class SpriteFXTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        // Starts the clock at a fixed time, so the frame on which a step falls is the same in each
        // run.
        EnableVirtualClock(5000);
    }
    void TearDown() override { DisableVirtualClock(); }

    // Takes the messages out of the queue, so a second call returns only what was posted since the
    // first. The tests use this to show that nothing more was sent.
    std::vector<MSG> DoneMessages(StageWindow& stage) {
        std::vector<MSG> out;
        MSG m;
        while (PeekMessage(&m, stage.window, WM_DONE, WM_DONE, PM_REMOVE)) out.push_back(m);
        return out;
    }
    NoticeRecorder recorder;
};

// The window's indices inside `area`, as rows of 'f' (from colour), 't' (to colour) and '.'.
std::vector<std::string> Seen(const StageWindow& stage, RECT area) {
    std::vector<BYTE> shown = stage.Shown();
    int width = stage.director->width;
    std::vector<std::string> rows;
    for (int y = area.top; y < area.bottom; ++y) {
        std::string row;
        for (int x = area.left; x < area.right; ++x) {
            // Rows follow each other without padding, director->width bytes apart. The area has to
            // lie inside the window, as nothing here clips it.
            BYTE v = shown[size_t(y * width + x)];
            row += v == fromColor ? 'f' : v == toColor ? 't' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// What a wipe to the right or an explosion shows after `k` of its steps, from the same 16.16
// arithmetic written out here: the pixels of the to side.
using Expect = bool (*)(int x, int y, int k, int w, int h, int steps);
// Multiplies the already rounded step by k, as adding it k times would. For w = 200, 30 steps and
// k = 15 this gives 15 * 436906 >> 16 = 99 columns, where 15 * 200 / 30 would give 100.
bool WipeRightTo(int x, int, int k, int w, int, int steps) { return x < int((int64_t(k) * (int64_t(w) * 65536 / steps)) >> 16); }
// w * 32768 is half the width in 16.16, so both edges start at the centre and move apart by dx.
// For w = 200, 30 steps and k = 15, dx is 218453: left is 50.0001, cut to 50, and right is
// 149.9999, cut to 149. The shown part is thus 99 wide, not 100.
bool ExplodeTo(int x, int y, int k, int w, int h, int steps) {
    int32_t dx = w * 32768 / steps, dy = h * 32768 / steps;
    int left = (w * 32768 - k * dx) >> 16, right = (w * 32768 + k * dx) >> 16;
    int top = (h * 32768 - k * dy) >> 16, bottom = (h * 32768 + k * dy) >> 16;
    return x >= left && x < right && y >= top && y < bottom;
}

TEST_F(SpriteFXTest, ATransitionRunsOnTheClockThroughTheDirectorAndNotifiesOnce) {
    struct Case {
        jFXType type;
        jFXPath path;
        Expect to;
    };
    for (const Case& c : {Case{jFXWipe, jFXRight, WipeRightTo}, Case{jFXExplode, jFXRight, ExplodeTo}}) {
        StageWindow stage(240, 120);
        const RECT area{20, 10, 220, 110};
        const int w = 200, h = 100;
        auto* a = new PaintSprite(area, fromColor);
        auto* b = new PaintSprite(area, toColor);
        a->zLevel = 3;
        b->zLevel = 4;
        // Only the from-sprite is added. The transition brings the to-sprite onto the stage
        // itself.
        stage.director->Add(a);
        stage.director->Frame();
        auto* fx = new jSpriteFX;
        // Asked for before the transition begins. The 77 comes back in wParam and the transition's
        // address in lParam.
        fx->NotifyDone(stage.window, WM_DONE, 77);
        fx->Transition(a, b, c.type, c.path, 1000);
        ASSERT_EQ(fx->renderList, stage.director->renderList);  // it took a's place
        EXPECT_EQ(fx->zLevel, 3);
        EXPECT_EQ(a->renderList, fx->sprites);
        EXPECT_EQ(b->renderList, fx->sprites);
        ASSERT_TRUE(fx->effect);
        const int steps = 30;  // 1000 / 33, within both effects' bounds
        // Draws the first picture before the clock moves, so the counts below cover only what the
        // steps change.
        stage.director->Frame();
        EXPECT_EQ(CountSide(Seen(stage, area), 'f'), w * h) << "the start shows the from-sprite";

        int frames = 0, checked = 0;
        // The limit of 2000 frames ends the loop if the transition never does.
        while (fx->renderList && frames < 2000) {
            AdvanceVirtualClock(1);
            // Cleared before each frame, so the counters hold what this one frame drew.
            a->drawn = b->drawn = 0;
            stage.director->Frame();
            ++frames;
            // One frame is one millisecond and a step is due every 33, so frame 330 shows the
            // state after step 10.
            int k = frames / 33;
            if (fx->renderList && k < steps && frames % 33 == 0) {
                auto seen = Seen(stage, area);
                int wrong = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) wrong += seen[size_t(y)][size_t(x)] != (c.to(x, y, k, w, h, steps) ? 't' : 'f');
                EXPECT_EQ(wrong, 0) << "type " << c.type << " after " << k << " steps";
                // No pixel was drawn twice; a wipe draws again only the columns its edge crossed
                // (the first step brings the first to piece: both are drawn whole then).
                EXPECT_GT(a->drawn + b->drawn, 0) << "type " << c.type << " after " << k << " steps";
                EXPECT_LE(a->drawn + b->drawn, long(w) * h) << "type " << c.type << " after " << k << " steps";
                if (k >= 2 && c.type == jFXWipe) {
                    // The edge crosses 6 or 7 columns of 100 pixels a step, about 700 pixels. The
                    // limit of 20000 / 6 = 3333 leaves room but still catches a whole redraw.
                    EXPECT_LT(a->drawn + b->drawn, long(w) * h / 6) << "after " << k << " steps";
                }
                ++checked;
            }
        }
        // Not 1000: the interval is 1000 / 30 rounded down, and the lost third of a millisecond
        // per step adds up to 10.
        EXPECT_EQ(frames, 990);  // 30 steps of 33 ms
        // Steps 1 to 29 are compared. The 30th ends the transition, so the loop's check skips it.
        EXPECT_EQ(checked, 29);
        EXPECT_EQ(CountSide(Seen(stage, area), 't'), w * h) << "the end shows the to-sprite";
        auto done = DoneMessages(stage);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].wParam, 77u);
        EXPECT_EQ(done[0].lParam, reinterpret_cast<LPARAM>(fx));
        EXPECT_EQ(a->renderList, nullptr);
        EXPECT_EQ(b->renderList, stage.director->renderList);
        EXPECT_EQ(fx->renderList, nullptr);
        EXPECT_EQ(fx->effect, nullptr);
        fx->Done();  // nothing left to end: no second notification
        for (int i = 0; i < 100; ++i) {
            AdvanceVirtualClock(10);
            stage.director->Frame();
        }
        EXPECT_TRUE(DoneMessages(stage).empty());
        // With a count of 0 nothing else holds these two, so the test may delete them. The
        // to-sprite is left alone because the director's list still has it.
        EXPECT_EQ(a->useCount, 0);
        EXPECT_EQ(fx->useCount, 0);
        delete a;
        delete fx;
    }
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(SpriteFXTest, TheTypeTableCreatesTheEffects) {
    struct Case {
        int type, path;
        const char* id;  // the effect's, or null for none
        const char* report;
    };
    // These strings must outlive the table below, which keeps only the pointers from c_str().
    const std::string notImplemented = std::string(jErrorText(jErrNotImplemented)) + ":Effect";
    const std::string noEffect = std::string(jErrorText(jErrValueOutOfRange)) + ":SetEffect";
    // The path matters as well as the type: a wipe along 18 or 33 goes to the blind effect instead
    // of the wipe effect. Types without an effect differ too: 9, 14 and 19 are reported as not
    // implemented, the custom type is reported when no effect was set, and 21 and 300 give neither
    // effect nor report.
    const Case cases[] = {
        {jFXCut, jFXLeft, "EWIP", nullptr},      {jFXWipe, jFXRight, "EWIP", nullptr},
        {jFXSlide, jFXDown, "EWIP", nullptr},    {jFXExplode, jFXLeft, "EXPL", nullptr},
        {jFXWipe, 18, "EBLD", nullptr},          {jFXWipe, 33, "EBLD", nullptr},
        {jFXSplitBlind, jFXRight, "EBLD", nullptr}, {jFXBlind, jFXDown, "EBLD", nullptr},
        {jFXWeave, jFXRight, "EWEV", nullptr},   {jFXWeaveWave, jFXLeft, "EWEV", nullptr},
        {jFXSweep1, jFXRight, "EFCT", nullptr},  {jFXSweep2, jFXLeft, "EFCT", nullptr},
        {jFXSweep4, jFXRight, "EFCT", nullptr},  {jFXPaletteFade, jFXRight, "EPAL", nullptr},
        {9, jFXLeft, nullptr, notImplemented.c_str()}, {14, jFXLeft, nullptr, notImplemented.c_str()},
        {19, jFXLeft, nullptr, notImplemented.c_str()}, {jFXCustom, jFXLeft, nullptr, noEffect.c_str()},
        {21, jFXLeft, nullptr, nullptr},         {300, jFXLeft, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        recorder.clear();
        jSpriteFX fx;
        fx.Transition(nullptr, nullptr, jFXType(c.type), jFXPath(c.path), 500);
        if (c.id) {
            ASSERT_TRUE(fx.effect) << c.type;
            // The cast turns the pointer back into the five-character array a literal has, so each
            // id in the table must be four letters and the closing null.
            EXPECT_TRUE(fx.effect->HasObjectID(*reinterpret_cast<const char(*)[5]>(c.id))) << c.type;
        } else {
            EXPECT_EQ(fx.effect, nullptr) << c.type;
        }
        if (c.report) {
            ASSERT_EQ(recorder.count(), 1u) << c.type;
            EXPECT_EQ(recorder.last().text, c.report);
            EXPECT_EQ(recorder.last().caption, "Object ID SFX ");
        } else {
            EXPECT_EQ(recorder.count(), 0u) << c.type;
        }
        // Also true for the rows without an effect: the request is kept although nothing could run
        // it.
        EXPECT_EQ(fx.pending, 1);
        EXPECT_EQ(fx.record.running, 0);  // in no list: it waits to be added
    }
}

TEST_F(SpriteFXTest, RandomTypesAndPathsComeFromTheChoiceTables) {
    jSpriteFX fx;
    fx.SeedRandom(12345);
    std::map<int, int> types, paths;
    const int draws = 6000;
    for (int i = 0; i < draws; ++i) {
        // With jFXRandom and path 0 both the type and the path are drawn anew on each call.
        fx.Transition(nullptr, nullptr, jFXRandom, jFXPath(0), 100);
        ++types[fx.record.type];
        ++paths[fx.record.path];
    }
    for (auto [type, n] : types) EXPECT_NE(std::find(fx.typeChoices, fx.typeChoices + 12, type), fx.typeChoices + 12) << type;
    for (auto [path, n] : paths) EXPECT_NE(std::find(fx.pathChoices, fx.pathChoices + 14, path), fx.pathChoices + 14) << path;
    EXPECT_EQ(types.size(), 11u);  // 12 entries, type 4 twice
    EXPECT_EQ(paths.size(), 14u);
    // The mean count of the ten types listed once. Of 6000 draws over 12 entries each of those
    // expects 500 and type 4 expects 1000, twice the mean, so 1.6 to 2.4 leaves room for chance.
    double others = double(draws - types[4]) / 10.0;
    EXPECT_GT(types[4], 1.6 * others);
    EXPECT_LT(types[4], 2.4 * others);
    // The same seed draws the same sequence.
    jSpriteFX again;
    again.SeedRandom(12345);
    jSpriteFX first;
    first.SeedRandom(12345);
    // Two separate objects with one seed must agree draw by draw, so the sequence depends on no
    // state shared between them.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(again.Random(), first.Random());
    EXPECT_EQ(recorder.count(), 0u);  // every type in the tables has its effect
}

TEST_F(SpriteFXTest, ARequestWaitsUntilTheTransitionSpriteIsAdded) {
    StageWindow stage(100, 60);
    auto* a = new PaintSprite(RECT{0, 0, 50, 60}, fromColor);
    auto* b = new PaintSprite(RECT{50, 0, 100, 60}, toColor);
    // Neither sprite is in a list yet, so there is no place to take and the request stays pending.
    auto* fx = new jSpriteFX(a, b, jFXWipe, jFXDown, 300);
    EXPECT_EQ(fx->pending, 1);
    EXPECT_EQ(fx->record.running, 0);
    fx->Move(7, 7, 0);  // moving the waiting sprite moves its members
    EXPECT_EQ(a->rect.left, 7);
    fx->Move(0, 0, 0);
    // Set directly and not through Move, so the members stay where they are and only the
    // transition's own position is off.
    fx->posX = 30;  // where it stands before it begins: beginning puts it at a's place
    fx->posY = 20;
    // Being added is what starts the waiting request.
    stage.director->Add(fx);
    EXPECT_EQ(fx->posX, 0);
    EXPECT_EQ(fx->posY, 0);
    EXPECT_EQ(fx->record.running, 1);
    EXPECT_EQ(Str(fx->rect), "0,0,100,60");  // covers both
    EXPECT_EQ(a->rect.left, 0);              // beginning moved no member
    EXPECT_EQ(b->rect.left, 50);
    while (fx->renderList) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    EXPECT_EQ(CountSide(Seen(stage, RECT{50, 0, 100, 60}), 't'), 50 * 60);
    // The two sprites stand side by side, so the to-sprite never covers this half. It must still
    // be cleared of the from-sprite.
    EXPECT_EQ(CountSide(Seen(stage, RECT{0, 0, 50, 60}), 'f'), 0);
    EXPECT_EQ(b->renderList, stage.director->renderList);
    delete a;
    delete fx;
}

TEST_F(SpriteFXTest, RemovingTheFromSpriteLetsTheTransitionGoOnWithTheToSprite) {
    StageWindow stage(80, 40);
    const RECT area{0, 0, 80, 40};
    auto* a = new PaintSprite(area, fromColor);
    auto* b = new PaintSprite(area, toColor);
    stage.director->Add(a);
    // The from-sprite is already on the stage, so the transition begins at once.
    auto* fx = new jSpriteFX(a, b, jFXWipe, jFXRight, 400);
    // 100 ms passes three steps of 33 ms, so both sides are on the screen when the from-sprite is
    // taken away.
    for (int i = 0; i < 100; ++i) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    fx->RemoveSprite(a);
    EXPECT_EQ(fx->record.fromSprite, nullptr);
    ASSERT_TRUE(fx->effect);
    // The effect keeps its own pointer to the sprite, which must be cleared as well or later steps
    // would still use a sprite that has left.
    EXPECT_EQ(fx->effect->fromSprite, nullptr);
    EXPECT_EQ(a->renderList, nullptr);
    stage.director->Frame();
    EXPECT_EQ(CountSide(Seen(stage, area), 'f'), 0);
    EXPECT_GT(CountSide(Seen(stage, area), 't'), 0);
    while (fx->renderList) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    EXPECT_EQ(CountSide(Seen(stage, area), 't'), 80 * 40);
    delete a;
    delete fx;
}

TEST_F(SpriteFXTest, DoneEndsATransitionEarlyAndHandsTheToSpriteBack) {
    StageWindow stage(80, 40);
    auto* a = new PaintSprite(RECT{0, 0, 80, 40}, fromColor);
    auto* b = new PaintSprite(RECT{0, 0, 80, 40}, toColor);
    stage.director->Add(a);
    auto* fx = new jSpriteFX;
    fx->NotifyDone(stage.window, WM_DONE, 0);
    fx->Transition(a, b, jFXType(12), jFXLeft, 400);  // no effect: nothing begins
    EXPECT_EQ(fx->record.running, 0);
    // Longer than the 400 ms asked for: with no effect there is no last step, so time alone does
    // not end it.
    for (int i = 0; i < 500; ++i) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    EXPECT_EQ(fx->renderList, stage.director->renderList);
    EXPECT_EQ(b->renderList, fx->sprites);  // still its member, until the application ends it
    // Ends it even though it never ran: the to-sprite still reaches the stage and the one
    // notification is still posted.
    fx->Done();
    EXPECT_EQ(b->renderList, stage.director->renderList);
    EXPECT_EQ(fx->renderList, nullptr);
    stage.director->Frame();
    EXPECT_EQ(CountSide(Seen(stage, RECT{0, 0, 80, 40}), 't'), 80 * 40);
    EXPECT_EQ(DoneMessages(stage).size(), 1u);
    delete a;
    delete fx;
}

// An application's effect: the to-sprite shows in the left half first, then everywhere.
class HalfThenWhole : public jEffect {
public:
    void Initialize(jSpriteFX* transition) override {
        // Comes first, because the lines below read params and the area it takes over from the
        // transition.
        Begin(transition);
        stepInterval = DWORD(params.duration / 2);
        half = Area();
        half.right = int16_t(half.left + AreaWidth() / 2);
        whole = Area();
        // The list points into the effect itself, so the rectangles are members and not locals:
        // they are read after this call returns.
        fromRects = &whole;
        fromCount = 1;
        ++initialized;
    }
    void Cycle(DWORD) override {
        // An empty to list marks the first step. For a duration of 200 it comes at 100 ms and the
        // second at 200 ms.
        if (toCount == 0) {
            toRects = &half;
            toCount = 1;
            return;
        }
        toRects = &whole;
        // An interval of 0 tells the transition that this was the last step.
        stepInterval = 0;
    }
    RECT half{}, whole{};
    int initialized = 0;
    using jEffect::Begin;
};

TEST_F(SpriteFXTest, AnApplicationsOwnEffectRunsAsTheCustomType) {
    StageWindow stage(80, 40);
    const RECT area{0, 0, 80, 40};
    auto* a = new PaintSprite(area, fromColor);
    auto* b = new PaintSprite(area, toColor);
    stage.director->Add(a);
    auto* effect = new HalfThenWhole;
    // Without this count the transition's would be the only one, and the test could not rely on
    // the effect once the transition lets go.
    ++effect->useCount;  // the application keeps it for another run
    auto* fx = new jSpriteFX;
    fx->SetEffect(effect);
    fx->SetEffect(effect);  // the same effect again changes nothing
    EXPECT_EQ(effect->useCount, 2);
    fx->Transition(a, b, jFXCustom, jFXPath(0), 200);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(effect->initialized, 1);
    for (int i = 0; i < 100; ++i) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    auto seen = Seen(stage, area);
    // At 100 ms the first of the two steps has run: columns 0 to 39 show the to-sprite and the
    // rest still the from-sprite.
    EXPECT_EQ(seen[20], std::string(40, 't') + std::string(40, 'f'));
    while (fx->renderList) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    EXPECT_EQ(CountSide(Seen(stage, area), 't'), 80 * 40);
    EXPECT_EQ(effect->useCount, 1);  // let go by the transition, still the application's
    delete effect;
    delete a;
    delete fx;
}

// An effect that plays a list of steps: three strips, where pieces come and go.
class ScriptedStrips : public jEffect {
public:
    // The rectangles shown at one step; the first entry is the picture before any step.
    struct Step {
        std::vector<RECT> from, to;
    };
    explicit ScriptedStrips(std::vector<Step> script) : steps(std::move(script)) {}
    void Initialize(jSpriteFX* transition) override {
        Begin(transition);
        stepInterval = 10;
        // Back to the first entry, so the script plays from its start each time the effect is
        // initialised.
        shown = 0;
        Show();
    }
    void Cycle(DWORD) override {
        // The last entry is never shown: reaching it ends the effect with the whole to-sprite.
        // With six entries, four steps play entries 1 to 4 and the fifth ends it.
        if (++shown + 1 >= int(steps.size())) {
            ShowToWhole();
            return;
        }
        Show();
    }
    // Points the lists at the vectors inside the script, so the script must not change while it is
    // shown. An empty side gets a null list and a count of 0.
    void Show() {
        Step& s = steps[size_t(shown)];
        fromCount = int16_t(s.from.size());
        fromRects = s.from.empty() ? nullptr : s.from.data();
        toCount = int16_t(s.to.size());
        toRects = s.to.empty() ? nullptr : s.to.data();
    }
    std::vector<Step> steps;
    int shown = 0;
};

// A step whose lists gain or lose a piece draws again what changed, not both sprites whole:
// each piece is paired with the one it was, and one that came or went is drawn whole.
TEST_F(SpriteFXTest, PiecesThatComeAndGoAreDrawnAgainAloneWithWhatMoved) {
    const RECT A{0, 0, 40, 40}, B{40, 0, 80, 40}, C{80, 0, 120, 40};
    std::vector<ScriptedStrips::Step> script = {
        {{A, B, C}, {}},
        {{A, RECT{40, 10, 80, 40}, C}, {RECT{40, 0, 80, 10}}},                 // a to piece comes
        {{A, C}, {B}},                                                         // a from piece goes
        {{A, RECT{80, 0, 120, 30}}, {B, RECT{80, 30, 120, 40}}},               // one more comes
        {{RECT{0, 0, 40, 20}, RECT{80, 0, 120, 30}}, {RECT{0, 20, 40, 40}, B, RECT{80, 30, 120, 40}}},  // before the rest
        {{}, {}},
    };
    // In each step one region passes from one side to the other and is drawn once: the top 10 rows
    // of B, its other 30, the bottom 10 of C, then the bottom 20 of A. Drawing the sprites whole
    // would give 4800.
    const long drawnAt[] = {40 * 10, 40 * 30, 40 * 10, 40 * 20};  // pixels the two sprites draw at each step
    StageWindow stage(120, 40);
    const RECT area{0, 0, 120, 40};
    auto* a = new PaintSprite(area, fromColor);
    auto* b = new PaintSprite(area, toColor);
    stage.director->Add(a);
    // The test keeps no count of its own here, so it reads the effect only while the transition
    // still runs.
    auto* effect = new ScriptedStrips(script);
    auto* fx = new jSpriteFX;
    fx->SetEffect(effect);
    fx->Transition(a, b, jFXCustom, jFXPath(0), 100);
    stage.director->Frame();
    EXPECT_EQ(CountSide(Seen(stage, area), 'f'), 120 * 40);
    for (int step = 1; step <= 4; ++step) {
        a->drawn = b->drawn = 0;
        AdvanceVirtualClock(10);
        stage.director->Frame();
        ASSERT_EQ(effect->shown, step);
        // The window must match the effect's lists pixel by pixel, which shows that drawing only
        // the changes left nothing stale.
        EXPECT_EQ(Seen(stage, area), Sides(*effect, area)) << "step " << step;
        EXPECT_EQ(a->drawn + b->drawn, drawnAt[step - 1]) << "step " << step;
    }
    while (fx->renderList) {
        AdvanceVirtualClock(10);
        stage.director->Frame();
    }
    EXPECT_EQ(CountSide(Seen(stage, area), 't'), 120 * 40);
    delete a;
    delete fx;
}

TEST_F(SpriteFXTest, ASpriteIntoItselfStaysOnTheStage) {
    StageWindow stage(40, 40);
    auto* a = new PaintSprite(RECT{0, 0, 40, 40}, fromColor);
    stage.director->Add(a);
    auto* fx = new jSpriteFX;
    // One sprite is given for both sides. It is kept as the to-sprite only, so the end puts it
    // back on the stage instead of removing it as the from-sprite.
    fx->Transition(a, a, jFXWipe, jFXRight, -300);  // a negative duration counts as 0
    EXPECT_EQ(fx->record.duration, 0);
    EXPECT_EQ(fx->record.fromSprite, nullptr);
    while (fx->renderList) {
        AdvanceVirtualClock(1);
        stage.director->Frame();
    }
    EXPECT_EQ(a->renderList, stage.director->renderList);
    delete fx;
}

TEST_F(SpriteFXTest, ACopyTakesTheChoiceTablesButNoTransition) {
    jSpriteFX source;
    source.typeChoices[0] = jFXExplode;
    // A 0 ends the choices, so only the first entry can be drawn, although the table goes on
    // behind it.
    source.typeChoices[1] = 0;
    source.Move(30, 40, 0);
    source.Transition(nullptr, nullptr, jFXWipe, jFXRight, 100);
    jSpriteFX copy(source);
    EXPECT_TRUE(copy.HasObjectID("SFX "));
    EXPECT_EQ(copy.typeChoices[0], jFXExplode);
    EXPECT_EQ(copy.typeChoices[1], 0);
    EXPECT_EQ(copy.posX, 30);
    EXPECT_EQ(copy.effect, nullptr);
    EXPECT_EQ(copy.pending, 0);
    // The copy must point at its own record. The source's would tie the two together and be lost
    // with the source.
    EXPECT_EQ(copy.params, &copy.record);
    copy.Transition(nullptr, nullptr, jFXRandom, jFXRight, 100);
    EXPECT_EQ(copy.record.type, jFXExplode);  // the only choice
}

}  // namespace
