/*
 * Runs argument lists through ParsePlayOptions and checks the fields it fills, those it leaves
 * alone and the problem text it gives when it refuses. The Parse helper puts a program name in
 * front, so the tests list only the arguments themselves. Each accepted or refused list starts
 * from a fresh PlayOptions, so no value carries over from another parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/play_options.h"

namespace {

// Takes args by value because argv needs writable char pointers; they point into this copy, which
// lives until the parser returns.
bool Parse(std::vector<std::string> args, PlayOptions& options, std::string& problem) {
    std::vector<char*> argv;
    static std::string name = "quarrow-play";
    argv.push_back(name.data());
    for (auto& a : args) argv.push_back(a.data());
    return ParsePlayOptions(int(argv.size()), argv.data(), options, problem);
}

TEST(PlayOptionsTest, ReadsEveryOption) {
    PlayOptions options;
    std::string problem;
    ASSERT_TRUE(Parse({"--headless", "--frames", "12", "--snapshot", "shot-%04d.png", "--virtual-time", "--size",
                       "320x200", "--outline", "--loops", "0", "--audio-out", "mix.wav", "a.bmp"},
                      options, problem))
        << problem;
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.virtualTime);
    EXPECT_TRUE(options.outline);
    EXPECT_EQ(options.frames, 12);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 200);
    EXPECT_EQ(options.snapshot, "shot-%04d.png");
    // Zero loops is a valid value, while -2 is refused further down.
    EXPECT_EQ(options.loops, 0);
    EXPECT_EQ(options.audioOut, "mix.wav");
    EXPECT_EQ(options.files, std::vector<std::string>{"a.bmp"});
    EXPECT_TRUE(options.script.empty());
}

TEST(PlayOptionsTest, TakesAScriptFile) {
    PlayOptions options;
    std::string problem;
    ASSERT_TRUE(Parse({"--script", "walk.txt", "b.gif"}, options, problem)) << problem;
    EXPECT_EQ(options.script, "walk.txt");
    EXPECT_EQ(options.files, std::vector<std::string>{"b.gif"});
    // A missing value and an empty one must give the same message.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--script"}, {"--script", ""}}) {
        PlayOptions refused;
        EXPECT_FALSE(Parse(bad, refused, problem));
        EXPECT_EQ(problem, "--script needs a file name");
    }
    EXPECT_NE(std::string(PlayUsage()).find("--script FILE"), std::string::npos);
}

TEST(PlayOptionsTest, AtPlacesOnlyTheNextFile) {
    PlayOptions options;
    std::string problem;
    ASSERT_TRUE(Parse({"back.bmp", "--at", "30,-4", "ball.pcx", "other.bmp"}, options, problem)) << problem;
    // There is one placement per file, in file order, so index 1 is ball.pcx. The offset must not
    // carry over to the file after it.
    ASSERT_EQ(options.placements.size(), 3u);
    EXPECT_FALSE(options.placements[0].placed);
    EXPECT_TRUE(options.placements[1].placed);
    EXPECT_EQ(options.placements[1].x, 30);
    EXPECT_EQ(options.placements[1].y, -4);
    EXPECT_FALSE(options.placements[2].placed);
    EXPECT_FALSE(options.sizeGiven);
    // One number alone, a non-number, a missing y and a value that is too large.
    for (const auto& bad : {"30", "x,1", "1,", "40000,1"}) {
        PlayOptions refused;
        EXPECT_FALSE(Parse({"--at", bad, "a.bmp"}, refused, problem)) << bad;
    }
}

TEST(PlayOptionsTest, RefusesWhatItCannotUse) {
    // Covers missing values, numbers out of range, incomplete or zero sizes and an unknown option.
    // A snapshot pattern is refused for a conversion other than an integer or for two of them, and
    // --at is refused when no file follows it.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"}, {"--frames", "0"}, {"--frames", "x"}, {"--size", "320"}, {"--size", "0x10"},
        {"--size", "99999x10"}, {"--snapshot", "a%s.png"}, {"--snapshot", "%d%d.png"}, {"--snapshot", "%n"},
        {"--bogus"}, {"--dirty", "-1"}, {"--loops", "-2"}, {"--audio-out"}, {"a.bmp", "--at", "1,2"},
    };
    for (const auto& args : bad) {
        PlayOptions options;
        std::string problem;
        EXPECT_FALSE(Parse(args, options, problem)) << args[0];
        EXPECT_FALSE(problem.empty());
    }
    PlayOptions options;
    std::string problem;
    // A doubled percent sign is a literal one, so this pattern still has a single integer
    // conversion.
    EXPECT_TRUE(Parse({"--snapshot", "100%%-%d.png"}, options, problem)) << problem;
}

}  // namespace
