/*
 * Reads a disk file or a span of memory through a window of bytes that callers use in place. The
 * valid bytes run from blockStart to blockEnd and stand for file position blockPos onward;
 * blockEnd short of bufferEnd marks the last block. Open and Seek leave a disk file with an empty
 * block at bufferEnd, so the next ReadCheck or Read calls ReadBlock to fill it. Plain memory is
 * one ready block and is not refilled. Since callers move readPtr themselves, the true position is
 * computed from it, while the position field is only brought up to date by calls.
 */
#include "core/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

char memoryFileName[] = "MEMORY";
// Gives an empty memory file a real address when the caller passes null. One byte is enough for
// its bufferEnd, which lies one past the empty data.
unsigned char emptyMemory[1];

// Capping comes before rounding up to a multiple of four, so the result still fits 16 bits: 0xFFFC
// + 3 is 0xFFFF, masked back to 0xFFFC. 8190 becomes 8192.
uint16_t RoundedSize(int size, int fallback) {
    if (size <= 0) size = fallback;
    if (size > 0xFFFC) size = 0xFFFC;  // the fields are 16-bit
    return uint16_t((size + 3) & ~3);
}

}  // namespace

// The block sizes are set before ClearState, which copies them into ownBlockSize and ownWrapSize.
jFile::jFile() : areaMemory(), ioState(), parseCopy() {
    SetObjectID("FILE");
    blockSize = DefaultBlockSize;
    wrapSize = DefaultWrapSize;
    ClearState();
    SetBlockSize(DefaultBlockSize, DefaultWrapSize);
}

// The warning comes before Close because a disk file's name lives in the memory that Close frees.
jFile::~jFile() {
    if (isOpen) {
        Warning(jErrFileNotClosed, fileName);
        jFile::Close();
    }
}

// Frees and closes nothing: the handle and the work area must be dealt with first, or the handle
// is lost.
void jFile::ClearState() {
    isOpen = 0;
    fileSize = 0;
    fileName = nullptr;
    position = 0;
    readPtr = blockStart = blockEnd = nullptr;
    fileMode = 0;
    mmio = nullptr;
    mmioInfo = nullptr;
    wrapStart = bufferStart = bufferEnd = nullptr;
    blockPos = 0;
    ownArea = nullptr;
    listDepth = 0;
    std::fill(std::begin(listEnds), std::end(listEnds), 0u);
    chunkEnd = 0;
    chunkSize = 0;
    ownBlockSize = blockSize;
    ownWrapSize = wrapSize;
}

// Ignored while open, because the sizes then describe the buffer in use.
void jFile::SetBlockSize(int newBlockSize, int newWrapSize) {
    if (isOpen) return;
    blockSize = RoundedSize(newBlockSize, DefaultBlockSize);
    wrapSize = RoundedSize(newWrapSize, DefaultWrapSize);
}

