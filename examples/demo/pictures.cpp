/*
 * Draws the demo's pictures and animations by formula and returns each as the bytes of a finished
 * file. The drawing functions fill row-major arrays of palette indices, top row first, and a
 * writer then packs them as BMP, PCX, AVI, GIF or FLC. All of them use the palette from
 * DemoPalette, so the index ranges written by the drawing code and the ranges filled there must
 * change together. Index 0 is kept free as the transparent entry. Nothing is stored between calls,
 * and an animation frame depends only on its number and the frame count.
 */
#include "pictures.h"

#include "support/writers/flic_writer.h"
#include "platform/gif_writer.h"
#include "support/writers/put_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// An 8-bit bottom-up BMP with a 256-entry palette; `pixels` is row-major, top row first.
std::vector<unsigned char> Bmp(int width, int height, const std::vector<Rgb>& palette, const std::vector<unsigned char>& pixels) {
    // BMP rows fill whole 4-byte units: a width of 62 gives a stride of 64, while 48 stays 48.
    const uint32_t stride = (uint32_t(width) + 3) & ~3u;
    // File header, info header and 256 four-byte colours make 1078 bytes, where the pixels begin.
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<unsigned char> out;
    out.reserve(offset + stride * uint32_t(height));
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + stride * uint32_t(height));
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    // A positive height declares the rows bottom-up, which is why the pixel loop below runs from
    // the last row to the first.
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);  // uncompressed
    Put32(out, stride * uint32_t(height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 256);
    Put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        // A shorter palette is filled up with black, because the pixel offset counts on 256
        // entries.
        Rgb c = i < int(palette.size()) ? palette[size_t(i)] : Rgb{0, 0, 0};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) out.push_back(pixels[size_t(y) * size_t(width) + size_t(x)]);
        for (uint32_t pad = uint32_t(width); pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

// One palette for every demo picture, so that they can share the stage: sky 0-79, the scene's
// own colours 80-95, water 96-127, hills 128-223, sun and ball shades 224-255.
std::vector<Rgb> DemoPalette() {
    std::vector<Rgb> palette(256);
    for (int i = 0; i < 80; ++i) {  // sky: deep blue to pale near the horizon
        double t = i / 79.0;
        palette[size_t(i)] = Rgb{static_cast<unsigned char>(20 + 150 * t), static_cast<unsigned char>(40 + 160 * t),
                                 static_cast<unsigned char>(110 + 140 * t)};
    }
    for (int i = 0; i < DemoSceneColourCount; ++i) {
        // Packed as 0xRRGGBB; the casts keep the low byte after each shift.
        const uint32_t c = DemoSceneColours[i];
        palette[size_t(DemoSceneColourFirst + i)] = Rgb{static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                                        static_cast<unsigned char>(c)};
    }
    for (int i = 0; i < DemoWaterCount; ++i) {  // water: one swell of blues, dark to light and back
        // A raised cosine: 0 at the first entry, 1 halfway, and nearly 0 again at the last. The
        // last entry therefore meets the first without a jump, and the range can be rotated with
        // no visible seam.
        double t = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / DemoWaterCount);
        palette[size_t(DemoWaterFirst + i)] =
            Rgb{static_cast<unsigned char>(20 + 120 * t * t), static_cast<unsigned char>(70 + 130 * t),
                static_cast<unsigned char>(130 + 110 * t)};
    }
    for (int i = 0; i < 96; ++i) {  // hills: dark to light green
        double t = i / 95.0;
        palette[size_t(128 + i)] = Rgb{static_cast<unsigned char>(20 + 70 * t), static_cast<unsigned char>(70 + 120 * t),
                                       static_cast<unsigned char>(30 + 40 * t)};
    }
    for (int i = 0; i < 32; ++i) {  // warm shades: dark red to a yellow highlight
        double t = i / 31.0;
        palette[size_t(224 + i)] = Rgb{static_cast<unsigned char>(120 + 135 * t), static_cast<unsigned char>(30 + 200 * t),
                                       static_cast<unsigned char>(20 + 100 * t * t)};
    }
    return palette;
}

