/*
 * Checks buffered reading, writing and opening through the mmio calls, then ReadFileBytes, on
 * files that each test makes in its own TempDir. The buffered reads pass an MMIOINFO back and
 * forth: mmioGetInfo fetches it once the buffer is set, mmioAdvance brings in the next block, and
 * mmioSetInfo returns the caller's position to the file. Both halves also insist that directories
 * and FIFOs are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/internal/read_file.h"
#include "platform/mmio.h"
#include "support/temp_dir.h"
#include "support/wasm_skip.h"

namespace {

TEST(MmioTest, AdvanceFillsTheBufferBlockByBlock) {
    TempDir dir;
    std::string text(25, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i);
    std::string name = dir.Write("f.txt", text);
    MMIOINFO info{};
    HMMIO file = mmioOpen(name.c_str(), &info, MMIO_READ);
    ASSERT_NE(file, nullptr);
    // The origins are the C ones by number: 2 is the end, 0 the start, 1 the current position.
    EXPECT_EQ(mmioSeek(file, 0, 2), 25);
    EXPECT_EQ(mmioSeek(file, 0, 0), 0);
    char buffer[10];
    ASSERT_EQ(mmioSetBuffer(file, buffer, 10, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioGetInfo(file, &info, 0), MMSYSERR_NOERROR);
    std::string seen;
    // 25 letters through a buffer of 10 give blocks at 0, 10 and 20, the last of five letters. The
    // fourth advance still succeeds but stands at 25 with an empty range.
    for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ_ADVANCE), MMSYSERR_NOERROR);
        EXPECT_EQ(info.lBufOffset, std::min(10 * block, 25));
        seen.append(info.pchBuffer, info.pchEndRead);
        // Marks the block as used up; mmioSetInfo then tells the file, so the next advance moves
        // on.
        info.pchNext = info.pchEndRead;
        mmioSetInfo(file, &info, 0);
    }
    EXPECT_EQ(seen, text);
    EXPECT_EQ(info.pchEndRead, info.pchBuffer);  // at the end: nothing more arrives

    EXPECT_EQ(mmioSeek(file, 7, 0), 7);
    ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ_ADVANCE), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(info.pchBuffer, info.pchEndRead), text.substr(7, 10));
    EXPECT_EQ(mmioSeek(file, -100, 1), -1);
    EXPECT_EQ(mmioSeek(file, 0, 5), -1);
    EXPECT_EQ(mmioClose(file, 0), MMSYSERR_NOERROR);
}

TEST(MmioTest, WritesCreateAndReadsReadBack) {
    TempDir dir;
    std::string name = (dir.path() / "new.bin").string();
    EXPECT_EQ(mmioOpen(name.c_str(), nullptr, MMIO_READ), nullptr);
    HMMIO file = mmioOpen(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioWrite(file, "hello world", 11), 11);
    EXPECT_EQ(mmioSeek(file, 6, 0), 6);
    char back[8] = {};
    // Eight bytes are asked for but only five follow position 6. The zeroed array supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(mmioRead(file, back, 8), 5);
    EXPECT_STREQ(back, "world");
    mmioClose(file, 0);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 11);
}

TEST(MmioTest, OnlyRegularFilesOpen) {
    QUARROW_SKIP_IN_WASM("FIFOs");
    TempDir dir;
    MMIOINFO info{};
    EXPECT_EQ(mmioOpen(dir.path().c_str(), &info, MMIO_READ), nullptr);
    // A null handle gives no reason, so the reason comes back in the info structure.
    EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
    std::string fifo = (dir.path() / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(mmioOpen(fifo.c_str(), nullptr, MMIO_READ), nullptr);  // would block a reader
    EXPECT_EQ(mmioOpen("", nullptr, MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_READ), nullptr);
}

}  // namespace

namespace {

TEST(ReadFileBytes, WholeFilesHeadsAndRefusals) {
    TempDir dir;
    const std::string ten = dir.Write("ten.bin", std::string("0123456789"));
#ifndef __EMSCRIPTEN__
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
    const std::string folder = dir.path().string();
    struct Case {
        std::string name;
        // With whole set, a file longer than the limit is refused; without it, the limit is just
        // the most to read. A file of exactly the limit passes.
        size_t limit;
        bool whole;
        FileRead result;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {ten, 10, true, FileRead::Read, "0123456789", ""},
        {ten, 9, true, FileRead::TooLarge, "", "too large"},
        {ten, 4, false, FileRead::Read, "0123", ""},
        {ten, 40, false, FileRead::Read, "0123456789", ""},  // a head longer than the file
        {folder, 40, true, FileRead::NotRegular, "", "is a directory"},
#ifndef __EMSCRIPTEN__  // no FIFOs there
        {fifo, 40, true, FileRead::NotRegular, "", "not a regular file"},  // refused, not waited on
#endif
        {folder + "/missing", 40, true, FileRead::Missing, "", "No such file"},
    };
    for (const Case& c : cases) {
        // Starts with a byte in it, so a refusal that left old contents behind would show.
        std::vector<unsigned char> bytes{'x'};
        std::string problem;
        EXPECT_EQ(ReadFileBytes(c.name.c_str(), c.limit, c.whole, &bytes, &problem), c.result) << c.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
        // An empty reason is found in any string, so successful reads pass this whatever the
        // message.
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
        if (c.result != FileRead::Read) {
            EXPECT_EQ(problem.rfind(c.name, 0), 0u) << "names the file: " << problem;
        }
    }
}

}  // namespace
