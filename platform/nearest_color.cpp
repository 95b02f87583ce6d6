// The nearest-colour search and the 15-bit key tables built from it.
#include "platform/internal/nearest_color.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace nearest {

namespace {

// Where entries that take no part are put: farther from every colour than any entry can be.
constexpr float far = 10000.0f;

// `end` is exclusive, and a `skip` outside the range leaves nothing out.
bool Takes(const Rule& rule, int i, int count) { return i < count && i >= rule.first && i < rule.end && i != rule.skip; }

// The rule's choice among `n` candidates (in ascending index order) by their distances; the
// same decision Table::Find makes over whole blocks.
int Choose(const int* candidates, const int* distances, int n, const Rule& rule) {
    // The strict comparison below keeps the lowest index among equal distances. For distances 1
    // and 0 in that order, stopWithinOne alone returns the first candidate; with preferExact as
    // well, the second.
    int best = -1, withinOne = -1;
    for (int c = 0; c < n; ++c) {
        const int d = distances[c];
        if (rule.preferExact && d == 0) return candidates[c];
        if (rule.stopWithinOne && d <= 1 && withinOne < 0) {
            withinOne = candidates[c];
            if (!rule.preferExact) return withinOne;
        }
        if (best < 0 || d < distances[best]) best = c;
    }
    // With both flags set, a match within one is held back until the whole list has shown no exact
    // one. An empty list yields 0.
    if (withinOne >= 0) return withinOne;
    return best < 0 ? 0 : candidates[best];
}

}  // namespace

// Excluded slots are set to `far` rather than removed, so a position in the channel arrays stays
// the palette index. `quads` wins when both sources are given; with neither, the table is empty.
void Table::Fill(const RGBQUAD* quads, const PALETTEENTRY* entries, int count, const Rule& rule) {
    count = std::clamp(count, 0, 256);
    stopWithinOne = rule.stopWithinOne;
    preferExact = rule.preferExact;
    int last = -1;
    for (int i = 0; i < 256; ++i) {
        if (!Takes(rule, i, count) || !(quads || entries)) {
            red[i] = green[i] = blue[i] = far;
            continue;
        }
        last = i;
        if (quads) {
            red[i] = quads[i].rgbRed, green[i] = quads[i].rgbGreen, blue[i] = quads[i].rgbBlue;
        } else {
            red[i] = entries[i].peRed, green[i] = entries[i].peGreen, blue[i] = entries[i].peBlue;
        }
    }
    // Rounds up to whole blocks, ending after the last entry that takes part: were Block 16, last
    // = 17 would give (17 + 16) / 16 = 2. With no entry, last = -1 gives 0 blocks and Find returns
    // 0.
    blocks = (last + Block) / Block;
}

// For channels of 0 to 255 a real distance is at most 3 x 255 x 255 = 195075, which a float holds
// exactly, so the tests for equality are reliable. An excluded slot is at least 3 x 9745 x 9745
// away and loses to an entry that takes part.
int Table::Find(int r, int g, int b) const {
    const float fr = float(r), fg = float(g), fb = float(b);
    float best = 1e30f;
    int chosen = 0, withinOne = -1;
    for (int base = 0; base < blocks * Block; base += Block) {
        float distance[Block];
        for (int k = 0; k < Block; ++k) {
            const float dr = red[base + k] - fr, dg = green[base + k] - fg, db = blue[base + k] - fb;
            distance[k] = dr * dr + dg * dg + db * db;
        }
        // Halving rather than a running minimum, which would be one long dependency chain.
        float half[Block / 2];
        for (int k = 0; k < Block / 2; ++k) half[k] = std::min(distance[k], distance[k + Block / 2]);
        for (int k = 0; k < Block / 4; ++k) half[k] = std::min(half[k], half[k + Block / 4]);
        const float least = std::min({half[0], half[1], half[2], half[3]});
        // The ascending scan gives the lowest index within one, even if a closer entry follows in
        // the same block. With preferExact the search goes on, as an exact match may still come.
        if (least <= 1 && stopWithinOne && withinOne < 0) {
            for (int k = 0; k < Block; ++k)
                if (distance[k] <= 1) {
                    withinOne = base + k;
                    break;
                }
            if (!preferExact) return withinOne;
        }
        // Strictly less, so an earlier block keeps a tie; with the first-slot scan below, the
        // lowest index wins.
        if (least < best) {
            best = least;
            for (int k = 0; k < Block; ++k)
                if (distance[k] == least) {
                    chosen = base + k;
                    break;
                }
            if (preferExact && best == 0) return chosen;
        }
    }
    return withinOne >= 0 ? withinOne : chosen;
}