int jFile::Open(const char* name, jOpenFlags flags) {
    if (isOpen) return 0;
    if (!name) {
        Error(jErrFileOpen, nullptr);
        return 0;
    }
    size_t nameLength = std::strlen(name);
    // Room for the name and its terminator, rounded up to four: 3 characters take 4 bytes, 4 take
    // 8.
    size_t nameArea = (nameLength + 4) & ~size_t(3);
    size_t areaSize = nameArea + 68 + wrapSize + blockSize;
    areaMemory.reset(new (std::nothrow) unsigned char[areaSize]);
    if (!areaMemory) {
        Error(jErrOutOfMemory, name);
        return 0;
    }
    // Cleared so that an older failure's reason is not reported for this open. It is read right
    // after the call, before other work can change it.
    errno = 0;
    mmio = mmioOpen(name, nullptr, flags);
    if (!mmio) {
        // The system's reason follows the name: "File open error:x.bmp: Too many open files".
        const int why = errno;
        areaMemory.reset();
        if (why) {
            const std::string text = std::string(name) + ": " + std::strerror(why);
            Error(jErrFileOpen, text.c_str());
        } else {
            Error(jErrFileOpen, name);
        }
        return 0;
    }
    unsigned char* area = areaMemory.get();
    std::memcpy(area, name, nameLength + 1);
    fileName = reinterpret_cast<char*>(area);
    // Seeking to the end yields the size; the second seek returns to the start for the first
    // block.
    LONG size = mmioSeek(mmio, 0, 2);
    if (size < 0 || mmioSeek(mmio, 0, 0) != 0) {
        mmioClose(mmio, 0);
        mmio = nullptr;
        fileName = nullptr;
        areaMemory.reset();
        Error(jErrFileOpen, name);
        return 0;
    }
    fileSize = size;
    position = blockPos = 0;
    ownBlockSize = blockSize;
    ownWrapSize = wrapSize;
    ownArea = wrapStart = area + nameArea + 68;
    bufferStart = wrapStart + wrapSize;
    bufferEnd = bufferStart + blockSize;
    mmioSetBuffer(mmio, reinterpret_cast<char*>(bufferStart), blockSize, 0);
    mmioGetInfo(mmio, &ioState, 0);
    mmioInfo = &ioState;
    // An empty block at the buffer's end: no bytes are available, LastBlock is false, and
    // ReadBlock adds 0 to blockPos.
    readPtr = blockStart = blockEnd = bufferEnd;
    fileMode = 0;
    isOpen = 1;
    return 1;
}

int jFile::Open(void* memory, long size) {
    if (isOpen) return 0;
    // Refused rather than trusted: a negative size or one that positions cannot address.
    if (size < 0 || size > INT32_MAX || (!memory && size > 0)) {
        Error(jErrValueOutOfRange, memoryFileName);
        return 0;
    }
    auto* data = memory ? static_cast<unsigned char*>(memory) : emptyMemory;
    isOpen = 1;
    fileSize = int32_t(size);
    fileName = memoryFileName;
    position = blockPos = 0;
    fileMode = MemoryFile;
    blockStart = bufferStart = wrapStart = ownArea = readPtr = data;
    blockEnd = data + size;
    bufferEnd = blockEnd + 1;  // one past the data: the block is the last one
    blockSize = uint16_t(size);
    wrapSize = 0;
    return 1;
}

// On success pointers into the old block go stale, and callers continue from the returned start.
// With 100 bytes kept of a first block of 8192, blockPos goes to 8192 and back to 8092, and
// blockStart lies 100 bytes before bufferStart, so new data still lands at position 8192.
unsigned char* jFile::ReadBlock(unsigned char* keep) {
    if (!isOpen || (IsMemory() && !HasCallerBuffer())) {
        // A memory file without a lent buffer already is one whole block.
        Error(jErrFileRead, fileName);
        return nullptr;
    }
    blockPos += int32_t(blockEnd - blockStart);
    blockStart = bufferStart;

    // Carry over the unread valid bytes; beyond blockEnd the buffer holds no file data.
    if (keep) {
        long n = long(blockEnd - keep);
        if (n > 0) {
            // A tail longer than the wrap area is reported and not carried over; the block then
            // starts at bufferStart with the bytes that follow.
            if (n > long(bufferStart - wrapStart)) {
                Error(jErrValueOutOfRange, "Wrap Block");
            } else {
                blockStart -= n;
                blockPos -= int32_t(n);
                // Source and target can overlap when the old block was short or began in the wrap
                // area, hence memmove.
                std::memmove(blockStart, keep, size_t(n));
            }
        }
    }
    blockEnd = bufferStart;  // until the fill below says otherwise

    if (IsMemory()) {
        // The first new byte lies after the kept ones. The count is clamped to 0 at the end of the
        // data, and a short count leaves blockEnd before bufferEnd, which LastBlock tests.
        int64_t from = int64_t(blockPos) + (bufferStart - blockStart);
        int64_t count = std::clamp<int64_t>(int64_t(fileSize) - from, 0, bufferEnd - bufferStart);
        if (count > 0) std::memcpy(bufferStart, ownArea + from, size_t(count));
        blockEnd = bufferStart + count;
    } else {
        if (mmioAdvance(mmio, &ioState, MMIO_READ_ADVANCE) != 0) Error(jErrFileRead, fileName);
        // Marks the buffer as used up for the mmio layer, since readers take the bytes through
        // readPtr instead.
        ioState.pchNext = ioState.pchEndRead;
        mmioSetInfo(mmio, &ioState, 0);
        if (ioState.pchEndRead) blockEnd = reinterpret_cast<unsigned char*>(ioState.pchEndRead);
    }
    position = blockPos;
    readPtr = blockStart;
    return blockStart;
}

