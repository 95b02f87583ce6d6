/// \file
/// Compiled sprite scripts: a fixed block of 8-byte instructions that jSprite::LoadFromScript
/// builds from keyword lines and jSprite::ExecuteScript runs one slice at a time. The language
/// is described in docs/scripts.md.
#pragma once

#include <cstdint>
#include <memory>

#include "core/object.h"

/// Keyword codes: the positions of the keywords in the compiler's table.
enum jScriptOp : uint16_t {
    jOpNop = 0,
    jOpLabel = 1,
    jOpColonLabel = 2,  ///< ":12"
    jOpFrame = 3,
    jOpAdvanceFrame = 4,
    jOpDelay = 5,
    jOpSpeed = 6,
    jOpPause = 7,
    jOpPosX = 8,
    jOpPosY = 9,
    jOpPosZ = 10,
    jOpMoveX = 11,
    jOpMoveY = 12,
    jOpMoveZ = 13,
    jOpHide = 14,
    jOpShow = 15,
    jOpWaveFile = 16,
    jOpSound = 17,
    jOpSet = 18,
    jOpClear = 19,
    jOpIf = 20,
    jOpIfNot = 21,
    jOpIfFrame = 22,
    jOpIfHit = 23,
    jOpIfHitID = 24,
    jOpIfHitMask = 25,
    jOpHitID = 26,
    jOpHitMask = 27,
    jOpHitDepth = 28,
    jOpGoto = 29,
    jOpLoop = 30,
    jOpEndCycle = 31,
    jOpEnd = 32,  ///< ends loading; never stored
};

/// One compiled line.
struct jScriptInstruction {
    uint16_t op;  ///< the keyword (jScriptOp); a line that did not compile is jOpNop
    int16_t target;  ///< label as written; once loaded, the index of the label's instruction; 0 none
    int32_t value;  ///< the numeric operand (a label's own number, a frame, a delay, flag bits); 0 without one
};
static_assert(sizeof(jScriptInstruction) == 8);

/// A compiled sprite script, made by jSprite::LoadFromScript only and held by use count by the
/// sprites that run it; each sprite keeps its own position in it (jSprite::scriptPos).
class jScript : public jObject {
public:
    jScript(const jScript&) = delete;
    jScript& operator=(const jScript&) = delete;
    ~jScript() override;

    /// Room of the instruction block; lines beyond it are left out.
    static constexpr int16_t MaxInstructions = 255;

    /// The keywords in code order, ended by an empty string.
    static char* Keywords[];

    jScriptInstruction* instructions;  ///< MaxInstructions zero-filled records; null without memory
    int16_t count;  ///< instructions stored so far, across every load
    std::unique_ptr<jScriptInstruction[]> hMemory;  ///< owns the block `instructions` points into

private:
    friend class jSprite;  // scripts are made by jSprite::LoadFromScript only
    jScript();
    // Stores one more instruction; false (silently) when the block is full or missing.
    bool Append(const jScriptInstruction& instruction);
};
