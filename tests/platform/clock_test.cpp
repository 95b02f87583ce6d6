/*
 * Checks timeGetTime in its two modes: following real time, and frozen at a set value that moves
 * on request, across the 32-bit wrap too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

TEST(ClockTest, RealClockAdvancesInMilliseconds) {
    // The clock mode is shared by the process, so it is set here rather than assumed.
    DisableVirtualClock();
    DWORD start = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD elapsed = timeGetTime() - start;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(ClockTest, VirtualClockStandsStillAndWraps) {
    EnableVirtualClock(0xFFFFFFF0u);
    EXPECT_TRUE(VirtualClockEnabled());
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x20 is 0x100000010, of which 32 bits keep 0x10.
    AdvanceVirtualClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(DWORD(timeGetTime() - 0xFFFFFFF0u), 0x20u);  // differences modulo 2^32
    SetVirtualClock(1000);
    EXPECT_EQ(timeGetTime(), 1000u);
    DisableVirtualClock();
    EXPECT_FALSE(VirtualClockEnabled());
}

}  // namespace
