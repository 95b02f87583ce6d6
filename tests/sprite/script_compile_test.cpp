/*
 * Compiles short script texts into sprites and checks the instructions, notices and sounds that
 * come out. Text goes in through Load, which appends instructions to the sprite's script and turns
 * label numbers into instruction indexes; the tests read the result back through Code or, as
 * op/target/value triples, through Describe. A recorder in the fixture collects the notices, so
 * both an expected message and silence can be checked. The later tests add a sound fixture and a
 * temporary folder, since WAVEFILE opens its file while the script loads, and then run the script
 * to hear the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "support/sound_fixtures.h"
#include "sprite/script.h"
#include "sprite/sprite.h"
#include "sprite_support.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// The recorder lives as long as one test, so notice counts start from zero in each.
class ScriptCompileTest : public ::testing::Test {
protected:
    std::vector<std::string> Texts() const { return recorder.texts(); }
    NoticeRecorder recorder;
};

// Each line is compiled alone and must give exactly one instruction. The op codes are written as
// plain numbers, so inserting or reordering an opcode shows up here. WAVEFILE (16) and the jumps
// (20 to 25, 29 and 30) are missing from the table because they need a file or a label; other
// tests cover them.
TEST_F(ScriptCompileTest, EveryKeywordGivesItsCodeAndOperands) {
    struct Case {
        const char* line;
        uint16_t op;
        int16_t target;  // as written (the label tests resolve it)
        int32_t value;
    };
    // Edge cases worth knowing: ADVANCEFRAME with no operand or with 0 means 1, DELAY without one
    // means 0, PAUSE ignores its operand, keywords match in either case, and a number ends at the
    // first character that isn't a digit, so "12abc" is 12. Space, tab or '=' may stand before the
    // operand.
    const Case cases[] = {
        {"NOP", 0, 0, 0},
        {"LABEL 3", 1, 0, 3},
        {":4", 2, 0, 4},
        {": 5", 2, 0, 5},
        {"FRAME 12", 3, 0, 12},
        {"ADVANCEFRAME", 4, 0, 1},
        {"ADVANCEFRAME 0", 4, 0, 1},
        {"ADVANCEFRAME -2", 4, 0, -2},
        {"DELAY=250", 5, 0, 250},
        {"SPEED 50", 6, 0, 50},
        {"PAUSE 99", 7, 0, 0},
        {"POSX -7", 8, 0, -7},
        {"POSY\t+8", 9, 0, 8},
        {"POSZ 3", 10, 0, 3},
        {"MOVEX 4", 11, 0, 4},
        {"MOVEY -4", 12, 0, -4},
        {"MOVEZ 2", 13, 0, 2},
        {"HIDE", 14, 0, 0},
        {"SHOW", 15, 0, 0},
        {"SOUND 1", 17, 0, 1},
        {"SET 4294967295", 18, 0, -1},
        {"CLEAR 6", 19, 0, 6},
        {"HITID 16", 26, 0, 16},
        {"HITMASK 0x10", 27, 0, 0},  // decimal only: read up to the 'x'
        {"HITDEPTH 9", 28, 0, 9},
        {"ENDCYCLE", 31, 0, 0},
        {"frame 12abc", 3, 0, 12},
        {"Delay", 5, 0, 0},
    };
    for (const Case& c : cases) {
        // A new sprite for each line, because Load appends and a shared one would hold more than
        // one instruction.
        TestSprite sprite;
        ASSERT_EQ(sprite.Load(c.line), 1) << c.line;
        auto code = sprite.Code();
        ASSERT_EQ(code.size(), 1u) << c.line;
        EXPECT_EQ(code[0].op, c.op) << c.line;
        EXPECT_EQ(code[0].target, c.target) << c.line;
        EXPECT_EQ(code[0].value, c.value) << c.line;
    }
    EXPECT_EQ(recorder.count(), 0u);
}

// After loading, a jump's target is the index of the label's instruction, not the label's number.
// Labels are instructions too and take a slot: label 5 sits at index 0, so "IF 3,5" becomes
// 20/0/3, with the mask 3 kept as the value.
TEST_F(ScriptCompileTest, JumpsResolveToTheLabelsInstruction) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("label 5\n"
                          "IF 3,5\n"
                          "IFNOT 1, 7\n"
                          "IFFRAME 9,5\n"
                          "IFHIT 7\n"
                          "IFHITID 2,5\n"
                          "IFHITMASK 6,7\n"
                          ":7\n"
                          "GOTO 5\n"
                          "LOOP 7\n"),
              1);
    // Label 7 happens to be at index 7 as well. The jumps to it from indexes 2, 4 and 6 come
    // before its definition, so targets can't be settled until the whole text has been read.
    EXPECT_EQ(Describe(sprite.Code()), "1/0/5 20/0/3 21/7/1 22/0/9 23/7/0 24/0/2 25/7/6 2/0/7 29/0/0 30/7/0");
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(ScriptCompileTest, DuplicateLabelsJumpToTheFirst) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("NOP\nLABEL 9\nLABEL 9\nGOTO 9\n"), 1);
    // The two labels are at indexes 1 and 2; the jump takes 1.
    EXPECT_EQ(sprite.Code()[3].target, 1);
}

// A bad jump keeps its slot as a NOP instead of being removed, so the indexes of the instructions
// after it don't shift and loading still succeeds.
TEST_F(ScriptCompileTest, MissingParametersAndLabelsAreReportedAndRunAsNop) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("IF 3\n"          // no comma
                          "GOTO 0\n"        // no label
                          "GOTO 7\n"        // label never defined
                          "IFHIT\n"         // nothing at all
                          "LOOP x\n"        // not a number
                          "IFFRAME 2,\n"    // comma but no label
                          "IFHITMASK 1 2\n" // no comma
                          "SHOW\n"),
              1);
    // "GOTO 7" is the third line but its notice comes last: missing parameters are reported as
    // lines are read, unknown labels once all of them are in.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Missing parameter:IF", "Missing parameter:GOTO",
                                                 "Missing parameter:IFHIT", "Missing parameter:LOOP",
                                                 "Missing parameter:IFFRAME", "Missing parameter:IFHITMASK",
                                                 "Label doesn't exist:7"}));
    for (const Notice& notice : recorder.notices()) {
        EXPECT_EQ(notice.caption, "Object ID SPRT");
        EXPECT_EQ(notice.icon, UINT(MB_ICONHAND));
    }
    auto code = sprite.Code();
    // Eight lines give eight instructions; SHOW is still at index 7 behind the seven NOPs.
    ASSERT_EQ(code.size(), 8u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(code[i].op, jOpNop) << i;
    EXPECT_EQ(code[7].op, jOpShow);
}

// Targets are 16 bits wide, so a label number cut to that size could hit the wrong label: 65537
// would turn into 1, which exists here. Such numbers must be reported as unknown, quoted as they
// were written, even the one with twenty digits. 32767, the largest signed 16-bit value, still
// works.
TEST_F(ScriptCompileTest, LabelsBeyondSixteenBitsNeverAliasAnother) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("LABEL 1\nLABEL 32767\nGOTO 65537\nGOTO 40000\nGOTO 99999999999999999999\nGOTO 32767\n"), 1);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Label doesn't exist:65537", "Label doesn't exist:40000",
                                                 "Label doesn't exist:99999999999999999999"}));
    // The three refused jumps are NOPs with no operands left; the last one finds LABEL 32767 at
    // index 1.
    EXPECT_EQ(Describe(sprite.Code()), "1/0/1 1/0/32767 0/0/0 0/0/0 0/0/0 29/1/0");
}

// Operands keep their low 32 bits instead of stopping at a limit: 4294967296 is 2^32 and gives 0,
// one more gives 1. The 26 nines check that this holds for numbers too long for 64 bits.
TEST_F(ScriptCompileTest, NumbersWrapToThirtyTwoBits) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("SET 4294967296\nFRAME 4294967297\nDELAY -2147483648\nFRAME 99999999999999999999999999\n"), 1);
    auto code = sprite.Code();
    EXPECT_EQ(code[0].value, 0);
    EXPECT_EQ(code[1].value, 1);
    EXPECT_EQ(code[2].value, INT32_MIN);
    EXPECT_EQ(uint32_t(code[3].value), 3825205247u);  // the number modulo 2^32
}

// Two instructions come out of six lines. An unknown word is skipped alone, not with its line, so
// a keyword later in the same line still counts. The FRAME that ends the second line has nothing
// after it and gets 0. HIDE stands after END and is not compiled.
TEST_F(ScriptCompileTest, OtherWordsCommentsAndEndAreSkipped) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("// a comment SHOW\n"
                          "FRAMES 3 are not FRAME\n"  // FRAMES is not a keyword: skipped word by word
                          "image walk.gif\n"
                          "MOVEX 1 // trailing words belong to the operand\n"
                          "END\n"
                          "HIDE\n"),
              1);
    // "FRAME" in the middle of the second line takes the rest of it as its operand.
    EXPECT_EQ(Describe(sprite.Code()), "3/0/0 11/0/1");
}

// Text without a single instruction returns 0, leaves the script pointer null and raises no
// notice, so callers can tell "no script" from an error.
TEST_F(ScriptCompileTest, NothingCompiledGivesNoScript) {
    for (const char* text : {"", "// only a comment\n", "some words that are no keywords\n", "END\nSHOW\n"}) {
        TestSprite sprite;
        EXPECT_EQ(sprite.Load(text), 0) << text;
        EXPECT_EQ(sprite.script, nullptr) << text;
    }
    TestSprite sprite;
    // A file object that was never opened and a null pointer both count as nothing to read.
    jFile closed;
    EXPECT_EQ(sprite.LoadFromScript(&closed), 0);
    EXPECT_EQ(sprite.LoadFromScript(nullptr), 0);
    EXPECT_EQ(sprite.script, nullptr);
    EXPECT_EQ(recorder.count(), 0u);
}

// A script holds at most 255 instructions, and the rest is dropped without a notice: of FRAME 0 to
// FRAME 299, the last one kept is FRAME 254.
TEST_F(ScriptCompileTest, TheTwoHundredFiftySixthInstructionIsDropped) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "FRAME " + std::to_string(i) + "\n";
    TestSprite sprite;
    ASSERT_EQ(sprite.Load(text), 1);
    auto code = sprite.Code();
    ASSERT_EQ(code.size(), 255u);
    EXPECT_EQ(code.back().value, 254);
    EXPECT_EQ(recorder.count(), 0u);

    // A label beyond the limit is gone too: the jump to it is reported.
    std::string jumps;
    for (int i = 0; i < 255; ++i) jumps += "NOP\n";
    // This sprite is already full, so nothing is added, yet the result is 1 because it still has a
    // script.
    EXPECT_EQ(sprite.Load(jumps + "LABEL 1\n"), 1);
    TestSprite full;
    ASSERT_EQ(full.Load("GOTO 1\n" + jumps), 1);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Label doesn't exist:1"});
}

// A second Load extends the same script object. New targets count from the start of the whole
// script: LABEL 8 lands at index 3, so GOTO 8 gets 3. LOOP 4 finds the label of the first load at
// index 1, and the older GOTO keeps its target.
TEST_F(ScriptCompileTest, ALaterLoadAppendsAndResolvesOnlyItsOwnJumps) {
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("NOP\nLABEL 4\nGOTO 4\n"), 1);
    jScript* first = sprite.script;
    ASSERT_EQ(sprite.Load("LABEL 8\nGOTO 8\nLOOP 4\n"), 1);
    EXPECT_EQ(sprite.script, first);
    // Appending takes no extra reference; the sprite remains the one holder.
    EXPECT_EQ(first->useCount, 1);
    EXPECT_EQ(Describe(sprite.Code()), "0/0/0 1/0/4 29/1/0 1/0/8 29/3/0 30/1/0");
    // A load that adds nothing keeps the script.
    EXPECT_EQ(sprite.Load("// nothing\n"), 1);
    EXPECT_EQ(sprite.Code().size(), 6u);
    EXPECT_EQ(recorder.count(), 0u);
}

// Feeds in noise, very long words and numbers, and keywords mixed with random bytes, then checks
// rules that hold for whatever was compiled instead of exact output.
TEST_F(ScriptCompileTest, HostileTextEndsWithoutHarm) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    std::string binary(4096, '\0');
    for (char& c : binary) c = char(random());
    texts.push_back(binary);
    texts.push_back(std::string(10000, 'A'));
    texts.push_back("MOVEX " + std::string(10000, '9'));
    texts.push_back("SHOW " + std::string(10000, 'x') + "\nHIDE\n");
    std::string noLineEnds;
    for (int i = 0; i < 500; ++i) noLineEnds += "MOVEX 1 GOTO 3 :3 IF 1,3 WAVEFILE ";
    texts.push_back(noLineEnds);
    texts.push_back(std::string(3000, ':'));
    texts.push_back(std::string(3000, ','));
    texts.push_back("GOTO " + std::string(5000, '-'));
    std::string keywordsAndBinary;
    for (int i = 0; i < 2000; ++i) {
        // The remainder by jOpEnd keeps the index within the real keywords.
        keywordsAndBinary += jScript::Keywords[random() % jOpEnd];
        keywordsAndBinary += char(random() % 3 == 0 ? ' ' : char(random()));
        keywordsAndBinary += std::to_string(int(random()));
        keywordsAndBinary += random() % 2 ? "\r" : "";
    }
    texts.push_back(keywordsAndBinary);

    for (const std::string& text : texts) {
        recorder.clear();
        TestSprite sprite;
        int result = sprite.Load(text);
        EXPECT_TRUE(result == 0 || result == 1);
        if (sprite.script) {
            // A script that exists has at least one instruction and at most 255; a load that
            // compiles nothing must leave the pointer null.
            EXPECT_GE(sprite.script->count, 1);
            EXPECT_LE(sprite.script->count, 255);
            for (const auto& in : sprite.Code()) {
                EXPECT_LT(in.op, jOpEnd);
                // Target 0 needs no check: it is valid in a script of at least one instruction and
                // is also what instructions without a jump carry.
                if (in.target != 0 && in.op != jOpNop) {
                    EXPECT_GE(in.target, 0);
                    EXPECT_LT(in.target, sprite.script->count);
                }
            }
            // Random jumps may form endless cycles. A slice stops after a fixed number of
            // instructions, so twenty slices come to an end.
            for (int slice = 0; slice < 20; ++slice) sprite.ExecuteScript();  // bounded slices
        }
    }
}

// The recorder and folder are members, so they are still alive while TearDown runs and go only
// when the fixture is destroyed.
class ScriptSoundTest : public SoundTest {
protected:
    void TearDown() override { SoundTest::TearDown(); }
    NoticeRecorder recorder;
    TempDir dir;
};

TEST_F(ScriptSoundTest, WaveFilesBecomeTheNextSoundsAndSoundPlaysThem) {
    std::string first = dir.Write("first.wav", WavFile(1, 1, 22050, 16, Pcm16(Silence(2000))));
    std::string second = dir.Write("second.wav", WavFile(1, 1, 22050, 16, Pcm16(Silence(4000))));
    TestSprite sprite;
    // Covers both ways to write the operand, after a space and after '=', and trailing blanks that
    // must not become part of the file name.
    ASSERT_EQ(sprite.Load("WAVEFILE " + first + "\nWAVEFILE=" + second + "   \nSOUND 1\n"), 1);
    EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
    // WAVEFILE does its work at load time but still takes a slot, with both operands 0. SOUND
    // counts from zero, so 1 means the second file.
    EXPECT_EQ(Describe(sprite.Code()), "16/0/0 16/0/0 17/0/1");
    ASSERT_NE(sprite.sounds, nullptr);
    ASSERT_NE(sprite.sounds->next, nullptr);
    jAudio* a = sprite.sounds->audio;
    jAudio* b = sprite.sounds->next->audio;
    EXPECT_TRUE(a->HasObjectID("AWAV"));
    EXPECT_EQ(a->useCount, 1);

    EXPECT_EQ(sprite.ExecuteScript(), 0);  // runs past the end after SOUND
    EXPECT_EQ(a->audioInfo->playing, 0);
    EXPECT_NE(b->audioInfo->playing, 0);
    // 4000 samples of 16-bit mono take 8000 bytes, which tells this sound from the first one with
    // its 4000 bytes.
    EXPECT_EQ(b->trackInfo->lengthBytes, 8000u);
    PlayOut();
}

TEST_F(ScriptSoundTest, AWaveFileThatCannotBeOpenedIsReportedOnceAndLoadingGoesOn) {
    std::string missing = (dir.path() / "missing.wav").string();
    TestSprite sprite;
    ASSERT_EQ(sprite.Load("WAVEFILE " + missing + "\nSOUND 0\n"), 1);
    ASSERT_EQ(recorder.count(), 1u);  // the sprite says it, through its Error; the sound says nothing
    EXPECT_EQ(recorder.last().caption, "Object ID SPRT");
    EXPECT_EQ(recorder.last().text, "File open error:" + missing);
    EXPECT_EQ(recorder.last().icon, UINT(MB_ICONHAND));
    EXPECT_EQ(sprite.sounds, nullptr);
    // The WAVEFILE that failed keeps its instruction, so both lines are there.
    EXPECT_EQ(sprite.Code().size(), 2u);
    EXPECT_EQ(sprite.ExecuteScript(), 0);  // SOUND 0 without sounds does nothing
}

// True when the command exits with 0; its output is thrown away to keep the test log readable.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Every kind the sound format table knows plays from a script, by the class its name gives.
TEST_F(ScriptSoundTest, WaveFilesOfEveryKindPlayThroughTheirOwnClass) {
    ASSERT_TRUE(Shell("sox --version")) << "sox is needed (./run installs it)";
    struct Kind {
        const char* file;
        const char* id;
    };
    // Identifiers are four characters, so "AAU " needs its trailing space; the comparison below
    // takes exactly four.
    const Kind kinds[] = {{"tone.wav", "AWAV"}, {"tone.aiff", "AAIF"}, {"tone.aif", "AAIF"}, {"tone.au", "AAU "},
                          {"tone.flac", "ACOD"}, {"tone.ogg", "ACOD"}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.file);
        const std::string path = (dir.path() / kind.file).string();
        // Has sox generate a tenth of a second of tone, with the output format chosen from the
        // file's extension.
        ASSERT_TRUE(Shell("sox -n -r 11025 -b 16 -c 1 '" + path + "' synth 0.1 sine 440"));
        recorder.clear();
        TestSprite sprite;
        ASSERT_EQ(sprite.Load("WAVEFILE " + path + "\nSOUND 0\n"), 1);
        EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
        ASSERT_NE(sprite.sounds, nullptr);
        jAudio* sound = sprite.sounds->audio;
        EXPECT_EQ(std::string(sound->objectID, 4), kind.id);
        EXPECT_EQ(sound->trackInfo->samplesPerSec, 11025u);
        // 0.1 s at 11025 Hz is 1102.5 samples, rounded up to 1103.
        EXPECT_EQ(sound->trackInfo->lengthSamples, 1103u);
        sprite.ExecuteScript();
        EXPECT_NE(sound->audioInfo->playing, 0);
        PlayOut();
        EXPECT_EQ(recorder.count(), 0u) << (recorder.count() ? recorder.last().text : "");
    }
}

// A file that is no sound, or not of the kind its name says, is said once as the script loads
// and adds no sound; a script that plays it over and over says nothing more.
TEST_F(ScriptSoundTest, AWaveFileThatIsNoSoundIsReportedOnceWhenLoaded) {
    struct Case {
        const char* file;
        const char* caption;
        const char* text;  // the beginning of the notice; the file name follows
    };
    // The caption tells who speaks: for the .txt and .wav files holding words it is the wave sound
    // object, for the others the sprite itself. An empty .wav is the sprite's to report too.
    const Case cases[] = {
        {"notes.txt", "Object ID AWAV", "Value out of range:"},
        {"notes.wav", "Object ID AWAV", "Value out of range:"},
        {"notes.aiff", "Object ID SPRT", "File type error:"},
        {"notes.au", "Object ID SPRT", "File type error:"},
        {"empty.wav", "Object ID SPRT", "File type error:"},
        {"notes.flac", "Object ID SPRT", "File type error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string empty = std::string(c.file) == "empty.wav" ? "" : "these are words, not samples\n";
        const std::string path = dir.Write(c.file, empty);
        recorder.clear();
        TestSprite sprite;
        ASSERT_EQ(sprite.Load("WAVEFILE " + path + "\n:1\nSOUND 0\nLOOP 1\n"), 1);
        // The script loops over SOUND 0, so fifty slices try the absent sound fifty times; the
        // count must still be 1 from loading.
        for (int slice = 0; slice < 50; ++slice) sprite.ExecuteScript();
        ASSERT_EQ(recorder.count(), 1u) << recorder.last().text;
        EXPECT_EQ(recorder.last().caption, c.caption);
        // rfind with position 0 tests only the start of the text, so this means "begins with".
        EXPECT_EQ(recorder.last().text.rfind(c.text, 0), 0u) << recorder.last().text;
        EXPECT_NE(recorder.last().text.find(path), std::string::npos) << recorder.last().text;
        EXPECT_EQ(sprite.sounds, nullptr);
        // Either no mixer was made or its channel list is empty: nothing was set playing.
        EXPECT_FALSE(jAudioWAV::AudioMixer && jAudioWAV::AudioMixer->channelList);
    }
}

}  // namespace