// A shaded ball in a bevelled green frame, or, unframed, on entry 0 (no picture's colour, for
// showing it transparent).
std::vector<unsigned char> BallPixels(int size, bool framed = true) {
    std::vector<unsigned char> pixels(size_t(size) * size_t(size));
    // The 3 pixels taken off leave room for the frame: a size of 48 gives a radius of 21. The size
    // has to be above 6 for the radius to be positive.
    double r = size / 2.0 - 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance to the nearest border, 0 on the outermost pixels. Those below 3 form the
            // frame, light (215) above the rising diagonal and dark (135) below it, which gives
            // the bevel; 170 fills the inside.
            int edge = std::min({x, y, size - 1 - x, size - 1 - y});
            unsigned char index = static_cast<unsigned char>(!framed ? 0 : edge < 3 ? (x + y < size ? 215 : 135) : 170);
            double dx = (x + 0.5 - size / 2.0) / r, dy = (y + 0.5 - size / 2.0) / r;
            double d = dx * dx + dy * dy;
            if (d <= 1.0) {
                // Height of the unit sphere over this pixel; with dx and dy it is the surface
                // normal. The test above keeps the root's argument from going negative.
                double nz = std::sqrt(1.0 - d);  // lit from the upper left
                double light = std::clamp(0.2 + 0.8 * (-0.5 * dx - 0.5 * dy + 0.7 * nz), 0.0, 1.0);
                // Light 0 gives entry 224 and light 1 gives 255, so the ball stays within the warm
                // shades.
                index = static_cast<unsigned char>(224 + std::lround(light * 31));
            }
            pixels[size_t(y) * size_t(size) + size_t(x)] = index;
        }
    return pixels;
}

}  // namespace

std::vector<unsigned char> MakeLandscapeBMP(int width, int height) {
    std::vector<Rgb> palette = DemoPalette();

    std::vector<unsigned char> pixels(size_t(width) * size_t(height));
    // The sun is placed and sized in proportion to the picture, whereas the waves below have a
    // fixed length in pixels, so a wider picture shows more hills rather than wider ones.
    const double sunX = width * 0.75, sunY = height * 0.25, sunR = height * 0.08;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A boundary is the y of the skyline in this column, and y grows downwards. The tests
            // below run from the nearest layer to the farthest, river, hill, far hill, sky, so
            // that a nearer layer hides what lies behind it.
            double hill = height * (0.62 + 0.06 * std::sin(x * 0.013) + 0.04 * std::sin(x * 0.037 + 1.3));
            double farHill = height * (0.55 + 0.05 * std::sin(x * 0.009 + 2.0));
            // A river along the bottom whose ripples are drawn in the water entries one after
            // another, so that turning those entries round makes it flow.
            double river = height * (0.88 + 0.02 * std::sin(x * 0.011 + 0.4));
            unsigned char index;
            if (y >= river) {
                double depth = y - river;
                double ripple = x / (1.5 + depth * 0.06) + 4.0 * std::sin(depth * 0.45 + x * 0.021) + depth * 0.8;
                // The remainder of a negative number is negative in C++, so the count is added and
                // the remainder taken again. With 32 entries a floor of -3 becomes 29, and 35
                // becomes 3; the index cannot leave the water range.
                index = static_cast<unsigned char>(DemoWaterFirst + (int(std::floor(ripple)) % DemoWaterCount + DemoWaterCount) % DemoWaterCount);
            } else if (y >= hill) {
                // The near hill uses the lighter greens from 176, capped at 223, the last one.
                // Without the cap a tall picture would run on into the warm shades.
                index = static_cast<unsigned char>(128 + 48 + std::min(47.0, (y - hill) * 0.3));
            } else if (y >= farHill) {
                // The far hill keeps to the darker greens, 128 to 168, which sets it off from the
                // near one.
                index = static_cast<unsigned char>(128 + std::min(40.0, (y - farHill) * 0.8));
            } else {
                double dx = x - sunX, dy = y - sunY;
                double sun = std::sqrt(dx * dx + dy * dy);
                // The disc goes from 240 at its rim to 255 halfway in and stays there. Outside it
                // the sky is clamped to start at 1, because entry 0 belongs to no picture.
                if (sun < sunR)
                    index = static_cast<unsigned char>(240 + std::min(15.0, (sunR - sun) / sunR * 30));
                else
                    index = static_cast<unsigned char>(std::clamp(y * 79.0 / farHill, 1.0, 79.0));
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = index;
        }
    return Bmp(width, height, palette, pixels);
}

