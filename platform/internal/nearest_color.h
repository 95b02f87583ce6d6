// The library's one nearest-colour search: a colour table laid out for it (one channel per
// array, so that a vector kernel can take 16 entries at a time), and the 15-bit key table that
// true-colour pixels are mapped through, built once per colour table. It sits in platform/, the
// lowest folder, because the GDI and the video decompressors search colours as well as the
// bitmaps and the readers above them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace nearest {

// Which entries a search may choose, and how it chooses among them.
struct Rule {
    int first = 0;    // entries first .. end - 1 take part
    int end = 256;
    int skip = -1;    // an entry that never does (a GIF's transparent index), or -1
    // The first entry within distance 1 (one step off in one channel) ends the search, as the
    // bitmaps' own search does; otherwise the nearest entry, ties going to the lowest index.
    bool stopWithinOne = false;
    // An entry of exactly the colour wins before any that is one step off.
    bool preferExact = false;
};

// Squared distance of two colours; at most 3 * 255^2.
inline int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
    const int dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
    return dr * dr + dg * dg + db * db;
}

// A colour table of up to 256 entries, laid out for searching.
class Table {
public:
    static constexpr int Block = 16;

    Table() { Fill(nullptr, nullptr, 0, Rule{}); }
    Table(const RGBQUAD* colors, int count, const Rule& rule = Rule{}) { Fill(colors, nullptr, count, rule); }
    Table(const PALETTEENTRY* colors, int count, const Rule& rule = Rule{}) { Fill(nullptr, colors, count, rule); }

    // The entry the rule chooses for the colour; 0 when no entry takes part.
    int Find(int red, int green, int blue) const;
    int Find(const RGBQUAD& c) const { return Find(c.rgbRed, c.rgbGreen, c.rgbBlue); }

    // Entries rounded up to whole blocks; those outside the rule lie too far to be chosen.
    int Blocks() const { return blocks; }
    const float* Red() const { return red; }
    const float* Green() const { return green; }
    const float* Blue() const { return blue; }

private:
    void Fill(const RGBQUAD* quads, const PALETTEENTRY* entries, int count, const Rule& rule);

    // Single precision: every distance is an integer below 2^24, so the arithmetic is exact.
    alignas(64) float red[256];
    alignas(64) float green[256];
    alignas(64) float blue[256];
    int blocks = 0;
    bool stopWithinOne = false, preferExact = false;
};

// For each 15-bit key (five bits of red, green and blue) the entry chosen for the middle of its
// bin; a pixel of exactly the colour of an entry is mapped to that entry.
class KeyTable {
public:
    static constexpr int Keys = 1 << 15;
    static unsigned Key(unsigned red, unsigned green, unsigned blue) { return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3; }
    // The level a key's five bits are matched for: the middle of the eight levels they stand for,
    // rounded towards the nearer end of the scale so that no side is favoured.
    static constexpr int Middle(unsigned level) { return int(level << 3 | (level < 16 ? 3 : 4)); }

    KeyTable(const RGBQUAD* colors, int count, const Rule& rule);

    uint8_t Lookup(unsigned red, unsigned green, unsigned blue) const {
        const unsigned key = Key(red, green, blue);
        for (int e = firstExact[key]; e >= 0; e = nextExact[e])
            if (colors[e].rgbRed == red && colors[e].rgbGreen == green && colors[e].rgbBlue == blue) return uint8_t(e);
        return keys[key];
    }
    // The entry of a key, without the exact test.
    const uint8_t* Keys15() const { return keys; }
    const RGBQUAD& Color(int index) const { return colors[index]; }
    bool SameSource(const RGBQUAD* table, int count, const Rule& rule) const;

private:
    uint8_t keys[Keys];
    int16_t firstExact[Keys];  // the first entry whose colour lies in the key's bin, or -1
    int16_t nextExact[256];
    RGBQUAD colors[256];
    int count;
    Rule rule;
};

// The key table of a colour table, from the last few built (images, decompressors and readers
// drawing into one stage share it); null when memory fails. Held, it stays valid however many
// others are built meanwhile.
std::shared_ptr<const KeyTable> KeysFor(const RGBQUAD* colors, int count, const Rule& rule);

}  // namespace nearest
