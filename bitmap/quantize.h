/// \file
/// A palette for true-colour pictures: their colours counted at the precision they are drawn
/// with (the 12-bit key of four bits of red, green and blue), then cut into at most 256 boxes
/// by median cut, the mean colour of each box becoming one palette entry.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

class jBitmap;

/// How often each colour occurs among the pixels counted, at the 12-bit precision, as the
/// input of jMedianCut. Its 4096 bins (32 bytes each) are allocated when it is made.
class jColorCounts {
public:
    static constexpr int Bins = 4096;  ///< one per 12-bit key: red << 8 | green << 4 | blue, each >> 4
    /// The pixels of one bin and the sums of their true colours.
    struct Bin {
        ///@{
        /// The bin's pixels, then the sums of their red, green and blue (0 to 255 each).
        uint64_t count, red, green, blue;
        ///@}
    };

    /// Counts nothing yet; Ready says whether the bins were had.
    jColorCounts();
    /// Counts one pixel (components 0 to 255).
    void Add(unsigned red, unsigned green, unsigned blue) {
        if (!bins) return;
        Bin& bin = bins[(red >> 4) << 8 | (green >> 4) << 4 | blue >> 4];
        ++bin.count;
        bin.red += red;
        bin.green += green;
        bin.blue += blue;
    }
    /// Every pixel of a bitmap: palette pixels by their entry's colour, 16-bit pixels as 5-5-5
    /// colour, 24- and 32-bit pixels as blue, green, red (a fourth byte is not looked at).
    void AddBitmap(const jBitmap& bitmap);
    /// How many pixels were counted.
    uint64_t Total() const;
    /// The bin of 12-bit key `key` (0 to Bins - 1); only when Ready.
    const Bin& operator[](int key) const { return bins[key]; }
    /// False when the counts could not be allocated (then nothing is counted).
    bool Ready() const { return bins != nullptr; }

private:
    std::unique_ptr<Bin[]> bins;
};

/// Up to `count` colours (1 to 256) that stand for the counted ones, written to palette[0 ..];
/// how many were written (no more than the bins in use; the other entries are left as they are).
int jMedianCut(const jColorCounts& counts, RGBQUAD* palette, int count);
