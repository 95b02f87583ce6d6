// The choice of the vector loops' level: the highest the processor runs, once per process,
// which QUARROW_BLIT may lower (so that every level can be tried on one machine).
#include "platform/internal/simd_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace simd {

namespace {

Level Detect() {
    Level best = Level::Scalar;
    // The vector loops are built with GCC's and clang's target attributes on x86-64 only.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) best = Level::AVX2;
    if (best == Level::AVX2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        best = Level::AVX512VBMI;
#endif
    if (const char* forced = std::getenv("QUARROW_BLIT")) {
        for (Level lower : {Level::Scalar, Level::AVX2, Level::AVX512VBMI})
            if (std::strcmp(forced, Name(lower)) == 0 && lower < best) best = lower;
    }
    return best;
}

std::atomic<int>& Chosen() {
    static std::atomic<int> chosen{int(Supported())};
    return chosen;
}

}  // namespace

Level Supported() {
    static const Level supported = Detect();
    return supported;
}

Level InUse() { return Level(Chosen().load(std::memory_order_relaxed)); }

Level Use(Level level) {
    if (level > Supported()) level = Supported();
    Chosen().store(int(level), std::memory_order_relaxed);
    return level;
}

const char* Name(Level level) {
    switch (level) {
        case Level::AVX2: return "avx2";
        case Level::AVX512VBMI: return "avx512vbmi";
        default: return "scalar";
    }
}

}  // namespace simd
