// The sprite-script interpreter: one slice per sprite step.
#include "sprite/script.h"
#include "sprite/sprite.h"

int jSprite::ExecuteScript() {
    for (int executed = 0; executed < MaxSliceInstructions; ++executed) {
        // Read afresh each time: the virtual calls below belong to subclasses and may load more.
        if (!script || !script->instructions) return 0;
        if (scriptPos < 0 || scriptPos >= script->count) return 0;  // ran past the end
        const jScriptInstruction in = script->instructions[scriptPos];
        ++scriptPos;
        switch (in.op) {
            case jOpFrame: frame = in.value; break;
            case jOpAdvanceFrame: frame = int32_t(uint32_t(frame) + uint32_t(in.value)); break;
            case jOpDelay: interval = DWORD(in.value); break;
            case jOpSpeed:
                // Only the field, as a divisor for later rescaling: refused at 0 and below.
                if (in.value > 0) speed = int16_t(in.value > 32767 ? 32767 : in.value);
                break;
            case jOpPause: Pause(); return 1;
            case jOpPosX: posX = int16_t(in.value); break;
            case jOpPosY: posY = int16_t(in.value); break;
            case jOpPosZ: SetZLevel(int16_t(in.value)); break;
            case jOpMoveX: posX = int16_t(uint32_t(posX) + uint32_t(in.value)); break;
            case jOpMoveY: posY = int16_t(uint32_t(posY) + uint32_t(in.value)); break;
            case jOpMoveZ:
                zLevel = int16_t(uint32_t(zLevel) + uint32_t(in.value));
                SetZLevel(zLevel);
                break;
            case jOpHide: Hide(); break;
            case jOpShow: Show(); break;
            case jOpSound: PlaySound(in.value, 0, 1); break;
            case jOpSet: userFlags |= uint32_t(in.value); break;
            case jOpClear: userFlags &= ~uint32_t(in.value); break;
            case jOpIf:
                if (userFlags & uint32_t(in.value)) scriptPos = in.target;
                break;
            case jOpIfNot:
                if (!(userFlags & uint32_t(in.value))) scriptPos = in.target;
                break;
            case jOpIfFrame:
                if (frame == in.value) scriptPos = in.target;
                break;
            case jOpIfHit:
                if (flags & jSpriteHitPending) {
                    scriptPos = in.target;
                    flags &= uint16_t(~jSpriteHitPending);
                }
                break;
            case jOpIfHitID:
                if ((flags & jSpriteHitPending) && lastHitID == uint32_t(in.value)) {
                    scriptPos = in.target;
                    flags &= uint16_t(~jSpriteHitPending);
                }
                break;
            case jOpIfHitMask:
                if ((flags & jSpriteHitPending) && (lastHitID & uint32_t(in.value))) {
                    scriptPos = in.target;
                    flags &= uint16_t(~jSpriteHitPending);
                }
                break;
            case jOpHitID: hitID = uint32_t(in.value); break;
            case jOpHitMask: hitMask = uint32_t(in.value); break;
            case jOpHitDepth: SetHitDepth(int16_t(in.value)); break;
            case jOpGoto: scriptPos = in.target; break;
            case jOpLoop: scriptPos = in.target; return 1;
            case jOpEndCycle: return 1;
            default: break;  // NOP, labels, WAVEFILE, and anything unknown
        }
    }
    // The bound: the slice ends here and the script goes on from scriptPos at the next step.
    return 1;
}