// Works out in advance which entry the rule picks for the middle colour of each 15-bit key. The
// colours and the rule are copied so that SameSource can compare them later.
KeyTable::KeyTable(const RGBQUAD* table, int n, const Rule& chosen) : count(std::clamp(n, 0, 256)), rule(chosen) {
    std::memset(colors, 0, sizeof colors);
    if (table) std::memcpy(colors, table, size_t(count) * sizeof(RGBQUAD));
    std::fill(std::begin(firstExact), std::end(firstExact), int16_t(-1));
    std::fill(std::begin(nextExact), std::end(nextExact), int16_t(-1));
    int active[256], actives = 0;
    for (int i = 0; i < count && table; ++i)
        if (Takes(rule, i, count)) active[actives++] = i;
    // Chains in ascending order, so that the lowest entry of a colour is the one found.
    for (int a = actives - 1; a >= 0; --a) {
        // Each entry is pushed at the front of its key's chain. If entries 2 and 7 share a key, 7
        // goes in first, then 2 points to 7 and becomes the head. Different colours can share a
        // key, so a chain is not proof of an equal colour.
        const int i = active[a];
        const unsigned key = Key(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
        nextExact[i] = firstExact[key];
        firstExact[key] = int16_t(i);
    }
    if (actives == 0) {
        // Key answers of 0 match what Table::Find returns when no entry takes part.
        std::memset(keys, 0, sizeof keys);
        return;
    }

    // Cells of 4 x 4 x 4 keys. An entry can be the nearest to some colour of a cell only when
    // its least distance to the cell is no more than the smallest greatest distance of any
    // entry; the keys of the cell are searched among those entries alone.
    constexpr int side = 4;
    int candidates[256], distances[256];
    for (unsigned cr = 0; cr < 32; cr += side)
        for (unsigned cg = 0; cg < 32; cg += side)
            for (unsigned cb = 0; cb < 32; cb += side) {
                // The box spans the middles of the cell's first and last keys, not its outer
                // edges, since only middles are looked up. The bounds need Middle never to fall as
                // its argument grows.
                const int lo[3] = {Middle(cr), Middle(cg), Middle(cb)};
                const int hi[3] = {Middle(cr + side - 1), Middle(cg + side - 1), Middle(cb + side - 1)};
                int least[256], bound = 1 << 30;
                for (int a = 0; a < actives; ++a) {
                    const RGBQUAD& c = colors[active[a]];
                    const int v[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
                    int dmin = 0, dmax = 0;
                    for (int ch = 0; ch < 3; ++ch) {
                        // At most one of the two is positive, and neither is when the value lies
                        // within the box. With lo 4, hi 28 and value 40, the channel adds 12 x 12
                        // to dmin and, from the far side, 36 x 36 to dmax.
                        const int below = lo[ch] - v[ch], above = v[ch] - hi[ch];
                        const int inside = std::max(below, above);
                        if (inside > 0) dmin += inside * inside;
                        const int reach = std::max(std::abs(v[ch] - lo[ch]), std::abs(v[ch] - hi[ch]));
                        dmax += reach * reach;
                    }
                    least[a] = dmin;
                    bound = std::min(bound, dmax);
                }
                int n = 0;
                // The entry that set the bound passes its own test, so at least one candidate
                // remains. Active order is kept, as Choose needs ascending indices. A dropped
                // entry is farther than `bound` from each key here, so while `bound` is at least
                // 1, stopWithinOne loses no match either.
                for (int a = 0; a < actives; ++a)
                    if (least[a] <= bound) candidates[n++] = active[a];
                for (unsigned r = cr; r < cr + side; ++r)
                    for (unsigned g = cg; g < cg + side; ++g)
                        for (unsigned b = cb; b < cb + side; ++b) {
                            const int mr = Middle(r), mg = Middle(g), mb = Middle(b);
                            for (int c = 0; c < n; ++c) {
                                const RGBQUAD& e = colors[candidates[c]];
                                distances[c] = Distance(e.rgbRed, e.rgbGreen, e.rgbBlue, mr, mg, mb);
                            }
                            keys[r << 10 | g << 5 | b] = uint8_t(Choose(candidates, distances, n, rule));
                        }
            }
}

// `n` must already be clamped as in the constructor, and `table` must hold `n` entries; it is not
// read when `n` is 0. The fourth byte of a colour is not compared, as it has no part in the
// search.
bool KeyTable::SameSource(const RGBQUAD* table, int n, const Rule& other) const {
    if (n != count || other.first != rule.first || other.end != rule.end || other.skip != rule.skip ||
        other.stopWithinOne != rule.stopWithinOne || other.preferExact != rule.preferExact)
        return false;
    for (int i = 0; i < n; ++i)
        if (table[i].rgbRed != colors[i].rgbRed || table[i].rgbGreen != colors[i].rgbGreen || table[i].rgbBlue != colors[i].rgbBlue)
            return false;
    return true;
}

// Keeps the last four tables built, so that repeated calls with the same colours and rule skip the
// costly construction. Returns null when memory runs out.
std::shared_ptr<const KeyTable> KeysFor(const RGBQUAD* colors, int count, const Rule& rule) {
    static std::array<std::shared_ptr<const KeyTable>, 4> last;
    static size_t next = 0;
    if (!colors) count = 0;
    // Clamped before the comparison: a count of 300 would otherwise never match a table that
    // stored 256.
    count = std::clamp(count, 0, 256);
    for (const auto& t : last)
        if (t && t->SameSource(colors, count, rule)) return t;
    try {
        // The nothrow form covers the table itself, but the shared_ptr's own bookkeeping may still
        // throw, hence the catch.
        std::shared_ptr<const KeyTable> made(new (std::nothrow) KeyTable(colors, count, rule));
        if (!made) return nullptr;
        // Slots are replaced in turn, so a fifth table takes the place of the first. A caller
        // still holding the replaced one keeps it alive through its pointer.
        last[next] = made;
        next = (next + 1) % last.size();
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace nearest