std::vector<unsigned char> MakeMountainsBMP(int width, int height) {
    std::vector<unsigned char> pixels(size_t(width) * size_t(height));
    const double moonX = width * 0.22, moonY = height * 0.2, moonR = height * 0.06;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Jagged ridges: two saw-tooth chains of peaks, the nearer one lower and lighter.
            double far = height * (0.45 + 0.12 * std::fabs(std::fmod(x * 0.011, 2.0) - 1.0));
            // The inner expression is a triangle wave from 1 down to 0 and back, over 2 / 0.007,
            // about 286 pixels. At 0 the ridge is highest, at 0.6 of the height, and at 1 lowest,
            // at 0.75. In column 0 it is 0.5, so with 480 rows the ridge lies at row 324.
            double near = height * (0.6 + 0.15 * std::fabs(std::fmod(x * 0.007 + 0.5, 2.0) - 1.0));
            unsigned char index;
            if (y >= near) {
                // Greens 188 to 223 for the near ridge, against 128 to 158 for the far one.
                index = static_cast<unsigned char>(128 + 60 + std::min(35.0, (y - near) * 0.25));
            } else if (y >= far) {
                index = static_cast<unsigned char>(128 + std::min(30.0, (y - far) * 0.5));
            } else {
                double dx = x - moonX, dy = y - moonY;
                // A hash of the position picks about one pixel in 1009, so the stars look
                // scattered yet fall on the same pixels in each run. The arithmetic is unsigned
                // because it is meant to wrap.
                bool star = ((unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u)) % 1009 == 0;
                if (std::sqrt(dx * dx + dy * dy) < moonR)
                    index = 250;
                else
                    index = static_cast<unsigned char>(star ? 79 : std::clamp(y * 32.0 / far, 1.0, 32.0));  // a night sky
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = index;
        }
    return Bmp(width, height, DemoPalette(), pixels);
}

std::vector<unsigned char> MakeBallBMP(int size) { return Bmp(size, size, DemoPalette(), BallPixels(size)); }

