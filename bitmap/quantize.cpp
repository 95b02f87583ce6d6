// Colour counts by 15-bit key and median cut over them.
#include "bitmap/quantize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/bitmap.h"

// The bins start at zero; if the allocation fails, the pointer stays null, which Total and
// AddBitmap take as nothing to count.
jColorCounts::jColorCounts() : bins(new (std::nothrow) Bin[Bins]()) {}

void jColorCounts::NoteExtra(uint32_t color) {
    if (!extras) {
        extras.reset(new (std::nothrow) uint32_t[ExtraSlots]);
        if (!extras) {
            distinct = MaxExact + 1;  // cannot tell: no longer exact
            return;
        }
        std::fill(extras.get(), extras.get() + ExtraSlots, 0xFFFFFFFFu);
    }
    for (uint32_t slot = (color * 2654435761u) >> 22;; slot = (slot + 1) % ExtraSlots) {
        if (extras[slot] == color) return;
        if (extras[slot] == 0xFFFFFFFFu) {
            extras[slot] = color;
            ++distinct;
            return;
        }
    }
}

bool jColorCounts::ExactColors(uint32_t* out, int& n) const {
    n = 0;
    if (!bins || distinct > MaxExact) return false;
    for (int k = 0; k < Bins; ++k)
        if (bins[k].count) out[n++] = bins[k].color;
    if (extras)
        for (int i = 0; i < ExtraSlots; ++i)
            if (extras[i] != 0xFFFFFFFFu) out[n++] = extras[i];
    return true;
}

uint64_t jColorCounts::Total() const {
    uint64_t total = 0;
    if (bins)
        for (int k = 0; k < Bins; ++k) total += bins[k].count;
    return total;
}

void jColorCounts::AddBitmap(const jBitmap& bitmap) {
    if (!bins || !bitmap.topRow) return;
    const int depth = bitmap.bitCount;
    if (depth <= 8) {
        // Pixels by entry first: a table's colours are added once each, with their counts.
        uint64_t uses[256] = {};
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        for (int y = 0; y < bitmap.height; ++y) {
            const BYTE* row = bitmap.topRow + ptrdiff_t(y) * bitmap.rowStep;
            if (depth == 8) {
                for (int x = 0; x < bitmap.width; ++x) ++uses[row[x]];
            } else {
                for (int x = 0; x < bitmap.width; ++x) ++uses[(row[x / perByte] >> ((perByte - 1 - x % perByte) * depth)) & mask];
            }
        }
        if (bitmap.flags & 1) uses[bitmap.transparentColor & mask] = 0;
        for (unsigned i = 0; i <= mask; ++i) {
            if (!uses[i]) continue;
            const RGBQUAD c = bitmap.colorTable ? bitmap.colorTable[i] : RGBQUAD{0, 0, 0, 0};
            Add(c.rgbRed, c.rgbGreen, c.rgbBlue, uses[i]);
        }
        return;
    }
    for (int y = 0; y < bitmap.height; ++y) {
        const BYTE* row = bitmap.topRow + ptrdiff_t(y) * bitmap.rowStep;
        for (int x = 0; x < bitmap.width; ++x) {
            if (depth == 16) {
                const unsigned word = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                const auto five = [](unsigned v) { return (v & 31) << 3 | (v & 31) >> 2; };
                Add(five(word >> 10), five(word >> 5), five(word));
            } else {
                const BYTE* p = row + ptrdiff_t(x) * (depth / 8);
                Add(p[2], p[1], p[0]);
            }
        }
    }
}

