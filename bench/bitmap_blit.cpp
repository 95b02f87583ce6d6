// The blitters and the fill against the physical limit (memcpy/memset rows), SDL2's blits
// between INDEX8 surfaces and Allegro 4's blits on 8-bit memory bitmaps; and the colour search.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/internal/blit_kernels.h"
#include "bitmap_peers.h"

namespace {

// Every surface in the benchmarks is this size, and the numbers in MakeCases depend on it.
// MemcpyRows and FillMemset compute addresses with no clipping, so a rectangle that passed an edge
// would touch memory outside the bitmap.
constexpr int W = 640, H = 480;

// Top left corners of one blit, in the source and in the destination; the fills use only dx and
// dy.
struct Spot {
    int sx, sy, dx, dy;
};
// The spots list must not be empty, because Spots reads an entry before it checks the size.
struct Case {
    const char* name;
    int w, h;
    std::vector<Spot> spots;  // one blit per iteration, taking the spots in turn
};

// The whole surface; and 64 x 64 rectangles at 32 odd offsets spread over both bitmaps (one
// place only would let a branch predictor learn its 4096 pixels by heart).
std::vector<Case> MakeCases() {
    std::vector<Case> cases{{"whole", W, H, {{0, 0, 0, 0}}}, {"64x64", 64, 64, {}}};
    // The remainders keep each 64 x 64 rectangle inside the surface: sx is at most 1 + 2 * 279 =
    // 559 and dx at most 561, so the right edge ends at 625 of 640; dy is at most 401, so the
    // bottom ends at 465 of 480. For k = 1 the spot is (75, 47) to (109, 61). A larger rectangle
    // or multiplier range needs these sums done again.
    for (int k = 0; k < 32; ++k)
        cases[1].spots.push_back({1 + 2 * (k * 37 % 280), 1 + 2 * (k * 23 % 200), 3 + 2 * (k * 53 % 280),
                                  3 + 2 * (k * 29 % 200)});
    return cases;
}

// Pixels 1..255; `transparent` of them (a fraction) become index 0, scattered pixel by pixel
// or in runs of 1 to 31 pixels.
std::vector<uint8_t> MakePixels(double transparent, bool runs, unsigned seed) {
    // The fixed seed gives the same pixels on every call, so scenes with the same arguments hold
    // the same picture.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> index(1, 255);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> runLength(1, 31);
    std::vector<uint8_t> pixels(size_t(W) * H);
    size_t i = 0;
    while (i < pixels.size()) {
        size_t n = runs ? size_t(runLength(random)) : 1;
        // One draw decides a whole run. Run length does not depend on the draw, so the share of
        // clear pixels still comes out near `transparent`. At 0.0 the test cannot succeed, since
        // chance gives at least 0, and the result holds no index 0 at all.
        bool clear = chance(random) < transparent;
        // The second condition cuts the last run at the end of the buffer. An opaque run draws a
        // new index for each pixel, so it is a run of opacity and not of one colour.
        for (size_t k = 0; k < n && i < pixels.size(); ++k, ++i) pixels[i] = clear ? 0 : uint8_t(index(random));
    }
    return pixels;
}

std::vector<RGBQUAD> RandomColors(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<RGBQUAD> colors(256);
    // Braces evaluate their parts from left to right, so the three draws land in blue, green and
    // red in a fixed order for a given seed.
    for (auto& c : colors) c = RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random()), 0};
    return colors;
}

void Load(jBitmap& b, const std::vector<uint8_t>& pixels) {
    // Stepping from topRow by rowStep puts row 0 of the pixels at the top of the picture whichever
    // way the bitmap is stored, so the same loop serves both the bottom-up source and the top-down
    // destination.
    for (int y = 0; y < H; ++y) std::memcpy(b.topRow + y * b.rowStep, pixels.data() + size_t(y) * W, W);
}