std::vector<unsigned char> MakeBallPCX(int size) {
    std::vector<unsigned char> out;
    out.push_back(10);  // manufacturer
    out.push_back(5);   // version
    out.push_back(1);   // run-length encoded
    out.push_back(8);   // bits per pixel per plane
    Put16(out, 0);
    Put16(out, 0);
    // PCX stores the last column and row, not the size, hence the 1 taken off.
    Put16(out, unsigned(size - 1));
    Put16(out, unsigned(size - 1));
    Put16(out, 72);
    Put16(out, 72);
    for (int i = 0; i < 48; ++i) out.push_back(0);  // 16-colour palette (unused)
    out.push_back(0);
    out.push_back(1);  // planes
    // PCX scan lines have an even length: 47 pixels take 48 bytes, the last one padding.
    unsigned bytesPerLine = unsigned(size + (size & 1));
    Put16(out, bytesPerLine);
    Put16(out, 1);
    while (out.size() < 128) out.push_back(0);
    std::vector<unsigned char> pixels = BallPixels(size);
    for (int y = 0; y < size; ++y) {
        // Each row is packed by itself, so no run crosses the end of a line.
        std::vector<unsigned char> line(pixels.begin() + long(y) * size, pixels.begin() + long(y + 1) * size);
        line.resize(bytesPerLine, 0);
        for (size_t x = 0; x < line.size();) {
            size_t run = 1;
            while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
            // A byte with its top two bits set is a run length, its low six bits the count, so a
            // run ends at 63. A single pixel of 0xC0 or more needs a count of its own to be read
            // as a colour: 200 is written as C1 C8, while a lone 170 goes out as it is.
            if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<unsigned char>(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    // The marker for a 256-colour palette. Readers look for it 769 bytes before the end of the
    // file, so nothing may follow the 768 colour bytes.
    out.push_back(12);
    for (const Rgb& c : DemoPalette()) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

namespace {


// A RIFF chunk (or, with a list type, a LIST or the RIFF form) around `data`, padded to even.
std::vector<unsigned char> Wrap(const char* id, const std::vector<unsigned char>& data, const char* type = nullptr) {
    std::vector<unsigned char> out;
    PutId(out, id);
    // The size counts the list type but not the padding byte: 3 bytes of data give a size of 3 and
    // take 4. The type has 4 bytes, so the parity of the data alone decides the padding.
    Put32(out, uint32_t(data.size() + (type ? 4 : 0)));
    if (type) PutId(out, type);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

void Append(std::vector<unsigned char>& out, const std::vector<unsigned char>& more) { out.insert(out.end(), more.begin(), more.end()); }

std::vector<unsigned char> WindmillFrame(int size, double turn) {
    std::vector<unsigned char> p(size_t(size) * size_t(size), 0);
    const double hubX = size * 0.5, hubY = size * 0.38, pi = 3.14159265358979;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The parts are painted over one another in order: tower, sails, hub. A later test
            // that holds replaces the earlier shade.
            unsigned char& v = p[size_t(y) * size_t(size) + size_t(x)];
            // The tower: a tapering trunk from the hub to the ground, shaded left to right.
            const double half = size * (0.07 + 0.12 * (y - hubY) / (size - hubY));
            // The half width grows from 0.07 of the size at the hub to 0.19 at the ground, and the
            // shade runs from 226 at the left edge towards 234 at the right.
            if (y > hubY && std::abs(x - hubX) < half)
                v = static_cast<unsigned char>(226 + 8 * (x - hubX + half) / (2 * half));
            // Four sails: thin blades round the hub.
            const double dx = x - hubX, dy = y - hubY, r = std::sqrt(dx * dx + dy * dy);
            double a = std::atan2(dy, dx) - turn;
            // Folding the angle into one quarter turn lets a single blade test draw all four
            // sails. Adding 8π, a whole number of quarters, changes nothing but the sign, since
            // fmod would keep a negative one.
            a = std::fmod(a + 8 * pi, pi / 2);
            if (r > size * 0.05 && r < size * 0.45 && a < 0.32 && a > 0.02) v = static_cast<unsigned char>(250 - r * 8 / size);
            if (r <= size * 0.05) v = 240;
        }
    return p;
}

// The demo palette as 0xRRGGBB.
std::vector<uint32_t> DemoColours() {
    std::vector<uint32_t> colours;
    for (const Rgb& c : DemoPalette()) colours.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    return colours;
}

// Entry 0 is no picture's colour: the animations' transparent index.
constexpr unsigned char clear = 0;

// A pinwheel of four warm blades around a hub, turned by `turn` of a full turn.
std::vector<unsigned char> PinwheelPixels(int size, double turn) {
    std::vector<unsigned char> pixels(size_t(size) * size_t(size), clear);
    const double c = (size - 1) / 2.0, r = size / 2.0 - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            if (d > r) continue;
            double a = std::atan2(dy, dx) / (2 * std::numbers::pi) - turn;
            // Brings the angle, counted in full turns, into the range from 0 to 1: -0.25 becomes
            // 0.75.
            a -= std::floor(a);
            // Where the pixel lies within its quarter, 0 to 1. The blade covers less of it towards
            // the rim, from about 0.57 beside the hub to 0.32. Its shades stay between 230 and
            // 252, inside the warm range.
            const double blade = std::fmod(a * 4, 1.0);  // four blades, each a quarter turn
            if (d < r * 0.18)
                pixels[size_t(y) * size_t(size) + size_t(x)] = 250;  // the hub
            else if (blade < 0.62 - 0.3 * d / r)
                pixels[size_t(y) * size_t(size) + size_t(x)] = static_cast<unsigned char>(228 + std::lround(blade * 40 + d / r * 10));
        }
    return pixels;
}

// A lantern: a ring of shades with a bright spot running round it.
std::vector<unsigned char> LanternPixels(int size, int step, int steps) {
    std::vector<unsigned char> pixels(size_t(size) * size_t(size), clear);
    const double c = (size - 1) / 2.0, outer = size / 2.0 - 1, inner = outer * 0.55;
    // Step `steps` would be step 0 again, so the last picture leads into the first.
    const double spot = 2 * std::numbers::pi * step / steps;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
            if (d > outer || d < inner) continue;
            // The remainder gives the shorter way round the circle. A pixel at -3.0 and a spot at
            // 3.0 differ by 6.0, but lie only 0.28 apart; a plain difference would leave a dark
            // seam at the left.
            double near = std::fabs(std::remainder(std::atan2(dy, dx) - spot, 2 * std::numbers::pi));
            // Full light at the spot, none from 1.2 radians on, which maps to entries 255 down to
            // 226.
            const double light = std::clamp(1.0 - near / 1.2, 0.0, 1.0);
            pixels[size_t(y) * size_t(size) + size_t(x)] = static_cast<unsigned char>(226 + std::lround(light * 29));
        }
    return pixels;
}

}  // namespace

std::vector<unsigned char> MakeWindmillAVI(int size, int frames) {
    const uint32_t microSecPerFrame = 80000, rate = 11025;
    const uint32_t stride = (uint32_t(size) + 3) & ~3u, frameBytes = stride * uint32_t(size);
    // 11025 samples a second for 80 ms make 882 a frame. The product is formed before the division
    // and fits in 32 bits.
    const uint32_t samplesPerFrame = rate * microSecPerFrame / 1000000;
    const double pi = 3.14159265358979;

    std::vector<unsigned char> avih;
    // The main header's fields in their fixed order. 80 ms a frame is 12.5 frames a second, so the
    // data rate is rounded up to 13 frames; 0x10 announces the index, and 2 is the number of
    // streams.
    for (uint32_t v : {microSecPerFrame, frameBytes * 13, 0u, 0x10u, uint32_t(frames), 0u, 2u, frameBytes, uint32_t(size),
                       uint32_t(size), 0u, 0u, 0u, 0u})
        Put32(avih, v);
    std::vector<unsigned char> vidsHeader, vidsFormat, audsHeader, audsFormat;
    PutId(vidsHeader, "vids");
    PutId(vidsHeader, "DIB ");
    // The frame rate is given as rate over scale, 1000000 / 80000 = 12.5. The closing 0 is the
    // sample size, meaning that each frame is a chunk of its own.
    for (uint32_t v : {0u, 0u, 0u, microSecPerFrame, 1000000u, 0u, uint32_t(frames), frameBytes, 0xFFFFFFFFu, 0u}) Put32(vidsHeader, v);
    for (int i = 0; i < 4; ++i) Put16(vidsHeader, 0);
    for (uint32_t v : {40u, uint32_t(size), uint32_t(size)}) Put32(vidsFormat, v);
    Put16(vidsFormat, 1);
    Put16(vidsFormat, 8);
    for (uint32_t v : {0u, frameBytes, 0u, 0u, 256u, 0u}) Put32(vidsFormat, v);
    for (const Rgb& c : DemoPalette()) vidsFormat.insert(vidsFormat.end(), {c.b, c.g, c.r, 0});
    PutId(audsHeader, "auds");
    // Here scale 1 and the sampling rate count single samples, so the length is in samples, not
    // frames, and the sample size is 1 byte.
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, rate, 0u, samplesPerFrame * uint32_t(frames), samplesPerFrame, 0xFFFFFFFFu, 1u})
        Put32(audsHeader, v);
    for (int i = 0; i < 4; ++i) Put16(audsHeader, 0);
    Put16(audsFormat, 1);  // PCM, mono, 8 bits
    Put16(audsFormat, 1);
    Put32(audsFormat, rate);
    // Bytes per second, equal to the sampling rate because a mono 8-bit sample is one byte.
    Put32(audsFormat, rate);
    Put16(audsFormat, 1);
    Put16(audsFormat, 8);

    std::vector<unsigned char> hdrl = Wrap("avih", avih);
    std::vector<unsigned char> strl = Wrap("strh", vidsHeader);
    Append(strl, Wrap("strf", vidsFormat));
    // The order of the stream lists numbers the streams: the picture is 00 and the sound 01, as
    // the chunk names "00db" and "01wb" below expect.
    Append(hdrl, Wrap("LIST", strl, "strl"));
    strl = Wrap("strh", audsHeader);
    Append(strl, Wrap("strf", audsFormat));
    Append(hdrl, Wrap("LIST", strl, "strl"));

    // Each frame's sound goes just before it; the index counts from the movi list's type.
    std::vector<unsigned char> movi, index;
    // The index entry has to be made before the chunk is appended, as movi.size() is then the
    // chunk's offset. The first lies at 4, just after the list type; after a sound of 882 bytes
    // and its 8-byte header the second lies at 894. The size entered is the unpadded one.
    auto add = [&](const char* id, const std::vector<unsigned char>& data) {
        PutId(index, id);
        Put32(index, 0x10);
        Put32(index, uint32_t(movi.size() + 4));
        Put32(index, uint32_t(data.size()));
        Append(movi, Wrap(id, data));
    };
    // Counts on across the frames, so the tones continue from one sound chunk to the next without
    // a click.
    uint32_t sample = 0;
    for (int f = 0; f < frames; ++f) {
        std::vector<unsigned char> sound;
        for (uint32_t i = 0; i < samplesPerFrame; ++i, ++sample) {
            const double t = double(sample) / rate, loop = double(samplesPerFrame) * frames / rate;
            // Full at both ends of the loop and 0 in its middle.
            const double swell = 0.5 + 0.5 * std::cos(2 * pi * t / loop);
            const double hum = std::sin(2 * pi * 110 * t) + 0.4 * std::sin(2 * pi * 165 * t);
            // Unsigned 8-bit sound rests at 128. The hum reaches at most 1.4, so the samples stay
            // within about 25 of that.
            sound.push_back(static_cast<unsigned char>(128 + 18 * swell * hum));
        }
        add("01wb", sound);
        const std::vector<unsigned char> pixels = WindmillFrame(size, (pi / 2) * f / frames);
        std::vector<unsigned char> rows;
        // Rows go bottom-up, as the positive height in the format says, each filled with zeros to
        // the stride.
        for (int y = size - 1; y >= 0; --y) {
            rows.insert(rows.end(), pixels.begin() + long(y) * size, pixels.begin() + long(y + 1) * size);
            rows.resize(rows.size() + (stride - uint32_t(size)), 0);
        }
        add("00db", rows);
    }
    std::vector<unsigned char> body = Wrap("LIST", hdrl, "hdrl");
    Append(body, Wrap("LIST", movi, "movi"));
    Append(body, Wrap("idx1", index));
    return Wrap("RIFF", body, "AVI ");
}

