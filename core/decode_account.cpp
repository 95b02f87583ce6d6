// The process-wide account of decoded memory. Atomic: a bitmap may be freed on any thread
// that holds the last reference (the Python module's finalisers).
#include "core/internal/decode_account.h"

#include <atomic>

namespace {
std::atomic<uint64_t> held{0};
}

namespace decode_account {

uint64_t Held() { return held.load(std::memory_order_relaxed); }

void Charge(uint64_t bytes) { held.fetch_add(bytes, std::memory_order_relaxed); }

void Release(uint64_t bytes) {
    // Never below 0, whatever a caller gets wrong.
    uint64_t now = held.load(std::memory_order_relaxed);
    while (!held.compare_exchange_weak(now, now >= bytes ? now - bytes : 0, std::memory_order_relaxed)) {
    }
}

}  // namespace decode_account
