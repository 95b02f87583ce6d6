// Disk and memory files with a block buffer that parsers read in place, a wrap area in front
// of it that keeps a pending tail contiguous across refills, RIFF navigation and the keyword
// tokenizer of the text scripts.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object.h"
#include "platform/mmio.h"

// Open modes: the buffered-file open flags, passed on unchanged. An enumeration rather than a
// plain number so that Open(memory, size) and Open(name, flags) never compete.
enum jOpenFlags : DWORD {
    jOpenRead = MMIO_READ,
    jOpenWrite = MMIO_WRITE,
    jOpenReadWrite = MMIO_READWRITE,
    jOpenExclusive = MMIO_EXCLUSIVE,
    jOpenDenyWrite = MMIO_DENYWRITE,
    jOpenDenyRead = MMIO_DENYREAD,
    jOpenDenyNone = MMIO_DENYNONE,
    jOpenCreate = MMIO_CREATE,
};
constexpr jOpenFlags operator|(jOpenFlags a, jOpenFlags b) { return jOpenFlags(DWORD(a) | DWORD(b)); }

enum jSeekFlags : int16_t {
    jSeekStart = 0,
    jSeekCurrent = 1,
    jSeekEnd = 2,
};

class jFile : public virtual jObject {
public:
    jFile();
    jFile(const jFile&) = delete;
    jFile& operator=(const jFile&) = delete;
    ~jFile() override;

    virtual int Open(void* memory, long size);
    virtual int Open(const char* name, jOpenFlags flags);
    virtual long Read(void* dest, long count);
    virtual unsigned char* ReadBlock(unsigned char* keep);
    virtual long Write(void* data, long count);
    virtual int WriteBlock(unsigned char* block);
    virtual void Close();

    virtual int RIFFBegin(unsigned long formType);
    virtual int RIFFBeginList(unsigned long listType);
    virtual int RIFFBeginChunk(unsigned long chunkId);
    virtual void RIFFEndList();
    virtual void RIFFEndChunk();
    virtual int RIFFSkipChunk();
    virtual int Parse(char** keywords);
    virtual int ExtensionCmp(const char* name, const char* ext);

    void SetBlockSize(int blockSize, int wrapSize);
    void ReadCheck(int n);
    int EOFCheck();
    long GetPosition(unsigned char* p) { return long(blockPos + (p - blockStart)); }
    long Seek(long offset, jSeekFlags origin);
    void SetBlockBuffer(void* buffer, unsigned long size, unsigned long wrap);

    // Bytes that can be read at readPtr without leaving the current block.
    long Available() const { return long(blockEnd - readPtr); }
    // The current block is the last one: the end of the file lies inside it.
    bool LastBlock() const { return blockEnd != bufferEnd; }

    static constexpr int DefaultBlockSize = 8192;
    static constexpr int DefaultWrapSize = 2048;
    static constexpr int MaxListDepth = 9;

    int16_t isOpen;
    int32_t fileSize;
    char* fileName;
    int32_t position;
    unsigned char* readPtr;
    unsigned char* blockStart;
    unsigned char* blockEnd;
    uint16_t fileMode;  // bit 0 memory file, bit 1 a caller's block buffer
    HMMIO mmio;
    MMIOINFO* mmioInfo;
    unsigned char* wrapStart;
    unsigned char* bufferStart;
    unsigned char* bufferEnd;
    int32_t blockPos;
    uint16_t blockSize;
    uint16_t wrapSize;
    unsigned char* ownArea;

    int16_t listDepth;
    uint32_t listEnds[MaxListDepth + 1];
    uint32_t chunkEnd;
    uint32_t chunkSize;

protected:
    static constexpr uint16_t MemoryFile = 1;
    static constexpr uint16_t CallerBuffer = 2;

    bool IsMemory() const { return fileMode & MemoryFile; }
    bool HasCallerBuffer() const { return fileMode & CallerBuffer; }

private:
    void ClearState();
    // Positions at a RIFF boundary; the very end of a memory file counts as a position there.
    void SeekBoundary(uint32_t target);
    bool GiveArgumentRoom();
    void EnsureAddressable(long n);

    std::unique_ptr<unsigned char[]> areaMemory;  // disk work area: name, wrap area, buffer
    MMIOINFO ioState;  // the disk file's buffered-I/O state; mmioInfo points here
    std::unique_ptr<unsigned char[]> parseCopy;  // tail copy for memory-file arguments (Parse)
    uint16_t ownBlockSize;
    uint16_t ownWrapSize;
};
