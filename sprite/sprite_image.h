// The sprite that shows an image: a still picture, an animation stepped by time, or a picture
// tiled and scrolled inside a view window.
#pragma once

#include "image/image.h"
#include "sprite/sprite.h"

class jSpriteImage : public jSprite {
public:
    jSpriteImage();
    jSpriteImage(const jSpriteImage& source);
    jSpriteImage& operator=(const jSpriteImage& source);
    ~jSpriteImage() override;

    void Added() override;
    void Removed() override;
    void Draw(const RECT* rects, int count) override;
    void Cycle(DWORD late) override;
    void ColorChange() override;
    void Move(int x, int y, int z) override;
    void ScrollRel(int dx, int dy) override;
    void Play(int start) override;
    void Pause() override;
    void Resume() override;
    int LoadFromScript(jFile* file) override;
    // The image shown, held by use count (shared by copies); null shows nothing.
    virtual void SetImage(jImage* newImage);

    // 1 when every pixel of `area` (relative to the sprite's top-left corner) is transparent.
    int IsTransparentColor(const RECT* area);

    jImage* image;
    int16_t useFrameOrigin;  // nonzero: the frame's own origin is subtracted as well

private:
    // Top-left corner of the frame, before the scroll offset.
    int DrawLeft() const;
    int DrawTop() const;
    bool HandPaletteOver();
};
