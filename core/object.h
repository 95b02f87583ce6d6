/// \file
/// The root of every library class: object ID, use count and the reporting channel.
#pragma once

#include <cstdint>

#include "platform/types.h"

/// The icon of a report.
enum jMsgStyle : int16_t {
    jMsgError = 0,
    jMsgQuestion = 1,
    jMsgWarning = 2,
    jMsgInfo = 3,
};

/// The library's error codes. Each has a built-in text (jErrorText), which an application may
/// replace or silence through its string table (jObject::ResInst, jObject::BaseIDs + code).
enum jError : int16_t {
    jErrNone = 0,
    jErrOutOfMemory = 1,
    jErrMemLock = 2,
    jErrNoWinG = 3,
    jErrNoDC = 4,
    jErrFileOpen = 5,
    jErrFileRead = 6,
    jErrFileWrite = 7,
    jErrFileSeek = 8,
    jErrFileType = 9,
    jErrFileNotClosed = 10,
    jErrBitmap = 11,
    jErrBadFrameHeader = 12,
    jErrBadChunkType = 13,
    jErrNotImplemented = 14,
    jErrNotTested = 15,
    jErrBadRect = 16,
    jErrStillInUse = 17,
    jErrNoLabel = 18,
    jErrMissingParameter = 19,
    jErrValueOutOfRange = 20,
    jErrBadProgInst = 21,
    jErrAudioMix = 22,
};

/// The virtual base of every library class: a four-character object ID (the caption of its
/// reports and a run-time type tag), a use count for the objects that hold it, and the
/// reports. A report is a modal notice captioned "Object ID XXXX" with the text of its error
/// code, ":" and an extra text (a file name, a keyword): a dialog with a display, a line on
/// stderr without one or with QUARROW_NOTICES=stderr, or the host's SetNoticeHandler.
class jObject {
public:
    jObject();
    /// A copy is a new object: same class, held by nobody.
    jObject(const jObject& other) : useCount(0) {
        for (int i = 0; i < 4; ++i) objectID[i] = other.objectID[i];
    }
    /// Assignment keeps the object's own identity and holders.
    jObject& operator=(const jObject&) { return *this; }
    virtual ~jObject();

    /// Reports `code` (jError) with a stop icon; `extra` (may be null) follows the text after ":".
    virtual void Error(int code, const char* extra);
    /// Reports `code` with an exclamation icon.
    virtual void Warning(int code, const char* extra);
    /// Warns "Still in use" (jErrStillInUse), unless an exception is unwinding: everything is let
    /// go of at once then, held or not, and the notice would need memory that may be gone.
    void WarnStillInUse();
    /// Reports `code` with the icon of `style`; the button pressed, or 1 when the application
    /// silenced the code (a string that starts with NUL).
    virtual int Message(jMsgStyle style, int code, const char* extra);

    /// Sets the four characters of the ID ("SIMG", "SFX ").
    void SetObjectID(const char (&id)[5]) {
        for (int i = 0; i < 4; ++i) objectID[i] = id[i];
    }
    /// True when the ID is `id`: the library's run-time type test.
    bool HasObjectID(const char (&id)[5]) const {
        return objectID[0] == id[0] && objectID[1] == id[1] && objectID[2] == id[2] && objectID[3] == id[3];
    }

    char objectID[4];  ///< four characters, not terminated
    /// How many holders keep the object (a render list, a sprite, an image). A holder that lets
    /// go of an object at 0 deletes it; an object deleted while held warns "Still in use".
    int16_t useCount;

    static HINSTANCE ProgInst;  ///< the library's module, set when it is loaded
    /// The module whose string table and "PALETTE" resource "default" replace the built-in
    /// texts and colours; null: the built-in ones (platform/resources.h).
    static HINSTANCE ResInst;
    static int16_t BaseIDs;  ///< string ID of error code 0 in ResInst's table (4400)

    /// Size of the text buffer of a report, terminator included.
    static constexpr int MessageBufferSize = 300;
};

/// Built-in text of an error code ("Unknown Error" outside the table).
const char* jErrorText(int code);

///@{
/// The module's name ("QRW31VD") and description string.
extern "C" const char jModuleName[];
extern "C" const char jModuleDescription[];
///@}

///@{
/// Library entry and exit; run when the shared library is loaded and unloaded.
extern "C" int LIBMAIN(HINSTANCE instance);
extern "C" int WEP(int exitType);
///@}