SDL_Surface* MakeSdl(const std::vector<uint8_t>& pixels, const RGBQUAD* colors) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, W, H, 8, SDL_PIXELFORMAT_INDEX8);
    // Copied row by row because SDL may pad its rows, making pitch larger than W.
    for (int y = 0; y < H; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, pixels.data() + size_t(y) * W, W);
    SDL_Color c[256];
    for (int i = 0; i < 256; ++i) c[i] = SDL_Color{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 255};
    SDL_SetPaletteColors(s->format->palette, c, 0, 256);
    return s;
}

// The surfaces of one benchmark: ours (source bottom-up, destination a top-down WinG surface,
// as an image frame drawn into the back buffer) and the peers' with the same pixels.
struct Scene {
    jBitmap src{W, H, 8};
    jBitmap dst{W, H};
    SDL_Surface* sdlSrc = nullptr;
    SDL_Surface* sdlDst = nullptr;
    allegro_peer::Surface* alSrc = nullptr;
    allegro_peer::Surface* alDst = nullptr;

    // The same pixel and colour arrays go to our surfaces and to the peers', so all of them do the
    // same work. With otherPalette the source gets random colours, which gives the translating
    // blits and SDL a real mapping to do; without it both tables are equal and indices can be
    // copied as they are.
    Scene(double transparent, bool runs, bool otherPalette) {
        std::vector<uint8_t> pixels = MakePixels(transparent, runs, 7);
        std::vector<uint8_t> back = MakePixels(0.0, false, 11);
        std::vector<RGBQUAD> destColors(256);
        dst.GetDefaultColorTable(destColors.data());
        std::vector<RGBQUAD> srcColors = otherPalette ? RandomColors(3) : destColors;
        src.SetColors(srcColors.data(), 0, 256);
        dst.SetColors(destColors.data(), 0, 256);
        Load(src, pixels);
        Load(dst, back);
        // Index 0 is the one MakePixels writes for clear pixels.
        src.SetTransparentColor(0);
        sdlSrc = MakeSdl(pixels, srcColors.data());
        sdlDst = MakeSdl(back, destColors.data());
        // If Allegro does not start, both pointers stay null, and Allegro and FillAllegro skip
        // their benchmarks on seeing that.
        if (allegro_peer::Start()) {
            alSrc = allegro_peer::Create(W, H, pixels.data());
            alDst = allegro_peer::Create(W, H, back.data());
        }
    }
    ~Scene() {
        SDL_FreeSurface(sdlSrc);
        SDL_FreeSurface(sdlDst);
        allegro_peer::Destroy(alSrc);
        allegro_peer::Destroy(alDst);
    }
    // The scene owns the peers' surfaces through raw pointers, so a copy would free them twice.
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
};

void Count(benchmark::State& state, const Case& c) {
    // Items are pixels. The cast comes first so that the product is 64-bit: at 307200 pixels per
    // whole surface, 7000 iterations already pass the range of a 32-bit int.
    state.SetItemsProcessed(int64_t(state.iterations()) * c.w * c.h);
}

RECT DestRect(const Case& c, const Spot& p) {
    // Right and bottom are exclusive; the largest value, 640, fits the 16-bit casts.
    return RECT{int16_t(p.dx), int16_t(p.dy), int16_t(p.dx + c.w), int16_t(p.dy + c.h)};
}

// Cycles through the spots of a case.
struct Spots {
    const Case& c;
    size_t next = 0;
    const Spot& operator()() {
        const Spot& p = c.spots[next];
        // With 32 spots, 31 is followed by 0; with a single spot, next stays 0.
        next = next + 1 == c.spots.size() ? 0 : next + 1;
        return p;
    }
};

enum class Op { S, X, TS, TX };

