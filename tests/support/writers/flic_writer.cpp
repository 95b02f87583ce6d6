/*
 * Codes pictures into FLIC chunks and assembles them into a file, all numbers little-endian. The
 * chunk coders return payloads only; EncodeFLIC adds the file, frame and chunk headers. Counts and
 * sizes known only at the end are reserved as zeros, remembered by offset and overwritten later
 * with Set16 or Set32. Deltas assume that the `from` picture is on the screen, so the frames of
 * EncodeAnimation work only in their order.
 */
#include "support/writers/flic_writer.h"

#include <algorithm>
#include <cstddef>

namespace {

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Overwrites bytes that must already exist; it never grows the vector.
void Set16(std::vector<uint8_t>& out, size_t at, unsigned v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Set16(out, at, v & 0xFFFF);
    Set16(out, at + 2, v >> 16);
}

// One row as byte-run packets: runs of three or more equal bytes repeated, the rest literal.
void ByteRunRow(std::vector<uint8_t>& out, const uint8_t* row, int width) {
    const size_t countAt = out.size();
    out.push_back(0);
    unsigned packets = 0;
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < 127 && row[x + run] == row[x]) ++run;
        // In this chunk a positive count repeats one byte and a negative one precedes literals,
        // the reverse of the delta chunks.
        if (run >= 3) {
            out.push_back(uint8_t(run));
            out.push_back(row[x]);
            x += run;
        } else {
            // The literal stops just before three equal bytes, where a run pays off. It takes at
            // least one pixel, since three equal ones here would have been a run, so the loop
            // always advances.
            int n = 0;
            while (x + n < width && n < 127 &&
                   !(x + n + 2 < width && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
                ++n;
            // The negative count is stored in two's complement: 5 literal pixels give 251.
            out.push_back(uint8_t(-n));
            out.insert(out.end(), row + x, row + x + n);
            x += n;
        }
        ++packets;
    }
    out[countAt] = uint8_t(packets);
}

}  // namespace

// Type 11 holds 64-level colours and type 4 holds 256-level ones. A single packet covers the whole
// palette, its count byte of 0 standing for 256.
FlicChunk ColorChunk(const std::vector<uint32_t>& colors, bool levels64) {
    FlicChunk c{uint16_t(levels64 ? 11 : 4), {}};
    Put16(c.data, 1);
    c.data.push_back(0);  // skip none
    c.data.push_back(0);  // 256 entries
    for (int i = 0; i < 256; ++i) {
        // Missing entries become black, and colours past 256 are ignored.
        const uint32_t rgb = i < int(colors.size()) ? colors[size_t(i)] : 0;
        // Dropping two bits maps 0 to 255 onto 0 to 63: 0xFF8040 becomes 63, 32, 16.
        const int shift = levels64 ? 2 : 0;
        c.data.insert(c.data.end(), {uint8_t((rgb >> 16 & 0xFF) >> shift), uint8_t((rgb >> 8 & 0xFF) >> shift),
                                     uint8_t((rgb & 0xFF) >> shift)});
    }
    return c;
}

FlicChunk BlackChunk() { return FlicChunk{13, {}}; }

FlicChunk ByteRunChunk(const std::vector<uint8_t>& picture, int width, int height) {
    FlicChunk c{15, {}};
    for (int y = 0; y < height; ++y) ByteRunRow(c.data, picture.data() + std::ptrdiff_t(y) * width, width);
    return c;
}

// The pixels are copied uncoded, so `picture` must hold exactly width × height of them.
FlicChunk LiteralChunk(const std::vector<uint8_t>& picture) { return FlicChunk{16, picture}; }

