// Open fonts, one per file, size and rendering, shared by every layout that uses them, with the
// glyphs each has rasterised so far.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <freetype/freetype.h>
#include <hb.h>

#include "platform/types.h"

// One glyph's coverage (0 to 255, rows top to bottom) and where it sits from the pen on the
// baseline: `left` to the right, `top` up.
struct GlyphImage {
    int16_t left = 0;
    int16_t top = 0;
    int16_t width = 0;
    int16_t rows = 0;
    std::vector<BYTE> cover;
};

class FontFace {
public:
    FontFace(FT_Face face, int size, bool crisp);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    hb_font_t* Shaper() const { return shaper; }
    // The glyph's image, rasterised on first use; an empty one when FreeType refuses it.
    const GlyphImage& Glyph(uint32_t index);
    // Baseline to baseline, and the first baseline below the line's top, in whole pixels.
    int LineHeight() const;
    int Ascent() const;
    // The FreeType load flags of both shaping and rasterising, so advances and images agree.
    FT_Int32 LoadFlags() const;

private:
    FT_Face face;
    hb_font_t* shaper;
    bool crisp;
    std::unordered_map<uint32_t, GlyphImage> glyphs;
};

// The face of `name` (see jTextStyle::font) at `size` pixels; null with `problem` set when no
// such font can be opened. `file` receives the font file used.
std::shared_ptr<FontFace> OpenFontFace(const std::string& name, int size, bool crisp, std::string& file,
                                       std::string& problem);

// Where the default font is looked for when fontconfig does not know it.
constexpr const char* DefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DefaultFontName = "DejaVu Sans";
