// Reading a file's bytes in place from its block buffer, as the run-length decoders do: each
// request names how many bytes it needs next, the block is refilled (the unread tail carried
// into the wrap area) when fewer are left, and a request that the rest of the file cannot
// satisfy fails instead of reading past the data.
#pragma once

#include <cstdint>

#include "core/file.h"

// The file's bytes [at, at + n) in place when the current block holds them all, else null.
inline unsigned char* BlockSpan(const jFile& file, int64_t at, long n) {
    const int64_t from = at - file.blockPos;
    if (!file.isOpen || from < 0 || n < 0 || from + n > file.blockEnd - file.blockStart) return nullptr;
    return file.blockStart + from;
}

class BlockBytes {
public:
    explicit BlockBytes(jFile& file) : p(file.readPtr), end(file.blockEnd), file(file) {}
    BlockBytes(const BlockBytes&) = delete;
    BlockBytes& operator=(const BlockBytes&) = delete;
    ~BlockBytes() { Sync(); }

    // At least n bytes (n no larger than the wrap area) lie at p; false at the end of the file.
    bool Need(long n) { return end - p >= n || Refill(n); }
    // Writes the read position back to the file.
    void Sync() {
        file.readPtr = p;
        file.position = int32_t(file.GetPosition(p));
    }

    unsigned char* p;
    unsigned char* end;

private:
    bool Refill(long n) {
        file.readPtr = p;
        file.ReadCheck(int(n));
        p = file.readPtr;
        end = file.blockEnd;
        return end - p >= n;
    }
    jFile& file;
};
