#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

struct Rgb {
    unsigned char r, g, b;
};

void Put16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// An 8-bit bottom-up BMP with a 256-entry palette; `pixels` is row-major, top row first.
std::vector<unsigned char> Bmp(int width, int height, const std::vector<Rgb>& palette, const std::vector<unsigned char>& pixels) {
    const uint32_t stride = (uint32_t(width) + 3) & ~3u;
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

// One palette for every demo picture, so that they can share the stage: sky 0-127, hills
// 128-223, sun and ball shades 224-255.
std::vector<Rgb> DemoPalette() {
    std::vector<Rgb> palette(256);
    for (int i = 0; i < 128; ++i) {  // sky: deep blue to pale near the horizon
        double t = i / 127.0;
        palette[size_t(i)] = Rgb{static_cast<unsigned char>(20 + 150 * t), static_cast<unsigned char>(40 + 160 * t),
                                 static_cast<unsigned char>(110 + 140 * t)};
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

// A shaded ball in a bevelled green frame.
std::vector<unsigned char> BallPixels(int size) {
    std::vector<unsigned char> pixels(size_t(size) * size_t(size));
    double r = size / 2.0 - 3;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int edge = std::min({x, y, size - 1 - x, size - 1 - y});
            unsigned char index = static_cast<unsigned char>(edge < 3 ? (x + y < size ? 215 : 135) : 170);
            double dx = (x + 0.5 - size / 2.0) / r, dy = (y + 0.5 - size / 2.0) / r;
            double d = dx * dx + dy * dy;
            if (d <= 1.0) {
                double nz = std::sqrt(1.0 - d);  // lit from the upper left
                double light = std::clamp(0.2 + 0.8 * (-0.5 * dx - 0.5 * dy + 0.7 * nz), 0.0, 1.0);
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
    const double sunX = width * 0.75, sunY = height * 0.25, sunR = height * 0.08;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double hill = height * (0.62 + 0.06 * std::sin(x * 0.013) + 0.04 * std::sin(x * 0.037 + 1.3));
            double farHill = height * (0.55 + 0.05 * std::sin(x * 0.009 + 2.0));
            unsigned char index;
            if (y >= hill) {
                index = static_cast<unsigned char>(128 + 48 + std::min(47.0, (y - hill) * 0.3));
            } else if (y >= farHill) {
                index = static_cast<unsigned char>(128 + std::min(40.0, (y - farHill) * 0.8));
            } else {
                double dx = x - sunX, dy = y - sunY;
                double sun = std::sqrt(dx * dx + dy * dy);
                if (sun < sunR)
                    index = static_cast<unsigned char>(240 + std::min(15.0, (sunR - sun) / sunR * 30));
                else
                    index = static_cast<unsigned char>(std::clamp(y * 127.0 / farHill, 1.0, 127.0));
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
            double near = height * (0.6 + 0.15 * std::fabs(std::fmod(x * 0.007 + 0.5, 2.0) - 1.0));
            unsigned char index;
            if (y >= near) {
                index = static_cast<unsigned char>(128 + 60 + std::min(35.0, (y - near) * 0.25));
            } else if (y >= far) {
                index = static_cast<unsigned char>(128 + std::min(30.0, (y - far) * 0.5));
            } else {
                double dx = x - moonX, dy = y - moonY;
                bool star = ((unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u)) % 1009 == 0;
                if (std::sqrt(dx * dx + dy * dy) < moonR)
                    index = 250;
                else
                    index = static_cast<unsigned char>(star ? 127 : std::clamp(y * 40.0 / far, 1.0, 40.0));  // a night sky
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
    Put16(out, unsigned(size - 1));
    Put16(out, unsigned(size - 1));
    Put16(out, 72);
    Put16(out, 72);
    for (int i = 0; i < 48; ++i) out.push_back(0);  // 16-colour palette (unused)
    out.push_back(0);
    out.push_back(1);  // planes
    unsigned bytesPerLine = unsigned(size + (size & 1));
    Put16(out, bytesPerLine);
    Put16(out, 1);
    while (out.size() < 128) out.push_back(0);
    std::vector<unsigned char> pixels = BallPixels(size);
    for (int y = 0; y < size; ++y) {
        std::vector<unsigned char> line(pixels.begin() + long(y) * size, pixels.begin() + long(y + 1) * size);
        line.resize(bytesPerLine, 0);
        for (size_t x = 0; x < line.size();) {
            size_t run = 1;
            while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
            if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<unsigned char>(0xC0 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
    out.push_back(12);
    for (const Rgb& c : DemoPalette()) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}