// The operation is fixed for a whole run, so the switch costs the same predictable branch each
// time. ClobberMemory makes the compiler assume the destination is read, so the writes cannot be
// dropped.
void Ours(benchmark::State& state, Scene& s, const Case& c, Op op) {
    Spots spots{c};
    for (auto _ : state) {
        const Spot& p = spots();
        RECT r = DestRect(c, p);
        switch (op) {
            case Op::S: s.src.BlitS(&s.dst, &r, p.sx, p.sy); break;
            case Op::X: s.src.BlitX(&s.dst, &r, p.sx, p.sy); break;
            case Op::TS: s.src.BlitTS(&s.dst, &r, p.sx, p.sy); break;
            case Op::TX: s.src.BlitTX(&s.dst, &r, p.sx, p.sy); break;
        }
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void MemcpyRows(benchmark::State& state, Scene& s, const Case& c) {
    Spots spots{c};
    for (auto _ : state) {
        const Spot& p = spots();
        const BYTE* from = s.src.topRow + p.sy * s.src.rowStep + p.sx;
        BYTE* to = s.dst.topRow + p.dy * s.dst.rowStep + p.dx;
        for (int y = 0; y < c.h; ++y, from += s.src.rowStep, to += s.dst.rowStep) std::memcpy(to, from, size_t(c.w));
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void Sdl(benchmark::State& state, Scene& s, const Case& c, bool key) {
    // The key stays on the surface, and scenes are shared between benchmarks, so it is set or
    // cleared each time, before the timing starts.
    SDL_SetColorKey(s.sdlSrc, key ? SDL_TRUE : SDL_FALSE, 0);
    Spots spots{c};
    for (auto _ : state) {
        const Spot& p = spots();
        SDL_Rect from{p.sx, p.sy, c.w, c.h};
        // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so this
        // is built afresh for each blit.
        SDL_Rect to{p.dx, p.dy, c.w, c.h};
        SDL_BlitSurface(s.sdlSrc, &from, s.sdlDst, &to);
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void Allegro(benchmark::State& state, Scene& s, const Case& c, bool masked) {
    if (!s.alSrc) {
        state.SkipWithError("Allegro could not start");
        return;
    }
    Spots spots{c};
    for (auto _ : state) {
        const Spot& p = spots();
        // Allegro's masked blit skips index 0 in 8-bit bitmaps, which matches the clear pixels of
        // the scene.
        if (masked)
            allegro_peer::MaskedBlit(s.alSrc, s.alDst, p.sx, p.sy, p.dx, p.dy, c.w, c.h);
        else
            allegro_peer::Blit(s.alSrc, s.alDst, p.sx, p.sy, p.dx, p.dy, c.w, c.h);
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void FillOurs(benchmark::State& state, Scene& s, const Case& c) {
    Spots spots{c};
    unsigned long color = 0;
    for (auto _ : state) {
        RECT r = DestRect(c, spots());
        // Fills overwrite only the destination, so the blits that share this scene still read an
        // unchanged source.
        s.dst.Fill(++color, &r, 1);
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void FillMemset(benchmark::State& state, Scene& s, const Case& c) {
    Spots spots{c};
    int color = 0;
    for (auto _ : state) {
        const Spot& p = spots();
        BYTE* to = s.dst.topRow + p.dy * s.dst.rowStep + p.dx;
        ++color;
        // memset uses only the low byte of the value, so 256 writes 0 again.
        for (int y = 0; y < c.h; ++y, to += s.dst.rowStep) std::memset(to, color, size_t(c.w));
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void FillSdl(benchmark::State& state, Scene& s, const Case& c) {
    Spots spots{c};
    Uint32 color = 0;
    for (auto _ : state) {
        const Spot& p = spots();
        SDL_Rect to{p.dx, p.dy, c.w, c.h};
        // The mask keeps the growing count a valid 8-bit index: 255 is followed by 0.
        SDL_FillRect(s.sdlDst, &to, ++color & 0xFF);
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

void FillAllegro(benchmark::State& state, Scene& s, const Case& c) {
    if (!s.alDst) {
        state.SkipWithError("Allegro could not start");
        return;
    }
    Spots spots{c};
    int color = 0;
    for (auto _ : state) {
        const Spot& p = spots();
        allegro_peer::Fill(s.alDst, p.dx, p.dy, c.w, c.h, ++color & 0xFF);
        benchmark::ClobberMemory();
    }
    Count(state, c);
}

// Scenes live for the whole run; one per kind of source.
Scene& PlainScene() { static Scene s(0.0, false, false); return s; }
// Built on the first call, which happens while the arguments of the benchmark function are
// evaluated and so before its timed loop.
Scene& MappedScene() { static Scene s(0.0, false, true); return s; }
Scene& KeyedScene(int percent, bool runs) {
    // All four are built together on the first call. A percent other than 25 selects the 75 scene.
    static Scene p25(0.25, false, false), p75(0.75, false, false), r25(0.25, true, false), r75(0.75, true, false);
    return runs ? (percent == 25 ? r25 : r75) : (percent == 25 ? p25 : p75);
}
Scene& KeyedMappedScene(int percent, bool runs) {
    static Scene p25(0.25, false, true), p75(0.75, false, true), r25(0.25, true, true), r75(0.75, true, true);
    return runs ? (percent == 25 ? r25 : r75) : (percent == 25 ? p25 : p75);
}

template <typename F>
void Add(const std::string& name, F f) {
    benchmark::RegisterBenchmark(name.c_str(), f);
}

void Register() {
    // Static because the lambdas below hold references to its elements and run long after Register
    // has returned.
    static const std::vector<Case> cases = MakeCases();
    // The translated copies aim higher where vector kernels run them (QUARROW_BLIT picks a
    // lower level to measure it).
    const blit::Level level = blit::InUse();
    benchmark::AddCustomContext("blit kernels", blit::Name(level));
    const double translatedTarget = level == blit::Level::AVX512VBMI ? 4.0 : level == blit::Level::AVX2 ? 1.5 : 1.2;
    for (const Case& c : cases) {
        const std::string at = std::string("/") + c.name;
        Add("BlitS" + at + "/ours", [&c](benchmark::State& st) { Ours(st, PlainScene(), c, Op::S); });
        Add("BlitS" + at + "/memcpy", [&c](benchmark::State& st) { MemcpyRows(st, PlainScene(), c); });
        Add("BlitS" + at + "/SDL2", [&c](benchmark::State& st) { Sdl(st, PlainScene(), c, false); });
        Add("BlitS" + at + "/Allegro4", [&c](benchmark::State& st) { Allegro(st, PlainScene(), c, false); });
        // The target lies below 1 because memcpy is the limit itself; the targets against SDL2 lie
        // above 1.
        AddRatio(("BlitS" + at + "/ours").c_str(), ("BlitS" + at + "/memcpy").c_str(), 0.9);

        Add("Fill" + at + "/ours", [&c](benchmark::State& st) { FillOurs(st, PlainScene(), c); });
        Add("Fill" + at + "/memset", [&c](benchmark::State& st) { FillMemset(st, PlainScene(), c); });
        Add("Fill" + at + "/SDL2", [&c](benchmark::State& st) { FillSdl(st, PlainScene(), c); });
        Add("Fill" + at + "/Allegro4", [&c](benchmark::State& st) { FillAllegro(st, PlainScene(), c); });
        AddRatio(("Fill" + at + "/ours").c_str(), ("Fill" + at + "/memset").c_str(), 0.9);

        Add("BlitTS" + at + "/ours", [&c](benchmark::State& st) { Ours(st, MappedScene(), c, Op::TS); });
        Add("BlitTS" + at + "/SDL2-mapped", [&c](benchmark::State& st) { Sdl(st, MappedScene(), c, false); });
        AddRatio(("BlitTS" + at + "/ours").c_str(), ("BlitTS" + at + "/SDL2-mapped").c_str(), translatedTarget);

        // The headline is the run-length case (sprites are mostly runs of opaque and
        // transparent pixels); transparency scattered pixel by pixel is shown beside it, with
        // no target.
        for (bool runs : {true, false}) {
            for (int percent : {25, 75}) {
                // Gives names such as BlitX/64x64/25%-runs/ours.
                const std::string kind = at + "/" + std::to_string(percent) + (runs ? "%-runs" : "%-pixels");
                // percent and runs are captured by value, since these loop variables are gone when
                // the benchmark runs.
                Add("BlitX" + kind + "/ours", [&c, percent, runs](benchmark::State& st) {
                    Ours(st, KeyedScene(percent, runs), c, Op::X);
                });
                Add("BlitX" + kind + "/SDL2-key", [&c, percent, runs](benchmark::State& st) {
                    Sdl(st, KeyedScene(percent, runs), c, true);
                });
                Add("BlitX" + kind + "/Allegro4-masked", [&c, percent, runs](benchmark::State& st) {
                    Allegro(st, KeyedScene(percent, runs), c, true);
                });
                AddRatio(("BlitX" + kind + "/ours").c_str(), ("BlitX" + kind + "/SDL2-key").c_str(), runs ? 1.5 : 0);
                Add("BlitTX" + kind + "/ours", [&c, percent, runs](benchmark::State& st) {
                    Ours(st, KeyedMappedScene(percent, runs), c, Op::TX);
                });
                Add("BlitTX" + kind + "/SDL2-key-mapped", [&c, percent, runs](benchmark::State& st) {
                    Sdl(st, KeyedMappedScene(percent, runs), c, true);
                });
                // Runs ask for at least 1.5 even where the translated target is 1.2; a target of
                // 4.0 stays 4.0.
                AddRatio(("BlitTX" + kind + "/ours").c_str(), ("BlitTX" + kind + "/SDL2-key-mapped").c_str(),
                         runs ? std::max(translatedTarget, 1.5) : 0);
            }
        }
    }

    // Colour search: a colour that is not in the table (the whole table is walked), and a full
    // translation table between two unrelated palettes.
    Add("FindClosestRGB/256", [](benchmark::State& st) {
        jBitmap b(8, 8, 8);
        std::vector<RGBQUAD> colors = RandomColors(5);
        for (auto& q : colors) q.rgbRed = BYTE(q.rgbRed | 1);  // odd reds, so an even red is never within 1
        b.SetColors(colors.data(), 0, 256);
        // RGBQUAD starts with blue, so the red here is 30, which is even and cannot equal any red
        // in the table.
        RGBQUAD probe{10, 20, 30, 0};
        for (auto _ : st) {
            // Only green moves, wrapping from 255 to 0, so each search has a new colour and the
            // red stays even.
            probe.rgbGreen = BYTE(probe.rgbGreen + 1);
            benchmark::DoNotOptimize(b.FindClosestRGB(&probe));
        }
        st.SetItemsProcessed(int64_t(st.iterations()) * 256);
    });
    Add("ComputeTranslate/256", [](benchmark::State& st) {
        jBitmap source(8, 8, 8), target(8, 8, 8);
        std::vector<RGBQUAD> a = RandomColors(8), b = RandomColors(9);
        source.SetColors(a.data(), 0, 256);
        target.SetColors(b.data(), 0, 256);
        for (auto _ : st) {
            // Entry 0 is given the value it already has, so the mapping to compute is the same
            // each time; the cost of this call is part of the measured time.
            target.SetColors(b.data(), 0, 1);  // a new version: the next call computes afresh
            benchmark::DoNotOptimize(source.ComputeTranslate(&target));
        }
    });
}

// The initialiser registers the benchmarks during static initialisation. What Register calls must
// therefore not rely on globals of other source files being constructed yet; the scenes are not
// built here but when a benchmark first asks for them.
const bool registered = (Register(), true);

}  // namespace
