/*
 * Checks jFile::Parse, which searches script text for keywords from a table, and ExtensionCmp,
 * which compares file extensions. ParseAll drives Parse to the end and gathers each match as a
 * Token; ParseText does this for the same text on disk and in memory and compares the two lists.
 * After a match readPtr stands at the argument, and the caller has to move past it before parsing
 * on. The fixture adds the rule that parsing raises no notice, however odd the text is.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// Keywords are arrays because a table holds char*, which a string literal does not convert to in
// C++. kEnd comes last in each table and marks where it stops.
char kHide[] = "HIDE";
char kShow[] = "SHOW";
char kPos[] = "POS";
char kPosX[] = "POSX";
char kWave[] = "WAVEFILE";
char kLabel[] = ":";
char kEnd[] = "";

// The index is the keyword's place in the table passed to Parse, so the same word can have
// different numbers in different tests.
struct Token {
    int index;
    std::string argument;
    bool operator==(const Token&) const = default;
};

// Google Test uses this to print tokens readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Token& t) { return out << t.index << " '" << t.argument << "'"; }

// Parses to the end the way the script loaders do: take the argument, move past it.
std::vector<Token> ParseAll(jFile& file, char** table, int limit = 10000) {
    std::vector<Token> tokens;
    // The limit turns a Parse that stops advancing into a test failure and not an endless loop.
    for (int i = 0; i < limit; ++i) {
        int index = file.Parse(table);
        if (index < 0) return tokens;
        EXPECT_GE(file.readPtr, file.wrapStart);
        EXPECT_LE(file.readPtr, file.blockEnd);
        // The argument ends with a NUL and lives in the file's buffer, so it is copied before the
        // seek or the next Parse can replace the block.
        std::string argument(reinterpret_cast<const char*>(file.readPtr));
        tokens.push_back({index, argument});
        // Without this step the argument would be parsed as text of its own, and a keyword inside
        // it would count as another match.
        if (!argument.empty()) file.Seek(long(argument.size()), jSeekCurrent);
    }
    ADD_FAILURE() << "Parse did not reach the end";
    return tokens;
}

// Runs the text through a memory file whose memory is exactly the text (so that a write past
// it is caught) and through a disk file, and checks both give the same tokens.
std::vector<Token> ParseText(const std::string& text, char** table, int blockSize = 0, int wrapSize = 0,
                             bool sameAsMemory = true) {
    TempDir dir;
    std::string name = dir.Write("script.txt", text);
    jFile disk;
    // Must come before Open, because sizes no longer change once the file is open.
    disk.SetBlockSize(blockSize, wrapSize);
    EXPECT_TRUE(disk.Open(name.c_str(), jOpenRead));
    std::vector<Token> fromDisk = ParseAll(disk, table);
    disk.Close();

    std::vector<char> memory(text.begin(), text.end());
    jFile inMemory;
    EXPECT_TRUE(inMemory.Open(memory.data(), long(memory.size())));
    std::vector<Token> fromMemory = ParseAll(inMemory, table);
    inMemory.Close();
    if (sameAsMemory) {
        EXPECT_EQ(fromDisk, fromMemory);
    }
    return fromDisk;
}

// The check in TearDown runs after each test body, so a single notice fails the test even if the
// tokens are right.
class ParseTest : public ::testing::Test {
protected:
    NoticeRecorder recorder;
    void TearDown() override { EXPECT_EQ(recorder.count(), 0u); }
};

TEST_F(ParseTest, KeywordsAndTheirArguments) {
    char* hideShow[] = {kHide, kShow, kEnd};
    char* pos[] = {kPos, kPosX, kEnd};
    char* wave[] = {kWave, kShow, kEnd};
    char* labels[] = {kLabel, kShow, kEnd};
    struct Case {
        const char* text;
        char** table;
        std::vector<Token> tokens;
    };
    // Keywords match whole words in any case: "showing" is not SHOW, and POSX is not taken for POS
    // although POS comes first. The colon is the exception and needs no space before its argument.
    // A keyword counts in the middle of a line too, as in "showing hide", and a comment after a
    // keyword is returned as its argument.
    const Case cases[] = {
        {"  show\r\n", hideShow, {{1, ""}}},
        {"POSX = 12\n", pos, {{1, "12"}}},
        {"pos=3\nPosx\t=\t4\r\n", pos, {{0, "3"}, {1, "4"}}},
        {"// SHOW\n", hideShow, {}},
        {"WAVEFILE=boom.wav\nSHOW\n", wave, {{0, "boom.wav"}, {1, ""}}},
        {"showing hide\nHIDE me now\n", hideShow, {{0, ""}, {0, "me now"}}},
        {"SHOW", hideShow, {{1, ""}}},
        {"WAVEFILE=end.wav", wave, {{0, "end.wav"}}},
        {"\r\n\r\n\t  SHOW  // trailing\n", hideShow, {{1, "// trailing"}}},
        {":loop\nSHOW\n:end", labels, {{0, "loop"}, {1, ""}, {0, "end"}}},
        {"", hideShow, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseText(c.text, c.table), c.tokens);
    }
}

// The NUL ends HIDE with an empty argument, and parsing goes on with SHOW behind it. The explicit
// length of 12 keeps the text from stopping at the NUL.
TEST_F(ParseTest, NulInsideTheTextIsASeparator) {
    char* hideShow[] = {kHide, kShow, kEnd};
    std::string text("HIDE\0SHOW x\n", 12);
    EXPECT_EQ(ParseText(text, hideShow), (std::vector<Token>{{0, ""}, {1, "x"}}));
}

TEST_F(ParseTest, LongWordsCommentsAndArgumentsContinueAsNewText) {
    char* hideShow[] = {kHide, kShow, kEnd};
    // The 81st character of a comment is read as new text.
    EXPECT_EQ(ParseText("//" + std::string(78, 'c') + "SHOW\n", hideShow), (std::vector<Token>{{1, ""}}));
    // The slashes and 79 letters make 81 characters, so the new text begins with the last c and
    // reads "cSHOW", which is no keyword. With 78 letters it begins exactly at SHOW.
    EXPECT_EQ(ParseText("//" + std::string(79, 'c') + "SHOW\n", hideShow), (std::vector<Token>{}));
    // An argument stops after 80 characters; the 81st is overwritten by the terminator and
    // the rest is new text.
    std::string argument = std::string(80, 'a') + "X SHOW";
    EXPECT_EQ(ParseText("HIDE " + argument + "\n", hideShow),
              (std::vector<Token>{{0, std::string(80, 'a')}, {1, ""}}));
    // An unknown word of 90 characters: its tail is skipped as a word of its own.
    EXPECT_EQ(ParseText(std::string(90, 'w') + " SHOW\n", hideShow), (std::vector<Token>{{1, ""}}));
}

// 10000 characters exceed the default block of 8192, so both the single long word and the run of
// short ones cross a block edge.
TEST_F(ParseTest, TenThousandCharacterLinesAndNoLineEnds) {
    char* hideShow[] = {kHide, kShow, kEnd};
    std::string line(10000, 'z');
    auto tokens = ParseText(line + "\nSHOW\n", hideShow);
    EXPECT_EQ(tokens, (std::vector<Token>{{1, ""}}));
    std::string spaced;
    for (int i = 0; i < 2000; ++i) spaced += "word ";
    tokens = ParseText(spaced + "SHOW", hideShow);
    EXPECT_EQ(tokens, (std::vector<Token>{{1, ""}}));
    // A keyword's argument runs on to the line end, at most 80 characters.
    tokens = ParseText("HIDE " + spaced, hideShow);
    ASSERT_EQ(tokens.size(), 1u);
    // "word " has five characters, so the argument is 16 whole words. The rest holds no keyword,
    // which is why there is just one token.
    EXPECT_EQ(tokens[0].argument, spaced.substr(0, 80));
}

TEST_F(ParseTest, ScriptsAcrossManyBlocksAgreeWithMemory) {
    char* table[] = {kWave, kHide, kShow, kPosX, kPos, kLabel, kEnd};
    std::mt19937 random(5);
    const char* lines[] = {"HIDE", "SHOW", "POSX = 12", "pos=7", ":label", "WAVEFILE=a.wav", "// comment SHOW",
                           "junk words here", "", "\t  SHOW\t"};
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += lines[random() % 10];
        text += (random() % 2) ? "\r\n" : "\n";
    }
    auto reference = ParseText(text, table);
    // Seven of the ten lines hold a keyword that counts, so about 2100 matches are expected; the
    // bound guards against comparing nearly empty lists.
    EXPECT_GT(reference.size(), 1500u);
    // Blocks of 64 and 200 bytes are longer than any line here and must give the same tokens as
    // the default size. With 4 bytes the words are cut, so only the bounds checks in ParseAll and
    // a non-empty result are asked for.
    for (auto [block, wrap] : {std::pair{64, 256}, std::pair{200, 200}, std::pair{4, 4}}) {
        SCOPED_TRACE(block);
        // Blocks smaller than a line cut words, but never read outside the buffers.
        auto tokens = ParseText(text, table, block, wrap, block >= 64);
        if (block >= 64) {
            EXPECT_EQ(tokens, reference);
        } else {
            EXPECT_FALSE(tokens.empty());
        }
    }
}

// The tokens are not examined here. What counts are the checks inside ParseAll and ParseText: the
// pointer stays in bounds, the end is reached, and disk and memory agree.
TEST_F(ParseTest, BinaryGarbageEnds) {
    char* table[] = {kWave, kHide, kShow, kLabel, kEnd};
    std::mt19937 random(9);
    for (int round = 0; round < 50; ++round) {
        std::string text(size_t(random() % 3000), '\0');
        // About a quarter of the characters come from the nine that form keywords, labels and
        // comments, so that random text still reaches those paths.
        for (auto& c : text) c = char(random() % 4 == 0 ? "SHOW\n:= /"[random() % 9] : char(random()));
        ParseText(text, table);
    }
}

// The argument ends on the last byte of the caller's memory, so there is no room behind it for the
// terminating NUL. It must still be returned whole.
TEST_F(ParseTest, ArgumentAtTheEndOfCallerMemoryLeavesTheMemoryAlone) {
    char* wave[] = {kWave, kShow, kEnd};
    std::string text = "SHOW\nWAVEFILE=last.wav";
    std::vector<char> memory(text.begin(), text.end());
    jFile file;
    ASSERT_TRUE(file.Open(memory.data(), long(memory.size())));
    EXPECT_EQ(ParseAll(file, wave), (std::vector<Token>{{1, ""}, {0, "last.wav"}}));
    // Offset 5 is the first byte after "SHOW" and its newline.
    EXPECT_EQ(std::string(memory.begin() + 5, memory.end()), "WAVEFILE=last.wav");
    file.Close();
}

// The result is 1 for a match and 0 otherwise, without regard to case. Only the text after the
// last dot counts, and it stops at a space, so "scene.bmp 10" matches BMP. A name without a dot,
// or with nothing after it, matches an empty extension; a null name gives 0.
TEST(ExtensionCmpTest, ComparesTheLastExtension) {
    struct Case {
        const char* name;
        const char* ext;
        int result;
    };
    const Case cases[] = {
        {"a.b.gif", "GIF", 1}, {"scene.BMP", "bmp", 1},  {"scene.bmp 10", "BMP", 1}, {"scene.bmpx", "BMP", 0},
        {"scene.bm", "BMP", 0}, {"noext", "", 1},        {"noext", "BMP", 0},        {"trailing.", "", 1},
        {"a.gif", "", 0},       {".pcx", "PCX", 1},       {"", "", 1},                {nullptr, "BMP", 0},
    };
    jFile file;
    for (const auto& c : cases) EXPECT_EQ(file.ExtensionCmp(c.name, c.ext), c.result) << (c.name ? c.name : "null") << " " << c.ext;
}

}  // namespace
