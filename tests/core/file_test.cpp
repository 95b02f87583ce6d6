/*
 * Runs jFile over disk files in a temporary directory and over byte arrays in memory, comparing
 * what it delivers with a reproducible pattern. Reads pass through a block buffer with a wrap area
 * in front of it, and the tests look straight at the pointers into both. They also pin down return
 * values at the end of the data and after failures, and the notices that the shared recorder
 * collects. Block sizes are set before Open, and Close comes before the jFile goes out of scope,
 * except where the warning for an open file is the point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// The fixed seed makes the bytes repeat from run to run, so a failing comparison can be
// reproduced. Each byte is the low 8 bits of one draw.
std::vector<unsigned char> Pattern(size_t size, unsigned seed = 1) {
    std::vector<unsigned char> bytes(size);
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// Each test gets its own directory and recorder. Both outlive the jFile objects local to a test
// body, so a notice raised by a jFile destructor still reaches the recorder.
class FileTest : public ::testing::Test {
protected:
    TempDir dir;
    NoticeRecorder recorder;
};

// 20000 bytes take three default blocks, 8192 + 8192 + 3616, so one Read has to refill the buffer
// on its way. Asking for 30000 gives the short count 20000, and the next Read gives -1 without a
// notice.
TEST_F(FileTest, ReadingADiskFileInOneCallReturnsWhatIsThere) {
    auto data = Pattern(20000);
    std::string name = dir.Write("a.bin", data);
    jFile file;
    ASSERT_EQ(file.Open(name.c_str(), jOpenRead), 1);
    EXPECT_EQ(file.fileSize, 20000);
    EXPECT_STREQ(file.fileName, name.c_str());
    std::vector<unsigned char> out(30000);
    EXPECT_EQ(file.Read(out.data(), 30000), 20000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_EQ(file.position, 20000);
    EXPECT_EQ(file.Read(out.data(), 10), -1);
    file.Close();
    EXPECT_EQ(recorder.count(), 0u);
}

// A full last block does not show that the file ends there. After 4096 + 4096 bytes the next Read
// therefore returns 0, and the one after it returns -1.
TEST_F(FileTest, AFileOfExactlyOneBlockEndsWithAnEmptyBlock) {
    auto data = Pattern(8192);
    std::string name = dir.Write("b.bin", data);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    std::vector<unsigned char> out(4096);
    EXPECT_EQ(file.Read(out.data(), 4096), 4096);
    EXPECT_EQ(file.Read(out.data(), 4096), 4096);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + 4096));
    EXPECT_EQ(file.Read(out.data(), 4096), 0);
    EXPECT_EQ(file.Read(out.data(), 4096), -1);
    EXPECT_EQ(file.EOFCheck(), 1);
    file.Close();
}

// Reading 8152 of the 8192 bytes leaves 40, fewer than the 100 asked for. ReadCheck moves those 40
// to just before bufferStart and loads the next block behind them, so the data can be parsed
// across the block boundary without a gap.
TEST_F(FileTest, ReadCheckCarriesTheTailInFrontOfTheBuffer) {
    auto data = Pattern(20000);
    std::string name = dir.Write("c.bin", data);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    std::vector<unsigned char> out(8152);
    ASSERT_EQ(file.Read(out.data(), 8152), 8152);
    ASSERT_EQ(file.bufferEnd - file.readPtr, 40);
    // Pointers into the buffer change with a refill, so the file offset, 8152 here, is what has to
    // stay the same.
    long before = file.GetPosition(file.readPtr);
    file.ReadCheck(100);
    EXPECT_EQ(file.readPtr, file.bufferStart - 40);
    EXPECT_EQ(file.blockStart, file.readPtr);
    EXPECT_EQ(file.GetPosition(file.readPtr), before);
    // The 40 carried bytes and the following 8192 must lie in one unbroken run.
    EXPECT_EQ(0, std::memcmp(file.readPtr, data.data() + 8152, 40 + 8192));
    EXPECT_EQ(file.EOFCheck(), 0);
    file.Close();
}

// The default wrap area takes 2048 bytes, so 3000 cannot be carried. The refill still happens: the
// new block begins at bufferStart with file offset 8192, and the unread 3000 bytes are passed
// over.
TEST_F(FileTest, CarryOverLargerThanTheWrapAreaIsReportedAndDropped) {
    auto data = Pattern(20000);
    std::string name = dir.Write("d.bin", data);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    // Null means that nothing is carried. This loads the first block, so that bufferEnd - 3000
    // points at real data in the next call.
    file.ReadBlock(nullptr);
    unsigned char* block = file.ReadBlock(file.bufferEnd - 3000);
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().caption, "Object ID FILE");
    EXPECT_EQ(recorder.last().text, "Value out of range:Wrap Block");
    EXPECT_EQ(block, file.bufferStart);
    EXPECT_EQ(file.GetPosition(block), 8192);
    EXPECT_EQ(*block, data[8192]);
    file.Close();
}

TEST_F(FileTest, SeeksFromEveryOrigin) {
    auto data = Pattern(20000);
    std::string name = dir.Write("e.bin", data);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    unsigned char byte = 0;
    ASSERT_EQ(file.Read(&byte, 1), 1);
    EXPECT_EQ(file.Seek(0, jSeekCurrent), 1);

    // Kept to tell a seek inside the loaded block, which leaves the block in place, from one that
    // loads another.
    unsigned char* start = file.blockStart;
    EXPECT_EQ(file.Seek(5000, jSeekStart), 5000);  // inside the block: only the pointer moves
    EXPECT_EQ(file.blockStart, start);
    EXPECT_EQ(file.readPtr, start + 5000);
    EXPECT_EQ(file.position, 5000);

    // 20000 - 10 = 19990, so the Read of 20 below finds 10 bytes.
    EXPECT_EQ(file.Seek(-10, jSeekEnd), 19990);
    unsigned char tail[20];
    EXPECT_EQ(file.Read(tail, 20), 10);
    EXPECT_EQ(0, std::memcmp(tail, data.data() + 19990, 10));

    EXPECT_EQ(file.Seek(12345, jSeekStart), 12345);
    ASSERT_EQ(file.Read(&byte, 1), 1);
    EXPECT_EQ(byte, data[12345]);
    // The one-byte Read moved the position to 12346, and 12346 - 100 = 12246.
    EXPECT_EQ(file.Seek(-100, jSeekCurrent), 12246);
    EXPECT_EQ(recorder.count(), 0u);

    EXPECT_EQ(file.Seek(-1, jSeekStart), -1);
    EXPECT_EQ(recorder.last().text, "File seek error:" + name);
    ASSERT_EQ(file.Read(&byte, 1), 1);  // a failed seek leaves the position alone
    EXPECT_EQ(byte, data[12246]);
    file.Close();
}

// Unlike a disk file of exactly one block, a memory file goes from its last byte straight to -1,
// with no 0 in between. Its end is not a valid seek target either: offset 100 of 100 bytes is
// refused with a notice.
TEST_F(FileTest, MemoryFileReadsToItsEndAndCannotSeekBeyond) {
    auto data = Pattern(100);
    jFile file;
    ASSERT_EQ(file.Open(data.data(), 100), 1);
    EXPECT_STREQ(file.fileName, "MEMORY");
    std::vector<unsigned char> out(150);
    EXPECT_EQ(file.Read(out.data(), 100), 100);
    EXPECT_EQ(file.Read(out.data(), 100), -1);
    EXPECT_EQ(file.EOFCheck(), 1);
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(file.Seek(100, jSeekStart), -1);
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "File seek error:MEMORY");

    EXPECT_EQ(file.Seek(40, jSeekStart), 40);
    EXPECT_EQ(file.Read(out.data(), 150), 60);  // past the end: what there is, no report
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 60, data.begin() + 40));
    EXPECT_EQ(file.Seek(-1, jSeekStart), -1);
    file.ReadCheck(500);  // all of a memory file is addressable already
    // The read pointer points into the caller's own array, not into a copy, so the array has to
    // stay alive and unmoved while the file is open.
    EXPECT_EQ(file.readPtr, data.data() + 100);
    // The two notices come from the refused seeks to 100 and to -1. The short Read and the
    // oversized ReadCheck add none.
    EXPECT_EQ(recorder.count(), 2u);
    file.Close();
}

// A negative size and a null pointer with a nonzero size are each refused with one notice. A
// refused Open leaves the object closed, so the same jFile can be opened afterwards.
TEST_F(FileTest, MemoryFileRefusesSizesItCannotAddress) {
    jFile file;
    EXPECT_EQ(file.Open(nullptr, -5), 0);
    EXPECT_EQ(file.Open(nullptr, 10), 0);
    EXPECT_EQ(recorder.count(), 2u);
    EXPECT_EQ(file.Open(nullptr, 0), 1);  // an empty memory file is fine
    unsigned char byte;
    EXPECT_EQ(file.Read(&byte, 1), -1);
    file.Close();
}

// Sizes round up to a multiple of 4: 1001 becomes 1004 and 3 becomes 4. A wrap size of 0 or -1
// selects the default of 2048, and a block size of 70000 is held to 65532, the largest multiple of
// 4 below 65536.
TEST_F(FileTest, BlockSizesRoundUpAndOnlyChangeWhileClosed) {
    jFile file;
    EXPECT_EQ(file.blockSize, 8192);
    EXPECT_EQ(file.wrapSize, 2048);
    file.SetBlockSize(1000, 0);
    EXPECT_EQ(file.blockSize, 1000);
    EXPECT_EQ(file.wrapSize, 2048);
    file.SetBlockSize(1001, 3);
    EXPECT_EQ(file.blockSize, 1004);
    EXPECT_EQ(file.wrapSize, 4);
    file.SetBlockSize(70000, -1);
    EXPECT_EQ(file.blockSize, 65532);
    EXPECT_EQ(file.wrapSize, 2048);

    std::string name = dir.Write("f.bin", Pattern(10));
    file.SetBlockSize(512, 64);
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    EXPECT_EQ(file.bufferEnd - file.bufferStart, 512);
    // Ignored without harm to the open file: its buffer keeps the 512 bytes it was opened with.
    file.SetBlockSize(4096, 4096);
    EXPECT_EQ(file.blockSize, 512);
    file.Close();
    EXPECT_EQ(file.blockSize, 8192);  // closing restores the defaults
}

// The inner scope ends the jFile's life before the checks run, so the notice from its destructor
// is already recorded.
TEST_F(FileTest, DestroyingAnOpenFileWarnsAndCloses) {
    std::string name = dir.Write("g.bin", Pattern(10));
    {
        jFile file;
        ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    }
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "File not closed:" + name);
    EXPECT_EQ(recorder.last().icon, MB_ICONEXCLAMATION);
}

// Covers three states in turn: a failed Open, calls on a closed file, and misuse of an open one.
// Failures come back as 0, null or -1 depending on the call.
TEST_F(FileTest, FailuresOnClosedOrMissingFiles) {
    jFile file;
    std::string missing = (dir.path() / "missing.bin").string();
    EXPECT_EQ(file.Open(missing.c_str(), jOpenRead), 0);
    EXPECT_EQ(recorder.last().text, "File open error:" + missing + ": No such file or directory");
    EXPECT_EQ(file.Open(dir.path().c_str(), jOpenRead), 0);  // a directory is not a file

    unsigned char byte;
    // Drops the notices from the failed opens, so that the list below holds exactly one entry for
    // each of the five calls, in call order. With no file open, the texts carry no file name.
    recorder.clear();
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.ReadBlock(nullptr), nullptr);
    EXPECT_EQ(file.Seek(0, jSeekStart), -1);
    EXPECT_EQ(file.Write(&byte, 1), 0);
    EXPECT_EQ(file.WriteBlock(&byte), 0);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"File read error", "File read error", "File seek error",
                                                           "File write error", "Not implemented"}));

    // The same object opens normally after the failures. A second Open is then refused, and a null
    // target or a zero count reads nothing.
    std::string name = dir.Write("h.bin", Pattern(10));
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    EXPECT_EQ(file.Open(name.c_str(), jOpenRead), 0);  // already open
    EXPECT_EQ(file.Read(nullptr, 5), 0);
    EXPECT_EQ(file.Read(&byte, 0), 0);
    file.Close();
}

// fileSize and position follow the writes, 1000 + 2000 = 3000. The file is closed before the same
// jFile reopens it for reading, and the bytes are then compared through that second opening.
TEST_F(FileTest, WritingGrowsTheFile) {
    std::string name = (dir.path() / "out.bin").string();
    auto data = Pattern(3000);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenCreate | jOpenWrite));
    EXPECT_EQ(file.Write(data.data(), 1000), 1000);
    EXPECT_EQ(file.Write(data.data() + 1000, 2000), 2000);
    EXPECT_EQ(file.fileSize, 3000);
    EXPECT_EQ(file.position, 3000);
    file.Close();

    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    std::vector<unsigned char> back(3000);
    EXPECT_EQ(file.Read(back.data(), 3000), 3000);
    EXPECT_EQ(back, data);
    file.Close();
    EXPECT_EQ(recorder.count(), 0u);
}

// Swaps the buffer twice in the middle of reading, once to a tiny lent one and once back. The
// offsets must run on unbroken, 333 + 1000 = 1333, and the pieces must join up to the original
// 5000 bytes.
TEST_F(FileTest, LentBufferOfOddSizesDeliversTheSameBytes) {
    auto data = Pattern(5000, 7);
    std::string name = dir.Write("i.bin", data);
    for (bool memory : {false, true}) {
        SCOPED_TRACE(memory ? "memory" : "disk");
        jFile file;
        ASSERT_TRUE(memory ? file.Open(data.data(), long(data.size())) : file.Open(name.c_str(), jOpenRead));
        std::vector<unsigned char> out(5000);
        ASSERT_EQ(file.Read(out.data(), 333), 333);
        // The lent array holds the wrap area and the block together, 3 + 7 bytes, while
        // SetBlockBuffer takes the block size before the wrap size. These sizes are not rounded to
        // a multiple of 4.
        std::vector<unsigned char> lent(3 + 7);
        file.SetBlockBuffer(lent.data(), 7, 3);
        EXPECT_EQ(file.GetPosition(file.readPtr), 333);
        EXPECT_EQ(file.Read(out.data() + 333, 1000), 1000);
        // Holds for the memory file too: once a buffer is lent, its reads go through that buffer
        // instead of pointing into the source array.
        EXPECT_GE(file.readPtr, lent.data());
        EXPECT_LE(file.readPtr, lent.data() + lent.size());
        file.ReadCheck(3);  // carries up to 3 bytes into the lent wrap area
        // Null ends the loan. This comes before the end of the loop body, where lent is destroyed
        // ahead of file.
        file.SetBlockBuffer(nullptr, 0, 0);
        EXPECT_EQ(file.GetPosition(file.readPtr), 1333);
        EXPECT_EQ(file.Read(out.data() + 1333, 5000), 5000 - 1333);
        EXPECT_EQ(out, data);
        file.Close();
    }
    EXPECT_EQ(recorder.count(), 0u);
}

// The refused loan leaves the file as it was: the whole content can still be read from the start.
TEST_F(FileTest, LentBufferOfSizeZeroIsRefused) {
    auto data = Pattern(100);
    jFile file;
    ASSERT_TRUE(file.Open(data.data(), 100));
    unsigned char buffer[8];
    file.SetBlockBuffer(buffer, 0, 8);
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "Value out of range:SetBlockBuffer");
    std::vector<unsigned char> out(100);
    EXPECT_EQ(file.Read(out.data(), 100), 100);
    EXPECT_EQ(out, data);
    file.Close();
}

// The lent buffer has 48 bytes of block and 16 of wrap, far less than the data, so offset 900 lies
// well outside what it can hold at once. The seek has to work on the whole 1000 bytes, and 1001 is
// refused as past the end.
TEST_F(FileTest, MemoryFileWithALentBufferCanSeekAnywhereInside) {
    auto data = Pattern(1000);
    jFile file;
    ASSERT_TRUE(file.Open(data.data(), 1000));
    std::vector<unsigned char> lent(64);
    file.SetBlockBuffer(lent.data(), 48, 16);
    EXPECT_EQ(file.Seek(900, jSeekStart), 900);
    unsigned char out[200];
    EXPECT_EQ(file.Read(out, 200), 100);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 900, 100));
    EXPECT_EQ(file.Seek(1001, jSeekStart), -1);
    file.Close();
}

// Random reads, seeks and checks against the file's bytes, for disk and memory files and
// several block and wrap sizes: the read pointer always addresses the right byte and stays
// inside the wrap area and the block.
TEST_F(FileTest, RandomAccessAgreesWithTheBytes) {
    // 30011 is not a multiple of any block size below, so each run has a partial last block.
    auto data = Pattern(30011, 3);
    std::string name = dir.Write("r.bin", data);
    // Pairs of block and wrap size. In the last two the wrap area is larger than the block, so one
    // ReadCheck can need several blocks.
    const std::pair<int, int> sizes[] = {{8192, 2048}, {512, 512}, {60, 200}, {4, 8}};
    // One generator serves all eight runs, so the steps of a later run depend on the draws of
    // those before it. Adding or removing a draw changes what follows.
    std::mt19937 random(11);
    for (bool memory : {false, true}) {
        for (auto [block, wrap] : sizes) {
            SCOPED_TRACE(std::to_string(block) + "/" + std::to_string(wrap) + (memory ? " memory" : " disk"));
            jFile file;
            // Has to come before Open, because an open file ignores new sizes.
            file.SetBlockSize(block, wrap);
            ASSERT_TRUE(memory ? file.Open(data.data(), long(data.size())) : file.Open(name.c_str(), jOpenRead));
            std::vector<unsigned char> out(4000);
            for (int step = 0; step < 400; ++step) {
                long here = file.GetPosition(file.readPtr);
                switch (random() % 4) {
                    case 0: {
                        long count = long(random() % 3000) + 1;
                        long got = file.Read(out.data(), count);
                        // Near the end the remainder decides: at offset 29000 a request for 3000
                        // should give 1011.
                        long expected = std::min<long>(count, long(data.size()) - here);
                        if (expected <= 0) {
                            // At the end both 0 and -1 are right, since a disk file may deliver an
                            // empty block first.
                            EXPECT_LE(got, 0);
                        } else {
                            ASSERT_EQ(got, expected);
                            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, data.begin() + here));
                        }
                        break;
                    }
                    case 1: {
                        // Stays below the size, because a memory file refuses a seek to its very
                        // end.
                        long target = long(random() % data.size());
                        ASSERT_EQ(file.Seek(target, jSeekStart), target);
                        break;
                    }
                    case 2: {
                        // Between 1 and the wrap size, at most 160, so the carried tail always
                        // fits and no notice is raised.
                        int n = int(random() % std::min(wrap, 160)) + 1;
                        file.ReadCheck(n);
                        ASSERT_EQ(file.GetPosition(file.readPtr), here);
                        long valid = std::min<long>(n, long(data.size()) - here);
                        // The bytes are compared only when enough of them are in the buffer. The
                        // position, checked above, must hold in either case.
                        if (file.Available() >= valid && valid > 0) {
                            ASSERT_EQ(0, std::memcmp(file.readPtr, data.data() + here, size_t(valid)));
                        }
                        break;
                    }
                    default: {
                        long delta = long(random() % 200) - 100;
                        long target = here + delta;
                        // Targets outside the data are skipped: a refused seek would leave a
                        // notice and upset the final count of zero.
                        if (target >= 0 && target < long(data.size())) {
                            ASSERT_EQ(file.Seek(delta, jSeekCurrent), target);
                        }
                        break;
                    }
                }
                // Checked after each step: the read pointer may lie in the wrap area, after a
                // carry, or equal blockEnd, when the block is used up.
                ASSERT_GE(file.readPtr, file.wrapStart);
                ASSERT_LE(file.readPtr, file.blockEnd);
                ASSERT_GE(file.blockStart, file.wrapStart);
                // A disk block may fill the buffer to its end, while a memory file must keep
                // blockEnd at least one byte short of bufferEnd.
                ASSERT_LE(file.blockEnd, memory ? file.bufferEnd - 1 : file.bufferEnd);
            }
            file.Close();
        }
    }
    EXPECT_EQ(recorder.count(), 0u);
}

}  // namespace
