/*
 * Builds small RIFF files in memory and walks them with jFile's RIFF calls, comparing the
 * position, depth and recorded ends with offsets counted by hand. A walk starts with RIFFBegin,
 * which sets listEnds[0]; RIFFBeginList goes one level down and records that list's end at the new
 * depth, RIFFBeginChunk searches forward inside the current container, and the End calls move past
 * what was entered. Later tests feed sizes that lie and files cut short, where the position has to
 * stay within the real bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "core/file.h"
#include "support/notice_recorder.h"
#include "support/writers/riff_writer.h"
#include "support/temp_dir.h"

namespace {

// The array of five is four characters and the terminator, so an id of another length does not
// compile.
constexpr FOURCC Id(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

Bytes Filled(size_t n, unsigned char value) { return Bytes(n, value); }

// Every case runs on a disk file and on a memory file; neither may report anything.
class RiffTest : public ::testing::TestWithParam<bool> {
protected:
    // Keeps its own copy in data, because the memory file is opened on that pointer and the tests
    // compare positions with data.size(). A test that opens a second file calls file.Close()
    // first.
    jFile& OpenBytes(const Bytes& bytes) {
        data = bytes;
        if (GetParam()) {
            EXPECT_TRUE(file.Open(data.data(), long(data.size())));
        } else {
            std::string name = dir.Write("riff.bin", data);
            EXPECT_TRUE(file.Open(name.c_str(), jOpenRead));
        }
        return file;
    }
    long Here() { return file.GetPosition(file.readPtr); }
    // Closes before counting, so a notice raised by Close fails the test too.
    void TearDown() override {
        file.Close();
        EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
    }

    // Members are destroyed in reverse order: file goes before the bytes and the directory it was
    // opened on, and the recorder goes last.
    NoticeRecorder recorder;
    TempDir dir;
    Bytes data;
    jFile file;
};

// 48 bytes: 12 of form header, 8 + 16 for "fmt " and 8 + 4 for "data".
Bytes WaveFile() {
    Bytes format(16, 0);
    format[0] = 1;
    return Form("WAVE", Concat({Chunk("fmt ", format), Chunk("data", {10, 20, 30, 40})}));
}

TEST_P(RiffTest, WalksAWaveFile) {
    OpenBytes(WaveFile());
    ASSERT_EQ(file.RIFFBegin(Id("WAVE")), 1);
    EXPECT_EQ(file.listEnds[0], data.size());
    ASSERT_EQ(file.RIFFBeginChunk(Id("fmt ")), 1);
    EXPECT_EQ(file.chunkSize, 16u);
    EXPECT_EQ(Here(), 20);
    file.RIFFEndChunk();
    ASSERT_EQ(file.RIFFBeginChunk(Id("data")), 1);
    EXPECT_EQ(file.chunkSize, 4u);
    EXPECT_EQ(*file.readPtr, 10);
}

TEST_P(RiffTest, WrongFormOrNoRiffIsRefused) {
    OpenBytes(WaveFile());
    EXPECT_EQ(file.RIFFBegin(Id("AVI ")), 0);
    EXPECT_EQ(file.listEnds[0], data.size());  // the form's end is recorded all the same
    file.Close();
    // Six bytes end in the middle of the form's size field, so there is no form type to compare.
    OpenBytes(Bytes{'R', 'I', 'F', 'F', 4, 0});
    EXPECT_EQ(file.RIFFBegin(Id("WAVE")), 0);
    file.Close();
    OpenBytes(Chunk("JUNK", Filled(8, 1)));
    EXPECT_EQ(file.RIFFBegin(Id("WAVE")), 0);
}

TEST_P(RiffTest, AbsentChunkLeavesTheFileAtTheContainerEnd) {
    OpenBytes(WaveFile());
    ASSERT_TRUE(file.RIFFBegin(Id("WAVE")));
    // A failed search uses up the rest of the container: the position is now 48, and a chunk that
    // lies earlier can no longer be found from here.
    EXPECT_EQ(file.RIFFBeginChunk(Id("cue ")), 0);
    EXPECT_EQ(Here(), long(data.size()));
    EXPECT_EQ(file.EOFCheck(), 1);
}

TEST_P(RiffTest, OddChunksArePadded) {
    OpenBytes(Form("TEST", Concat({Chunk("odd ", Filled(7, 1)), Chunk("next", {9})})));
    ASSERT_TRUE(file.RIFFBegin(Id("TEST")));
    ASSERT_EQ(file.RIFFBeginChunk(Id("next")), 1);
    // Form header 12, header of "odd " 8, its 7 bytes and one pad byte 8, header of "next" 8: 36.
    // Without the pad the search would read the next header one byte early.
    EXPECT_EQ(Here(), 12 + 8 + 8 + 8);
    EXPECT_EQ(*file.readPtr, 9);
}

TEST_P(RiffTest, EntersTheListOfTheAskedTypeAndLeavesIt) {
    Bytes movi = List("movi", Chunk("00dc", {1, 2, 3, 4}));
    OpenBytes(Form("AVI ", Concat({List("hdrl", Chunk("avih", Filled(56, 0))), Chunk("JUNK", Filled(10, 0)), movi,
                                   Chunk("idx1", Filled(16, 0))})));
    ASSERT_TRUE(file.RIFFBegin(Id("AVI ")));
    ASSERT_EQ(file.RIFFBeginList(Id("movi")), 1);
    EXPECT_EQ(file.listDepth, 1);
    // 12 + 76 + 18 = 106, so the list's first chunk header is at 118 and the list ends at 106 + 24
    // = 130.
    long moviStart = 12 + (8 + 4 + 8 + 56) + (8 + 10);
    EXPECT_EQ(Here(), moviStart + 12);
    EXPECT_EQ(file.listEnds[1], uint32_t(moviStart + movi.size()));
    ASSERT_EQ(file.RIFFBeginChunk(Id("00dc")), 1);
    EXPECT_EQ(file.RIFFBeginChunk(Id("idx1")), 0);  // not in this list
    EXPECT_EQ(Here(), long(moviStart + movi.size()));
    file.RIFFEndList();
    EXPECT_EQ(file.listDepth, 0);
    EXPECT_EQ(Here(), long(moviStart + movi.size()));
    EXPECT_EQ(file.RIFFBeginChunk(Id("idx1")), 1);
}

TEST_P(RiffTest, EndListWithoutAListGoesToTheFormEnd) {
    OpenBytes(WaveFile());
    ASSERT_TRUE(file.RIFFBegin(Id("WAVE")));
    // At depth 0 there is no list to leave; the call uses listEnds[0] and must not take the depth
    // below zero.
    file.RIFFEndList();
    EXPECT_EQ(file.listDepth, 0);
    EXPECT_EQ(Here(), long(data.size()));
}

TEST_P(RiffTest, NineListsNestButATenthIsRefused) {
    Bytes inner = Chunk("leaf", {1, 2});
    // Wraps from the inside out, so the file holds ten lists, each the first thing in the one
    // around it.
    for (int i = 0; i < 10; ++i) inner = List("nest", inner);
    OpenBytes(Form("DEEP", Concat({inner, Chunk("tail", {5, 6})})));
    ASSERT_TRUE(file.RIFFBegin(Id("DEEP")));
    for (int depth = 1; depth <= jFile::MaxListDepth; ++depth) ASSERT_EQ(file.RIFFBeginList(Id("nest")), 1) << depth;
    long tenth = Here();
    EXPECT_EQ(file.RIFFBeginList(Id("nest")), 0);
    EXPECT_EQ(file.listDepth, jFile::MaxListDepth);
    EXPECT_GT(Here(), tenth);  // stands after the refused list
    // Each call must return to the end of its own level; only then does the search for "tail",
    // which follows the outermost list, start in the right place.
    for (int depth = jFile::MaxListDepth; depth > 0; --depth) file.RIFFEndList();
    EXPECT_EQ(file.listDepth, 0);
    EXPECT_EQ(file.RIFFBeginChunk(Id("tail")), 1);
}

// Hostile sizes: nothing is found beyond what the file and its containers really hold.
TEST_P(RiffTest, SizesThatRunPastTheirContainer) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* wanted;
        int found;
    };
    Bytes huge;
    PutFourCC(huge, "RIFF");
    PutLE32(huge, 0xFFFFFFF0u);
    PutFourCC(huge, "TEST");
    // "late" lies inside the bytes "big " claims, so it must not be found. Adding a pad byte to
    // 0xFFFFFFFF in 32 bits would give 0 and put the end of "big " right behind its header.
    Bytes hugeChunk = Concat({huge, ChunkWithSize("big ", 0xFFFFFFFFu, Filled(6, 0)), Chunk("late", {1, 1})});
    // "over" claims 40 bytes but its list holds 4 for it. The search runs inside the list, so
    // "late" behind the list is out of reach.
    Bytes pastList = Form("TEST", Concat({List("lst ", ChunkWithSize("over", 40, Filled(4, 0))), Chunk("late", {1, 1})}));
    Bytes straddle = Form("TEST", Concat({ChunkWithSize("lst ", 0, {}), Chunk("late", {2, 2})}));
    // "late" takes 10 bytes; 6 remain, its id and half of its size.
    straddle.resize(straddle.size() - 4);  // the last header is cut short
    const Case cases[] = {
        {"form larger than the file, chunk near 2^32", hugeChunk, "late", 0},
        {"form larger than the file, first chunk found", hugeChunk, "big ", 1},
        {"chunk past the end of its list", pastList, "late", 0},
        {"truncated chunk header", straddle, "late", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenBytes(c.bytes);
        ASSERT_TRUE(file.RIFFBegin(Id("TEST")));
        EXPECT_LE(file.listEnds[0], data.size());
        if (c.bytes == pastList) {
            ASSERT_TRUE(file.RIFFBeginList(Id("lst ")));
        }
        // Id takes only a literal's array, and wanted is a pointer, so the four characters are
        // passed one by one.
        EXPECT_EQ(file.RIFFBeginChunk(MakeFourCC(c.wanted[0], c.wanted[1], c.wanted[2], c.wanted[3])), c.found);
        if (c.found) {
            EXPECT_LE(file.chunkEnd, data.size());
            file.RIFFEndChunk();
            EXPECT_LE(Here(), long(data.size()));
        }
        EXPECT_LE(Here(), long(data.size()));
        file.Close();
    }
}

TEST_P(RiffTest, ListTypeMissingFromATinyListIsSkipped) {
    // Two bytes cannot hold a list type. Reading four anyway would give "abLI", half of it from
    // the next list's header, and "real" would be missed.
    OpenBytes(Form("TEST", Concat({ChunkWithSize("LIST", 2, {'a', 'b'}), List("real", Chunk("leaf", {1}))})));
    ASSERT_TRUE(file.RIFFBegin(Id("TEST")));
    ASSERT_EQ(file.RIFFBeginList(Id("real")), 1);
    EXPECT_EQ(file.RIFFBeginChunk(Id("leaf")), 1);
}

TEST_P(RiffTest, WalkingEveryTruncationNeverLeavesTheFile) {
    Bytes whole = Form("AVI ", Concat({List("hdrl", Chunk("avih", Filled(20, 3))), List("movi", Chunk("00dc", Filled(9, 4))),
                                       Chunk("idx1", Filled(8, 5))}));
    // Runs from the empty file to the whole one, both included, so the cut falls once at each byte
    // of the headers, data and padding.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        OpenBytes(Bytes(whole.begin(), whole.begin() + long(cut)));
        if (file.RIFFBegin(Id("AVI "))) {
            if (file.RIFFBeginList(Id("movi"))) {
                file.RIFFBeginChunk(Id("00dc"));
                file.RIFFEndList();
            }
            // Results are ignored on purpose: RIFFEndChunk also runs after a failed search, and
            // even then the position may not pass the cut.
            file.RIFFBeginChunk(Id("idx1"));
            file.RIFFEndChunk();
        }
        EXPECT_LE(Here(), long(cut));
        file.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, RiffTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

}  // namespace
