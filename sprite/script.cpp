/*
 * Holds the keyword table of the script language and the fixed block that compiled instructions go
 * into. The loader hands the table to the tokenizer, takes the position of the match as the op
 * code and passes each compiled line to Append. Instructions keep the order they were appended in,
 * so an index into the block can serve as a jump target.
 */
#include "sprite/script.h"

#include <new>

namespace {
// Searched in this order by the tokenizer; "IF" before "IFNOT" is safe because a keyword
// only matches when a separator follows it.
char kNop[] = "NOP";
char kLabel[] = "LABEL";
char kColon[] = ":";
char kFrame[] = "FRAME";
char kAdvanceFrame[] = "ADVANCEFRAME";
char kDelay[] = "DELAY";
char kSpeed[] = "SPEED";
char kPause[] = "PAUSE";
char kPosX[] = "POSX";
char kPosY[] = "POSY";
char kPosZ[] = "POSZ";
char kMoveX[] = "MOVEX";
char kMoveY[] = "MOVEY";
char kMoveZ[] = "MOVEZ";
char kHide[] = "HIDE";
char kShow[] = "SHOW";
char kWaveFile[] = "WAVEFILE";
char kSound[] = "SOUND";
char kSet[] = "SET";
char kClear[] = "CLEAR";
char kIf[] = "IF";
char kIfNot[] = "IFNOT";
char kIfFrame[] = "IFFRAME";
char kIfHit[] = "IFHIT";
char kIfHitID[] = "IFHITID";
char kIfHitMask[] = "IFHITMASK";
char kHitID[] = "HITID";
char kHitMask[] = "HITMASK";
char kHitDepth[] = "HITDEPTH";
char kGoto[] = "GOTO";
char kLoop[] = "LOOP";
char kEndCycle[] = "ENDCYCLE";
char kEnd[] = "END";
char kTableEnd[] = "";
}  // namespace

// The order must match jScriptOp: kGoto stands at index 29, which is jOpGoto.
char* jScript::Keywords[] = {kNop,    kLabel,   kColon,    kFrame,   kAdvanceFrame, kDelay,   kSpeed,
                             kPause,  kPosX,    kPosY,     kPosZ,    kMoveX,        kMoveY,   kMoveZ,
                             kHide,   kShow,    kWaveFile, kSound,   kSet,          kClear,   kIf,
                             kIfNot,  kIfFrame, kIfHit,    kIfHitID, kIfHitMask,    kHitID,   kHitMask,
                             kHitDepth, kGoto,  kLoop,     kEndCycle, kEnd,         kTableEnd};
// Codes 0 to 32 and the end marker make 34 entries; this catches a missing keyword, not two
// swapped ones.
static_assert(sizeof(jScript::Keywords) / sizeof(jScript::Keywords[0]) == jOpEnd + 2);

jScript::jScript() : instructions(nullptr), count(0) {
    SetObjectID("SCRP");
    // The trailing () zeroes the block, so unused slots read as jOpNop.
    hMemory.reset(new (std::nothrow) jScriptInstruction[MaxInstructions]());
    if (!hMemory) {
        // Stays empty: every instruction is dropped and the loader gives the script up.
        Error(jErrOutOfMemory, nullptr);
        return;
    }
    instructions = hMemory.get();
}

jScript::~jScript() {
    if (useCount != 0) WarnStillInUse();
    useCount = 0;  // warned once, here
}

bool jScript::Append(const jScriptInstruction& instruction) {
    // A refused instruction leaves count alone, so the indexes already resolved stay valid.
    if (!instructions || count >= MaxInstructions) return false;
    instructions[count++] = instruction;
    return true;
}
