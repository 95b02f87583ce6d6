/// \file
/// Colour tables for pictures with more colours than a table holds: their colours counted at the
/// precision they are matched with (the 15-bit key of five bits of red, green and blue), then
/// the counted colours taken exactly when they fit, else cut into boxes by median cut, the mean
/// colour of each box becoming one entry.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

class jBitmap;

/// Colours counted by 15-bit key, each bin with the sums of its true colours.
class jColorCounts {
public:
    static constexpr int Bins = 1 << 15;  ///< one per 15-bit key: red << 10 | green << 5 | blue, each >> 3
    /// The pixels of one bin, the sums of their true colours, and the first colour seen in it
    /// (0xRRGGBB) with whether another one followed.
    struct Bin {
        ///@{
        /// The bin's pixels, then the sums of their red, green and blue (0 to 255 each).
        uint64_t count, red, green, blue;
        ///@}
        ///@{
        /// The first colour seen in the bin (0xRRGGBB), and whether another one followed.
        uint32_t color, mixed;
        ///@}
    };

    /// Counts nothing yet; Ready says whether the bins were had.
    jColorCounts();
    /// Counts `weight` pixels of one colour (components 0 to 255).
    void Add(unsigned red, unsigned green, unsigned blue, uint64_t weight = 1) {
        if (!bins) return;
        Bin& bin = bins[(red >> 3) << 10 | (green >> 3) << 5 | blue >> 3];
        const uint32_t color = uint32_t(red << 16 | green << 8 | blue);
        if (bin.count == 0) {
            bin.color = color;
            ++distinct;
        } else if (bin.color != color) {
            bin.mixed = 1;
            if (distinct <= MaxExact) NoteExtra(color);
        }
        bin.count += weight;
        bin.red += red * weight;
        bin.green += green * weight;
        bin.blue += blue * weight;
    }
    /// Every pixel of a bitmap: palette pixels by their entry's colour (a transparent bitmap's
    /// transparent pixels are not shown and not counted), 16-bit pixels as 5-5-5 colour, 24- and
    /// 32-bit pixels as blue, green, red (a fourth byte is not looked at).
    void AddBitmap(const jBitmap& bitmap);
    /// Pixels counted.
    uint64_t Total() const;
    /// One bin by its key.
    const Bin& operator[](int key) const { return bins[key]; }
    /// False when the counts could not be allocated (then nothing is counted).
    bool Ready() const { return bins != nullptr; }
    /// Every distinct colour counted (0xRRGGBB, in no order), while there are no more than
    /// MaxExact of them; false (and `out` empty) when there are more.
    bool ExactColors(uint32_t* out, int& n) const;
    static constexpr int MaxExact = 256;  ///< the most colours ExactColors gives

private:
    // A colour of a bin that already holds another: kept apart while they are few.
    void NoteExtra(uint32_t color);

    std::unique_ptr<Bin[]> bins;
    int distinct = 0;  // colours counted, while no more than MaxExact
    static constexpr int ExtraSlots = 1024;
    std::unique_ptr<uint32_t[]> extras;  // open addressing; empty slots hold 0xFFFFFFFF
};

/// Up to `count` colours (1 to 256) that stand for the counted ones, written to palette[0 ..]:
/// the counted colours themselves when no two share a bin and they fit, else one per box of the
/// median cut, the box whose pixels lie farthest from its mean split first. How many were
/// written (the other entries are left as they are).
int jMedianCut(const jColorCounts& counts, RGBQUAD* palette, int count);

/// A whole 256-entry table for the counted colours: the counted colours exactly when they fit
/// (the `keeps` colours of `keep` first when there is room for them too), else the kept colours
/// first and jMedianCut's for the rest. Entries left over are black. Returns the entries in use.
int jMakeColorTable(const jColorCounts& counts, RGBQUAD* table, const RGBQUAD* keep = nullptr, int keeps = 0);
