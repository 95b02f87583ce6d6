/*
 * Turns error codes into notices and counts them. Error and Warning both go through Message, which
 * takes its text from the application's string table or else from the built-in one, appends the
 * extra text and shows the result. Destroying an object that is still held ends in the same path.
 * The module handles, the string base and the report counter are shared by the whole process, and
 * the load hook at the end fills in ProgInst.
 */
#include "core/object.h"
#include "core/internal/report_count.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/notice.h"
#include "platform/resources.h"
#include "platform/window.h"

extern "C" const char jModuleName[] = "QRW31VD";
extern "C" const char jModuleDescription[] = "QRW31VD Windows 3.1 (Win16) Dynamic Link Library";

HINSTANCE jObject::ProgInst = nullptr;
HINSTANCE jObject::ResInst = nullptr;
int16_t jObject::BaseIDs = 4400;

namespace {

uint32_t reportsMade = 0;

// Indexed by jError value, so the order must match the enum: entry 5 is the text of jErrFileOpen.
const char* const builtInTexts[] = {
    "",
    "Out of memory",
    "Mem lock error",
    "No WinG support",
    "Can't get a DC",
    "File open error",
    "File read error",
    "File write error",
    "File seek error",
    "File type error",
    "File not closed",
    "Bitmap error",
    "Bad frame header",
    "Bad chunk type",
    "Not implemented",
    "Not tested",
    "Bad rectangle",
    "Still in use",
    "Label doesn't exist",
    "Missing parameter",
    "Value out of range",
    "Bad ProgInst Value",
    "Incompatible audio mix",
};
constexpr unsigned builtInCount = sizeof(builtInTexts) / sizeof(builtInTexts[0]);
static_assert(builtInCount == 23);

UINT IconOf(jMsgStyle style) {
    switch (style) {
        case jMsgError: return MB_ICONHAND;
        case jMsgQuestion: return MB_ICONQUESTION;
        case jMsgWarning: return MB_ICONEXCLAMATION;
        default: return MB_ICONASTERISK;
    }
}

}  // namespace

const char* jErrorText(int code) {
    // A negative code turns into a huge unsigned value, so this one test rejects both ends.
    return unsigned(code) < builtInCount ? builtInTexts[code] : "Unknown Error";
}

jObject::jObject() : objectID{'J', 'O', 'B', 'J'}, useCount(0) {}

// Derived parts are already gone here, so the warning runs jObject's own Warning and Message, not
// an override.
jObject::~jObject() {
    // While an exception unwinds (a host's allocation failing, say) everything is being let go
    // of at once, held or not: that is no misuse worth a notice, and showing one would need
    // memory that may not be there.
    if (useCount != 0) WarnStillInUse();
}

void jObject::WarnStillInUse() {
    if (std::uncaught_exceptions() == 0) Warning(jErrStillInUse, nullptr);
}

void jObject::Error(int code, const char* extra) { Message(jMsgError, code, extra); }

void jObject::Warning(int code, const char* extra) { Message(jMsgWarning, code, extra); }

uint32_t jReportsMade() { return reportsMade; }

int jObject::Message(jMsgStyle style, int code, const char* extra) {
    ++reportsMade;  // silenced ones too: the application chose to hear nothing of them
    char caption[16];
    std::snprintf(caption, sizeof caption, "Object ID %c%c%c%c", objectID[0], objectID[1], objectID[2], objectID[3]);

    char text[MessageBufferSize];
    int loaded = 0;
    // With the default base, code 5 loads string 4405.
    if (ResInst) loaded = LoadString(ResInst, UINT(uint16_t(BaseIDs + code)), text, sizeof text);
    // A missing or zero-length string falls back to the built-in text; only a loaded string whose
    // first character is NUL silences the code.
    if (loaded <= 0) {
        std::snprintf(text, sizeof text, "%s", jErrorText(code));
    } else if (text[0] == '\0') {
        return 1;  // the application silenced this code
    }

    if (extra) {
        size_t length = std::strlen(text);
        if (length > 0 && length + 1 < sizeof text) text[length++] = ':';
        // One byte stays reserved for the terminator: "File open error" plus ':' is 16 characters,
        // leaving 283 of the 300 for extra, and a longer one is cut.
        size_t room = sizeof text - 1 - length;
        size_t extraLength = std::strlen(extra);
        if (extraLength > room) extraLength = room;
        std::memcpy(text + length, extra, extraLength);
        text[length + extraLength] = '\0';
    }

    return MessageBox(GetActiveWindow(), text, caption, MB_OK | IconOf(style));
}

extern "C" int LIBMAIN(HINSTANCE instance) {
    jObject::ProgInst = instance;
    return 1;
}

extern "C" int WEP(int) { return 1; }

namespace {
// The shared library's load and unload hooks.
__attribute__((constructor)) void LibraryLoaded() { LIBMAIN(GetLibraryModule()); }
__attribute__((destructor)) void LibraryUnloaded() { WEP(0); }
}  // namespace
