/*
 * Checks how transition names turn into an effect type and path bits, first through
 * ParseTransition directly and then through the --transition and --duration options. The text is a
 * type name, optionally followed by a colon and directions joined with plus signs, whose bits are
 * combined.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/effect.h"
#include "tools/play_options.h"
#include "tools/play_transition.h"

namespace {

TEST(PlayTransitionTest, NamesBecomeTypesAndPathBits) {
    struct Case {
        const char* text;
        int type, path;
    };
    // A name without a colon gives path 0. The plain numbers 17 (16 + 1) and 34 (32 + 2) pin the
    // values of the combined bits.
    const Case cases[] = {
        {"cut", jFXCut, 0},
        {"wipe:left", jFXWipe, jFXLeft},
        {"wipe:left+up", jFXWipe, jFXLeft | jFXUp},
        {"wipe:horizontal+left", jFXWipe, 17},
        {"slide:down+right", jFXSlide, jFXDown | jFXRight},
        {"splitblind:vertical+right", jFXSplitBlind, 34},
        {"weavewave", jFXWeaveWave, 0},
        {"explode:left", jFXExplode, jFXLeft},
        {"sweep4:right", jFXSweep4, jFXRight},
        {"fade", jFXPaletteFade, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that the parser really writes the result, even where 0 is expected.
        int type = -1, path = -1;
        std::string problem;
        ASSERT_TRUE(ParseTransition(c.text, type, path, problem)) << c.text << ": " << problem;
        EXPECT_EQ(type, c.type) << c.text;
        EXPECT_EQ(path, c.path) << c.text;
    }
}

TEST(PlayTransitionTest, UnknownNamesAreRefusedByName) {
    // An unknown type, an unknown direction, a dangling plus, an empty path and a name in the
    // wrong case.
    for (const char* text : {"swirl", "wipe:sideways", "wipe:left+", "wipe:", "Wipe"}) {
        int type = 0, path = 0;
        std::string problem;
        EXPECT_FALSE(ParseTransition(text, type, path, problem)) << text;
        EXPECT_NE(problem.find("--transition"), std::string::npos) << problem;
    }
}

TEST(PlayTransitionTest, TheOptionsTakeATransitionAndItsDuration) {
    // These strings own the characters that argv points to, so they must outlive the parse.
    std::vector<std::string> args = {"quarrow-play", "--transition", "wipe:right", "--duration", "250", "a.bmp", "b.bmp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    PlayOptions options;
    std::string problem;
    ASSERT_TRUE(ParsePlayOptions(int(argv.size()), argv.data(), options, problem)) << problem;
    EXPECT_EQ(options.transitionType, jFXWipe);
    EXPECT_EQ(options.transitionPath, jFXRight);
    EXPECT_EQ(options.duration, 250);
    // Copies each list, since the elements of an initializer list are const and argv needs
    // writable characters. The cases are a negative duration, one that is too large and a missing
    // value.
    for (std::vector<std::string> bad : {std::vector<std::string>{"quarrow-play", "--duration", "-5"},
                                         std::vector<std::string>{"quarrow-play", "--duration", "40000"},
                                         std::vector<std::string>{"quarrow-play", "--transition"}}) {
        std::vector<char*> badArgv;
        for (auto& a : bad) badArgv.push_back(a.data());
        PlayOptions refused;
        EXPECT_FALSE(ParsePlayOptions(int(badArgv.size()), badArgv.data(), refused, problem)) << bad[1];
    }
    std::string usage = PlayUsage();
    EXPECT_NE(usage.find("weavewave"), std::string::npos);
    EXPECT_NE(usage.find("horizontal"), std::string::npos);
}

}  // namespace
