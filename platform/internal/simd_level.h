// The instruction level of the vector loops (pixel copies, colour conversion): the highest this
// processor runs, chosen once per process; QUARROW_BLIT may lower it and tests pick each level.
#pragma once

namespace simd {

// Ordered: a level runs only where every level below it would too.
enum class Level : int { Scalar = 0, AVX2 = 1, AVX512VBMI = 2 };

// The highest level this processor and build run, lowered by QUARROW_BLIT ("scalar", "avx2",
// "avx512vbmi") when that names a lower one.
Level Supported();
// The level in use: Supported() until Use picks another.
Level InUse();
// Picks a level no higher than Supported() (a higher request gets Supported()); returns the
// level now in use.
Level Use(Level level);
const char* Name(Level level);

}  // namespace simd
