// Colour counts by 15-bit key and median cut over them.
#include "bitmap/quantize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/bitmap.h"

jColorCounts::jColorCounts() : bins(new (std::nothrow) Bin[Bins]()) {}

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
    double spread[3] = {};
};

// Component c (0 red, 1 green, 2 blue) of a key's bin.
int Coordinate(unsigned key, int c) { return int(key >> (10 - 5 * c) & 31); }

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
    for (int c = 0; c < 3; ++c) {
        box.spread[c] = squares[c] - sum[c] * sum[c] / double(box.count);
        box.error += box.spread[c];
    }
}

// Splits `box` at the weighted median of the component that varies most among those its bins
// differ in; the upper half goes to `upper`. One pass over the box's bins: they are bucketed by
// their five bits of that component, not sorted.
bool Split(const jColorCounts& counts, Box& box, Box& upper) {
    if (box.keys.size() < 2) return false;
    uint64_t weight[3][32] = {};
    for (uint16_t k : box.keys)
        for (int c = 0; c < 3; ++c) weight[c][Coordinate(k, c)] += counts[k].count;
    int channel = -1, low = 0, high = 0;
    for (int c = 0; c < 3; ++c) {
        int lo = 0, hi = 31;
        while (!weight[c][lo]) ++lo;
        while (!weight[c][hi]) --hi;
        if (lo < hi && (channel < 0 || box.spread[c] > box.spread[channel])) channel = c, low = lo, high = hi;
    }
    if (channel < 0) return false;
    uint64_t below = 0;
    int at = low;  // bins at or below `at` stay
    while (at + 1 < high && (below + weight[channel][at]) * 2 < box.count) below += weight[channel][at++];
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
    std::vector<Box> boxes(1);
    bool exact = true;
    for (int k = 0; k < jColorCounts::Bins; ++k) {
        if (!counts[k].count) continue;
        boxes[0].keys.push_back(uint16_t(k));
        exact = exact && !counts[k].mixed;
    }
    if (boxes[0].keys.empty()) return 0;
    if (exact && int(boxes[0].keys.size()) <= count) {
        int n = 0;
        for (uint16_t k : boxes[0].keys) {
            const uint32_t c = counts[k].color;
            palette[n++] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
        }
        return n;
    }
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
    table[255] = RGBQUAD{255, 255, 255, 0};
    int next = 1;
    for (int i = 0; keep && i < keeps && next < 255; ++i) {
        const RGBQUAD& c = keep[i];
        const bool black = !c.rgbRed && !c.rgbGreen && !c.rgbBlue, white = c.rgbRed == 255 && c.rgbGreen == 255 && c.rgbBlue == 255;
        if (!black && !white) table[next++] = RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
    }
    return next + jMedianCut(counts, table + next, 255 - next) + 1;
}
