/// \file
/// Text laid out for the stage: UTF-8 shaped into lines of glyphs, kept as coverage masks, and
/// painted into an 8-bit surface with the nearest colours of the surface's own table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/types.h"

/// How the lines of a text sit in its box.
enum jTextAlign : int16_t {
    jTextLeft = 0,
    jTextCenter = 1,
    jTextRight = 2,
};

/// What a text looks like. Colours are RGBQUAD (blue, green, red, 0).
struct jTextStyle {
    /// The font: empty for DejaVu Sans; a file path (any TTF or OTF FreeType reads, known by a
    /// '/' in it), or a fontconfig name such as "DejaVu Serif", "DejaVu Sans:bold", "monospace".
    std::string font;
    int size = 16;  ///< pixels per em, 1 to MaxSize
    RGBQUAD color{255, 255, 255, 0};  ///< the glyphs' colour
    int16_t align = jTextLeft;  ///< jTextAlign of each line in the box
    /// Wrap width in pixels: lines break at spaces (inside a word when it alone is wider), and
    /// the box is this wide. 0: lines break only at line feeds, and the box is the widest line.
    int width = 0;
    /// One-bit glyphs (hinted for monochrome) in the text colour only: for pixel styles and
    /// stages with few colours. Otherwise the glyphs' edges are blended toward what lies below.
    bool crisp = false;
    /// The font's kerning between pairs of glyphs (AV, To...); off, the advances are the glyphs'
    /// own, as pygame's font module lays a line out.
    bool kerning = true;
    int outline = 0;  ///< pixels of outline round the glyphs, 0 to MaxOutline; 0: none
    RGBQUAD outlineColor{0, 0, 0, 0};  ///< the outline's colour
    ///@{
    /// Offset of a drop shadow (of the glyphs and their outline), each within ±MaxShadow; both 0:
    /// none.
    int shadowX = 0;
    int shadowY = 0;
    ///@}
    RGBQUAD shadowColor{0, 0, 0, 0};  ///< the shadow's colour

    ///@{
    /// Limits: larger sizes, outlines and shadow offsets are brought to these.
    static constexpr int MaxSize = 512;
    static constexpr int MaxOutline = 16;
    static constexpr int MaxShadow = 64;
    ///@}
};

/// A text shaped (HarfBuzz) and rasterised (FreeType) once, drawn as often as needed. Its box
/// is the advance box: as wide as the widest line's advance (or the wrap width) and as high as
/// its lines; the ink of the glyphs, outline and shadow may reach a little outside it (`bounds`).
/// Painting blends each anti-aliased edge pixel toward the colour already under it, picking the
/// surface's nearest entry; those picks are kept until the surface's colours change.
class jTextLayout {
public:
    jTextLayout();
    ~jTextLayout();
    jTextLayout(const jTextLayout&) = delete;
    jTextLayout& operator=(const jTextLayout&) = delete;

    /// Lays out `utf8` (null: empty; line feeds end lines; malformed bytes show as U+FFFD) in
    /// `style`. 1 on success; 0 when the font cannot be found or opened, or the text would take
    /// more than MaxPixels or MaxBytes: Problem() then says why and the layout is empty.
    int Set(const char* utf8, const jTextStyle& style);
    /// Why the last Set failed; empty after a success.
    const std::string& Problem() const { return problem; }
    /// The jError of the last failure: jErrFileOpen (no such font) or jErrValueOutOfRange (too
    /// long or too large); jErrNone after a success.
    int ProblemCode() const { return problemCode; }
    /// The font file the last Set used (empty when it failed).
    const std::string& FontFile() const { return fontFile; }

    /// Paints the text with its box's top-left corner at (x, y) of `target` (an 8-bit surface),
    /// touching only pixels inside `clip`; the shadow first, then the outline, then the glyphs.
    void Paint(jBitmap* target, int x, int y, const RECT& clip);
    /// 1 when any pixel of `area` (box coordinates) is painted by glyph, outline or shadow.
    int Inked(const RECT& area) const;

    ///@{
    /// The advance box: width and height in pixels, its number of lines, the distance between
    /// two baselines and the first baseline's distance from the box top.
    int16_t boxWidth = 0;
    int16_t boxHeight = 0;
    int16_t lines = 0;
    int16_t lineHeight = 0;
    int16_t ascent = 0;
    ///@}
    /// Each line's advance in 1/64 pixel (trailing spaces at a wrap left out).
    std::vector<int32_t> lineAdvance;
    /// The glyphs' own ink (no outline, no shadow) relative to the box's top-left; empty for
    /// text without ink (spaces).
    RECT ink{0, 0, 0, 0};
    /// Everything Paint may touch, relative to the box's top-left: the box, the ink, outline and
    /// shadow together.
    RECT bounds{0, 0, 0, 0};

    static constexpr int MaxBytes = 65536;  ///< longest text Set takes
    static constexpr int MaxPixels = 1 << 24;  ///< largest `bounds` area Set takes

private:
    enum Layer { Shadow, Edge, Glyph, Layers };
    // Nearest entries of one colour blended over each index of the target in 7 steps; -1 not
    // yet looked up.
    struct Ramp {
        RGBQUAD color{};
        int16_t full = -1;
        std::array<int16_t, 7 * 256> blend{};
    };
    void Clear();
    void ResetRamps(const jBitmap* target);
    int RampIndex(Ramp& ramp, const jBitmap* target, int level, BYTE under);

    std::string problem;
    int problemCode = 0;
    std::string fontFile;
    bool crisp = false;
    int16_t planeWidth = 0;  // bounds' width: the row length of every plane
    std::vector<BYTE> planes[Layers];  // coverage over bounds; empty: the layer is not drawn
    Ramp ramps[Layers];
    const jBitmap* rampTarget = nullptr;
    int16_t rampVersion = 0;
};