std::vector<unsigned char> MakePinwheelGIF(int size, int frames) {
    GifPicture spec;
    spec.width = spec.height = size;
    spec.globalColors = DemoColours();
    spec.loops = 0;
    for (int f = 0; f < frames; ++f) {
        GifFrame frame;
        frame.width = frame.height = size;
        frame.pixels = PinwheelPixels(size, double(f) / frames / 4);  // a quarter turn repeats the picture
        frame.delay = 6;
        frame.disposal = 2;  // cleared before the next turn is drawn
        frame.transparent = clear;
        spec.frames.push_back(frame);
    }
    return EncodeGIF(spec);
}

std::vector<unsigned char> MakeBallGIF(int size) {
    GifPicture spec;
    spec.width = spec.height = size;
    spec.globalColors = DemoColours();
    GifFrame frame;
    frame.width = frame.height = size;
    // Drawn without its frame, so that the pixels round the ball stay at 0 and show as
    // transparent.
    frame.pixels = BallPixels(size, false);
    frame.transparent = clear;
    spec.frames.push_back(frame);
    return EncodeGIF(spec);
}

std::vector<unsigned char> MakeLanternFLC(int size, int frames) {
    std::vector<std::vector<unsigned char>> pictures;
    // The frame number over the count takes the bright spot once round the ring.
    for (int f = 0; f < frames; ++f) pictures.push_back(LanternPixels(size, f, frames));
    return EncodeAnimation(true, size, size, 70, DemoColours(), pictures);
}

