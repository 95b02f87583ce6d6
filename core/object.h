// The root of every library class: object ID, use count and the reporting channel.
#pragma once

#include <cstdint>

#include "platform/types.h"

enum jMsgStyle : int16_t {
    jMsgError = 0,
    jMsgQuestion = 1,
    jMsgWarning = 2,
    jMsgInfo = 3,
};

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

class jObject {
public:
    jObject();
    // A copy is a new object: same class, held by nobody.
    jObject(const jObject& other) : useCount(0) {
        for (int i = 0; i < 4; ++i) objectID[i] = other.objectID[i];
    }
    jObject& operator=(const jObject&) { return *this; }
    virtual ~jObject();

    virtual void Error(int code, const char* extra);
    virtual void Warning(int code, const char* extra);
    virtual int Message(jMsgStyle style, int code, const char* extra);

    void SetObjectID(const char (&id)[5]) {
        for (int i = 0; i < 4; ++i) objectID[i] = id[i];
    }
    bool HasObjectID(const char (&id)[5]) const {
        return objectID[0] == id[0] && objectID[1] == id[1] && objectID[2] == id[2] && objectID[3] == id[3];
    }

    char objectID[4];
    int16_t useCount;

    static HINSTANCE ProgInst;
    static HINSTANCE ResInst;
    static int16_t BaseIDs;

    // Size of the text buffer of a report, terminator included.
    static constexpr int MessageBufferSize = 300;
};

// Built-in text of an error code ("Unknown Error" outside the table).
const char* jErrorText(int code);

// The module's name and description string.
extern "C" const char jModuleName[];
extern "C" const char jModuleDescription[];

// Library entry and exit; run when the shared library is loaded and unloaded.
extern "C" int LIBMAIN(HINSTANCE instance);
extern "C" int WEP(int exitType);
