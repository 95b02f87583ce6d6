// Median cut over the 4096 bins of a colour count.
#include "bitmap/quantize.h"

#include <algorithm>
#include <new>
#include <vector>

#include "bitmap/bitmap.h"

// The bins start at zero; if the allocation fails, the pointer stays null, which Total and
// AddBitmap take as nothing to count.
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
    for (int y = 0; y < bitmap.height; ++y) {
        const BYTE* row = bitmap.topRow + ptrdiff_t(y) * bitmap.rowStep;
        for (int x = 0; x < bitmap.width; ++x) {
            if (depth <= 8) {
                const int perByte = 8 / depth;
                // The leftmost pixel sits in the highest bits: at depth 4, x = 4 reads byte 2
                // shifted by 4, and x = 5 the same byte shifted by 0.
                const unsigned index = (row[x / perByte] >> ((perByte - 1 - x % perByte) * depth)) & ((1u << depth) - 1);
                const RGBQUAD c = bitmap.colorTable ? bitmap.colorTable[index] : RGBQUAD{0, 0, 0, 0};
                Add(c.rgbRed, c.rgbGreen, c.rgbBlue);
            } else if (depth == 16) {
                const unsigned word = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                // Repeating the top three bits below the five spreads the range to a full byte: 31
                // becomes 248 | 7 = 255, 16 becomes 128 | 4 = 132.
                const auto five = [](unsigned v) { return (v & 31) << 3 | (v & 31) >> 2; };
                Add(five(word >> 10), five(word >> 5), five(word));
            } else {
                // Bytes lie in the order blue, green, red; at 32 bits the step passes over the
                // fourth.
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
    int channel = 0;   // the component that varies most
};

// The bin must hold pixels, or this divides by zero; jMedianCut puts only such bins in boxes.
double Mean(const jColorCounts::Bin& bin, int channel) {
    const uint64_t sum = channel == 0 ? bin.red : channel == 1 ? bin.green : bin.blue;
    return double(sum) / double(bin.count);
}

// The error is the sum of squares less the squared sum over the count, per component. One pixel at
// 10 and one at 20 give 500 - 900 / 2 = 50, which is 25 for each. The box must not be empty.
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
    // Starting below zero lets a box with no spread at all still choose a component.
    double widest = -1;
    for (int c = 0; c < 3; ++c) {
        const double spread = squares[c] - sum[c] * sum[c] / double(box.count);
        box.error += spread;
        if (spread > widest) {
            widest = spread;
            box.channel = c;
        }
    }
}

// Splits `box` at the median of its widest component; the upper half goes to `upper`.
bool Split(const jColorCounts& counts, Box& box, Box& upper) {
    if (box.keys.size() < 2) return false;
    const int c = box.channel;
    std::sort(box.keys.begin(), box.keys.end(), [&](uint16_t a, uint16_t b) { return Mean(counts[a], c) < Mean(counts[b], c); });
    // Bins go to the lower half while it holds at most half the pixels: counts 3, 2, 5 end with
    // below = 5 and at = 2. The size test leaves the last bin for the upper half.
    uint64_t below = 0;
    size_t at = 0;
    while (at + 1 < box.keys.size() && (below + counts[box.keys[at]].count) * 2 <= box.count) below += counts[box.keys[at++]].count;
    // With counts 6, 1, 1 the first bin alone exceeds half, so at is still 0 here.
    if (at == 0) at = 1;  // both halves keep a bin
    upper.keys.assign(box.keys.begin() + ptrdiff_t(at), box.keys.end());
    box.keys.resize(at);
    // Both halves need a new count, error and channel, because the next choice of box and the next
    // split read them.
    Measure(counts, box);
    Measure(counts, upper);
    return true;
}

}  // namespace

// Begins with one box of all occupied bins and splits until there are count boxes or none can be
// divided. Returns the number of entries written, which can be below count; the rest of palette is
// left untouched.
int jMedianCut(const jColorCounts& counts, RGBQUAD* palette, int count) {
    if (!counts.Ready() || !palette || count <= 0) return 0;
    count = std::min(count, 256);
    std::vector<Box> boxes(1);
    for (int k = 0; k < jColorCounts::Bins; ++k)
        if (counts[k].count) boxes[0].keys.push_back(uint16_t(k));
    if (boxes[0].keys.empty()) return 0;
    Measure(counts, boxes[0]);
    boxes.reserve(size_t(count));
    // The box whose pixels lie farthest from its mean is split next.
    while (int(boxes.size()) < count) {
        // The size of the list stands for no box found yet.
        size_t worst = boxes.size();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].keys.size() > 1 && (worst == boxes.size() || boxes[i].error > boxes[worst].error)) worst = i;
        if (worst == boxes.size()) break;  // every box holds one bin
        Box upper;
        if (!Split(counts, boxes[worst], upper)) break;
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
        // Adding half of n rounds to the nearest value: a sum of 7 over 2 pixels gives 4. Since
        // every box keeps an occupied bin, n is not zero.
        const auto mean = [&](int c) { return BYTE((sum[c] + n / 2) / n); };
        palette[i] = RGBQUAD{mean(2), mean(1), mean(0), 0};
    }
    return int(boxes.size());
}