// Works on pairs of pixels and stores only rows that differ. Each such row has optional words for
// skipped rows and an odd last pixel, then the packet count and the packets.
FlicChunk DeltaFLCChunk(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, int width, int height) {
    FlicChunk c{7, {}};
    Put16(c.data, 0);  // the line count, set at the end
    unsigned lines = 0;
    int skipped = 0;
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = from.data() + std::ptrdiff_t(y) * width;
        const uint8_t* b = to.data() + std::ptrdiff_t(y) * width;
        if (std::equal(a, a + width, b)) {
            ++skipped;
            continue;
        }
        // Skipped rows go in as a negative word, written only once a changed row follows: 3 rows
        // give 0xFFFD. Unchanged rows at the bottom therefore leave no trace.
        if (skipped) Put16(c.data, unsigned(-skipped) & 0xFFFF);
        skipped = 0;
        // With an odd width the last pixel belongs to no pair, so it gets a word of its own with
        // the top bit set: the value 7 gives 0x8007. It must come before the packet count, which
        // may then be 0.
        if (width & 1 && a[width - 1] != b[width - 1]) Put16(c.data, 0x8000u | b[width - 1]);
        const size_t countAt = c.data.size();
        Put16(c.data, 0);
        unsigned packets = 0;
        int p = 0, last = 0;  // pair index, and the pixel after the last packet
        auto same = [&](int q) { return a[2 * q] == b[2 * q] && a[2 * q + 1] == b[2 * q + 1]; };
        while (p < pairs) {
            if (same(p)) {
                ++p;
                continue;
            }
            // Column skips longer than a byte take empty packets.
            while (2 * p - last > 255) {
                c.data.insert(c.data.end(), {255, 0});
                last += 255;
                ++packets;
            }
            c.data.push_back(uint8_t(2 * p - last));
            // The run looks only at the new picture, so it may cover pairs that did not change;
            // rewriting them with the same value does no harm.
            int run = 1;
            while (p + run < pairs && run < 127 && b[2 * (p + run)] == b[2 * p] && b[2 * (p + run) + 1] == b[2 * p + 1]) ++run;
            if (run >= 2) {
                c.data.push_back(uint8_t(-run));
                c.data.insert(c.data.end(), {b[2 * p], b[2 * p + 1]});
            } else {
                int n = 0;
                while (p + n < pairs && n < 127 && !same(p + n)) ++n;
                // Counts are in pairs, so n is followed by 2n bytes. The pair at p differs, so n
                // is at least 1.
                c.data.push_back(uint8_t(n));
                c.data.insert(c.data.end(), b + 2 * p, b + 2 * (p + n));
                run = n;
            }
            p += run;
            last = 2 * p;
            ++packets;
        }
        Set16(c.data, countAt, packets);
        ++lines;
    }
    // Only rows with packets count here, not the skipped ones.
    Set16(c.data, 0, lines);
    return c;
}

