/// \file
/// The sprite that shows text: shaped UTF-8 in a font, size and colour, aligned and wrapped in
/// its box, with an optional outline and shadow.
#pragma once

#include <string>

#include "sprite/sprite.h"
#include "text/text_layout.h"

/// A sprite showing a line or a paragraph of text (jTextLayout). Its position is the top-left
/// corner of the text's advance box (moved by the origin like any sprite); `rect` holds
/// everything it paints, outline and shadow included, so changing the text or its style redraws
/// only the old and the new area. It scripts, hides, hits and takes part in transitions like any
/// sprite; PickSprite finds it on its ink (or anywhere in its box, `pickByBox`).
class jSpriteText : public jSprite {
public:
    jSpriteText();
    /// A sprite showing `utf8` in `style`; problems are reported as for SetText.
    jSpriteText(const char* utf8, const jTextStyle& style);
    ~jSpriteText() override;

    /// Shows `utf8` instead (null: nothing). 1 on success; 0 when its font cannot be opened or
    /// it is too large, reported (jErrFileOpen, jErrValueOutOfRange) with the reason, and the
    /// sprite then shows nothing.
    int SetText(const char* utf8);
    /// The same text in another style (font, size, colours, alignment, wrap width...).
    int SetStyle(const jTextStyle& style);
    /// Both at once, laid out once. Setting what is already shown changes nothing.
    int Set(const char* utf8, const jTextStyle& style);
    /// The text shown, as given.
    const std::string& Text() const { return text; }
    /// The style it is shown in.
    const jTextStyle& Style() const { return style; }
    /// The advance box in back-buffer pixels: where lines start and wrap, as the layout sets it.
    RECT Box() const;

    void Move(int x, int y, int z) override;
    void Draw(const RECT* rects, int count) override;
    void ColorChange() override;

    /// 0 when `area` (relative to the top-left of `rect`) holds ink, or any of the box when
    /// `pickByBox` is set; else 1. PickSprite passes over the sprite where it is 1.
    int IsTransparentColor(const RECT* area);

    jTextLayout layout;  ///< the text as laid out
    int16_t pickByBox = 0;  ///< 1: picked anywhere in its advance box, not only on its glyphs

private:
    void Place();
    std::string text;
    jTextStyle style;
};
