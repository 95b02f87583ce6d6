// The process's one account of decoded memory: every bitmap's pixel block, and the whole
// pictures readers decode into, are charged as they are allocated and released when freed,
// so the decode budget holds for all the pictures of a process together, not each alone.
#pragma once

#include <cstdint>

namespace decode_account {

// Bytes charged now.
uint64_t Held();
void Charge(uint64_t bytes);
void Release(uint64_t bytes);

// A charge held for as long as the holder lives (or until Set again or Clear).
class Charged {
public:
    Charged() = default;
    ~Charged() { Clear(); }
    Charged(const Charged&) = delete;
    Charged& operator=(const Charged&) = delete;
    void Set(uint64_t newBytes) {
        Clear();
        bytes = newBytes;
        Charge(bytes);
    }
    void Clear() {
        if (bytes) Release(bytes);
        bytes = 0;
    }
    uint64_t Bytes() const { return bytes; }

private:
    uint64_t bytes = 0;
};

}  // namespace decode_account
