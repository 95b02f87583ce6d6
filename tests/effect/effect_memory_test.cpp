// Effects whose piece arrays cannot be had say so once and end at their first step, showing the
// to-sprite whole, without touching the arrays they do not have.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "effect/effect_blind.h"
#include "effect/effect_radial.h"
#include "effect/effect_weave.h"
#include "effect_support.h"
#include "support/notice_recorder.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARROW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARROW_ASAN 1
#endif
#endif

namespace {

#if defined(__EMSCRIPTEN__)
TEST(EffectMemory, BlindsWithoutTheirArraysEndAtOnce) { GTEST_SKIP() << "a child process with an address-space limit: WebAssembly has neither"; }
TEST(EffectMemory, WeavesWithoutTheirArraysEndAtOnce) { GTEST_SKIP() << "a child process with an address-space limit: WebAssembly has neither"; }
TEST(EffectMemory, SweepsWithoutTheirBandsEndAtOnce) { GTEST_SKIP() << "a child process with an address-space limit: WebAssembly has neither"; }
#elif !defined(QUARROW_ASAN)  // the sanitizer needs far more address space than the limit leaves
// The address space in use now, in bytes.
rlim_t AddressSpaceInUse() {
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// In a child: an effect over 32767 one-pixel pieces (megabytes of arrays) with only a little
// address space left.
template <class Effect>
void StartWithoutMemory(int type, int path, RECT area) {
    NoticeRecorder inChild;
    auto rig = std::make_unique<Rig>(area, type, path, 1000);
    rig->fx.record.grainSize = 1;
    auto effect = std::make_unique<Effect>();
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = AddressSpaceInUse() + (rlim_t(512) << 10);
    setrlimit(RLIMIT_AS, &limit);
    effect->Initialize(&rig->fx);
    bool reported = inChild.count() == 1 && inChild.last().text == "Out of memory";
    effect->Cycle(0);
    bool whole = effect->stepInterval == 0 && effect->toCount == 1 && effect->toRects == &rig->to.rect && effect->fromCount == 0;
    std::_Exit(reported && whole ? 0 : 1);
}

TEST(EffectMemory, BlindsWithoutTheirArraysEndAtOnce) {
    EXPECT_EXIT((StartWithoutMemory<jEffectBlind>(jFXBlind, jFXRight, RECT{-16000, 0, 16767, 10})), ::testing::ExitedWithCode(0), "");
}

TEST(EffectMemory, WeavesWithoutTheirArraysEndAtOnce) {
    EXPECT_EXIT((StartWithoutMemory<jEffectWeave>(jFXWeave, jFXRight, RECT{-16000, 0, 16767, 10})), ::testing::ExitedWithCode(0), "");
}

TEST(EffectMemory, SweepsWithoutTheirBandsEndAtOnce) {
    EXPECT_EXIT((StartWithoutMemory<jEffectRadial>(jFXSweep1, jFXRight, RECT{0, -16000, 10, 16767})), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
