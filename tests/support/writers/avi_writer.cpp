/*
 * Builds a complete AVI file in memory from a fixture, and makes, codes and locates the content
 * for it. The stream headers are written first, then one pass over the frames fills the movi data
 * and the index together, so that each offset is taken as its chunk is placed. Pictures from
 * MovingScene can go through EncodeMSRLE, each with its predecessor as `previous`, and then into
 * the fixture's frames. Fixture values are stored as given, so matching sizes, keys and palettes
 * are the caller's concern.
 */
#include "support/writers/avi_writer.h"

#include <algorithm>
#include <cstring>

#include "support/writers/riff_writer.h"

namespace {

Bytes FourCC(const std::string& id) {
    Bytes b;
    PutFourCC(b, id);
    return b;
}

// Two decimal digits and a suffix: 1 with "wb" gives "01wb". Beyond 0 to 99 the characters are no
// longer digits.
std::string Digits(int n, const char* suffix) {
    return std::string{char('0' + n / 10), char('0' + n % 10)} + suffix;
}

}  // namespace

Bytes MakeAVI(const AviFile& fixture) {
    const int frames = int(fixture.frames.size());
    const uint32_t largest = [&] {
        size_t m = 0;
        for (const Bytes& f : fixture.frames) m = std::max(m, f.size());
        return uint32_t(m);
    }();
    const int streams = 1 + int(fixture.sounds.size());

    Bytes avih;
    PutLE32(avih, fixture.microSecPerFrame);
    PutLE32(avih, 0);
    PutLE32(avih, 0);
    PutLE32(avih, fixture.index ? 0x10 : 0);
    // An explicit total may disagree with the real number of frames; the video stream header below
    // still stores the real one.
    PutLE32(avih, uint32_t(fixture.totalFrames < 0 ? frames : fixture.totalFrames));
    PutLE32(avih, 0);
    PutLE32(avih, uint32_t(streams));
    PutLE32(avih, fixture.suggestedBufferSize);
    PutLE32(avih, uint32_t(fixture.width));
    PutLE32(avih, uint32_t(fixture.height));
    for (int i = 0; i < 4; ++i) PutLE32(avih, 0);

    Bytes strh;
    PutFourCC(strh, "vids");
    PutFourCC(strh, fixture.handler);
    PutLE32(strh, 0);  // flags
    PutLE32(strh, 0);  // priority and language
    PutLE32(strh, 0);  // initial frames
    // Scale and rate: the frame rate is 1000000 / microSecPerFrame, so 100000 gives 10 frames a
    // second.
    PutLE32(strh, fixture.microSecPerFrame);
    PutLE32(strh, 1000000);
    PutLE32(strh, 0);
    PutLE32(strh, uint32_t(frames));
    PutLE32(strh, fixture.suggestedBufferSize ? fixture.suggestedBufferSize : largest);
    PutLE32(strh, 0xFFFFFFFF);
    PutLE32(strh, 0);
    for (int i = 0; i < 4; ++i) PutLE16(strh, 0);
    Bytes strf;
    PutLE32(strf, 40);
    PutLE32(strf, uint32_t(fixture.width));
    // A positive height means a bottom-up picture, the row order EncodeMSRLE produces.
    PutLE32(strf, uint32_t(fixture.height));
    PutLE16(strf, 1);
    PutLE16(strf, uint16_t(fixture.bits));
    PutLE32(strf, fixture.compression);
    PutLE32(strf, 0);
    PutLE32(strf, 0);
    PutLE32(strf, 0);
    PutLE32(strf, uint32_t(fixture.colors.size()));
    PutLE32(strf, 0);
    for (const RGBQUAD& c : fixture.colors) strf.insert(strf.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, 0});
    Bytes hdrl = Concat({Chunk("avih", avih), List("strl", Concat({Chunk("strh", strh), Chunk("strf", strf)}))});

    for (size_t s = 0; s < fixture.sounds.size(); ++s) {
        const AviSound& a = fixture.sounds[s];
        // Bytes per sample frame, 4 for 16-bit stereo. It must not be zero, because the stream
        // length below is divided by it.
        const uint32_t block = uint32_t(a.channels * a.bits / 8);
        uint32_t total = 0, biggest = 0;
        for (const Bytes& c : a.chunks) total += uint32_t(c.size()), biggest = std::max(biggest, uint32_t(c.size()));
        Bytes h;
        PutFourCC(h, "auds");
        PutLE32(h, 0);
        PutLE32(h, 0);
        // The 16-bit priority fills the low half of this field, which leaves the language in the
        // high half zero.
        PutLE32(h, a.priority);
        PutLE32(h, 0);
        // With the block as scale and bytes per second as rate, the quotient is the sample rate,
        // and the length counts whole blocks.
        PutLE32(h, block);
        PutLE32(h, block * a.rate);
        PutLE32(h, 0);
        PutLE32(h, total / block);
        PutLE32(h, biggest);
        PutLE32(h, 0xFFFFFFFF);
        PutLE32(h, block);
        for (int i = 0; i < 4; ++i) PutLE16(h, 0);
        Bytes f;
        PutLE16(f, 1);
        PutLE16(f, uint16_t(a.channels));
        PutLE32(f, a.rate);
        PutLE32(f, a.rate * block);
        PutLE16(f, uint16_t(block));
        PutLE16(f, uint16_t(a.bits));
        // The order of the stream lists sets the stream numbers: video is 00 and sound s is s + 1,
        // as the chunk ids below assume.
        hdrl = Concat({hdrl, List("strl", Concat({Chunk("strh", h), Chunk("strf", f)}))});
    }

    // The movi list, and the index entries with offsets from its type field.
    Bytes movi = FourCC("movi");
    Bytes index;
    // The index entry must be made before the chunk is appended, while `into` still ends where the
    // chunk header will start. The first chunk placed directly in movi gets offset 4, just past
    // the type field.
    auto add = [&](const std::string& id, const Bytes& data, bool key, Bytes& into, size_t base) {
        PutFourCC(index, id);
        PutLE32(index, key ? 0x10 : 0);
        PutLE32(index, uint32_t(base + into.size()));
        PutLE32(index, uint32_t(data.size()));
        Bytes c = Chunk(id, data);
        into.insert(into.end(), c.begin(), c.end());
    };
    // A sound with fewer chunks than there are frames simply adds nothing for the later frames.
    auto soundChunk = [&](size_t s, size_t i, Bytes& into, size_t base) {
        if (i < fixture.sounds[s].chunks.size()) add(Digits(int(s) + 1, "wb"), fixture.sounds[s].chunks[i], true, into, base);
    };
    for (int i = 0; i < frames; ++i) {
        const bool key = fixture.keys.empty() || fixture.keys[size_t(i)];
        if (fixture.recLists) {
            // Offsets of chunks inside the list count from the movi type field too.
            Bytes rec = FourCC("rec ");
            // The 8 bytes are the LIST header put in front of `rec` afterwards. In the first list,
            // base is 4 + 8 = 12 and `rec` already holds its 4-byte type, so the first chunk is
            // indexed at 16.
            const size_t base = movi.size() + 8;
            if (fixture.interleave)
                for (size_t s = 0; s < fixture.sounds.size(); ++s) soundChunk(s, size_t(i), rec, base);
            add("00dc", fixture.frames[size_t(i)], key, rec, base);
            Bytes list;
            PutFourCC(list, "LIST");
            PutLE32(list, uint32_t(rec.size()));
            movi.insert(movi.end(), list.begin(), list.end());
            movi.insert(movi.end(), rec.begin(), rec.end());
            continue;
        }
        if (fixture.interleave)
            for (size_t s = 0; s < fixture.sounds.size(); ++s) soundChunk(s, size_t(i), movi, 0);
        add("00dc", fixture.frames[size_t(i)], key, movi, 0);
    }
    // Interleaving has used up one chunk per frame, so only the surplus is left: with 10 frames
    // and 12 chunks, numbers 10 and 11. Otherwise each stream follows whole. These chunks go
    // straight into movi even when "rec " lists are on.
    for (size_t s = 0; s < fixture.sounds.size(); ++s)
        for (size_t i = fixture.interleave ? size_t(frames) : 0; i < fixture.sounds[s].chunks.size(); ++i) soundChunk(s, i, movi, 0);

    Bytes moviList;
    PutFourCC(moviList, "LIST");
    // The size includes the "movi" type, already at the front of the data, but not this 8-byte
    // header.
    PutLE32(moviList, uint32_t(movi.size()));
    moviList.insert(moviList.end(), movi.begin(), movi.end());
    Bytes body = Concat({List("hdrl", hdrl), moviList});
    if (fixture.index) body = Concat({body, Chunk("idx1", index)});
    return Form("AVI ", body);
}

