/*
 * Answers the millisecond clock from CLOCK_MONOTONIC, or from a stored number while the virtual
 * clock is enabled. Two atomics hold the switch and the number, so threads need no lock.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<bool> virtualEnabled{false};
std::atomic<DWORD> virtualNow{0};
}  // namespace

DWORD timeGetTime() {
    if (virtualEnabled.load(std::memory_order_acquire)) return virtualNow.load(std::memory_order_acquire);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return DWORD(ms);  // modulo 2^32
}

void EnableVirtualClock(DWORD start) {
    // The start time is stored before the switch, so a thread that sees the switch on also sees
    // it.
    virtualNow.store(start, std::memory_order_release);
    virtualEnabled.store(true, std::memory_order_release);
}

void DisableVirtualClock() { virtualEnabled.store(false, std::memory_order_release); }

bool VirtualClockEnabled() { return virtualEnabled.load(std::memory_order_acquire); }

void SetVirtualClock(DWORD now) { virtualNow.store(now, std::memory_order_release); }

void AdvanceVirtualClock(DWORD milliseconds) { virtualNow.fetch_add(milliseconds, std::memory_order_acq_rel); }
