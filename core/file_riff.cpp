// RIFF navigation over the block buffer. Sizes come from the file, so every end computed from
// them is taken in 64 bits and clamped to the container that holds it.
#include <algorithm>

#include "core/bytes.h"
#include "core/file.h"

namespace {
constexpr uint32_t riffId = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t listId = MakeFourCC('L', 'I', 'S', 'T');

uint64_t PaddedEnd(uint64_t headerPosition, uint32_t size) { return headerPosition + 8 + ((uint64_t(size) + 1) & ~uint64_t(1)); }
}  // namespace

void jFile::SeekBoundary(uint32_t target) {
    // A memory file's end lies just outside its block; it is still a position to stand on.
    if (IsMemory() && !HasCallerBuffer() && int64_t(target) == fileSize) {
        readPtr = blockEnd;
        position = fileSize;
        return;
    }
    Seek(long(target), jSeekStart);
}

int jFile::RIFFBegin(unsigned long formType) {
    if (!isOpen) return 0;
    ReadCheck(12);
    if (Available() < 12 || GetLE32(readPtr) != riffId) return 0;
    uint64_t formEnd = uint64_t(GetLE32(readPtr + 4)) + 8;
    listEnds[0] = uint32_t(std::min<uint64_t>(formEnd, uint64_t(fileSize)));
    listDepth = 0;
    if (GetLE32(readPtr + 8) != uint32_t(formType)) return 0;
    readPtr += 12;
    return 1;
}

int jFile::RIFFSkipChunk() {
    if (!isOpen) return 0;
    uint32_t limit = listEnds[listDepth];
    ReadCheck(8);
    uint64_t here = uint64_t(GetPosition(readPtr));
    if (Available() < 8 || here + 8 > limit) {
        if (here < limit) SeekBoundary(limit);
        return 0;
    }
    uint64_t next = PaddedEnd(here, GetLE32(readPtr + 4));
    if (next <= limit) {
        SeekBoundary(uint32_t(next));
        return uint64_t(GetPosition(readPtr)) == next ? 1 : 0;  // a failed seek ends the walk
    }
    SeekBoundary(limit);
    return 0;
}

int jFile::RIFFBeginChunk(unsigned long chunkId) {
    if (!isOpen) return 0;
    for (;;) {
        uint32_t limit = listEnds[listDepth];
        ReadCheck(8);
        uint64_t here = uint64_t(GetPosition(readPtr));
        if (Available() < 8 || here + 8 > limit) {
            if (here < limit) SeekBoundary(limit);
            return 0;
        }
        if (GetLE32(readPtr) == uint32_t(chunkId)) {
            chunkSize = GetLE32(readPtr + 4);
            chunkEnd = uint32_t(std::min<uint64_t>(PaddedEnd(here, chunkSize), limit));
            readPtr += 8;
            return 1;
        }
        if (!RIFFSkipChunk()) return 0;
    }
}

int jFile::RIFFBeginList(unsigned long listType) {
    if (!isOpen) return 0;
    for (;;) {
        if (!RIFFBeginChunk(listId)) return 0;
        ReadCheck(4);
        bool typed = chunkSize >= 4 && Available() >= 4;
        if (typed && GetLE32(readPtr) == uint32_t(listType)) {
            if (listDepth >= MaxListDepth) {
                // Deeper nesting than the state holds: refuse to enter and stand after it.
                RIFFEndChunk();
                return 0;
            }
            ++listDepth;
            listEnds[listDepth] = chunkEnd;
            readPtr += 4;
            return 1;
        }
        RIFFEndChunk();
    }
}

void jFile::RIFFEndList() {
    if (!isOpen) return;
    SeekBoundary(listEnds[listDepth]);
    if (listDepth > 0) --listDepth;
}

void jFile::RIFFEndChunk() {
    if (isOpen) SeekBoundary(chunkEnd);
}
