/// \file
/// The sprite that shows an image: a still picture, an animation stepped by time, or a picture
/// tiled and scrolled inside a view window.
#pragma once

#include "image/image.h"
#include "sprite/sprite.h"

/// The sprite that shows a jImage: a still picture, an animation whose frames it steps by their
/// own display times (scaled by the speed), or a picture tiled in a view window. Added to a
/// director it draws into the back buffer and hands the picture's colours to the director (or
/// has the picture translated to the director's). Its interval follows the current frame's
/// time, so a still picture is never cycled unless something sets the interval (a script's
/// DELAY, AutoScroll, or the application after adding it; docs/tutorial.md); a frame of an
/// animation that has no time of its own (0) is shown jImage::UntimedFrameTime.
class jSpriteImage : public jSprite {
public:
    jSpriteImage();
    ///@{
    /// A sprite showing one file through a frame-list image: a picture or an animation the
    /// factory knows, or a LOD file holding the frame list's image script and the sprite's own
    /// script. Placed at (0, 0); problems are reported by the image (a LOD file that cannot be
    /// opened leaves the sprite with an empty list, unplaced). A picture whose file states no
    /// transparency of its own (a BMP, PCX or JPEG; a PNG without alpha or tRNS) takes its
    /// top-left pixel's colour as transparent (animations and GIFs do not); for a backdrop
    /// that shows whole: `sprite->image->SetTransparent(0);`. A file that states its
    /// transparency keeps it (an RGBA picture whose pixels are all opaque shows every pixel).
    explicit jSpriteImage(const char* fileName);
    jSpriteImage(const jSpriteImage& source);
    jSpriteImage& operator=(const jSpriteImage& source);
    ~jSpriteImage() override;
    ///@}

    void Added() override;
    void Removed() override;
    void Draw(const RECT* rects, int count) override;
    void Cycle(DWORD late) override;
    void ColorChange() override;
    void Move(int x, int y, int z) override;
    /// Scrolls the tiled picture; the offset wraps inside the frame, and the first scroll of an
    /// untiled sprite makes the view window the frame's size.
    void ScrollRel(int dx, int dy) override;
    /// Starts from the first frame or script instruction whatever `start` says, with the
    /// image's sound track.
    void Play(int start) override;
    /// Stops stepping, and pauses the image's sound track.
    void Pause() override;
    /// Steps on, and plays the image's sound track on.
    void Resume() override;
    /// The sprite script from the file's position and, for a frame-list image, the image script
    /// from the same position. A file in two parts split by END: each script is read from the
    /// first part that holds keywords of its own. Returns 1.
    int LoadFromScript(jFile* file) override;
    /// The image shown, held by use count (shared by copies) and deleted by the sprite when it
    /// lets go; reads its header and sets the interval from its frame time. Null shows nothing.
    virtual void SetImage(jImage* newImage);

    /// 1 when every pixel of `area` (relative to the sprite's top-left corner) is transparent.
    int IsTransparentColor(const RECT* area);

    jImage* image;  ///< the image shown (SetImage), or null
    int16_t useFrameOrigin;  ///< nonzero: the frame's own origin is subtracted as well

private:
    // Top-left corner of the frame, before the scroll offset.
    int DrawLeft() const;
    int DrawTop() const;
    bool HandPaletteOver();
    // The interval the current frame asks for, before the speed (the untimed floor applied).
    DWORD FrameStep() const;
};