Bytes EncodeMSRLE(const Indices& frame, int width, int height, const Indices* previous) {
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        const BYTE* row = frame.data() + size_t(y) * size_t(width);
        // An unchanged row emits only its line end, so the decoder moves up and keeps the pixels
        // it has.
        const bool same = previous && std::equal(row, row + width, previous->data() + size_t(y) * size_t(width));
        if (!same) {
            int i = 0;
            while (i < width) {
                int run = 1;
                while (i + run < width && run < 255 && row[i + run] == row[i]) ++run;
                // Literal counts below 3 are not available, so a tail of one or two pixels is
                // written as runs even when they differ: 5, 6 becomes 1 5 1 6.
                if (run >= 3 || width - i < 3) {
                    out.insert(out.end(), {BYTE(run), row[i]});
                    i += run;
                    continue;
                }
                int n = 0;
                while (i + n < width && n < 255 &&
                       !(i + n + 2 < width && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
                    ++n;
                // After a zero byte, 1 and 2 mean end of picture and a position jump, so a short
                // literal is stretched to 3. The row 1 2 2 2 2 gives the literal 1 2 2, then a run
                // of two. At least 3 pixels remain here, so the second limit can't undo this.
                n = std::max(n, 3);
                n = std::min(n, width - i);
                out.insert(out.end(), {0, BYTE(n)});
                out.insert(out.end(), row + i, row + i + n);
                // Literal data is padded to an even number of bytes; the count excludes the
                // padding.
                if (n & 1) out.push_back(0);
                i += n;
            }
        }
        // Row 0 is coded last and closes the picture with 0 1; the other rows end with 0 0.
        out.insert(out.end(), {0, BYTE(y == 0 ? 1 : 0)});
    }
    return out;
}

std::vector<Indices> MovingScene(int width, int height, int count, int colors) {
    std::vector<Indices> frames;
    for (int f = 0; f < count; ++f) {
        Indices p(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Stripes are 3 pixels wide and shift one pixel left per frame; `colors` must be 1
                // to 256 for the index to fit a byte.
                int v = ((x + f) / 3 + y / 5) % colors;
                // The 8 by 6 square moves 3 right and 2 down per frame. Its corner wraps round,
                // but its body is cut off at the right and bottom edges.
                const int sx = (f * 3) % width, sy = (f * 2) % height;
                if (x >= sx && x < sx + 8 && y >= sy && y < sy + 6) v = (f * 7 + 11) % colors;
                p[size_t(y) * size_t(width) + size_t(x)] = BYTE(v);
            }
        frames.push_back(p);
    }
    return frames;
}

// Scans byte by byte without following chunk sizes, so equal bytes inside chunk data match too.
// For a list type such as "movi" the result is the type field, 8 bytes after "LIST". Gives npos
// when nothing matches.
size_t FindFourCC(const Bytes& file, const char* id, size_t from) {
    for (size_t i = from; i + 4 <= file.size(); ++i)
        if (std::memcmp(&file[i], id, 4) == 0) return i;
    return std::string::npos;
}
