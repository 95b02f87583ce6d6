/// \file
/// The sprite: a renderer with a position and origin, a scrolling view, show/hide nesting, a
/// time base with speed, frame dropping and looping, a frame counter, an optional compiled
/// script, a list of sounds and a done-notification target. It draws nothing itself.
#pragma once

#include <cstdint>

#include "core/file.h"
#include "platform/types.h"
#include "render/renderer.h"
#include "sprite/script.h"

class jAudio;

/// Bits of jSprite::flags (GetFlags).
enum jSpriteFlag : uint16_t {
    jSpriteHidden = 0x0001,
    jSpritePaused = 0x0002,
    jSpriteHitPending = 0x0004,
    jSpriteDropFrames = 0x0008,
    jSpriteLoop = 0x0010,
    jSpriteCatchUp = 0x0020,  ///< inside Cycle: another step is due in this call
};

/// One entry of a sprite's sound list.
struct jSoundEntry {
    jAudio* audio;  ///< the sound, held by use count
    jSoundEntry* next;  ///< the next sound, or null at the end
};

/// A renderer that moves, plays and reacts: at each Cycle it runs one slice of its script
/// (docs/scripts.md), or, without one, steps its frame counter. jSpriteImage, jSpriteGroup and
/// jSpriteFX draw; a plain jSprite can be an invisible, scripted actor that plays sounds. The
/// sprite holds its script and its sounds by use count and releases them when it is deleted.
class jSprite : public jRenderer {
public:
    jSprite();
    ~jSprite() override;

    void Added() override;
    void Cycle(DWORD late) override;
    void Hit(jRenderer* other) override;

    /// Puts the sprite at (x, y) (its origin there) and, when z is above 0, at z level z;
    /// invalidates the old and the new place.
    virtual void Move(int x, int y, int z);
    /// Move by a difference from the current position and z level.
    virtual void MoveRel(int dx, int dy, int dz);
    /// The hot spot: the content's top-left corner lies at the position minus the origin.
    virtual void SetOrigin(int x, int y);
    /// Undoes one Hide; a shown sprite stays shown.
    virtual void Show();
    /// Hides the sprite; hides nest (two Hide calls need two Show calls).
    virtual void Hide();
    /// The view window's offset into the content (an image sprite tiles and wraps it).
    virtual void Scroll(int x, int y);
    /// Scroll by a difference from the current offset.
    virtual void ScrollRel(int dx, int dy);
    /// Scrolls by (dx, dy) every `delay` milliseconds instead of stepping frames.
    virtual void AutoScroll(int dx, int dy, int delay);
    /// A view window of width × height onto the content; 0: the whole frame.
    virtual void ViewSize(int width, int height);
    /// Plays from script instruction or frame `start`; unpauses.
    virtual void Play(int start);
    /// Stops stepping (script and frames) until Resume or Play; the sprite stays shown.
    virtual void Pause();
    /// Steps on from where Pause stopped.
    virtual void Resume();
    /// Playback speed in percent; the interval is rescaled. 0 and below are refused.
    virtual void Speed(int percent);
    /// When on, a late Cycle catches up the steps it missed and draws once.
    virtual void DropFrames(int on);
    /// When on, an animation starts again after its last frame (on for image sprites).
    virtual void Loop(int on);
    /// Posts `message` to `window` (wParam `wParam`, lParam this sprite) when an animation ends.
    virtual void NotifyDone(HWND window, unsigned message, unsigned wParam);
    /// Appends a sound, which the sprite holds from now on; sounds are numbered from 0.
    virtual void AddSound(jAudio* audio);
    /// Plays sound `index` (`length` in its units, 0 to the end; `loops`, 0 for ever); 0 when
    /// there is no such sound, else 1.
    virtual int PlaySound(int index, DWORD length, int loops);
    /// Compiles a sprite script from the open file's position on (docs/scripts.md) and
    /// appends it to the sprite's; 1 when the sprite has a script afterwards, else 0.
    virtual int LoadFromScript(jFile* file);

    /// Where the sprite's origin lies (Move).
    POINT GetPosition() const { return POINT{posX, posY}; }
    /// The jSpriteFlag bits.
    int GetFlags() const { return flags; }

    /// Instructions one slice may run before it ends by itself: a jump cycle without PAUSE,
    /// LOOP or ENDCYCLE then goes on at the next step instead of holding the application.
    static constexpr int MaxSliceInstructions = 4096;
    /// Further steps one Cycle may catch up with frame dropping; lateness beyond is dropped.
    static constexpr int MaxCatchUpSteps = 64;

    uint32_t userFlags;  ///< 32 flag bits for scripts (SET, CLEAR, IF, IFNOT)
    uint32_t lastHitID;  ///< hitID of the renderer that hit the sprite last
    ///@{
    /// Placement, in pixels: the position (Move) and origin (SetOrigin), the view window (0 x 0:
    /// none, ViewSize), the scroll offset into the content (Scroll), the step and period in
    /// milliseconds of AutoScroll (0: none).
    int16_t posX, posY;
    int16_t originX, originY;
    int16_t viewWidth, viewHeight;
    int16_t scrollX, scrollY;
    int16_t autoScrollX, autoScrollY;
    int16_t autoScrollDelay;
    ///@}
    int16_t hideCount;  ///< 0 shown; each Hide counts it down, each Show back up
    int16_t speed;  ///< percent
    jScript* script;  ///< the compiled script, or null; shared by copies
    int16_t scriptPos;  ///< the next instruction
    int32_t frame;  ///< the frame counter
    int16_t passCount;  ///< how many times an animation has run through its last frame
    uint16_t flags;  ///< jSpriteFlag bits
    jSoundEntry* sounds;  ///< the sound list (AddSound), numbered from 0; null when empty
    ///@{
    /// Where NotifyDone posts the end of an animation: window (null: nowhere), message, wParam.
    HWND notifyWindow;
    uint16_t notifyMessage;
    uint16_t notifyParam;
    ///@}

protected:
    /// Takes `source`'s placement, timing, flags, notification and script position; holds its
    /// sounds and its script as well (shared, not copied). For the copies of derived sprites.
    void Copy(const jSprite& source);
    /// Runs one slice; 1 when it ended at PAUSE, LOOP or ENDCYCLE (or at the slice bound), 0
    /// when the script ran past its end or there is none.
    int ExecuteScript();
    /// Where a shown sprite was and is now: both rectangles, or one around them when they overlap.
    void InvalidateMove(const RECT& from, const RECT& to);
    /// The part of Move every sprite shares: the position, and for a z above 0 the z level
    /// (clamped to 16 bits), re-sorted in its list, with the hit range following it.
    void PlaceAt(int x, int y, int z);

private:
    void InvalidateArea(const RECT& r);
    void ReleaseScript();
};