namespace {

// A box of bins, with what choosing where to split it needs.
struct Box {
    std::vector<uint16_t> keys;
    uint64_t count = 0;
    double error = 0;  // squared distance of its pixels from its mean (bin means standing for them)
};

// Component c (0 red, 1 green, 2 blue) of a key's bin.
int Coordinate(unsigned key, int c) { return int(key >> (10 - 5 * c) & 31); }

// The bin must hold pixels, or this divides by zero; jMedianCut puts only such bins in boxes.
double Mean(const jColorCounts::Bin& bin, int channel) {
    const uint64_t sum = channel == 0 ? bin.red : channel == 1 ? bin.green : bin.blue;
    return double(sum) / double(bin.count);
}

void Measure(const jColorCounts& counts, Box& box) {
    double sum[3] = {}, squares[3] = {};
    box.count = 0;
    for (uint16_t k : box.keys) {
        const auto& bin = counts[k];
        box.count += bin.count;
        for (int c = 0; c < 3; ++c) {
            const double m = Mean(bin, c);
            sum[c] += m * double(bin.count);
            squares[c] += m * m * double(bin.count);
        }
    }
    box.error = 0;
    for (int c = 0; c < 3; ++c) box.error += squares[c] - sum[c] * sum[c] / double(box.count);
}

// Splits `box` in two along one component, where the two halves' squared errors add up to the
// least: over all three components, at each boundary between the five-bit levels its bins
// occupy. The upper half goes to `upper`. One pass buckets the bins by each component's level;
// the sums of the buckets give every candidate's error.
bool Split(const jColorCounts& counts, Box& box, Box& upper) {
    if (box.keys.size() < 2) return false;
    struct Sums {
        double n = 0, r = 0, g = 0, b = 0, squares = 0;
        void Add(const Sums& o) { n += o.n, r += o.r, g += o.g, b += o.b, squares += o.squares; }
        double Error() const { return n > 0 ? squares - (r * r + g * g + b * b) / n : 0; }
    };
    Sums level[3][32];
    for (uint16_t k : box.keys) {
        const auto& bin = counts[k];
        const double n = double(bin.count), r = double(bin.red), g = double(bin.green), b = double(bin.blue);
        // The bin's pixels stand at its mean colour.
        const Sums one{n, r, g, b, (r * r + g * g + b * b) / n};
        for (int c = 0; c < 3; ++c) level[c][Coordinate(k, c)].Add(one);
    }
    int channel = -1, at = 0;
    double best = 0;
    for (int c = 0; c < 3; ++c) {
        Sums all;
        for (const Sums& l : level[c]) all.Add(l);
        Sums below;
        for (int m = 0; m < 31; ++m) {
            below.Add(level[c][m]);
            if (below.n == 0 || below.n == all.n) continue;
            Sums above{all.n - below.n, all.r - below.r, all.g - below.g, all.b - below.b, all.squares - below.squares};
            const double error = below.Error() + above.Error();
            if (channel < 0 || error < best) channel = c, at = m, best = error;
        }
    }
    if (channel < 0) return false;
    const auto middle = std::partition(box.keys.begin(), box.keys.end(), [&](uint16_t k) { return Coordinate(k, channel) <= at; });
    upper.keys.assign(middle, box.keys.end());
    box.keys.erase(middle, box.keys.end());
    Measure(counts, box);
    Measure(counts, upper);
    return true;
}

}  // namespace

int jMedianCut(const jColorCounts& counts, RGBQUAD* palette, int count) {
    if (!counts.Ready() || !palette || count <= 0) return 0;
    count = std::min(count, 256);
    uint32_t exact[jColorCounts::MaxExact];
    int distinct = 0;
    if (counts.ExactColors(exact, distinct) && distinct <= count) {
        for (int i = 0; i < distinct; ++i) palette[i] = RGBQUAD{BYTE(exact[i]), BYTE(exact[i] >> 8), BYTE(exact[i] >> 16), 0};
        return distinct;
    }
    std::vector<Box> boxes(1);
    for (int k = 0; k < jColorCounts::Bins; ++k)
        if (counts[k].count) boxes[0].keys.push_back(uint16_t(k));
    if (boxes[0].keys.empty()) return 0;
    Measure(counts, boxes[0]);
    boxes.reserve(size_t(count));
    while (int(boxes.size()) < count) {
        size_t worst = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].keys.size() > 1 && boxes[i].error > 0 && (worst == boxes.size() || boxes[i].error > boxes[worst].error)) worst = i;
        if (worst == boxes.size()) break;  // every box holds one bin
        Box upper;
        if (!Split(counts, boxes[worst], upper)) {
            boxes[worst].error = 0;  // its bins cannot be told apart: left whole
            continue;
        }
        boxes.push_back(std::move(upper));
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
        uint64_t sum[3] = {}, n = 0;
        for (uint16_t k : boxes[i].keys) {
            sum[0] += counts[k].red;
            sum[1] += counts[k].green;
            sum[2] += counts[k].blue;
            n += counts[k].count;
        }
        const auto mean = [&](int c) { return BYTE((sum[c] + n / 2) / n); };
        palette[i] = RGBQUAD{mean(2), mean(1), mean(0), 0};
    }
    return int(boxes.size());
}

int jMakeColorTable(const jColorCounts& counts, RGBQUAD* table, const RGBQUAD* keep, int keeps) {
    if (!table) return 0;
    std::fill(table, table + 256, RGBQUAD{0, 0, 0, 0});
    const auto rgb = [](const RGBQUAD& c) { return uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue; };
    const auto quad = [](uint32_t c) { return RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0}; };
    std::vector<uint32_t> kept;
    for (int i = 0; keep && i < keeps && i < 256; ++i)
        if (std::find(kept.begin(), kept.end(), rgb(keep[i])) == kept.end()) kept.push_back(rgb(keep[i]));
    uint32_t exact[jColorCounts::MaxExact];
    int distinct = 0;
    if (counts.ExactColors(exact, distinct)) {
        // The counted colours exactly, with the kept ones first when there is room for them.
        std::sort(exact, exact + distinct);
        std::vector<uint32_t> all = kept;
        for (int i = 0; i < distinct; ++i)
            if (std::find(kept.begin(), kept.end(), exact[i]) == kept.end()) all.push_back(exact[i]);
        if (all.size() > 256) {  // no room for the kept ones: they show as the nearest entries
            all.clear();
            for (int i = 0; i < distinct && i < jColorCounts::MaxExact; ++i) all.push_back(exact[i]);
        }
        for (size_t i = 0; i < all.size(); ++i) table[i] = quad(all[i]);
        return int(all.size());
    }
    for (size_t i = 0; i < kept.size(); ++i) table[i] = quad(kept[i]);
    return int(kept.size()) + jMedianCut(counts, table + kept.size(), 256 - int(kept.size()));
}