// Codes one continuous band from the first changed row to the last. Unchanged rows inside it still
// take a zero packet count: changes in rows 3 and 7 give a start of 3, 5 rows, and a single 0 for
// each of rows 4 to 6.
FlicChunk DeltaFLIChunk(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to, int width, int height) {
    FlicChunk c{12, {}};
    int first = 0, last = height - 1;
    auto same = [&](int y) {
        return std::equal(from.begin() + std::ptrdiff_t(y) * width, from.begin() + std::ptrdiff_t(y + 1) * width,
                          to.begin() + std::ptrdiff_t(y) * width);
    };
    while (first < height && same(first)) ++first;
    while (last >= first && same(last)) --last;
    // Equal pictures give start 0 and a row count of 0, and the loop below does not run.
    if (first > last) first = last = 0, last = -1;
    Put16(c.data, unsigned(first));
    Put16(c.data, unsigned(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const uint8_t* a = from.data() + std::ptrdiff_t(y) * width;
        const uint8_t* b = to.data() + std::ptrdiff_t(y) * width;
        const size_t countAt = c.data.size();
        c.data.push_back(0);
        unsigned packets = 0;
        int x = 0, after = 0;  // after: the pixel after the last packet
        for (;;) {
            while (x < width && a[x] == b[x]) ++x;
            if (x >= width) break;
            // Column skips longer than a byte are bridged by copying one unchanged pixel.
            while (x - after > 255) {
                c.data.insert(c.data.end(), {255, 1, b[after + 255]});
                after += 256;
                ++packets;
            }
            c.data.push_back(uint8_t(x - after));
            int run = 1;
            while (x + run < width && run < 127 && b[x + run] == b[x]) ++run;
            if (run >= 3) {
                c.data.push_back(uint8_t(-run));
                c.data.push_back(b[x]);
            } else {
                int n = 0;
                while (x + n < width && n < 127 && a[x + n] != b[x + n]) ++n;
                // A run of two is too short to repeat, but both its pixels are taken even if the
                // second is unchanged.
                n = std::max(n, run);
                c.data.push_back(uint8_t(n));
                c.data.insert(c.data.end(), b + x, b + x + n);
                run = n;
            }
            x += run;
            after = x;
            // From 240, a byte has room for 15 more packets, or 1905 pixels at 127 each. These
            // start where the last packet ended, so their skips are 0.
            if (++packets >= 240) {
                // The packet count is a byte: the rest of the row goes literally.
                while (after < width) {
                    const int n = std::min(127, width - after);
                    c.data.insert(c.data.end(), {0, uint8_t(n)});
                    c.data.insert(c.data.end(), b + after, b + after + n);
                    after += n;
                    ++packets;
                }
                break;
            }
        }
        c.data[countAt] = uint8_t(packets);
    }
    return c;
}

std::vector<uint8_t> EncodeFLIC(const FlicAnimation& fixture) {
    std::vector<uint8_t> out(128, 0);
    // The ring frame is not counted, and the test for an empty list keeps the subtraction from
    // wrapping round.
    const size_t count = fixture.frameCount >= 0 ? size_t(fixture.frameCount) : fixture.frames.empty() ? 0 : fixture.frames.size() - 1;
    Set16(out, 4, fixture.flc ? 0xAF12 : 0xAF11);
    Set16(out, 6, unsigned(count));
    Set16(out, 8, unsigned(fixture.width));
    Set16(out, 10, unsigned(fixture.height));
    Set16(out, 12, 8);
    Set32(out, 16, fixture.speed);
    std::vector<size_t> starts;
    for (const FlicFrame& frame : fixture.frames) {
        starts.push_back(out.size());
        const size_t at = out.size();
        // The 16 header bytes are reserved now and filled in once the chunks have fixed the
        // frame's size.
        out.resize(at + 16, 0);
        for (const FlicChunk& chunk : frame) {
            // Chunk sizes include their own 6-byte header, so a black chunk has size 6; the frame
            // size likewise includes its 16 bytes.
            Put32(out, uint32_t(chunk.data.size() + 6));
            Put16(out, chunk.type);
            out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        }
        Set32(out, at, uint32_t(out.size() - at));
        Set16(out, at + 4, 0xF1FA);
        Set16(out, at + 6, unsigned(frame.size()));
    }
    Set32(out, 0, uint32_t(out.size()));
    // FLC headers store where the first two frames start, so that a player can loop from the ring
    // frame straight to the second one.
    if (fixture.flc && !starts.empty()) {
        Set32(out, 80, uint32_t(starts[0]));
        if (starts.size() > 1) Set32(out, 84, uint32_t(starts[1]));
    }
    return out;
}

// N pictures make N + 1 frames, with N stored in the header. Only the first frame sets colours, so
// all pictures share one palette: 64 levels for FLI, 256 for FLC. With no pictures the result is
// the 128-byte header alone.
std::vector<uint8_t> EncodeAnimation(bool flc, int width, int height, uint32_t speed, const std::vector<uint32_t>& colors,
                                     const std::vector<std::vector<uint8_t>>& pictures) {
    FlicAnimation fixture;
    fixture.flc = flc;
    fixture.width = width;
    fixture.height = height;
    fixture.speed = speed;
    if (pictures.empty()) return EncodeFLIC(fixture);
    auto delta = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return flc ? DeltaFLCChunk(a, b, width, height) : DeltaFLIChunk(a, b, width, height);
    };
    fixture.frames.push_back({ColorChunk(colors, !flc), ByteRunChunk(pictures[0], width, height)});
    for (size_t i = 1; i < pictures.size(); ++i) fixture.frames.push_back({delta(pictures[i - 1], pictures[i])});
    fixture.frames.push_back({delta(pictures.back(), pictures[0])});
    return EncodeFLIC(fixture);
}
