/*
 * Checks how jObject turns a style, a code and an optional extra text into a message box, with the
 * recorder catching the box and supplying its answer. Texts come from the resource module in
 * ResInst when it has one for the code, otherwise from the built-in set. Both ResInst and BaseIDs
 * are static and shared by all objects, so the fixture resets them after each test. The remaining
 * tests cover the warning for objects destroyed while held, overriding, copying and the stored
 * library instance.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "core/object.h"
#include "platform/resources.h"
#include "support/notice_recorder.h"

namespace {

// Restores the reporting statics after each test.
class ObjectTest : public ::testing::Test {
protected:
    // ResInst is cleared before the module is freed, so that no later message looks for its text
    // in a freed module.
    void TearDown() override {
        jObject::ResInst = nullptr;
        jObject::BaseIDs = 4400;
        if (module) FreeResourceModule(module);
    }
    // Stays null unless a test creates a module. Storing it here rather than in a local lets
    // TearDown free it even when an assertion ends the test early.
    HINSTANCE module = nullptr;
    NoticeRecorder recorder;
};

// Its ID shows up in the caption as "Object ID IBMP", where a plain jObject gives "Object ID
// JOBJ".
class Tagged : public jObject {
public:
    Tagged() { SetObjectID("IBMP"); }
};

// The style is a plain int so that the table can hold values outside the enumeration, such as 7
// and -3. A null extra adds nothing, while an empty one still adds the colon.
struct MessageCase {
    int style;
    int code;
    const char* extra;
    const char* text;
    UINT icon;
};

// With jErrNone the extra stands alone, without a colon. Codes without a text, such as 23, 1000
// and -1, give "Unknown Error", and styles outside the known ones fall back to the information
// icon.
TEST_F(ObjectTest, BuiltInTextsCaptionsAndIcons) {
    const MessageCase cases[] = {
        {jMsgError, jErrFileOpen, "scene.bmp", "File open error:scene.bmp", MB_ICONHAND},
        {jMsgError, jErrNone, nullptr, "", MB_ICONHAND},
        {jMsgError, jErrNone, "x", "x", MB_ICONHAND},
        {jMsgWarning, jErrStillInUse, nullptr, "Still in use", MB_ICONEXCLAMATION},
        {jMsgQuestion, jErrAudioMix, nullptr, "Incompatible audio mix", MB_ICONQUESTION},
        {jMsgInfo, jErrBadProgInst, "", "Bad ProgInst Value:", MB_ICONASTERISK},
        {7, jErrNoLabel, "L1", "Label doesn't exist:L1", MB_ICONASTERISK},
        {-3, jErrOutOfMemory, nullptr, "Out of memory", MB_ICONASTERISK},
        {jMsgError, 23, nullptr, "Unknown Error", MB_ICONHAND},
        {jMsgError, 1000, nullptr, "Unknown Error", MB_ICONHAND},
        {jMsgError, -1, "y", "Unknown Error:y", MB_ICONHAND},
    };
    Tagged object;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        recorder.clear();
        EXPECT_EQ(object.Message(jMsgStyle(c.style), c.code, c.extra), IDOK);
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(recorder.last().caption, "Object ID IBMP");
        EXPECT_EQ(recorder.last().text, c.text);
        EXPECT_EQ(recorder.last().icon, c.icon);
    }
}

TEST_F(ObjectTest, ErrorAndWarningUseTheirIcons) {
    jObject object;
    object.Error(jErrFileRead, "a.wav");
    object.Warning(jErrFileNotClosed, "b.wav");
    ASSERT_EQ(recorder.count(), 2u);
    EXPECT_EQ(recorder.notices()[0].caption, "Object ID JOBJ");
    EXPECT_EQ(recorder.notices()[0].text, "File read error:a.wav");
    EXPECT_EQ(recorder.notices()[0].icon, MB_ICONHAND);
    EXPECT_EQ(recorder.notices()[1].text, "File not closed:b.wav");
    EXPECT_EQ(recorder.notices()[1].icon, MB_ICONEXCLAMATION);
}

TEST_F(ObjectTest, MessageReturnsTheButtonOrZeroWhenTheBoxFails) {
    // Built after the fixture's recorder, this one receives the message and answers 0, which is
    // how MessageBox signals failure. Message passes that answer on unchanged.
    NoticeRecorder failing(0);
    jObject object;
    EXPECT_EQ(object.Message(jMsgInfo, jErrNone, "x"), 0);
    EXPECT_EQ(failing.count(), 1u);
}

// The string ID is BaseIDs plus the code: jErrFileOpen is 5, so 4400 + 5 finds 4405 and, once the
// base is changed, 5000 + 5 finds 5005.
TEST_F(ObjectTest, ResourceTextsReplaceBuiltInOnesAndKeepTheExtra) {
    module = CreateResourceModule("app");
    AddStringResource(module, 4405, "Cannot open");
    AddStringResource(module, 5005, "Opening failed");
    jObject::ResInst = module;
    jObject object;

    object.Error(jErrFileOpen, "scene.bmp");
    EXPECT_EQ(recorder.last().text, "Cannot open:scene.bmp");
    object.Error(jErrFileRead, "scene.bmp");  // no resource text: built-in
    EXPECT_EQ(recorder.last().text, "File read error:scene.bmp");

    jObject::BaseIDs = 5000;
    object.Error(jErrFileOpen, nullptr);
    EXPECT_EQ(recorder.last().text, "Opening failed");
}

TEST_F(ObjectTest, ResourceTextBeginningWithNulSilencesTheCode) {
    module = CreateResourceModule("app");
    // The length 8 is given explicitly, one NUL and seven letters, because a string built from the
    // bare literal would end at the NUL and be empty.
    AddStringResource(module, 4400 + jErrStillInUse, std::string("\0ignored", 8));
    jObject::ResInst = module;
    jObject object;
    // Message returns 1 although no box appears, the same value as IDOK, so the empty recorder is
    // what proves the silence.
    EXPECT_EQ(object.Message(jMsgWarning, jErrStillInUse, "x"), 1);
    EXPECT_EQ(recorder.count(), 0u);
}

// A message holds at most 299 characters. "File open error:" takes 16 of them, which leaves 283
// for the extra.
TEST_F(ObjectTest, TextIsCutToTheBuffer) {
    jObject object;
    std::string extra(400, 'e');
    object.Error(jErrFileOpen, extra.c_str());
    std::string expected = "File open error:" + std::string(299 - 16, 'e');
    EXPECT_EQ(recorder.last().text, expected);

    module = CreateResourceModule("app");
    AddStringResource(module, 4400 + jErrFileOpen, std::string(400, 'r'));
    jObject::ResInst = module;
    object.Error(jErrFileOpen, "more");
    // A resource text that fills the buffer by itself leaves no room for the colon or the extra.
    EXPECT_EQ(recorder.last().text, std::string(299, 'r'));
}

TEST_F(ObjectTest, DestroyingAHeldObjectWarnsWithItsCaption) {
    {
        Tagged held;
        // Set by hand to imitate a holder that has not let go when the scope ends.
        held.useCount = 1;
    }
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().caption, "Object ID IBMP");
    EXPECT_EQ(recorder.last().text, "Still in use");
    EXPECT_EQ(recorder.last().icon, MB_ICONEXCLAMATION);
    { Tagged free; }
    // The second object was not held, so its destruction adds no notice.
    EXPECT_EQ(recorder.count(), 1u);
}

// Notes style and code in place of showing a box, and answers with a value of its own.
class Redirecting : public jObject {
public:
    int Message(jMsgStyle style, int code, const char*) override {
        seen.push_back({style, code});
        return 7;
    }
    std::vector<std::pair<int, int>> seen;
};

// Error and Warning reach the user through the virtual Message, so one override redirects both. No
// box is shown, and the recorder stays empty.
TEST_F(ObjectTest, ErrorAndWarningGoThroughAnOverriddenMessage) {
    Redirecting object;
    object.Error(jErrBitmap, "x");
    object.Warning(jErrBadRect, nullptr);
    ASSERT_EQ(object.seen.size(), 2u);
    EXPECT_EQ(object.seen[0], std::make_pair(int(jMsgError), int(jErrBitmap)));
    EXPECT_EQ(object.seen[1], std::make_pair(int(jMsgWarning), int(jErrBadRect)));
    EXPECT_EQ(recorder.count(), 0u);
}

// Nothing here sets ProgInst: it must already be filled in when the test starts, and be the
// library's own module.
TEST_F(ObjectTest, LoadingTheLibraryStoredItsInstance) {
    ASSERT_NE(jObject::ProgInst, nullptr);
    EXPECT_EQ(jObject::ProgInst, GetLibraryModule());
    EXPECT_STREQ(GetModuleName(jObject::ProgInst), "QRW31VD");
    EXPECT_STREQ(jModuleDescription, "QRW31VD Windows 3.1 (Win16) Dynamic Link Library");
}

// The ID is copied but the use count is not, since those who hold the original do not hold the
// copy. A copied count of 2 would make the copy warn when destroyed.
TEST_F(ObjectTest, CopiesAreNewUnheldObjects) {
    Tagged original;
    original.useCount = 2;
    Tagged copy(original);
    EXPECT_EQ(copy.useCount, 0);
    EXPECT_TRUE(copy.HasObjectID("IBMP"));
    // Releases the original so that its destructor does not raise the warning for a held object.
    original.useCount = 0;
}

}  // namespace

// Deleted while held, an object warns; let go of as an exception unwinds (everything is being
// taken down at once, memory perhaps gone), it does not.
TEST_F(ObjectTest, StillInUseWarnsExceptWhileAnExceptionUnwinds) {
    {
        jObject held;
        held.useCount = 1;
    }
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.last().text, "Still in use");
    // The first half showed that a held object is reported here, so an empty recorder after the
    // throw means silence during unwinding.
    recorder.clear();
    try {
        jObject held;
        held.useCount = 1;
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(recorder.count(), 0u);
}
