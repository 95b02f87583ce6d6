/*
 * Drives a director through StageWindow and checks its list of dirty rectangles, the pixels its
 * window ends up showing and the palette behind them. Changes enter through Invalidate, Add,
 * Remove, SetColors or a new window size; Draw has the renderers paint the listed areas into the
 * back buffer, and Display or Frame brings them to the window and empties the list. Many pixel
 * checks compare the window with Recompose, which paints the render list from scratch without
 * using dirty rectangles. The fixture resets the display and sets a virtual clock to 0 for each
 * test. Renderers that a test owns must leave the director before they are deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/rect.h"
#include "support/director_support.h"
#include "platform/clock.h"
#include "support/notice_recorder.h"

namespace {

// Writes the rectangles in list order, so comparing the text checks order as well as content; an
// empty list gives an empty string.
std::string Show(const std::vector<RECT>& rects) {
    std::string out;
    for (const RECT& r : rects)
        out += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    return out;
}

class DirectorTest : public ::testing::Test {
protected:
    // The display and clock are shared by all tests, so both are set before a test makes its
    // stage: palette settings start afresh and times count from 0.
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(0);
    }
    // Gives the real clock back to tests outside this fixture.
    void TearDown() override { DisableVirtualClock(); }
    // Made before the test body runs, so it is in place when the stage is built. Tests that expect
    // a count of 0 at the end require that no notice was recorded on the way.
    NoticeRecorder recorder;
};

TEST_F(DirectorTest, ConstructionBuildsTheStage) {
    StageWindow stage(320, 200);
    jDirector& d = *stage.director;
    EXPECT_TRUE(d.HasObjectID("DREC"));
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 200);
    EXPECT_NE(d.palette, nullptr);
    EXPECT_EQ(d.directorFlags, jDirector::informColorChange | jDirector::animatePalette);
    ASSERT_NE(d.background, nullptr);
    EXPECT_EQ(d.background->hitMask, 0u);
    EXPECT_TRUE(d.background->rect == (RECT{0, 0, 320, 200}));
    // The background is the first renderer in the list and so the first drawn; what follows it is
    // painted over it.
    EXPECT_EQ(d.renderList->head, d.background);
    EXPECT_EQ(recorder.count(), 0u);
}

// A rectangle is cut to the stage first, then its left and right edges are widened to multiples of
// 4; top and bottom stay exact. So 5 to 10 becomes 4 to 12, and -10 to 2 becomes 0 to 2, then 0 to
// 4. Empty, reversed or wholly outside rectangles add nothing.
TEST_F(DirectorTest, InvalidateClipsAndAligns) {
    struct Case {
        RECT in;
        std::string out;
    };
    const Case cases[] = {
        {{5, 3, 10, 8}, "(4,3,12,8)"},   {{-10, -10, 2, 2}, "(0,0,4,2)"}, {{700, 0, 800, 10}, ""},
        {{10, 10, 10, 20}, ""},          {{20, 20, 10, 10}, ""},          {{636, 470, 700, 500}, "(636,470,640,480)"},
        {{-5, 0, 641, 1}, "(0,0,640,1)"},
    };
    StageWindow stage(640, 480);
    for (const auto& c : cases) {
        stage.director->Display();  // empties the list
        stage.director->Invalidate(&c.in, 1, 0);
        EXPECT_EQ(Show(stage.Dirty()), c.out) << Show({c.in});
    }
}

TEST_F(DirectorTest, DirtyRectanglesMergeCoverAndSplit) {
    struct Case {
        std::vector<RECT> added;
        std::string out;
    };
    // Joining can go on in steps: two 8x8 squares become (0,0,8,16), and the strip beside them
    // then makes it (0,0,16,16). Where rectangles only overlap, the older stays whole and the
    // newer is cut: (4,4,12,12) leaves a piece to the right and one below. The last case shows the
    // order, by top and then by left.
    const Case cases[] = {
        {{{0, 0, 8, 8}, {0, 8, 8, 16}}, "(0,0,8,16)"},
        {{{0, 0, 8, 8}, {0, 8, 8, 16}, {8, 0, 16, 16}}, "(0,0,16,16)"},
        {{{0, 0, 16, 16}, {4, 4, 8, 8}}, "(0,0,16,16)"},
        {{{4, 4, 8, 8}, {0, 0, 16, 16}}, "(0,0,16,16)"},
        {{{0, 0, 8, 8}, {4, 4, 12, 12}}, "(0,0,8,8)(8,4,12,8)(4,8,12,12)"},
        {{{32, 0, 40, 4}, {0, 0, 8, 4}, {16, 8, 20, 12}}, "(0,0,8,4)(32,0,40,4)(16,8,20,12)"},
    };
    for (const auto& c : cases) {
        // A new stage for each case, so that no case depends on the list or capacity left by the
        // one before.
        StageWindow stage(64, 64);
        stage.director->Display();
        stage.director->Invalidate(c.added.data(), int(c.added.size()), 0);
        EXPECT_EQ(Show(stage.Dirty()), c.out) << Show(c.added);
    }
}

TEST_F(DirectorTest, DisplayOnlyAreasAreCopiedButNotRedrawn) {
    StageWindow stage(64, 64);
    jDirector& d = *stage.director;
    d.Frame();
    RECT copyOnly{0, 0, 16, 16};
    // The last argument, 1, lists the area to be copied to the window without asking the renderers
    // to draw it; 0 asks for both.
    d.Invalidate(&copyOnly, 1, 1);
    RECT redraw{8, 8, 24, 24};
    d.Invalidate(&redraw, 1, 0);
    EXPECT_EQ(Show(stage.Dirty()), "(0,0,16,16)(16,8,24,16)(8,16,24,24)");  // split around it

    // Pixels drawn straight into the back buffer show up where the area is only copied.
    d.Fill(77, &copyOnly, 1);
    // Gives the background a colour other than 77, so a pixel shows whether the background was
    // drawn over it.
    d.background->SetColor(255, 255, 255);
    d.Draw();
    d.Display();
    std::vector<BYTE> shown = stage.Shown();
    EXPECT_EQ(shown[0], 77);
    // Pixel (15, 15) lies in both rectangles. The area to be copied was listed first and kept it,
    // so 77 survives there; (20, 20) lies only in the area to redraw and takes the background's
    // colour.
    EXPECT_EQ(shown[size_t(15 * 64 + 15)], 77);
    EXPECT_EQ(shown[size_t(20 * 64 + 20)], BYTE(d.background->colorIndex));
}

TEST_F(DirectorTest, FullListCollapsesIntoItsBoundingBox) {
    StageWindow stage(64, 64, 4);
    jDirector& d = *stage.director;
    d.Display();
    const RECT separate[] = {{0, 0, 4, 4}, {20, 0, 24, 4}, {40, 40, 44, 44}};
    d.Invalidate(separate, 3, 0);
    // The count is one more than the number of listed rectangles, here 3 + 1, so a capacity of 4
    // is now used up. The same rule makes 1 the count of an empty list throughout these tests.
    EXPECT_EQ(d.dirtyCount, 4);
    RECT fourth{60, 60, 64, 64};
    // With no room left, the three listed areas become their bounding box (0,0,44,44) and the new
    // one is then added beside it. The box covers more than was asked, but no dirty pixel is lost.
    d.Invalidate(&fourth, 1, 0);
    EXPECT_EQ(Show(stage.Dirty()), "(0,0,44,44)(60,60,64,64)");
}

TEST_F(DirectorTest, TinyCapacitiesStillWork) {
    for (int capacity : {0, 1, 2}) {
        StageWindow stage(64, 64, capacity);
        jDirector& d = *stage.director;
        // A capacity below the minimum is raised to it, even 0, so there is room for at least the
        // smallest working list.
        EXPECT_EQ(d.dirtyCapacity, jDirector::MinDirtyCapacity);
        for (int i = 0; i < 10; ++i) {
            // Each square is 3 high and starts 5 rows below the one before, so two clear rows lie
            // between them and no two can be joined edge to edge.
            RECT r{int16_t(i * 6), int16_t(i * 5), int16_t(i * 6 + 3), int16_t(i * 5 + 3)};
            d.Invalidate(&r, 1, 0);
            ASSERT_LE(d.dirtyCount, d.dirtyCapacity);
        }
        std::vector<RECT> dirty = stage.Dirty();
        ASSERT_FALSE(dirty.empty());
        d.Frame();
        EXPECT_EQ(d.dirtyCount, 1);
    }
}

// Random invalidations keep the list free of overlaps, 4-aligned, ordered, and covering
// every invalidated (clipped) pixel.
TEST_F(DirectorTest, RandomInvalidationsKeepTheInvariants) {
    // The fixed seed repeats the same rounds on every run, so a failing rectangle can be found
    // again.
    std::mt19937 random(17);
    for (int capacity : {8, 64, 500}) {
        // A width of 203 is no multiple of 4, which puts the right edge of the stage to the test;
        // the three capacities range from a list that soon fills up to one with ample room.
        StageWindow stage(203, 157, capacity);
        jDirector& d = *stage.director;
        for (int round = 0; round < 40; ++round) {
            d.Display();
            std::vector<bool> wanted(size_t(d.width) * size_t(d.height), false);
            int count = int(random() % 60) + 1;
            for (int i = 0; i < count; ++i) {
                // Corners start up to 30 pixels outside and sizes run from 0 to 69, so empty,
                // clipped and wholly outside rectangles all occur.
                int x = int(random() % 260) - 30, y = int(random() % 200) - 30;
                RECT r{int16_t(x), int16_t(y), int16_t(x + int(random() % 70)), int16_t(y + int(random() % 70))};
                d.Invalidate(&r, 1, int(random() % 5 == 0));
                // Marks the pixels asked for, clipped to the stage but not widened to multiples of
                // 4, so the check below requires no more than the caller did.
                for (int py = std::max<int>(r.top, 0); py < std::min<int>(r.bottom, d.height); ++py)
                    for (int px = std::max<int>(r.left, 0); px < std::min<int>(r.right, d.width); ++px)
                        wanted[size_t(py) * size_t(d.width) + size_t(px)] = true;
            }
            std::vector<RECT> dirty = stage.Dirty();
            ASSERT_LE(d.dirtyCount, d.dirtyCapacity);
            std::vector<int> covered(wanted.size(), 0);
            for (size_t i = 0; i < dirty.size(); ++i) {
                const RECT& r = dirty[i];
                ASSERT_EQ(r.left % 4, 0) << Show({r});
                // At the right side an edge may be the stage width itself or the multiple of 4
                // beyond it: 203 or 204 here.
                ASSERT_TRUE(r.right % 4 == 0 || r.right == d.width) << Show({r});
                ASSERT_LT(r.left, r.right);
                ASSERT_LT(r.top, r.bottom);
                // Neighbours suffice for the order: if each entry follows the one before by top
                // and then left, the whole list is sorted.
                if (i > 0) {
                    const RECT& p = dirty[i - 1];
                    ASSERT_TRUE(p.top < r.top || (p.top == r.top && p.left <= r.left)) << Show({p, r});
                }
                for (size_t j = 0; j < i; ++j) ASSERT_FALSE(Overlaps(dirty[j], r)) << Show({dirty[j], r});
                // Cut to the stage, because an aligned right edge can lie beyond the width and
                // would otherwise count into the next row.
                for (int py = r.top; py < std::min<int>(r.bottom, d.height); ++py)
                    for (int px = r.left; px < std::min<int>(r.right, d.width); ++px)
                        ++covered[size_t(py) * size_t(d.width) + size_t(px)];
            }
            for (size_t p = 0; p < wanted.size(); ++p) {
                // Only missing pixels are an error. Widening to multiples of 4 and collapsing a
                // full list may both cover pixels that nobody asked for.
                if (wanted[p]) {
                    ASSERT_GE(covered[p], 1) << "pixel " << p % size_t(d.width) << "," << p / size_t(d.width);
                }
            }
        }
    }
}

// A tile that moves when asked, invalidating where it was and where it is.
class Tile : public jRenderSolid {
public:
    explicit Tile(const RECT& r) : jRenderSolid(&r) {}
    // The director must hear of the old place before rect changes and of the new one after it;
    // without the first call the tile's old image would stay on the window. A tile that is in no
    // director just moves.
    void MoveTo(int x, int y) {
        if (director) director->Invalidate(&rect, 1, 0);
        int w = rect.right - rect.left, h = rect.bottom - rect.top;
        // Both rectangles change together, so that the tile is not left with its hit area at the
        // old place.
        rect = hitRect = RECT{int16_t(x), int16_t(y), int16_t(x + w), int16_t(y + h)};
        if (director) director->Invalidate(&rect, 1, 0);
    }
};

// Every renderer drawn from scratch in z order: what the window must show.
std::vector<BYTE> Recompose(const jDirector& d) {
    // Starts from index 0 and paints in list order, so a later renderer overwrites an earlier one
    // just as on the stage. The result has one byte for each stage pixel, rows following each
    // other without padding, the layout that Shown is compared in.
    std::vector<BYTE> out(size_t(d.width) * size_t(d.height), 0);
    const jRenderer* r = d.renderList->head;
    if (!r) return out;
    do {
        // Only solids have a colour to paint. The other renderers used with this function draw
        // nothing, so leaving them out keeps the picture right.
        if (auto* solid = dynamic_cast<const jRenderSolid*>(r)) {
            for (int y = std::max<int>(r->rect.top, 0); y < std::min<int>(r->rect.bottom, d.height); ++y)
                for (int x = std::max<int>(r->rect.left, 0); x < std::min<int>(r->rect.right, d.width); ++x)
                    out[size_t(y) * size_t(d.width) + size_t(x)] = BYTE(solid->colorIndex);
        }
        // The list is a ring: the last renderer leads back to the head. The test therefore comes
        // after the step; tested before it, the loop would end at once.
        r = r->next;
    } while (r != d.renderList->head);
    return out;
}

TEST_F(DirectorTest, WindowAlwaysEqualsAFullRecomposition) {
    std::mt19937 random(23);
    // Small capacities make the list collapse often and large ones keep many pieces; the picture
    // must not depend on which happens.
    for (int capacity : {3, 16, 256}) {
        StageWindow stage(160, 120, capacity);
        jDirector& d = *stage.director;
        std::vector<RGBQUAD> colors(256);
        d.GetDefaultColorTable(colors.data());
        // Fills the whole table first, because tiles choose their index by the nearest colour in
        // it.
        d.SetColors(colors.data(), 0, 256);
        std::vector<Tile*> tiles;
        for (int step = 0; step < 300; ++step) {
            // Eight equal chances: two add a tile, and one each removes, restacks, recolours,
            // moves or changes the palette. The last one resizes the window, but only one time in
            // six.
            switch (random() % 8) {
                case 0:
                case 1: {
                    int x = int(random() % 200) - 20, y = int(random() % 160) - 20;
                    auto* tile = new Tile(RECT{int16_t(x), int16_t(y), int16_t(x + 1 + random() % 50), int16_t(y + 1 + random() % 40)});
                    // Set before Add, so that the tile enters the list at its level; once it is
                    // in, SetZLevel moves it.
                    tile->zLevel = int16_t(random() % 10);
                    tile->SetColor(BYTE(random()), BYTE(random()), BYTE(random()));
                    d.Add(tile);
                    tiles.push_back(tile);
                    break;
                }
                case 2:
                    if (!tiles.empty()) {
                        size_t i = random() % tiles.size();
                        // The director must let go of the tile before it is deleted, or its render
                        // list would hold a dangling pointer.
                        d.Remove(tiles[i]);
                        delete tiles[i];
                        tiles.erase(tiles.begin() + long(i));
                    }
                    break;
                case 3:
                    if (!tiles.empty()) tiles[random() % tiles.size()]->SetZLevel(int(random() % 10));
                    break;
                case 4:
                    if (!tiles.empty()) tiles[random() % tiles.size()]->SetColor(BYTE(random()), BYTE(random()), BYTE(random()));
                    break;
                case 5:
                    // Up to three moves in one step, possibly of the same tile, so that old and
                    // new places can overlap within one list.
                    for (int i = 0; i < 3 && !tiles.empty(); ++i)
                        tiles[random() % tiles.size()]->MoveTo(int(random() % 200) - 20, int(random() % 160) - 20);
                    break;
                case 6: {
                    // A palette change: tiles find their nearest colours again and redraw.
                    for (int i = 0; i < 8; ++i) colors[size_t(10 + random() % 236)] = RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random()), 0};
                    d.SetColors(colors.data(), 0, 256);
                    break;
                }
                default:
                    if (random() % 6 == 0) {
                        int w = 40 + int(random() % 160), h = 30 + int(random() % 120);
                        // Sizes run from 40 to 199 by 30 to 149, so the buffer both shrinks and
                        // grows, and tiles may end up wholly outside it.
                        MoveWindow(stage.window, 0, 0, w, h, TRUE);
                    }
                    break;
            }
            d.Frame();
            // A resize leaves window messages waiting; they are handled before the comparison so
            // that the window has settled.
            stage.Pump();
            // Compared after every step, so a failure points at the one change that caused it.
            ASSERT_EQ(stage.Shown(), Recompose(d)) << "step " << step << " capacity " << capacity;
        }
        for (Tile* tile : tiles) d.Remove(tile);
        for (Tile* tile : tiles) delete tile;
    }
    EXPECT_EQ(recorder.count(), 0u);
}

// A renderer that says it paints its whole rectangle but paints nothing: where the background
// is skipped under it, what was in the buffer stays.
class ClaimsOpaque : public jRenderer {
public:
    // Inherits a Draw that paints nothing, so a pixel under it shows whether the background was
    // filled there.
    ClaimsOpaque(const RECT& r, int z) {
        rect = hitRect = r;
        zLevel = int16_t(z);
        opaque = true;
    }
};

// The background fills no dirty area that an opaque renderer drawn after it covers whole; it
// fills one that such a renderer covers only in part, or covers from below it.
TEST_F(DirectorTest, BackgroundIsNotFilledUnderAnOpaqueRenderer) {
    // At level 0 the cover comes after the background, which was there first; at -1 it comes
    // before it and hides nothing.
    for (int z : {0, -1}) {
        SCOPED_TRACE(z);
        StageWindow stage(64, 64);
        jDirector& d = *stage.director;
        d.background->SetColor(255, 255, 255);
        ClaimsOpaque cover(RECT{0, 0, 32, 32}, z);
        d.Add(&cover);
        d.Frame();
        const BYTE filled = BYTE(d.background->colorIndex);
        // If the background's index happened to be 77, filled and untouched pixels could not be
        // told apart.
        ASSERT_NE(filled, 77);
        RECT all{0, 0, 64, 64};
        // Written straight into the back buffer over the whole stage: from here on a pixel that
        // nobody paints reads 77.
        d.Fill(77, &all, 1);
        // The first rectangle lies wholly within the cover, which ends at 32; the second runs
        // across its corner.
        const RECT inside{4, 4, 16, 16}, across{24, 24, 40, 40};
        d.Invalidate(&inside, 1, 0);
        d.Invalidate(&across, 1, 0);
        d.Frame();
        const std::vector<BYTE> shown = stage.Shown();
        EXPECT_EQ(shown[size_t(5 * 64 + 5)], z == 0 ? 77 : filled);
        // (25, 25) is under the cover too, but its dirty area reaches beyond the cover and is
        // filled whole.
        EXPECT_EQ(shown[size_t(25 * 64 + 25)], filled);
        EXPECT_EQ(shown[size_t(35 * 64 + 35)], filled);
        // The cover lives on the stack and ends before the stage does, so it has to leave the
        // director here.
        d.Remove(&cover);
    }
}

// Records the areas it is asked to draw (and draws nothing).
class DrawRecorder : public jRenderer {
public:
    explicit DrawRecorder(const RECT& r) { rect = hitRect = r; }
    // Adds to what is already there, so the list shows every request since a test last cleared it.
    void Draw(const RECT* rects, int count) override { asked.insert(asked.end(), rects, rects + count); }
    std::vector<RECT> asked;
};

// A Draw before Display draws what changed since the last Draw: a new area, and an area that a
// new one overlaps (whole); nothing when nothing changed. Display then shows all of them.
TEST_F(DirectorTest, DrawAgainDrawsOnlyWhatChangedSince) {
    StageWindow stage(64, 64);
    jDirector& d = *stage.director;
    // Hides the fixture's recorder of notices: in this test the name means the renderer that notes
    // draw requests. It covers the stage, so every area drawn is asked of it.
    DrawRecorder recorder(RECT{0, 0, 64, 64});
    d.Add(&recorder);
    // Shows the new stage and the added renderer once, so that the requests noted after the clear
    // come only from this test's own changes.
    d.Frame();
    recorder.asked.clear();
    const RECT first{0, 0, 8, 8}, second{32, 32, 40, 40}, across{4, 4, 12, 12};
    d.Invalidate(&first, 1, 0);
    d.Draw();
    EXPECT_EQ(Show(recorder.asked), "(0,0,8,8)");
    d.Invalidate(&second, 1, 0);
    d.Draw();
    // The first rectangle appears once only: it is still listed for display, but the second Draw
    // did not ask for it again.
    EXPECT_EQ(Show(recorder.asked), "(0,0,8,8)(32,32,40,40)");
    recorder.asked.clear();
    d.Invalidate(&across, 1, 0);
    d.Draw();
    // The new rectangle overlaps (0,0,8,8), so that area is drawn again whole, followed by the two
    // pieces left of the new one. The second rectangle touches neither and is not asked for.
    EXPECT_EQ(Show(recorder.asked), "(0,0,8,8)(8,4,12,8)(4,8,12,12)");
    recorder.asked.clear();
    d.Draw();
    // Frame still has the drawn areas to bring to the window, but finds none that needs drawing.
    d.Frame();
    EXPECT_TRUE(recorder.asked.empty()) << Show(recorder.asked);
    d.Remove(&recorder);
}

// Renderers added or removed show at the next Display or Paint even with no Draw between, and a
// scene added renderer by renderer asks each renderer for no pixel twice before it is shown.
TEST_F(DirectorTest, AddedAndRemovedRenderersShowAtTheNextDisplayOrPaint) {
    // The three ways of bringing a change to the window; the test calls no Draw of its own in any
    // of them.
    enum class Then { display, paint, frame };
    for (Then then : {Then::display, Then::paint, Then::frame}) {
        SCOPED_TRACE(int(then));
        StageWindow stage(96, 64);
        jDirector& d = *stage.director;
        std::vector<RGBQUAD> colors(256);
        d.GetDefaultColorTable(colors.data());
        d.SetColors(colors.data(), 0, 256);
        d.Frame();
        auto show = [&] {
            if (then == Then::display) d.Display();
            if (then == Then::frame) d.Frame();
            // Paint is reached by way of the window: invalidating it makes a WM_PAINT due, which
            // Pump then delivers.
            if (then == Then::paint) {
                InvalidateRect(stage.window, nullptr, FALSE);
                stage.Pump();
            } else {
                stage.Pump();
            }
        };
        std::mt19937 random(5);
        std::vector<std::unique_ptr<Tile>> tiles;
        DrawRecorder counted(RECT{0, 0, 96, 64});
        // Puts the counter in the middle of the tiles, whose levels run from 0 to 5, so tiles are
        // added both below and above it.
        counted.zLevel = 3;
        d.Add(&counted);
        for (int i = 0; i < 40; ++i) {
            int x = int(random() % 90), y = int(random() % 60);
            // Tiles of 12x9 begin anywhere up to (89, 59), so many overlap and some reach past the
            // edge of the 96x64 stage.
            tiles.push_back(std::make_unique<Tile>(RECT{int16_t(x), int16_t(y), int16_t(x + 12), int16_t(y + 9)}));
            tiles.back()->zLevel = int16_t(random() % 6);
            tiles.back()->SetColor(BYTE(random()), BYTE(random()), BYTE(random()));
            d.Add(tiles.back().get());
        }
        show();
        ASSERT_EQ(stage.Shown(), Recompose(d)) << "after the adds";
        // Counts how often each pixel was asked for. The index needs rectangles that stay within
        // the stage; 96 is a multiple of 4, so alignment cannot push an edge past it.
        std::vector<int> asked(96 * 64, 0);
        for (const RECT& r : counted.asked)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) ++asked[size_t(y * 96 + x)];
        EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 1) << "a pixel was asked for twice before one Display";
        // Takes out every second tile, so that those left must show again where a removed one had
        // covered them.
        for (size_t i = 0; i < tiles.size(); i += 2) d.Remove(tiles[i].get());
        show();
        EXPECT_EQ(stage.Shown(), Recompose(d)) << "after the removes";
        d.Remove(&counted);
        // Tiles already removed have no render list and are passed over; the others have to go
        // before their owners delete them.
        for (auto& t : tiles)
            if (t->renderList) d.Remove(t.get());
    }
}

// Between BeginUpdate and EndUpdate, adds and removes list nothing of their own; the end lists
// the area of all of them at once (nested updates at the outermost end) and the window then
// shows the scene as a full recomposition would.
TEST_F(DirectorTest, AnUpdateListsTheAreaOfItsChangesAtItsEnd) {
    StageWindow stage(128, 96);
    jDirector& d = *stage.director;
    std::vector<RGBQUAD> colors(256);
    d.GetDefaultColorTable(colors.data());
    d.SetColors(colors.data(), 0, 256);
    d.Frame();
    // The window is brought up to date first, so the list measured later holds only what the
    // update itself causes.
    stage.Pump();
    Tile early(RECT{4, 4, 20, 20});
    early.SetColor(200, 10, 10);
    d.Add(&early);
    d.Frame();
    // Two levels are opened so that the inner end can be told from the outer one, which alone
    // lists the area.
    d.BeginUpdate();
    d.BeginUpdate();
    std::vector<std::unique_ptr<jRenderSolid>> made;
    for (RECT r : {RECT{10, 10, 30, 20}, RECT{50, 40, 70, 60}}) {
        made.push_back(std::make_unique<jRenderSolid>(&r));
        made.back()->hitMask = 0;
        d.Add(made.back().get());
        made.back()->SetColor(20, 220, 20);  // a renderer's own invalidation lists its area
    }
    d.Remove(&early);
    d.Invalidate(nullptr, 0, 0);
    // Taken just before the inner end. It need not be 0, since the recoloured solids have listed
    // themselves by now.
    const size_t listed = stage.Dirty().size();
    d.EndUpdate();
    EXPECT_EQ(stage.Dirty().size(), listed) << "an inner EndUpdate listed something";
    d.EndUpdate();
    d.EndUpdate();  // unmatched: nothing
    std::vector<RECT> dirty = stage.Dirty();
    int32_t area = 0;
    // Entries do not overlap, so their areas add up to the pixels covered. The changes span
    // (4,4,20,20), (10,10,30,20) and (50,40,70,60), which together give (4,4,70,60); the right
    // edge goes up to 72, and the solids' own entries lie inside and add nothing.
    for (const RECT& r : dirty) area += int32_t(r.right - r.left) * (r.bottom - r.top);
    EXPECT_EQ(area, 68 * 56) << Show(dirty);  // (4, 4) to (72, 60), 4-aligned
    d.Display();
    stage.Pump();
    EXPECT_EQ(stage.Shown(), Recompose(d));
    for (auto& r : made) d.Remove(r.get());
}

// When most of the buffer is dirty the list becomes one entry for all of it (a long list as it
// grows, any list when Draw starts), and the window shows what a full recomposition shows; a few
// moves stay in pieces, and so does a frame with an area that is only to be shown.
TEST_F(DirectorTest, MostlyDirtyFramesRedrawTheWholeBuffer) {
    std::mt19937 random(31);
    // A width of 161 makes the entry for the whole buffer end at 164, the next multiple of 4.
    StageWindow stage(161, 120, 256);
    jDirector& d = *stage.director;
    std::vector<RGBQUAD> colors(256);
    d.GetDefaultColorTable(colors.data());
    d.SetColors(colors.data(), 0, 256);
    std::vector<Tile*> tiles;
    // Thirty tiles of 24x24 come to 17280 pixels on a stage of 19320, so moving all of them makes
    // most of it dirty even with overlaps.
    for (int i = 0; i < 30; ++i) {
        int x = int(random() % 140), y = int(random() % 100);
        auto* tile = new Tile(RECT{int16_t(x), int16_t(y), int16_t(x + 24), int16_t(y + 24)});
        tile->zLevel = int16_t(random() % 10);
        tile->SetColor(BYTE(random()), BYTE(random()), BYTE(random()));
        d.Add(tile);
        tiles.push_back(tile);
    }
    d.Frame();
    stage.Pump();
    auto moveAll = [&] {
        // Each tile lists its old and its new place, so one pass offers the list up to sixty
        // rectangles.
        for (Tile* t : tiles) {
            // Drawn one after the other: the order of a call's arguments is the compiler's choice.
            int dx = int(random() % 7) - 3;
            int dy = int(random() % 7) - 3;
            t->MoveTo(t->rect.left + dx, t->rect.top + dy);
        }
    };
    for (int step = 0; step < 20; ++step) {
        moveAll();
        // Draw is called by itself so that the list can be read afterwards; Frame would have
        // emptied it.
        d.Draw();
        ASSERT_EQ(Show(stage.Dirty()), "(0,0,164,120)") << "step " << step;
        d.Frame();
        stage.Pump();
        ASSERT_EQ(stage.Shown(), Recompose(d)) << "step " << step;
    }

    // One tile, first put in view, jumps to a place apart from where it was.
    tiles[0]->MoveTo(20, 40);
    // Clears the list of this first move, so that only the jump that follows is measured.
    d.Frame();
    stage.Pump();
    // The tile goes from columns 20 to 44 to columns 100 to 124. The two places do not touch and
    // are a small part of the stage, so they stay separate.
    tiles[0]->MoveTo(100, 40);
    d.Draw();
    EXPECT_GT(stage.Dirty().size(), 1u);
    d.Frame();
    stage.Pump();
    EXPECT_EQ(stage.Shown(), Recompose(d));

    RECT shownOnly{0, 0, 8, 8};
    // An area that is only to be shown must not be redrawn, and one entry for the whole buffer
    // would redraw it. The list therefore stays in pieces however much of the stage moveAll makes
    // dirty.
    d.Invalidate(&shownOnly, 1, 1);
    moveAll();
    d.Draw();
    EXPECT_GT(stage.Dirty().size(), 1u);
    // The area keeps an entry of its own, and being at the top left corner it sorts first.
    EXPECT_EQ(Show({stage.Dirty()[0]}), "(0,0,8,8)");
    d.Frame();
    stage.Pump();
    for (Tile* t : tiles) d.Remove(t);
    for (Tile* t : tiles) delete t;
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(DirectorTest, FrameWithNothingDirtyReturnsTheNextDueTime) {
    StageWindow stage(64, 64);
    jDirector& d = *stage.director;
    d.Frame();
    EXPECT_EQ(d.dirtyCount, 1);
    // Zero means that no renderer is waiting for a time, not that one is due now.
    EXPECT_EQ(d.Frame(), 0u);  // nothing timed
    Tile timed(RECT{0, 0, 4, 4});
    timed.interval = 40;
    d.Add(&timed);
    // Starts the interval at time 0, so the tile is next due at 40.
    d.Frame();
    AdvanceVirtualClock(15);
    std::vector<BYTE> before = stage.Shown();
    // 15 of the 40 have passed, so 25 are left; nothing is dirty and the window must keep its
    // pixels.
    EXPECT_EQ(d.Frame(), 25u);
    EXPECT_EQ(stage.Shown(), before);
    d.Remove(&timed);
}

TEST_F(DirectorTest, OutlineFramesTheCopiedRectangles) {
    StageWindow stage(64, 64);
    jDirector& d = *stage.director;
    std::vector<RGBQUAD> colors(256);
    d.GetDefaultColorTable(colors.data());
    d.SetColors(colors.data(), 0, 256);
    d.Frame();
    d.directorFlags |= jDirector::outlineDirty;
    RECT r{8, 8, 24, 24};
    // All four edges are multiples of 4 already, so the outline falls exactly on the edge of this
    // rectangle.
    d.Invalidate(&r, 1, 0);
    d.Frame();
    DCView view;
    ASSERT_TRUE(GetWindowView(stage.window, &view));
    // The view stores palette indices, so the colour is looked up through its table. (8, 8) is the
    // rectangle's own corner and must carry the white outline.
    const PALETTEENTRY& edge = view.colors[view.top[8 * view.pitch + 8]];
    EXPECT_EQ(edge.peRed, 255);
    EXPECT_EQ(edge.peGreen, 255);
    EXPECT_EQ(edge.peBlue, 255);
    // Four pixels in from the corner, past the outline.
    const PALETTEENTRY& inside = view.colors[view.top[12 * view.pitch + 12]];
    EXPECT_EQ(inside.peRed, 0);  // the black background
}

class PaletteTest : public DirectorTest {
protected:
    // RGBQUAD begins with blue, so entry i has blue i, green 255 - i and the given red: entry 100
    // of Colors(7) is red 7, green 155, blue 100. Blue differs in every entry, which lets a
    // shifted copy show up.
    std::vector<RGBQUAD> Colors(BYTE red) {
        std::vector<RGBQUAD> out(256);
        for (int i = 0; i < 256; ++i) out[size_t(i)] = RGBQUAD{BYTE(i), BYTE(255 - i), red, 0};
        return out;
    }
    // Reads the director's palette object rather than its colour table, since some tests expect
    // the two to differ. If the call fails, the entry stays all zero.
    PALETTEENTRY Entry(jDirector& d, int i) {
        PALETTEENTRY e{};
        GetPaletteEntries(d.palette, UINT(i), 1, &e);
        return e;
    }
};

TEST_F(PaletteTest, EqualColoursChangeNothing) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    auto colors = Colors(1);
    d.SetColors(colors.data(), 0, 256);
    int16_t version = d.colorVersion;
    // Empties the list after the first change, so a count of 1 at the end shows that the second
    // call listed nothing.
    d.Display();
    d.SetColors(colors.data(), 0, 256);
    EXPECT_EQ(d.colorVersion, version);
    EXPECT_EQ(d.dirtyCount, 1);
}

TEST_F(PaletteTest, AnimatedAndPlainEntries) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    auto colors = Colors(7);
    d.SetColors(colors.data(), 0, 256);
    EXPECT_EQ(Entry(d, 100).peRed, 7);
    // AnimatePalette changes only entries marked PC_RESERVED, so animation depends on this flag.
    // With animatePalette switched off the entries are written as PC_NOCOLLAPSE instead.
    EXPECT_EQ(Entry(d, 100).peFlags, PC_RESERVED);
    d.directorFlags &= uint16_t(~jDirector::animatePalette);
    colors = Colors(9);
    d.SetColors(colors.data(), 0, 256);
    EXPECT_EQ(Entry(d, 100).peRed, 9);
    EXPECT_EQ(Entry(d, 100).peFlags, PC_NOCOLLAPSE);
    // The window shows the new colours without a redraw.
    d.Frame();
    DCView view;
    ASSERT_TRUE(GetWindowView(stage.window, &view));
    EXPECT_EQ(view.colors[100].peRed, 9);
}

TEST_F(PaletteTest, InformColorChangeOffKeepsTheVersionAndRedrawsAll) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    d.Display();
    d.InformColorChange(0);
    EXPECT_EQ(d.directorFlags & jDirector::informColorChange, 0);
    // Read after the switch, so a change made by InformColorChange itself would not be blamed on
    // SetColors.
    int16_t version = d.colorVersion;
    auto colors = Colors(3);
    d.SetColors(colors.data(), 0, 256);
    EXPECT_EQ(d.colorVersion, version);
    EXPECT_EQ(d.colorTable[5].rgbRed, 3);
    // The renderers are not told to look up their colours again, so the whole stage is listed for
    // redrawing instead.
    EXPECT_EQ(Show(stage.Dirty()), "(0,0,32,32)");
    d.InformColorChange(3);  // only bit 0 of the argument counts
    EXPECT_NE(d.directorFlags & jDirector::informColorChange, 0);
}

TEST_F(PaletteTest, LockedPaletteOnlyBroadcasts) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    auto colors = Colors(3);
    d.SetColors(colors.data(), 0, 256);
    // Locked only after the first colours are in; both the colour table and the palette must then
    // stay at red 3 when others are offered.
    d.directorFlags |= jDirector::lockPalette;
    auto other = Colors(200);
    d.SetColors(other.data(), 0, 256);
    EXPECT_EQ(d.colorTable[5].rgbRed, 3);
    EXPECT_EQ(Entry(d, 5).peRed, 3);
}

TEST_F(PaletteTest, BufferColorsOnlyLeavesTheWindowPalette) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    auto colors = Colors(3);
    d.SetColors(colors.data(), 0, 256);
    // From here on SetColors changes the colour table alone: the table reads 200 while the
    // window's palette keeps 3.
    d.directorFlags |= jDirector::bufferColorsOnly;
    auto other = Colors(200);
    d.SetColors(other.data(), 0, 256);
    EXPECT_EQ(d.colorTable[5].rgbRed, 200);
    EXPECT_EQ(Entry(d, 5).peRed, 3);
}

TEST_F(PaletteTest, ReservedSystemColoursAreKept) {
    HDC screen = GetDC(nullptr);
    // With static colours in use the display reserves ten entries at each end, 0 to 9 and 246 to
    // 255. This is set before the stage exists, because it already matters when the palette is
    // built.
    SetSystemPaletteUse(screen, SYSPAL_STATIC);
    ReleaseDC(nullptr, screen);
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    RGBQUAD before[256];
    // Copied because SetColors writes into the same table.
    std::copy(d.colorTable, d.colorTable + 256, before);
    auto colors = Colors(99);
    d.SetColors(colors.data(), 0, 256);
    // The outermost and innermost entries of both reserved ranges; the next loop takes their
    // neighbours, 10 and 245, which must change.
    for (int i : {0, 9, 246, 255}) {
        EXPECT_EQ(d.colorTable[i].rgbRed, before[i].rgbRed) << i;
        EXPECT_EQ(d.colorTable[i].rgbGreen, before[i].rgbGreen) << i;
    }
    for (int i : {10, 100, 245}) {
        EXPECT_EQ(d.colorTable[i].rgbRed, 99) << i;
        EXPECT_EQ(d.colorTable[i].rgbBlue, colors[size_t(i)].rgbBlue) << i;  // colours[10] onward go to 10 onward
    }
    // The static setting belongs to the display and not to the stage, so it is undone here.
    ResetDisplay();
}

TEST_F(PaletteTest, PictureColoursShowAtEveryEntryUnlessTheDisplayKeepsTheEnds) {
    struct Case {
        UINT use;
        bool endsKept;  // entries 0 and 255 stay black and white
    } cases[] = {{SYSPAL_NOSTATIC256, false}, {SYSPAL_NOSTATIC, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        // Each case starts from the same display, so the setting of the first does not reach the
        // second.
        ResetDisplay();
        HDC screen = GetDC(nullptr);
        SetSystemPaletteUse(screen, c.use);
        ReleaseDC(nullptr, screen);
        StageWindow stage(32, 32);
        jDirector& d = *stage.director;
        auto colors = Colors(50);
        // The first field of RGBQUAD is blue. A strong colour at each end shows whether the ends
        // were replaced by black and white.
        colors[0] = RGBQUAD{200, 0, 0, 0};  // blue
        colors[255] = RGBQUAD{0, 0, 200, 0};  // red
        d.SetColors(colors.data(), 0, 256);
        // SetColor takes red, green and blue in that order, so this is exactly the colour given to
        // entry 0 and the nearest match is that entry, if the display lets it keep its colour.
        d.background->SetColor(0, 0, 200);
        d.Frame();
        DCView view;
        ASSERT_TRUE(GetWindowView(stage.window, &view));
        const BYTE shown = view.top[16 * view.pitch + 16];
        const PALETTEENTRY& first = view.colors[0];
        const PALETTEENTRY& last = view.colors[255];
        if (c.endsKept) {
            EXPECT_EQ(first.peRed + first.peGreen + first.peBlue, 0);
            // White is 255 in all three parts, 765 together.
            EXPECT_EQ(last.peRed + last.peGreen + last.peBlue, 3 * 255);
        } else {
            EXPECT_EQ(shown, 0);  // the background's blue is entry 0
            EXPECT_EQ(first.peBlue, 200);
            EXPECT_EQ(first.peRed, 0);
            EXPECT_EQ(last.peRed, 200);
            EXPECT_EQ(last.peBlue, 0);
        }
        // Entries away from the ends take the picture's colours under either setting: red 50 from
        // Colors and blue 100 from the index.
        EXPECT_EQ(view.colors[100].peRed, 50);
        EXPECT_EQ(view.colors[100].peBlue, 100);
    }
    ResetDisplay();
}

TEST_F(DirectorTest, PaletteMessages) {
    StageWindow stage(32, 32);
    jDirector& d = *stage.director;
    // wParam names the window that changed the palette. Here it is the stage's own, so there is
    // nothing for it to do in answer.
    EXPECT_EQ(d.DefWindowProc(stage.window, WM_PALETTECHANGED, WPARAM(stage.window), 0), 0);
    EXPECT_EQ(d.DefWindowProc(stage.window, WM_QUERYNEWPALETTE, 0, 0), 1);
    // Answering 1 says that the background is dealt with, so the window is not erased before the
    // director paints it.
    EXPECT_EQ(d.DefWindowProc(stage.window, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(d.DefWindowProc(stage.window, WM_MOUSEMOVE, 0, 0), 0);
    // Kept aside and put back at the end, so the director has its palette again when it is
    // destroyed.
    HPALETTE kept = d.palette;
    d.palette = nullptr;  // as when no palette could be made
    EXPECT_EQ(d.DefWindowProc(stage.window, WM_QUERYNEWPALETTE, 0, 0), 0);
    d.palette = kept;
}

TEST_F(DirectorTest, ResizeRebuildsAndRedraws) {
    StageWindow stage(64, 48);
    jDirector& d = *stage.director;
    d.background->SetColor(255, 255, 255);
    d.Frame();
    MoveWindow(stage.window, 0, 0, 100, 30, TRUE);  // WM_SIZE, then WM_PAINT
    stage.Pump();
    EXPECT_EQ(d.width, 100);
    EXPECT_EQ(d.height, 30);
    // The background follows the new size; otherwise the added columns would have nothing beneath
    // them to clear them.
    EXPECT_TRUE(d.background->rect == (RECT{0, 0, 100, 30}));
    EXPECT_EQ(stage.Shown(), Recompose(d));
    // The stage has this size already; asking for it again counts as success.
    EXPECT_EQ(d.Resize(100, 30), 1);
    d.Resize(0, 0);  // an empty window: nothing to draw, nothing breaks
    d.Frame();
    // Comes back from the empty size, which shows that buffers can be built again after there was
    // nothing to hold.
    d.Resize(20, 20);
    d.Frame();
    EXPECT_EQ(d.width, 20);
}

TEST_F(DirectorTest, DestroyingTheDirectorDeletesWhatOnlyItHeld) {
    auto* stage = new StageWindow(32, 32);
    Tile* held = new Tile(RECT{0, 0, 4, 4});
    // Stands for a holder other than the director. The second tile has none, so it is deleted with
    // the director and the test keeps no pointer to it.
    held->useCount = 1;
    stage->director->Add(held);
    stage->director->Add(new Tile(RECT{4, 4, 8, 8}));
    delete stage;
    // A renderer that survives is unlinked from both list and director, so deleting it later does
    // not reach into freed objects. Its use count is left to its holder.
    EXPECT_EQ(held->renderList, nullptr);
    EXPECT_EQ(held->director, nullptr);
    EXPECT_EQ(held->useCount, 1);
    held->useCount = 0;
    delete held;
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(DirectorTest, AWindowDestroyedFirstBreaksNothing) {
    StageWindow stage(32, 32);
    DestroyWindow(stage.window);
    RECT r{0, 0, 8, 8};
    // The director outlives its window here, so each of these calls has to manage without one.
    stage.director->Invalidate(&r, 1, 0);
    stage.director->Frame();
    stage.director->Paint();
    // The list is emptied although there is no window to show it in, so it does not fill up over
    // time.
    EXPECT_EQ(stage.director->dirtyCount, 1);
    stage.director->SetColors(std::vector<RGBQUAD>(256, RGBQUAD{1, 2, 3, 0}).data(), 0, 256);
    stage.director->Frame();
    PostMessage(stage.window, WM_PAINT, 0, 0);  // for a window that no longer exists
    stage.Pump();
}

}  // namespace

// Counts what the window display hands to a presenter.
class CountingPresenter : public WindowPresenter {
public:
    void Attach(HWND) override {}
    void Detach(HWND) override {}
    void Resized(HWND) override {}
    void Shown(HWND, bool) override {}
    // Counts every call but keeps only the last view and areas, so a test that wants to inspect
    // one has to do so before the next.
    void Present(HWND, const DCView& view, const RECT* areas, int count) override {
        ++presents;
        last = view;
        lastAreas.assign(areas, areas + count);
    }
    int presents = 0;
    DCView last{};
    std::vector<RECT> lastAreas;
};

TEST_F(DirectorTest, AnAnimationShowsTheWindowAgainOnlyWhenItsColoursChange) {
    StageWindow stage(64, 48);
    jDirector& d = *stage.director;
    RGBQUAD colors[256];
    d.GetDefaultColorTable(colors);
    d.SetColors(colors, 0, 256);
    d.Frame();
    stage.Pump();
    CountingPresenter presenter;
    SetWindowPresenter(&presenter);
    // Set to zero after the presenter is in place, so anything shown because of the exchange
    // itself is not counted.
    presenter.presents = 0;

    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(d.palette, 0, 256, entries), 256u);
    // The colours already there: nothing is shown again.
    EXPECT_TRUE(AnimatePalette(d.palette, 0, 256, entries));
    // AnimatePalette still reports success, so the count is the only sign that nothing had to be
    // shown.
    EXPECT_EQ(presenter.presents, 0);
    // Another palette realized in the background changes the display's colours elsewhere (the
    // screen's map), not the window's: the window is not shown again either.
    const DWORD version = GetDisplayColorVersion();
    // A palette of a single colour, version 0x300 as the structure requires.
    LOGPALETTE other{0x300, 1, {PALETTEENTRY{250, 250, 250, 0}}};
    HPALETTE q = CreatePalette(&other);
    HDC screen = GetDC(nullptr);
    // TRUE selects it as a background palette. The old one is kept because it has to be selected
    // again before the new one can be deleted.
    HPALETTE old = SelectPalette(screen, q, TRUE);
    RealizePalette(screen);
    EXPECT_GT(GetDisplayColorVersion(), version);
    EXPECT_EQ(presenter.presents, 0);
    SelectPalette(screen, old, TRUE);
    ReleaseDC(nullptr, screen);
    DeleteObject(q);

    // One entry from an offset changes: the whole window is shown with its new colour.
    const PALETTEENTRY changed{201, 7, 99, entries[7].peFlags};
    // Writes one entry starting at index 7. It carries that entry's flags unchanged, so it stays
    // open to animation and the repeat below compares equal.
    EXPECT_TRUE(AnimatePalette(d.palette, 7, 1, &changed));
    EXPECT_EQ(presenter.presents, 1);
    ASSERT_EQ(presenter.lastAreas.size(), 1u);
    // One changed colour can lie behind any pixel, so the area shown is the whole 64x48 window and
    // not a part of it.
    EXPECT_EQ(Show(presenter.lastAreas), "(0,0,64,48)");
    EXPECT_EQ(presenter.last.colors[7].peRed, 201);
    EXPECT_EQ(presenter.last.colors[7].peGreen, 7);
    EXPECT_EQ(presenter.last.colors[7].peBlue, 99);
    EXPECT_EQ(presenter.last.colors[8].peRed, entries[8].peRed);  // its neighbour keeps its colour
    DCView view;
    ASSERT_TRUE(GetWindowView(stage.window, &view));
    EXPECT_EQ(view.colors[7].peRed, 201);

    // The same colour once more changes nothing.
    EXPECT_TRUE(AnimatePalette(d.palette, 7, 1, &changed));
    EXPECT_EQ(presenter.presents, 1);
    // The presenter is a local object and must be unset before it goes out of scope, or the
    // display would go on calling it.
    SetWindowPresenter(nullptr);
}
