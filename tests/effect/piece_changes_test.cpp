/*
 * Compares lists of rectangles from before and after a step and checks which parts are named as
 * changed. AddPieceChanges pairs the pieces of the two lists and adds what each gained or lost to
 * a jPieceChanges, which can gather several calls, such as one for each side of a transition. That
 * list has a fixed capacity and sets full when it runs out. CheaperAsOne then tells whether one
 * box around the parts is the better choice.
 */
#include "effect/internal/piece_changes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "effect_support.h"

namespace {

// Sorting makes the order of adding irrelevant. It sorts as text, so an expected string must put
// "20,10" before "8,10".
std::string Sorted(const jPieceChanges& changes) {
    std::vector<std::string> parts;
    for (int i = 0; i < changes.count; ++i) parts.push_back(Str(changes.parts[i]));
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

struct DiffCase {
    const char* name;
    std::vector<RECT> was, now;
    const char* changed;  // sorted
};

TEST(PieceChanges, EachPieceAddsOnlyWhatItGainedOrLost) {
    // Where a piece grew on all sides, the top and bottom strips take the full width and the side
    // strips only the rows between, so no corner is named twice. Pieces with neither the same rows
    // nor the same columns are added whole, even if they overlap. In the last case pairing by
    // index would fail: 10..20 must meet 10..18, not the new 0..2.
    const DiffCase cases[] = {
        {"unchanged", {{0, 0, 10, 50}, {20, 0, 30, 50}}, {{0, 0, 10, 50}, {20, 0, 30, 50}}, ""},
        {"grew to the right", {{0, 0, 10, 50}}, {{0, 0, 12, 50}}, "10,0,12,50"},
        {"shrank from the left", {{0, 0, 10, 50}}, {{3, 0, 10, 50}}, "0,0,3,50"},
        {"grew on all sides", {{10, 10, 20, 20}}, {{8, 8, 22, 22}}, "20,10,22,20 8,10,10,20 8,20,22,22 8,8,22,10"},
        {"shrank inside, touching one edge", {{0, 0, 20, 20}}, {{0, 5, 20, 20}}, "0,0,20,5"},
        {"slid down its columns", {{0, 0, 10, 20}}, {{0, 5, 10, 25}}, "0,0,10,5 0,20,10,25"},
        {"slid along its rows", {{0, 0, 10, 20}}, {{4, 0, 14, 20}}, "0,0,4,20 10,0,14,20"},
        {"came", {}, {{5, 5, 9, 9}}, "5,5,9,9"},
        {"went", {{5, 5, 9, 9}}, {}, "5,5,9,9"},
        {"the middle one went", {{0, 0, 10, 5}, {20, 0, 30, 5}, {40, 0, 50, 5}}, {{0, 0, 10, 6}, {40, 0, 50, 5}},
         "0,5,10,6 20,0,30,5"},
        {"jumped away", {{0, 0, 10, 10}}, {{30, 30, 40, 40}}, "0,0,10,10 30,30,40,40"},
        {"met on neither rows nor columns", {{0, 0, 10, 10}}, {{5, 5, 15, 15}}, "0,0,10,10 5,5,15,15"},
        {"a new first piece, the rest paired", {{10, 0, 20, 50}}, {{0, 0, 2, 50}, {10, 0, 18, 50}}, "0,0,2,50 18,0,20,50"},
    };
    for (const DiffCase& c : cases) {
        jPieceChanges changes;
        AddPieceChanges(c.was.data(), int(c.was.size()), c.now.data(), int(c.now.size()), changes);
        EXPECT_EQ(Sorted(changes), c.changed) << c.name;
        EXPECT_FALSE(changes.full) << c.name;
    }
}

// The from side gives way where the to side comes: the strip is drawn once.
TEST(PieceChanges, BothSidesNamingOneStripKeepItOnce) {
    const RECT fromWas{0, 0, 10, 50}, fromNow{2, 0, 10, 50}, toNow{0, 0, 2, 50};
    jPieceChanges changes;
    AddPieceChanges(&fromWas, 1, &fromNow, 1, changes);
    // An empty list may be null. The strip gained here equals the one the from side lost, so it
    // must not be added again.
    AddPieceChanges(nullptr, 0, &toNow, 1, changes);
    EXPECT_EQ(Sorted(changes), "0,0,2,50");
}

TEST(PieceChanges, PastTheCapacityItSaysSo) {
    std::vector<RECT> now;
    // One piece more than fits, with an empty column after each so that no two touch.
    for (int i = 0; i <= jPieceChanges::Capacity; ++i) now.push_back(RECT{int16_t(2 * i), 0, int16_t(2 * i + 1), 4});
    jPieceChanges changes;
    AddPieceChanges(nullptr, 0, now.data(), int(now.size()), changes);
    EXPECT_TRUE(changes.full);
    // The count stops at the capacity, so full is what tells that the parts are incomplete.
    EXPECT_EQ(changes.count, jPieceChanges::Capacity);
}

// Random lists of pieces and their moves: every pixel that changes side lies in a change.
TEST(PieceChanges, EveryPixelThatChangesIsCovered) {
    // The fixed seed repeats the same rounds, so a failure can be run again.
    std::mt19937 random(7);
    auto roll = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 500; ++round) {
        std::vector<RECT> was, now;
        const int pieces = 1 + roll(6);
        for (int k = 0; k < pieces; ++k) {
            RECT r{int16_t(roll(30)), int16_t(roll(20)), 0, 0};
            r.right = int16_t(r.left + 1 + roll(10));
            r.bottom = int16_t(r.top + 1 + roll(10));
            was.push_back(r);
            // Moved one edge, slid, jumped, or left out.
            switch (roll(4)) {
                case 0: r.right = int16_t(std::max<int>(r.left + 1, r.right + roll(5) - 2)); break;
                case 1: r.top = int16_t(r.top + 2), r.bottom = int16_t(r.bottom + 2); break;
                case 2: r = RECT{int16_t(roll(30)), int16_t(roll(20)), int16_t(31 + roll(5)), int16_t(21 + roll(5))}; break;
                // This continues the loop, not just the switch, so the piece is missing from the
                // new list.
                default: continue;
            }
            now.push_back(r);
        }
        jPieceChanges changes;
        AddPieceChanges(was.data(), int(was.size()), now.data(), int(now.size()), changes);
        auto in = [](const std::vector<RECT>& list, int x, int y) {
            return std::any_of(list.begin(), list.end(), [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
        };
        // The grid holds all pieces: the farthest right edge is 29 + 10 + 2 = 41, the lowest
        // bottom 19 + 10 + 2 = 31.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                if (in(was, x, y) == in(now, x, y)) continue;
                const std::vector<RECT> parts(changes.parts, changes.parts + changes.count);
                // Checked in one direction only: a part may also cover pixels that did not change.
                ASSERT_TRUE(in(parts, x, y)) << "round " << round << " pixel " << x << "," << y;
            }
    }
}

TEST(PieceChanges, ManyTallThinPartsAreCheaperAsTheirBox) {
    jPieceChanges slats;
    // The slats hold 4800 pixels and their box 276960, yet the box counts as cheaper: ten slats
    // mean 4800 separate one-pixel rows against 480 long ones.
    for (int k = 0; k < 10; ++k) slats.Add(RECT{int16_t(64 * k), 0, int16_t(64 * k + 1), 480});
    RECT box{};
    ASSERT_TRUE(CheaperAsOne(slats, 96, &box));
    EXPECT_EQ(Str(box), "0,0,577,480");
    jPieceChanges corners;
    corners.Add(RECT{0, 0, 8, 8});
    corners.Add(RECT{600, 400, 608, 408});
    EXPECT_FALSE(CheaperAsOne(corners, 96, &box));
    jPieceChanges one;
    one.Add(RECT{0, 0, 8, 8});
    EXPECT_FALSE(CheaperAsOne(one, 96, &box));
}

}  // namespace
