/*
 * Checks how command-line words become a PlayOptions, and which words are refused with which
 * message. Every test goes through Parse, which builds an argv and calls ParsePlayOptions, then
 * reads either the filled options or the problem text. A fresh PlayOptions goes into each parse,
 * so no setting carries over from one case to the next. Several tests compare whole messages, so a
 * reworded message or a moved limit in the parser has to be changed here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/play_options.h"

namespace {

// The arguments are taken by value because argv needs writable char pointers, and these point into
// the strings' own buffers. They are gone once the call is over, so whatever the options keep must
// be copied from argv. No null pointer follows the last argument: the count alone bounds the
// array.
bool Parse(std::vector<std::string> args, PlayOptions& options, std::string& problem) {
    std::vector<char*> argv;
    // Fills argv[0], the program's name. The file lists checked below do not contain it, so
    // parsing starts at the word after it.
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
    // A missing value and an empty one get the same answer, so an empty string does not count as a
    // file name.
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
    // There is one placement per file, in the same order, whether or not --at was given. Here
    // "30,-4" stands before ball.pcx, so it lands at index 1 and is used up there: other.bmp at
    // index 2 is unplaced again.
    ASSERT_EQ(options.placements.size(), 3u);
    EXPECT_FALSE(options.placements[0].placed);
    EXPECT_TRUE(options.placements[1].placed);
    EXPECT_EQ(options.placements[1].x, 30);
    EXPECT_EQ(options.placements[1].y, -4);
    EXPECT_FALSE(options.placements[2].placed);
    EXPECT_FALSE(options.sizeGiven);
    // In turn: no comma, an x that is no number, an empty y, and an x out of range.
    for (const auto& bad : {"30", "x,1", "1,", "40000,1"}) {
        PlayOptions refused;
        EXPECT_FALSE(Parse({"--at", bad, "a.bmp"}, refused, problem)) << bad;
    }
}

// The empty first row pins the defaults: scale 1, both flags off, snapshot scale 1. "auto" is
// stored as scale 0, which is unambiguous because a typed 0 is refused in RefusesWhatItCannotUse.
// The last row takes the top of the range, 16; the same later test refuses 17.
TEST(PlayOptionsTest, TakesTheWindowsScaling) {
    struct Case {
        std::vector<std::string> args;
        int scale;
        bool fractional, fullscreen;
        int snapshotScale;
    } cases[] = {{{}, 1, false, false, 1},
                 {{"--scale", "3"}, 3, false, false, 1},
                 {{"--scale", "auto", "--fractional"}, 0, true, false, 1},
                 {{"--fullscreen", "--snapshot-scale", "2"}, 1, false, true, 2},
                 {{"--scale", "16", "--snapshot-scale", "16"}, 16, false, false, 16}};
    for (const Case& c : cases) {
        PlayOptions options;
        std::string problem;
        ASSERT_TRUE(Parse(c.args, options, problem)) << problem;
        EXPECT_EQ(options.scale, c.scale);
        EXPECT_EQ(options.fractional, c.fractional);
        EXPECT_EQ(options.fullscreen, c.fullscreen);
        EXPECT_EQ(options.snapshotScale, c.snapshotScale);
    }
}

TEST(PlayOptionsTest, RefusesWhatItCannotUse) {
    // A snapshot name may hold one integer conversion at most, so "%s", "%n" and a second "%d" are
    // refused. "a.bmp --at 1,2" fails because no file follows the position.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"}, {"--frames", "0"}, {"--frames", "x"}, {"--size", "320"}, {"--size", "0x10"},
        {"--size", "99999x10"}, {"--snapshot", "a%s.png"}, {"--snapshot", "%d%d.png"}, {"--snapshot", "%n"},
        {"--bogus"}, {"--dirty", "-1"}, {"--loops", "-2"}, {"--audio-out"}, {"a.bmp", "--at", "1,2"},
        {"--scale", "0"}, {"--scale", "17"}, {"--scale", "2.5"}, {"--scale"}, {"--snapshot-scale", "0"},
        {"--snapshot-scale", "x"},
    };
    for (const auto& args : bad) {
        PlayOptions options;
        // Declared inside the loop, so that a message left by an earlier row cannot satisfy the
        // check that this row gave one.
        std::string problem;
        EXPECT_FALSE(Parse(args, options, problem)) << args[0];
        EXPECT_FALSE(problem.empty());
    }
    PlayOptions options;
    std::string problem;
    // "%%" is a literal percent sign and does not count as a conversion, which leaves the single
    // "%d" allowed.
    EXPECT_TRUE(Parse({"--snapshot", "100%%-%d.png"}, options, problem)) << problem;
}

// A limit is said as it is: a count past it is told the range it must lie in.
TEST(PlayOptionsTest, LimitsAreStatedAsTheyAre) {
    // 2000000000 still fits a 32-bit int, so that row meets the stated limit and not a failed
    // number conversion. Zero frames falls off the other end of the range and gets the same text.
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"--frames", "2000000000"}, "--frames needs a count of 1 to 100000000"},
        {{"--frames", "0"}, "--frames needs a count of 1 to 100000000"},
        {{"--size", "9000x10"}, "--size needs WIDTHxHEIGHT, each 1 to 8192"},
        {{"--loops", "40000"}, "--loops needs a count of 0 (for ever) to 32767"},
        {{"--real-time", "--virtual-time"}, "--real-time and --virtual-time choose different clocks: give one"},
    };
    for (const auto& c : cases) {
        PlayOptions options;
        std::string problem;
        EXPECT_FALSE(Parse(c.args, options, problem)) << c.args[0];
        EXPECT_EQ(problem, c.said);
    }
}

}  // namespace

namespace {

// Every option --help shows is one the parser takes, and every one it takes is in --help: both
// come from one table.
TEST(PlayOptionsTest, HelpListsExactlyTheOptionsTaken) {
    const std::string usage = PlayUsage();
    std::vector<std::string> listed;
    // A match starts at the newline, so the name begins 3 characters on, after two spaces. For "\n
    // --quiet " found at 0, end is 10 and the length is 10 - 0 - 3 = 7, giving "--quiet".
    for (size_t at = usage.find("\n  --"); at != std::string::npos; at = usage.find("\n  --", at + 1)) {
        const size_t end = usage.find_first_of(" \n", at + 3);
        listed.push_back(usage.substr(at + 3, end - at - 3));
    }
    // Without these known names, a change in the help's layout could leave the list empty and the
    // loop below would pass having checked nothing.
    for (const char* option : {"--seconds", "--fps", "--quiet", "--frames", "--snapshot", "--audio-out", "--help"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option;
    for (const std::string& option : listed) {
        PlayOptions options;
        std::string problem;
        // The result is ignored on purpose: "2" may be a bad value for one option and a stray file
        // for another. Only the "unknown option" answer would show that the parser lacks the name.
        Parse({option, "2"}, options, problem);
        EXPECT_NE(problem, "unknown option " + option);
    }
    PlayOptions options;
    std::string problem;
    EXPECT_FALSE(Parse({"--not-in-the-table"}, options, problem));
    EXPECT_EQ(problem, "unknown option --not-in-the-table");
}

TEST(PlayOptionsTest, TimeRateAndQuietAreTaken) {
    PlayOptions options;
    std::string problem;
    ASSERT_TRUE(Parse({"--seconds", "2.5", "--fps", "25", "--snapshot", "f-%04d.png", "--quiet"}, options, problem)) << problem;
    // Seconds are read as a decimal and kept in milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(options.seconds, 2500);
    EXPECT_EQ(options.fps, 25);
    EXPECT_TRUE(options.quiet);
    struct Refused {
        std::vector<std::string> args;
        const char* problem;
    };
    const Refused refused[] = {
        {{"--seconds", "0"}, "--seconds needs a time of more than 0 and at most 86400 seconds"},
        {{"--seconds", "2s"}, "--seconds needs a time of more than 0 and at most 86400 seconds"},
        {{"--fps", "25", "--snapshot", "one.png"}, "--fps needs a --snapshot pattern with %d (one file per snapshot) or a film"},
        {{"--fps", "0"}, "--fps needs a rate of 1 to 1000"},
        {{"--snapshot", "x.jpg"}, "--snapshot writes PNG files: give a name ending in .png"},
        {{"--frames", "2000000000"}, "--frames needs a count of 1 to 100000000"},
    };
    for (const Refused& r : refused) {
        PlayOptions o;
        EXPECT_FALSE(Parse(r.args, o, problem)) << r.args[0];
        EXPECT_EQ(problem, r.problem);
    }
    // /dev/null is accepted as a snapshot although it does not end in .png, the rule that refuses
    // x.jpg above.
    PlayOptions device;
    EXPECT_TRUE(Parse({"--snapshot", "/dev/null", "--audio-out", "/dev/null"}, device, problem)) << problem;
}

}  // namespace
