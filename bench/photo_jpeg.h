// The photograph-like test picture the JPEG benchmarks decode: 640 x 480, smooth gradients, a
// few sharp edges and some texture, written by libjpeg at quality 85.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

// Paints an RGB picture, compresses it in memory and keeps the bytes in a static, so the first
// call fixes the size and later calls return that same file whatever dimensions they pass.
inline const std::vector<unsigned char>& PhotoJpeg(int width, int height) {
    static const std::vector<unsigned char> file = [width, height] {
        std::vector<unsigned char> rgb(size_t(width) * height * 3);
        uint32_t s = 7;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Steps once per pixel from a fixed seed, so the grain repeats on each run.
                s = s * 1103515245u + 12345u;
                const double fx = x / double(width), fy = y / double(height);
                unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
                const bool disc = (x - 420) * (x - 420) + (y - 200) * (y - 200) < 90 * 90;
                // The top four bits add 0 to 15, so red stays below 40 + 180 + 15 = 235 and fits a
                // byte.
                p[0] = static_cast<unsigned char>(disc ? 230 : 40 + 180 * fy + (s >> 28));
                p[1] = static_cast<unsigned char>(disc ? 190 : 90 + 120 * std::sin(fx * 6.0) * fy + 40);
                p[2] = static_cast<unsigned char>(disc ? 60 : 200 - 150 * fy + ((x / 16 + y / 16) % 2) * 20);
            }
        jpeg_compress_struct c{};
        jpeg_error_mgr e{};
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Null and zero make libjpeg malloc and grow the buffer itself, leaving the caller to free
        // it.
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = width;
        c.image_height = height;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // Reads in_color_space and resets the quality, so it goes between the two.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = &rgb[size_t(c.next_scanline) * width * 3];
            jpeg_write_scanlines(&c, &row, 1);
        }
        // Flushes the remaining data; out and size are final only after this.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::vector<unsigned char> bytes(out, out + size);
        std::free(out);
        return bytes;
    }();
    return file;
}