// Near the end of the file fewer than n valid bytes may follow even after this call; Available
// tells how many there are.
void jFile::ReadCheck(int n) {
    if (!isOpen || (IsMemory() && !HasCallerBuffer())) return;  // nothing more to fetch
    if (bufferEnd - readPtr < n) {
        unsigned char* block = ReadBlock(readPtr);
        if (block) readPtr = block;
    }
}

int jFile::EOFCheck() { return isOpen && LastBlock() && readPtr >= blockEnd ? 1 : 0; }

// Returns -1 when the last block is already used up, 0 when an empty refill reveals the end, and a
// short count when the file ends midway.
long jFile::Read(void* dest, long count) {
    if (!isOpen) {
        Error(jErrFileRead, fileName);
        return 0;
    }
    if (!dest || count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(dest);
    long available = long(blockEnd - readPtr);
    if (available <= 0 && LastBlock()) return -1;
    long copied = 0;
    // Empties one block after another. For 300 bytes with 100 left, the loop copies 100 and
    // refills, and the copy after it takes the other 200.
    while (available < count - copied) {
        if (available > 0) {
            std::memcpy(out + copied, readPtr, size_t(available));
            copied += available;
            readPtr += available;
        }
        if (LastBlock() || !ReadBlock(nullptr)) {
            position = int32_t(GetPosition(readPtr));
            return copied;
        }
        available = long(blockEnd - readPtr);
        if (available == 0) {
            position = int32_t(GetPosition(readPtr));
            return copied;
        }
    }
    std::memcpy(out + copied, readPtr, size_t(count - copied));
    readPtr += count - copied;
    position = int32_t(GetPosition(readPtr));
    return count;
}

long jFile::Seek(long offset, jSeekFlags origin) {
    if (!isOpen) {
        Error(jErrFileSeek, fileName);
        return -1;
    }
    // Computed in 64 bits so that adding the current position or the size cannot wrap 32 bits. An
    // unknown origin becomes -1 and fails below.
    int64_t target = offset;
    if (origin == jSeekCurrent)
        target += GetPosition(readPtr);
    else if (origin == jSeekEnd)
        target += fileSize;
    else if (origin != jSeekStart)
        target = -1;

    // A target inside the block only moves readPtr. The block's end is not inside, so plain memory
    // refuses a seek to its very end.
    if (target >= blockPos && target < int64_t(blockPos) + (blockEnd - blockStart)) {
        readPtr = blockStart + (target - blockPos);
        position = int32_t(target);
        return long(target);
    }
    if (IsMemory()) {
        // With a lent buffer the next block is simply copied from the new position.
        if (!HasCallerBuffer() || target < 0 || target > fileSize) {
            Error(jErrFileSeek, fileName);
            return -1;
        }
        blockPos = int32_t(target);
    } else {
        mmioSetInfo(mmio, &ioState, 0);
        LONG result = target < 0 || target > INT32_MAX ? -1 : mmioSeek(mmio, LONG(target), 0);
        if (result < 0) {
            Error(jErrFileSeek, fileName);
            return -1;
        }
        blockPos = result;
        // The buffer is handed over again after the seek and the state fetched anew, so ioState
        // matches the new position.
        mmioSetBuffer(mmio, reinterpret_cast<char*>(bufferStart), ioState.cchBuffer, 0);
        mmioGetInfo(mmio, &ioState, 0);
    }
    readPtr = blockStart = blockEnd = bufferEnd;
    position = int32_t(target);
    return long(target);
}

long jFile::Write(void* data, long count) {
    if (!isOpen || IsMemory()) {
        Error(jErrFileWrite, fileName);
        return 0;
    }
    if (!data || count <= 0) return 0;
    // The count is capped to what a LONG holds, so a larger request is written only in part and
    // the caller must look at the result.
    LONG n = mmioWrite(mmio, static_cast<const char*>(data), LONG(std::min<long>(count, INT32_MAX)));
    if (n <= 0) return n;
    blockPos += n;
    position = blockPos;
    fileSize = std::max(fileSize, blockPos);
    return n;
}

int jFile::WriteBlock(unsigned char*) {
    Error(jErrNotImplemented, nullptr);
    return 0;
}

// The lent buffer is used, not copied, so it must stay valid until it is replaced or the file is
// closed. Null returns to the file's own area.
void jFile::SetBlockBuffer(void* buffer, unsigned long size, unsigned long wrap) {
    if (!isOpen) return;
    if (buffer && (size == 0 || size > 0x7FFFFFFF || wrap > 0x7FFFFFFF)) {
        // An empty block could never advance; sizes beyond 2^31 cannot be addressed.
        Error(jErrValueOutOfRange, "SetBlockBuffer");
        return;
    }
    // Taken before any pointer changes, since it depends on readPtr, blockStart and blockPos
    // together.
    position = int32_t(GetPosition(readPtr));
    auto* lent = static_cast<unsigned char*>(buffer);

    if (IsMemory()) {
        if (!lent) {
            wrapStart = bufferStart = blockStart = ownArea;
            blockEnd = ownArea + fileSize;
            bufferEnd = blockEnd + 1;
            readPtr = ownArea + position;
            blockPos = 0;
            blockSize = uint16_t(fileSize);
            wrapSize = 0;
            fileMode &= uint16_t(~CallerBuffer);
        } else {
            wrapStart = lent;
            // The block follows the wrap area, so the buffer must hold wrap + size bytes: 2048 and
            // 8192 need 10240.
            bufferStart = lent + wrap;
            bufferEnd = bufferStart + size;
            blockSize = uint16_t(size);
            wrapSize = uint16_t(wrap);
            blockPos = position;
            readPtr = blockStart = blockEnd = bufferEnd;
            fileMode |= CallerBuffer;
        }
        return;
    }

    mmioSetInfo(mmio, &ioState, 0);
    if (readPtr != blockEnd) {
        // Unread bytes are read again into the new buffer.
        mmioSeek(mmio, position, 0);
        blockPos = position;
    } else {
        // The block was read to its end, so the next one follows directly and no seek is needed.
        blockPos += int32_t(blockEnd - blockStart);
    }
    unsigned long ownSize = ownBlockSize;
    unsigned long ownWrap = ownWrapSize;
    if (lent) {
        wrapStart = lent;
        fileMode |= CallerBuffer;
    } else {
        // The file's own area was allocated for the sizes noted at Open, so those replace the
        // caller's.
        wrapStart = ownArea;
        size = ownSize;
        wrap = ownWrap;
        fileMode &= uint16_t(~CallerBuffer);
    }
    bufferStart = wrapStart + wrap;
    bufferEnd = bufferStart + size;
    mmioSetBuffer(mmio, reinterpret_cast<char*>(bufferStart), LONG(size), 0);
    mmioGetInfo(mmio, &ioState, 0);
    readPtr = blockStart = blockEnd = bufferEnd;
}

// The handle is closed before the area goes, as its buffer may lie there. ClearState must precede
// SetBlockSize, which does nothing while isOpen is set. Sizes chosen by the caller are lost here
// and must be set again before the next Open.
void jFile::Close() {
    if (isOpen && !IsMemory() && mmio) mmioClose(mmio, 0);
    areaMemory.reset();
    parseCopy.reset();
    ioState = MMIOINFO{};
    ClearState();
    SetBlockSize(DefaultBlockSize, DefaultWrapSize);
}
