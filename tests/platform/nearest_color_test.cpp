// The one nearest-colour search: its rules against a plain walk of the table, and the 15-bit
// key table against the search for the middle of every bin.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/internal/nearest_color.h"

namespace {

// The rule, walked as plainly as it is stated: upward, a strictly smaller distance replaces
// the best; within distance 1 ends the walk (unless an exact entry is wanted first).
int Walk(const std::vector<RGBQUAD>& table, const nearest::Rule& rule, int r, int g, int b) {
    int best = -1, bestDistance = 0, withinOne = -1;
    for (int i = rule.first; i < std::min<int>(rule.end, int(table.size())); ++i) {
        if (i == rule.skip) continue;
        const int d = nearest::Distance(table[size_t(i)].rgbRed, table[size_t(i)].rgbGreen, table[size_t(i)].rgbBlue, r, g, b);
        if (rule.preferExact && d == 0) return i;
        if (rule.stopWithinOne && d <= 1 && withinOne < 0) {
            withinOne = i;
            if (!rule.preferExact) return i;
        }
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    if (withinOne >= 0) return withinOne;
    return best < 0 ? 0 : best;
}

// Tables that catch the corners: random colours, few distinct levels (many ties and neighbours
// one step apart), and short tables.
std::vector<std::vector<RGBQUAD>> Tables() {
    std::mt19937 random(7);
    std::vector<std::vector<RGBQUAD>> tables;
    for (int kind = 0; kind < 3; ++kind) {
        const int size = kind == 2 ? 37 : 256;
        std::vector<RGBQUAD> t(static_cast<size_t>(size), RGBQUAD{0, 0, 0, 0});
        for (auto& c : t) {
            if (kind == 1) {
                c = RGBQUAD{BYTE(random() % 4 * 85 + random() % 2), BYTE(random() % 4 * 85), BYTE(random() % 3 * 120), 0};
            } else {
                c = RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random()), 0};
            }
        }
        tables.push_back(t);
    }
    return tables;
}

std::vector<nearest::Rule> Rules() {
    nearest::Rule plain, within, exact, middle;
    within.stopWithinOne = true;
    exact.stopWithinOne = exact.preferExact = true;
    middle.first = 10, middle.end = 246, middle.skip = 100, middle.stopWithinOne = true;
    return {plain, within, exact, middle};
}

TEST(NearestColor, FindIsThePlainWalkOfEveryRule) {
    std::mt19937 random(3);
    for (const auto& table : Tables())
        for (const nearest::Rule& rule : Rules()) {
            const nearest::Table search(table.data(), int(table.size()), rule);
            for (int n = 0; n < 3000; ++n) {
                // Colours of the table and one step off them, and colours anywhere.
                const RGBQUAD& near = table[random() % table.size()];
                int r = near.rgbRed, g = near.rgbGreen, b = near.rgbBlue;
                if (n % 3 == 1) r = std::min(255, r + 1);
                if (n % 3 == 2) r = int(random() % 256), g = int(random() % 256), b = int(random() % 256);
                ASSERT_EQ(search.Find(r, g, b), Walk(table, rule, r, g, b)) << r << "," << g << "," << b;
            }
        }
}

TEST(NearestColor, PaletteEntriesAndEmptyTables) {
    const PALETTEENTRY entries[3] = {{200, 0, 0, 0}, {0, 200, 0, 0}, {0, 0, 200, 0}};
    EXPECT_EQ(nearest::Table(entries, 3).Find(10, 180, 20), 1);
    EXPECT_EQ(nearest::Table(entries, 0).Find(10, 180, 20), 0);
    nearest::Rule none;
    none.first = 2, none.end = 2;
    EXPECT_EQ(nearest::Table(entries, 3, none).Find(0, 0, 200), 0);
}

TEST(NearestColor, KeyTableIsTheSearchForEachBinsMiddle) {
    using nearest::KeyTable;
    for (const auto& table : Tables())
        for (const nearest::Rule& rule : Rules()) {
            const nearest::Table search(table.data(), int(table.size()), rule);
            const auto keys = nearest::KeysFor(table.data(), int(table.size()), rule);
            ASSERT_TRUE(keys);
            for (unsigned key = 0; key < unsigned(KeyTable::Keys); ++key) {
                const int r = KeyTable::Middle(key >> 10), g = KeyTable::Middle(key >> 5 & 31), b = KeyTable::Middle(key & 31);
                ASSERT_EQ(keys->Keys15()[key], search.Find(r, g, b)) << key;
            }
            // A colour the table holds is found exactly, the lowest entry of it first.
            for (size_t i = 0; i < table.size(); ++i) {
                if (int(i) < rule.first || int(i) >= rule.end || int(i) == rule.skip) continue;
                const RGBQUAD& c = table[i];
                const int found = keys->Lookup(c.rgbRed, c.rgbGreen, c.rgbBlue);
                EXPECT_LE(found, int(i));
                EXPECT_EQ(nearest::Distance(table[size_t(found)].rgbRed, table[size_t(found)].rgbGreen, table[size_t(found)].rgbBlue,
                                            c.rgbRed, c.rgbGreen, c.rgbBlue),
                          0);
            }
        }
}

TEST(NearestColor, KeyTablesAreSharedUntilTheColoursChange) {
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    const auto a = nearest::KeysFor(table.data(), 256, nearest::Rule{});
    EXPECT_EQ(nearest::KeysFor(table.data(), 256, nearest::Rule{}), a);
    table[3] = RGBQUAD{255, 255, 255, 0};
    const auto b = nearest::KeysFor(table.data(), 256, nearest::Rule{});
    EXPECT_NE(b, a);
    EXPECT_EQ(a->Lookup(255, 255, 255), 0);  // a table held keeps its colours
    EXPECT_EQ(b->Lookup(255, 255, 255), 3);
}

}  // namespace
