// The GIF coder: LZW with a string tree, sub-blocks, tables and the blocks of the file.
#include "platform/gif_writer.h"

#include <algorithm>
#include <cstddef>

namespace {

// Low byte first, the byte order of GIF's 16-bit fields: 640 (0x280) goes out as 0x80, 0x02. Bits
// above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The table's size as written: a power of two from 2 to 256, and its size field.
int TableBits(size_t colors) {
    // Starts at 1 because the smallest table has two entries, so 0 or 1 colours also give 1. Five
    // colours give 3 (eight entries); more than 256 still give 8.
    int bits = 1;
    while ((size_t(1) << bits) < colors && bits < 8) ++bits;
    return bits;
}

// Pads with black up to the power of two that the size field announces, since a reader skips
// exactly that many entries. Colours past the 256th are not written.
void PutTable(std::vector<uint8_t>& out, const std::vector<uint32_t>& colors) {
    const size_t n = size_t(1) << TableBits(colors.size());
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = i < colors.size() ? colors[i] : 0;
        out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
}

// Codes of growing width, least significant bit first.
class BitPacker {
public:
    void Put(unsigned code, int size) {
        // Fewer than 8 bits are left over from the previous call, so a 12-bit code needs at most
        // 19 bits here and cannot overflow the 32.
        bits |= uint32_t(code) << count;
        count += size;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Pads the last partial byte with zero bits. It moves the buffer out, so a packer serves for
    // one stream only.
    std::vector<uint8_t> Finish() {
        if (count > 0) bytes.push_back(uint8_t(bits));
        return std::move(bytes);
    }

private:
    std::vector<uint8_t> bytes;
    // The low `count` bits are those not yet written out; newer codes sit above older ones.
    uint32_t bits = 0;
    int count = 0;
};

}  // namespace

int CodeSizeFor(size_t colors) { return std::max(2, TableBits(colors)); }

std::vector<uint8_t> EncodeLZW(const uint8_t* pixels, size_t count, int minimumSize) {
    return EncodeLZW(pixels, nullptr, count, minimumSize);
}

// Greedy matching: `prefix` is the code of the longest known string ending at the current pixel,
// and it is written only when no child continues it. Pixels must be below `clear`, as larger
// values would collide with the control codes and table entries.
std::vector<uint8_t> EncodeLZW(const uint8_t* pixels, const uint8_t* alternatives, size_t count, int minimumSize) {
    constexpr unsigned maxCodes = 4096, none = 0xFFFF;
    const unsigned clear = 1u << minimumSize, end = clear + 1;
    // The string table as a tree: each entry's first child and next sibling, and its last pixel.
    std::vector<uint16_t> child(maxCodes, none), sibling(maxCodes, none);
    std::vector<uint8_t> suffix(maxCodes);
    BitPacker out;
    int size = minimumSize + 1;
    unsigned next = clear + 2;
    auto reset = [&] {
        // Clearing the child links is enough to empty the tree: an entry's suffix and sibling are
        // written anew before anything links to it.
        std::fill(child.begin(), child.end(), none);
        size = minimumSize + 1;
        next = clear + 2;
    };
    out.Put(clear, size);
    if (count == 0) {
        out.Put(end, size);
        return out.Finish();
    }
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < count; ++i) {
        const uint8_t c = pixels[i];
        unsigned k = child[prefix];
        while (k != none && suffix[k] != c) k = sibling[k];
        // The pixel's own index is tried first, the alternative only when that fails. A new entry
        // and the string after it always start from the pixel's own index.
        if (k == none && alternatives && alternatives[i] != c) {
            const uint8_t other = alternatives[i];
            k = child[prefix];
            while (k != none && suffix[k] != other) k = sibling[k];
        }
        if (k != none) {
            prefix = k;
            continue;
        }
        out.Put(prefix, size);
        // The decoder learns this entry one code later, and widens its codes when its next
        // free entry reaches the width's limit; the coder widens one entry later to match.
        suffix[next] = c;
        child[next] = none;
        sibling[next] = child[prefix];
        child[prefix] = uint16_t(next);
        ++next;
        // With a minimum size of 2, codes start at 3 bits and entries at 6. Adding entry 7 makes
        // `next` 8 and keeps 3 bits; adding entry 8 makes it 9, and the next code takes 4.
        if (next > (1u << size) && size < 12) ++size;
        if (next == maxCodes) {
            // The clear code still goes out at the old width; only the codes after it use the
            // starting width. `prefix` has been written already, so no pixel is lost.
            out.Put(clear, size);
            reset();
        }
        prefix = c;
    }
    out.Put(prefix, size);
    // The decoder adds an entry for this last code too, which may widen the end code.
    if (next < maxCodes && next + 1 > (1u << size) && size < 12) ++size;
    out.Put(end, size);
    return out.Finish();
}

