/*
 * Keeps one-shot timers in an unsorted list guarded by a mutex. RunDueHandlers removes the
 * earliest due entry, calls it and looks again, so a handler that wants to repeat must register
 * anew. Nothing here waits; NextDueTime only reports the earliest time.
 */
#include "platform/internal/due_times.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace {

struct Entry {
    DWORD due;
    unsigned id;
    DueHandler handler;
    void* context;
};

std::mutex dueMutex;
std::vector<Entry> entries;
unsigned lastId = 0;

// Times are compared relative to now so that wrapping modulo 2^32 keeps their order.
bool Earlier(const Entry& a, const Entry& b, DWORD now) {
    // With now at 0xFFFFFFF0, due 0xFFFFFFF8 gives 8 and due 0x10 gives 32, so the wrapped time
    // sorts later. Equal times run in order of registration.
    int32_t da = int32_t(a.due - now), db = int32_t(b.due - now);
    return da != db ? da < db : int32_t(a.id - b.id) < 0;
}

}  // namespace

unsigned RegisterDueTime(DWORD due, DueHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(dueMutex);
    // Skips 0 when the counter wraps, so no entry has id 0.
    if (++lastId == 0) ++lastId;
    entries.push_back({due, lastId, handler, context});
    return lastId;
}

void CancelDueTime(unsigned id) {
    std::lock_guard<std::mutex> lock(dueMutex);
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

bool NextDueTime(DWORD* due) {
    DWORD now = timeGetTime();
    std::lock_guard<std::mutex> lock(dueMutex);
    if (entries.empty()) return false;
    auto first = std::min_element(entries.begin(), entries.end(),
                                  [now](const Entry& a, const Entry& b) { return Earlier(a, b, now); });
    if (due) *due = first->due;
    return true;
}

int RunDueHandlers() {
    int ran = 0;
    for (;;) {
        Entry next{};
        {
            // Read again each round, so entries that fall due while handlers run are also run by
            // this call.
            DWORD now = timeGetTime();
            std::lock_guard<std::mutex> lock(dueMutex);
            auto first = std::min_element(entries.begin(), entries.end(),
                                          [now](const Entry& a, const Entry& b) { return Earlier(a, b, now); });
            if (first == entries.end() || int32_t(now - first->due) < 0) return ran;
            next = *first;
            entries.erase(first);
        }
        next.handler(next.context);  // outside the lock: handlers register the next time
        ++ran;
    }
}
