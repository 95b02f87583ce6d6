/// \file
/// Disk and memory files with a block buffer that parsers read in place, a wrap area in front
/// of it that keeps a pending tail contiguous across refills, RIFF navigation and the keyword
/// tokenizer of the text scripts.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object.h"
#include "platform/mmio.h"

/// Open modes: the buffered-file open flags, passed on unchanged. An enumeration rather than a
/// plain number so that Open(memory, size) and Open(name, flags) never compete.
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
/// Combines open flags (jOpenRead | jOpenCreate).
constexpr jOpenFlags operator|(jOpenFlags a, jOpenFlags b) { return jOpenFlags(DWORD(a) | DWORD(b)); }

/// Seek origins, for files and also for frames (jImage::SeekFrame) and sound positions.
enum jSeekFlags : int16_t {
    jSeekStart = 0,
    jSeekCurrent = 1,
    jSeekEnd = 2,
};

/// A file on disk or a block of memory, read through a block buffer: readers use the bytes in
/// place at `readPtr` (ReadCheck tops the block up), or copy them (Read). Pictures and sounds
/// are files (jImage, jAudioWAV). Failures are reported once on the file ("File open
/// error:scene.wav") and answered with 0, -1 or null.
class jFile : public virtual jObject {
public:
    jFile();
    jFile(const jFile&) = delete;
    jFile& operator=(const jFile&) = delete;
    ~jFile() override;

    /// Opens `size` bytes of memory, read in place: the memory must outlive the file. 1, or 0.
    virtual int Open(void* memory, long size);
    /// Opens a file on disk (regular files only); 1, or 0 after "File open error:name".
    virtual int Open(const char* name, jOpenFlags flags);
    /// Copies up to `count` bytes from the current position; the number copied.
    virtual long Read(void* dest, long count);
    /// Loads the next block, the unread bytes from `keep` on (null: none) moved into the wrap
    /// area in front of it; the block's start, where those bytes now begin, or null after a
    /// report.
    virtual unsigned char* ReadBlock(unsigned char* keep);
    /// Writes `count` bytes at the current position of a disk file opened for writing; the
    /// number written (a memory file reports "File write error" and writes nothing).
    virtual long Write(void* data, long count);
    /// Not supported: reports "Not implemented" and returns 0.
    virtual int WriteBlock(unsigned char* block);
    /// Closes the file (a memory file just lets go of its memory); the object can be opened again.
    virtual void Close();

    ///@{
    /// RIFF navigation (a form, its lists and chunks; MakeFourCC gives the IDs): each Begin
    /// finds the next such item inside the current container and stands at its data, 1 or 0;
    /// each End goes past the current one. Sizes are clamped to what the file holds.
    virtual int RIFFBegin(unsigned long formType);
    virtual int RIFFBeginList(unsigned long listType);
    virtual int RIFFBeginChunk(unsigned long chunkId);
    virtual void RIFFEndList();
    virtual void RIFFEndChunk();
    virtual int RIFFSkipChunk();
    ///@}
    /// The script tokenizer: the index of the next of `keywords` (ended by "") in the text,
    /// matched without regard to case, or -1 at the end. `readPtr` is then at the keyword's
    /// operand, ended in place at its line end. Words that are no keywords and "//" comments
    /// are skipped (docs/scripts.md).
    virtual int Parse(char** keywords);
    /// 1 when `name` ends in "." and `ext`, without regard to case ("scene.BMP", "BMP").
    virtual int ExtensionCmp(const char* name, const char* ext);

    /// Sizes of the block buffer and of the wrap area of the next Open; 0 or less: the defaults.
    void SetBlockSize(int blockSize, int wrapSize);
    /// Makes sure `n` bytes at readPtr are in the buffer, loading the next block when fewer are.
    void ReadCheck(int n);
    /// 1 when readPtr stands at the end of the file.
    int EOFCheck();
    /// The file position of buffer byte `p`.
    long GetPosition(unsigned char* p) { return long(blockPos + (p - blockStart)); }
    /// Moves the read position; the new position, or -1 after "File seek error".
    long Seek(long offset, jSeekFlags origin);
    /// Reads through the caller's buffer of `size` bytes (`wrap` of them in front for the wrap
    /// area) instead of one of the file's own.
    void SetBlockBuffer(void* buffer, unsigned long size, unsigned long wrap);

    /// Bytes that can be read at readPtr without leaving the current block.
    long Available() const { return long(blockEnd - readPtr); }
    /// The current block is the last one: the end of the file lies inside it.
    bool LastBlock() const { return blockEnd != bufferEnd; }

    ///@{
    /// The default block and wrap area sizes, and how deep RIFF lists may nest.
    static constexpr int DefaultBlockSize = 8192;
    static constexpr int DefaultWrapSize = 2048;
    static constexpr int MaxListDepth = 9;
    ///@}

    ///@{
    /// The file: open (1) or not, its size in bytes, its name as opened ("MEMORY" for a memory
    /// file) and the position of the next read.
    int16_t isOpen;
    int32_t fileSize;
    char* fileName;
    int32_t position;
    ///@}
    /// Where readers read: the next unread byte of the current block.
    unsigned char* readPtr;
    ///@{
    /// The block buffer: the current block (blockStart to blockEnd, at file position blockPos),
    /// the wrap area in front of it (from wrapStart), the whole buffer (bufferStart to
    /// bufferEnd), their sizes, the mode bits (memory file, caller's buffer), the buffered-I/O
    /// handle and state of a disk file, and the area the file allocated itself.
    unsigned char* blockStart;
    unsigned char* blockEnd;
    uint16_t fileMode;
    HMMIO mmio;
    MMIOINFO* mmioInfo;
    unsigned char* wrapStart;
    unsigned char* bufferStart;
    unsigned char* bufferEnd;
    int32_t blockPos;
    uint16_t blockSize;
    uint16_t wrapSize;
    unsigned char* ownArea;
    ///@}

    ///@{
    /// RIFF navigation: how many containers are open, where each ends, and the end and size of
    /// the current chunk.
    int16_t listDepth;
    uint32_t listEnds[MaxListDepth + 1];
    uint32_t chunkEnd;
    uint32_t chunkSize;
    ///@}

protected:
    ///@{
    /// Bits of fileMode: a memory file, a caller's block buffer.
    static constexpr uint16_t MemoryFile = 1;
    static constexpr uint16_t CallerBuffer = 2;
    ///@}

    ///@{
    /// The mode bits asked by name.
    bool IsMemory() const { return fileMode & MemoryFile; }
    bool HasCallerBuffer() const { return fileMode & CallerBuffer; }
    ///@}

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