namespace {

// How far (x, y) lies from the segment (ax, ay)-(bx, by), and where along it (0 to 1).
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by, double* along) {
    // `length` is the squared length, so dividing the dot product by it gives a fraction of the
    // segment. For (3, 4) and the segment (0, 0)-(10, 0) that is 30 / 100 = 0.3, at a distance of
    // 4. The clamp makes the ends round, and a segment of no length counts as a point. `along`
    // must not be null.
    const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
    const double t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0, 1.0) : 0.0;
    *along = t;
    const double px = ax + t * dx - x, py = ay + t * dy - y;
    return std::sqrt(px * px + py * py);
}

// One gull of the strip: white body and wings, dark wing tips, an orange beak, outlined grey so
// that it shows against the pale sky; its wings at `beat` of their stroke (0 to 1).
std::vector<unsigned char> GullPixels(int width, int height, double beat) {
    constexpr unsigned char white = DemoSceneColourFirst + 8, grey = DemoSceneColourFirst + 9, beak = DemoSceneColourFirst + 1;
    constexpr unsigned char tip = 2;  // a dark blue of the sky
    // Parts painted later cover earlier ones: wings, body, head, beak.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height), clear);
    const double cx = width / 2.0, cy = height / 2.0, span = width * 0.44;
    // Positions subtract the lift because y grows downwards.
    const double lift = std::sin(2 * std::numbers::pi * beat);  // 1: wings up, -1: down
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            unsigned char v = clear;
            for (int side : {-1, 1}) {
                const double elbowX = cx + side * span * 0.45, elbowY = cy - height * 0.22 * lift;
                // The hands trail the stroke: above the elbow on the way down, below it on the way up.
                const double trail = height * 0.12 * std::cos(2 * std::numbers::pi * beat);
                // The tip follows the elbow and bends further the same way, with a small constant
                // droop. At beat 0 the wing is level and rising, so the trail puts the tip lower;
                // at 0.5 it is falling and the tip is higher.
                const double tipX = cx + side * span, tipY = elbowY - height * 0.16 * lift + height * 0.08 + trail;
                double t = 0;
                // The arm thins from 2.6 pixels at the body to 2.0 at the elbow, where the hand
                // takes over and tapers to 0.7.
                if (SegmentDistance(px, py, cx, cy, elbowX, elbowY, &t) < 2.6 - 0.6 * t) v = white;
                if (SegmentDistance(px, py, elbowX, elbowY, tipX, tipY, &t) < 2.0 - 1.3 * t) v = t > 0.55 ? tip : white;
            }
            const double bx = (px - cx) / (width * 0.14), by = (py - cy - 1) / (height * 0.11);
            if (bx * bx + by * by <= 1) v = white;  // the body
            const double hx = px - (cx + width * 0.15), hy = py - (cy - 1);
            if (hx * hx + hy * hy <= 5.5) v = white;  // the head, looking the way it flies
            if (px > cx + width * 0.19 && px < cx + width * 0.26 && std::fabs(py - (cy - 0.5)) < 1.0) v = beak;
            pixels[size_t(y) * size_t(width) + size_t(x)] = v;
        }
    // The outline: every clear pixel next to the bird.
    std::vector<unsigned char> outlined = pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixels[size_t(y) * size_t(width) + size_t(x)] != clear) continue;
            for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                // The bounds are tested first, so a neighbour outside the picture is not read.
                if (nx >= 0 && ny >= 0 && nx < width && ny < height && pixels[size_t(ny) * size_t(width) + size_t(nx)] != clear) {
                    outlined[size_t(y) * size_t(width) + size_t(x)] = grey;
                    break;
                }
            }
        }
    return outlined;
}

}  // namespace

std::vector<unsigned char> MakeGullStripBMP(int width, int height, int frames) {
    // The frames stand side by side, so a strip row holds one row of each. With 4 frames 10 wide,
    // row 2 of frame 3 goes to 2 × 40 + 30 = 110.
    const int stripWidth = width * frames;
    std::vector<unsigned char> strip(size_t(stripWidth) * size_t(height), clear);
    for (int f = 0; f < frames; ++f) {
        const std::vector<unsigned char> gull = GullPixels(width, height, double(f) / frames);
        for (int y = 0; y < height; ++y)
            std::copy_n(gull.begin() + long(y) * width, width, strip.begin() + long(y) * stripWidth + long(f) * width);
    }
    return Bmp(stripWidth, height, DemoPalette(), strip);
}
