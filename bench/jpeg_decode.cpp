// Decoding a 640 x 480 colour JPEG to 256 colours (two-pass quantizer, Floyd-Steinberg, the
// accurate integer DCT) by our reader into a bitmap, next to libjpeg doing the same decode into
// a buffer of its own in-process. Both sides reduce the colours with libjpeg's own two-pass
// quantizer (the reader asks libjpeg for it), so the row measures that quantizer and what the
// reader adds around it, not a colour reducer of ours. At the end: the peer's time over ours (best of five
// repetitions) against the target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "best_times.h"
#include "image/image_jpeg.h"
#include "platform/notice.h"
#include "photo_jpeg.h"  // after the library's headers, for libjpeg's TRUE and FALSE

// After the library's headers: libjpeg's own TRUE and FALSE are macros.
extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int width = 640, height = 480;
constexpr double target = 1 / 1.05;  // ours may take at most 1.05 times the peer's time

const std::vector<unsigned char>& Jpeg() { return PhotoJpeg(width, height); }

void Quarrow(benchmark::State& state) {
    std::vector<unsigned char> file = Jpeg();
    jImageJPEG image;
    jBitmap bitmap(width, height, 8);
    image.Open(file.data(), long(file.size()));
    image.SetBitmap(&bitmap);
    for (auto _ : state) {
        // Reading the header again starts the picture afresh: the whole decode, every time.
        if (!image.ReadHeader() || image.ReadFrame(0, 0, nullptr) < 0) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.topRow);
        benchmark::ClobberMemory();
    }
    image.SetBitmap(nullptr);
    image.Close();
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

void Libjpeg(benchmark::State& state) {
    const std::vector<unsigned char>& file = Jpeg();
    std::vector<unsigned char> pixels(size_t(width) * height);
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr e{};
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        d.quantize_colors = TRUE;
        d.desired_number_of_colors = 256;
        d.two_pass_quantize = TRUE;
        d.dither_mode = JDITHER_FS;
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = TRUE;
        d.do_block_smoothing = TRUE;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW rows[16];
            const JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = &pixels[size_t(d.output_scanline + i) * width];
            jpeg_read_scanlines(&d, rows, n);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height);
}

BENCHMARK(Quarrow)->Unit(benchmark::kMillisecond);
BENCHMARK(Libjpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    NoticesToStderr();
    InitializeRepeated(argc, argv, 5);
    BestTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintPeerRatio(collector, "Quarrow", "Libjpeg", "Quarrow (libjpeg's quantizer)", "libjpeg in-process, same quantizer", target);
    benchmark::Shutdown();
    return 0;
}
