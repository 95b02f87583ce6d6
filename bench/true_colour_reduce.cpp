// A 640 x 480 photo in true colour reduced to 256 colours of its own with Floyd-Steinberg
// dithering: ours (colour count, median cut, key table, dithered conversion, from a 24-bit BMP
// in memory) next to libjpeg's two-pass quantizer, whose time is its quantized decode less its
// plain decode of the same JPEG. At the end: the quantizer's time over ours.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "best_times.h"
#include "bitmap/quantize.h"
#include "image/image_bmp.h"
#include "platform/notice.h"
#include "photo_jpeg.h"  // after the library's headers, for libjpeg's TRUE and FALSE

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int width = 640, height = 480;

const std::vector<unsigned char>& Jpeg() { return PhotoJpeg(width, height); }

// Decodes the JPEG, to 256 colours with libjpeg's two-pass quantizer or to RGB.
void Decode(std::vector<unsigned char>& pixels, bool quantized) {
    const std::vector<unsigned char>& file = Jpeg();
    jpeg_decompress_struct d{};
    jpeg_error_mgr e{};
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    if (quantized) {
        d.quantize_colors = TRUE;
        d.desired_number_of_colors = 256;
        d.two_pass_quantize = TRUE;
        d.dither_mode = JDITHER_FS;
    }
    jpeg_start_decompress(&d);
    const size_t rowBytes = size_t(width) * d.output_components;
    pixels.resize(rowBytes * height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &pixels[d.output_scanline * rowBytes];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

// The photo as a 24-bit BMP (bottom-up rows of blue, green, red).
const std::vector<unsigned char>& Bmp() {
    static const std::vector<unsigned char> file = [] {
        std::vector<unsigned char> rgb;
        Decode(rgb, false);
        const size_t rowBytes = size_t(width) * 3, size = 54 + rowBytes * height;
        std::vector<unsigned char> b(size, 0);
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
        };
        b[0] = 'B', b[1] = 'M';
        put(2, uint32_t(size), 4), put(10, 54, 4), put(14, 40, 4), put(18, width, 4), put(22, height, 4);
        put(26, 1, 2), put(28, 24, 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
                unsigned char* q = &b[54 + size_t(height - 1 - y) * rowBytes + size_t(x) * 3];
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        return b;
    }();
    return file;
}

void Quarrow(benchmark::State& state) {
    std::vector<unsigned char> file = Bmp();
    jImageBMP image;
    image.Open(file.data(), long(file.size()));
    for (auto _ : state) {
        jColorCounts counts;
        RGBQUAD table[256];
        if (!image.CountColors(counts) || jMakeColorTable(counts, table) <= 2) {
            state.SkipWithError("counting failed");
            break;
        }
        std::unique_ptr<jBitmap> reduced(image.BuildBitmapIn(table));
        benchmark::DoNotOptimize(reduced.get());
    }
    image.Close();
}

void LibjpegQuantized(benchmark::State& state) {
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        Decode(pixels, true);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void LibjpegPlain(benchmark::State& state) {
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        Decode(pixels, false);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(Quarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegQuantized)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegPlain)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto a = collector.best.find("Quarrow"), q = collector.best.find("LibjpegQuantized"), p = collector.best.find("LibjpegPlain");
    if (a != collector.best.end() && q != collector.best.end() && p != collector.best.end()) {
        PrintRatioHead();
        PrintRatio("photo 640x480 to 256 colours", "libjpeg two-pass quantizer", (q->second - p->second) / a->second, 1.0);
    }
    benchmark::Shutdown();
    return 0;
}
