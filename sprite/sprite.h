// The sprite: a renderer with a position and origin, a scrolling view, show/hide nesting, a
// time base with speed, frame dropping and looping, a frame counter, an optional compiled
// script, a list of sounds and a done-notification target. It draws nothing itself.
#pragma once

#include <cstdint>

#include "core/file.h"
#include "platform/types.h"
#include "render/renderer.h"
#include "sprite/script.h"

class jAudio;

// Bits of jSprite::flags.
enum jSpriteFlag : uint16_t {
    jSpriteHidden = 0x0001,
    jSpritePaused = 0x0002,
    jSpriteHitPending = 0x0004,
    jSpriteDropFrames = 0x0008,
    jSpriteLoop = 0x0010,
    jSpriteCatchUp = 0x0020,  // inside Cycle: another step is due in this call
};

// One entry of a sprite's sound list.
struct jSoundEntry {
    jAudio* audio;
    jSoundEntry* next;
};

class jSprite : public jRenderer {
public:
    jSprite();
    ~jSprite() override;

    void Added() override;
    void Cycle(DWORD late) override;
    void Hit(jRenderer* other) override;

    virtual void Move(int x, int y, int z);
    virtual void MoveRel(int dx, int dy, int dz);
    virtual void SetOrigin(int x, int y);
    virtual void Show();
    virtual void Hide();
    virtual void Scroll(int x, int y);
    virtual void ScrollRel(int dx, int dy);
    virtual void AutoScroll(int dx, int dy, int delay);
    virtual void ViewSize(int width, int height);
    virtual void Play(int start);
    virtual void Pause();
    virtual void Resume();
    virtual void Speed(int percent);
    virtual void DropFrames(int on);
    virtual void Loop(int on);
    virtual void NotifyDone(HWND window, unsigned message, unsigned wParam);
    virtual void AddSound(jAudio* audio);
    virtual int PlaySound(int index, DWORD length, int loops);
    virtual int LoadFromScript(jFile* file);

    POINT GetPosition() const { return POINT{posX, posY}; }
    int GetFlags() const { return flags; }

    // Instructions one slice may run before it ends by itself: a jump cycle without PAUSE,
    // LOOP or ENDCYCLE then goes on at the next step instead of holding the application.
    static constexpr int MaxSliceInstructions = 4096;
    // Further steps one Cycle may catch up with frame dropping; lateness beyond is dropped.
    static constexpr int MaxCatchUpSteps = 64;

    uint32_t userFlags;
    uint32_t lastHitID;
    int16_t posX, posY;
    int16_t originX, originY;
    int16_t viewWidth, viewHeight;
    int16_t scrollX, scrollY;
    int16_t autoScrollX, autoScrollY;
    int16_t autoScrollDelay;
    int16_t hideCount;
    int16_t speed;
    jScript* script;
    int16_t scriptPos;
    int32_t frame;
    int16_t passCount;
    uint16_t flags;
    jSoundEntry* sounds;
    HWND notifyWindow;
    uint16_t notifyMessage;
    uint16_t notifyParam;

protected:
    void Copy(const jSprite& source);
    // Runs one slice; 1 when it ended at PAUSE, LOOP or ENDCYCLE (or at the slice bound), 0
    // when the script ran past its end or there is none.
    int ExecuteScript();
    // Where a shown sprite was and is now: both rectangles, or one around them when they overlap.
    void InvalidateMove(const RECT& from, const RECT& to);

private:
    void InvalidateArea(const RECT& r);
    void ReleaseScript();
};