// 600 bytes become blocks of 255, 255 and 90, then the zero terminator. Empty data gives the
// terminator alone.
void AppendSubBlocks(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
}

// Needs at least width × height pixels. Ten rows come out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; in a
// very low image the passes that start below its last row add nothing.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    out.reserve(pixels.size());
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            out.insert(out.end(), pixels.begin() + std::ptrdiff_t(y) * width, pixels.begin() + std::ptrdiff_t(y + 1) * width);
    return out;
}

void AppendGIFHead(std::vector<uint8_t>& out, const GifPicture& picture) {
    out.insert(out.end(), {'G', 'I', 'F', '8', '9', 'a'});
    Put16(out, unsigned(picture.width));
    Put16(out, unsigned(picture.height));
    const bool global = !picture.globalColors.empty();
    // Bit 7 announces the table and the low three bits hold its size field less one: 256 colours
    // give 0xF7, no table 0x70.
    out.push_back(uint8_t((global ? 0x80 : 0) | 0x70 | (global ? TableBits(picture.globalColors.size()) - 1 : 0)));
    out.push_back(uint8_t(picture.background));
    out.push_back(0);
    if (global) PutTable(out, picture.globalColors);
    if (picture.loops >= 0) {
        out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
        Put16(out, unsigned(picture.loops));
        out.push_back(0);
    }
    if (!picture.comment.empty()) {
        out.insert(out.end(), {0x21, 0xFE});
        AppendSubBlocks(out, std::vector<uint8_t>(picture.comment.begin(), picture.comment.end()));
    }
}

void AppendGIFFrame(std::vector<uint8_t>& out, const GifFrame& f, size_t globalColors) {
    if (f.control) {
        // The disposal method sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2
        // with a transparent index gives 9.
        out.insert(out.end(), {0x21, 0xF9, 4, uint8_t((f.disposal & 7) << 2 | (f.transparent >= 0 ? 1 : 0))});
        Put16(out, unsigned(f.delay));
        out.push_back(uint8_t(f.transparent >= 0 ? f.transparent : 0));
        out.push_back(0);
    }
    out.push_back(0x2C);
    Put16(out, unsigned(f.left));
    Put16(out, unsigned(f.top));
    Put16(out, unsigned(f.width));
    Put16(out, unsigned(f.height));
    const bool local = !f.localColors.empty();
    out.push_back(uint8_t((local ? 0x80 | (TableBits(f.localColors.size()) - 1) : 0) | (f.interlaced ? 0x40 : 0)));
    if (local) PutTable(out, f.localColors);
    const size_t colors = local ? f.localColors.size() : std::max<size_t>(globalColors, 2);
    // Must come from the same table the reader will use, as every index has to fit below the clear
    // code.
    const int minimumSize = CodeSizeFor(colors);
    out.push_back(uint8_t(minimumSize));
    if (f.interlaced) {
        const std::vector<uint8_t> rows = InterlaceRows(f.pixels, f.width, f.height);
        // Alternatives go through the same reordering so that entry i still belongs to pixel i. A
        // list of another length is ignored.
        const std::vector<uint8_t> others = f.alternatives.size() == f.pixels.size()
                                                ? InterlaceRows(f.alternatives, f.width, f.height)
                                                : std::vector<uint8_t>();
        AppendSubBlocks(out, EncodeLZW(rows.data(), others.empty() ? nullptr : others.data(), rows.size(), minimumSize));
    } else {
        const bool others = f.alternatives.size() == f.pixels.size();
        AppendSubBlocks(out, EncodeLZW(f.pixels.data(), others ? f.alternatives.data() : nullptr, f.pixels.size(), minimumSize));
    }
}

std::vector<uint8_t> EncodeGIF(const GifPicture& picture) {
    std::vector<uint8_t> out;
    AppendGIFHead(out, picture);
    for (const GifFrame& f : picture.frames) AppendGIFFrame(out, f, picture.globalColors.size());
    if (picture.trailer) out.push_back(0x3B);
    return out;
}
