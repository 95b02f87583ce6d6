// Laying out text: paragraphs shaped by HarfBuzz, broken into lines at spaces to fit a width,
// aligned, rasterised glyph by glyph into coverage planes (glyphs, outline, shadow), and those
// planes painted into an 8-bit surface through ramps of its nearest colours.
#include "text/text_layout.h"

#include <algorithm>

#include "core/object.h"
#include "core/rect.h"
#include "text/internal/font_face.h"

namespace {

// Alignment needs x in 1/64 pixel until the box width is known. y is whole from the start, because
// a line's baseline depends only on how many lines come before it.
struct Placed {
    uint32_t glyph;
    int32_t x;  // the pen, in 1/64 pixel from the box's left
    int32_t y;  // the baseline, in pixels from the box's top, minus the glyph's own rise
};

// The glyph is drawn at whole pixels: hinted advances are whole already, and a crisp line keeps
// its pixels where the hinting put them.
int32_t Pixels(int32_t f26) { return (f26 + 32) >> 6; }

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

RECT Grow(const RECT& r, int by) {
    return RECT{int16_t(r.left - by), int16_t(r.top - by), int16_t(r.right + by), int16_t(r.bottom + by)};
}

// The bounds of both, where an empty one adds nothing.
RECT Join(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return Bounds(a, b);
}

// Coverage counts as ink from this value on: the level at which painting starts to change a pixel.
constexpr int InkFrom = 16;
constexpr int CrispFrom = 128;

}  // namespace

jTextLayout::jTextLayout() = default;
jTextLayout::~jTextLayout() = default;

// Nulling rampTarget makes the next Paint reset the ramps, so palette picks made for the previous
// text's colours are not reused.
void jTextLayout::Clear() {
    boxWidth = boxHeight = lines = lineHeight = ascent = 0;
    lineAdvance.clear();
    ink = bounds = RECT{0, 0, 0, 0};
    planeWidth = 0;
    for (auto& plane : planes) plane.clear();
    problem.clear();
    problemCode = jErrNone;
    fontFile.clear();
    rampTarget = nullptr;
}

// The steps depend on each other: shaping and breaking give the advances, these give the box and
// the alignment shifts, and only then can the ink and bounds be measured and the planes allocated.
// Each failure leaves through a cleared layout, with problem and problemCode set after the
// clearing.
int jTextLayout::Set(const char* utf8, const jTextStyle& style) {
    Clear();
    const std::string text = utf8 ? utf8 : "";
    if (text.size() > size_t(MaxBytes)) {
        problem = "the text is longer than " + std::to_string(MaxBytes) + " bytes";
        problemCode = jErrValueOutOfRange;
        return 0;
    }
    const int size = Clamp(style.size, 1, jTextStyle::MaxSize);
    const int outline = Clamp(style.outline, 0, jTextStyle::MaxOutline);
    const int shadowX = Clamp(style.shadowX, -jTextStyle::MaxShadow, jTextStyle::MaxShadow);
    const int shadowY = Clamp(style.shadowY, -jTextStyle::MaxShadow, jTextStyle::MaxShadow);
    const int wrap = Clamp(style.width, 0, 16000);
    std::shared_ptr<FontFace> face = OpenFontFace(style.font, size, style.crisp, fontFile, problem);
    if (!face) {
        fontFile.clear();
        problemCode = jErrFileOpen;
        return 0;
    }
    crisp = style.crisp;
    // At least 1, so that the height check further down also stops a text with a huge number of
    // lines.
    lineHeight = int16_t(std::max(1, face->LineHeight()));
    ascent = int16_t(face->Ascent());

    std::vector<Placed> placed;
    std::vector<size_t> lineStarts;  // index into placed of each line's first glyph
    hb_buffer_t* buffer = hb_buffer_create();
    hb_feature_t noKerning;
    hb_feature_from_string("-kern", -1, &noKerning);
    size_t start = 0;
    // One turn for each line feed and one for the rest, so an empty text gives one line and "a\n"
    // gives two, the second empty.
    while (true) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = (end > start && text[end - 1] == '\r') ? end - 1 : end;
        hb_buffer_reset(buffer);
        // HarfBuzz gets the whole text with a range in it, so each glyph's cluster is a byte
        // offset into text itself, which isSpace relies on.
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), unsigned(start), int(stop - start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->Shaper(), buffer, style.kerning ? nullptr : &noKerning, style.kerning ? 0 : 1);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
        auto isSpace = [&](unsigned i) { return info[i].cluster < text.size() && text[info[i].cluster] == ' '; };
        unsigned i = 0;
        // The body runs at least once, so a paragraph without glyphs still gets its line.
        do {
            // One line from glyph i on: as many glyphs as fit, broken after the last space.
            const unsigned first = i;
            int32_t pen = 0, penAtSpace = 0;
            long lastSpace = -1;
            unsigned lineEnd = count, next = count;
            int32_t advance = 0;
            bool broken = false;
            for (; i < count; ++i) {
                if (isSpace(i)) {
                    lastSpace = i;
                    penAtSpace = pen;
                } else if (wrap > 0 && i > first && pen + pos[i].x_advance > wrap * 64) {
                    // With wrap 50 and glyphs 10 pixels wide, "aaa bbb" overflows at the second b
                    // (3200 + 640 > 3200). The line then ends before the space with advance 1920,
                    // and the next starts at the first b, which is measured again. A space at pen
                    // 0 is no place to break, as the line would be empty. The glyph at first is
                    // never tested against the width, so every line takes at least one and the
                    // loop moves on.
                    if (lastSpace >= long(first) && penAtSpace > 0) {
                        lineEnd = unsigned(lastSpace);
                        next = unsigned(lastSpace) + 1;
                        advance = penAtSpace;
                    } else {
                        lineEnd = next = i;
                        advance = pen;
                    }
                    broken = true;
                    break;
                }
                pen += pos[i].x_advance;
            }
            if (!broken) advance = pen;
            // Spaces at a break belong to neither line.
            if (broken)
                while (next < count && isSpace(next)) ++next;
            lineStarts.push_back(placed.size());
            // lineAdvance counts the lines finished so far, over all paragraphs, so this must come
            // before this line's own advance is pushed.
            const int baseline = ascent + int(lineAdvance.size()) * lineHeight;
            int32_t x = 0;
            for (unsigned g = first; g < lineEnd; ++g) {
                // After shaping, codepoint holds the font's glyph index, not a character. HarfBuzz
                // offsets point up while y runs down, hence the subtraction.
                placed.push_back(Placed{info[g].codepoint, x + pos[g].x_offset, baseline - Pixels(pos[g].y_offset)});
                x += pos[g].x_advance;
            }
            lineAdvance.push_back(advance);
            i = next;
        } while (i < count);
        if (end >= text.size()) break;
        start = end + 1;
    }
    hb_buffer_destroy(buffer);
    // A closing entry, so that line n's glyphs run from lineStarts[n] up to lineStarts[n + 1], the
    // last line included.
    lineStarts.push_back(placed.size());

    // The cap keeps the count within int16_t and cannot hide an oversized text: 32767 lines of at
    // least one pixel still exceed the 16000 limit.
    lines = int16_t(std::min<size_t>(lineAdvance.size(), 32767));
    int32_t widest = 0;
    for (int32_t a : lineAdvance) widest = std::max(widest, a);
    const int64_t height = int64_t(lines) * lineHeight;
    if (height > 16000 || (wrap == 0 && widest > 16000 * 64)) {
        Clear();
        problem = "the text is too large to show";
        problemCode = jErrValueOutOfRange;
        return 0;
    }
    // Rounded up to whole pixels: an advance of 1920 gives 30, 1921 gives 31.
    boxWidth = int16_t(wrap > 0 ? wrap : (widest + 63) / 64);
    boxHeight = int16_t(height);

    // Alignment, then where every glyph's image falls.
    for (size_t line = 0; line + 1 < lineStarts.size(); ++line) {
        const int32_t room = boxWidth * 64 - lineAdvance[line];
        // The shift is cut down to whole pixels, so each glyph keeps its place within a pixel. In
        // a box 100 wide, a centred line of advance 1930 has room 4470, half of it 2235, and moves
        // by 2176, which is 34 pixels.
        const int32_t shift = style.align == jTextCenter ? room / 2 : style.align == jTextRight ? room : 0;
        for (size_t g = lineStarts[line]; g < lineStarts[line + 1]; ++g) placed[g].x += shift & ~63;
    }
    for (const Placed& p : placed) {
        const GlyphImage& image = face->Glyph(p.glyph);
        if (image.width == 0 || image.rows == 0) continue;
        const int left = Pixels(p.x) + image.left, top = p.y - image.top;
        ink = Join(ink, RECT{int16_t(left), int16_t(top), int16_t(left + image.width), int16_t(top + image.rows)});
    }
    const RECT box{0, 0, boxWidth, boxHeight};
    // The outline widens the ink first and the shadow is a moved copy of that result. bounds must
    // cover all three, because the loops below write into the planes without range checks.
    const RECT edged = outline > 0 && !IsEmpty(ink) ? Grow(ink, outline) : ink;
    const RECT shadow = (shadowX || shadowY) && !IsEmpty(edged) ? Offset(edged, shadowX, shadowY) : RECT{0, 0, 0, 0};
    bounds = Join(Join(box, edged), shadow);
    // Computed in 64 bits and checked before a plane is allocated, since each layer in use takes
    // this many bytes.
    const int64_t area = int64_t(bounds.right - bounds.left) * (bounds.bottom - bounds.top);
    if (area > MaxPixels) {
        Clear();
        problem = "the text is too large to show";
        problemCode = jErrValueOutOfRange;
        return 0;
    }
    planeWidth = int16_t(bounds.right - bounds.left);
    const int planeHeight = bounds.bottom - bounds.top;
    // Text without ink keeps its box but gets no planes, so Paint and Inked find no layer to go
    // through.
    if (IsEmpty(ink)) {
        ramps[Glyph].color = style.color;
        return 1;
    }
    std::vector<BYTE>& glyphs = planes[Glyph];
    glyphs.assign(size_t(area), 0);
    for (const Placed& p : placed) {
        const GlyphImage& image = face->Glyph(p.glyph);
        const int left = Pixels(p.x) + image.left - bounds.left, top = p.y - image.top - bounds.top;
        for (int y = 0; y < image.rows; ++y) {
            const BYTE* from = image.cover.data() + size_t(y) * image.width;
            BYTE* to = glyphs.data() + size_t(top + y) * planeWidth + left;
            // The larger coverage wins, so where the images of neighbouring glyphs overlap, the
            // empty part of one does not erase the other.
            for (int x = 0; x < image.width; ++x) to[x] = std::max(to[x], from[x]);
        }
    }
    if (outline > 0) {
        // The glyphs grown by a disc of the outline's radius.
        std::vector<std::pair<int, int>> disc;
        // The limit r * r + r is close to a radius of r + 1/2, which rounds the shape: for 2 it is
        // 6, so (2, 1) with 5 is in and the corner (2, 2) with 8 is out.
        for (int dy = -outline; dy <= outline; ++dy)
            for (int dx = -outline; dx <= outline; ++dx)
                if (dx * dx + dy * dy <= outline * outline + outline) disc.emplace_back(dx, dy);
        std::vector<BYTE>& edge = planes[Edge];
        edge.assign(size_t(area), 0);
        for (int y = ink.top - bounds.top; y < ink.bottom - bounds.top; ++y)
            for (int x = ink.left - bounds.left; x < ink.right - bounds.left; ++x) {
                const BYTE c = glyphs[size_t(y) * planeWidth + x];
                if (c < InkFrom) continue;
                for (auto [dx, dy] : disc) {
                    BYTE& e = edge[size_t(y + dy) * planeWidth + x + dx];
                    // Each pixel takes the strongest coverage within reach, so the outline's rim
                    // stays as soft as the glyph's own edge.
                    e = std::max(e, c);
                }
            }
    }
    if (!IsEmpty(shadow)) {
        std::vector<BYTE>& cast = planes[Shadow];
        cast.assign(size_t(area), 0);
        const std::vector<BYTE>& from = planes[Edge].empty() ? glyphs : planes[Edge];
        for (int y = edged.top - bounds.top; y < edged.bottom - bounds.top; ++y)
            for (int x = edged.left - bounds.left; x < edged.right - bounds.left; ++x) {
                // The edge plane leaves out glyph coverage below InkFrom, so the glyphs are merged
                // in again. Without an outline both operands are the same plane.
                const BYTE c = std::max(from[size_t(y) * planeWidth + x], glyphs[size_t(y) * planeWidth + x]);
                cast[size_t(y + shadowY) * planeWidth + x + shadowX] = c;
            }
    }
    (void)planeHeight;
    ramps[Glyph].color = style.color;
    ramps[Edge].color = style.outlineColor;
    ramps[Shadow].color = style.shadowColor;
    return 1;
}

// The entries are only marked unknown here and looked up when a pixel first needs them. They hold
// for one target and one colorVersion, and the caller makes sure target is not null.
void jTextLayout::ResetRamps(const jBitmap* target) {
    for (Ramp& ramp : ramps) {
        ramp.full = -1;
        ramp.blend.fill(-1);
    }
    rampTarget = target;
    rampVersion = target->colorVersion;
}

// level must be 1 to 7, as full coverage has its own entry: level 3 over index 5 is slot 2 * 256 +
// 5 = 517. The mask keeps a stored index from being negative, so -1 can only mean not looked up.
int jTextLayout::RampIndex(Ramp& ramp, const jBitmap* target, int level, BYTE under) {
    int16_t& known = ramp.blend[size_t(level - 1) * 256 + under];
    if (known >= 0) return known;
    const RGBQUAD& below = target->colorTable[under];
    // Steps of an eighth: from 0 to 200, level 4 gives 100.
    auto mix = [level](int from, int to) { return BYTE(from + (to - from) * level / 8); };
    RGBQUAD blended{mix(below.rgbBlue, ramp.color.rgbBlue), mix(below.rgbGreen, ramp.color.rgbGreen),
                    mix(below.rgbRed, ramp.color.rgbRed), 0};
    known = int16_t(target->FindClosestRGB(&blended) & 0xFF);
    return known;
}

void jTextLayout::Paint(jBitmap* target, int x, int y, const RECT& clip) {
    if (!target || target->bitCount != 8 || !target->colorTable || planeWidth == 0) return;
    if (target != rampTarget || target->colorVersion != rampVersion) ResetRamps(target);
    RECT area = Intersection(clip, Offset(bounds, x, y));
    // Clipping to the surface as well as to clip and bounds lets the row loops below run without
    // checking each pixel.
    area = Intersection(area, RECT{0, 0, target->width, target->height});
    if (IsEmpty(area)) return;
    for (int layer = Shadow; layer < Layers; ++layer) {
        const std::vector<BYTE>& plane = planes[layer];
        if (plane.empty()) continue;
        Ramp& ramp = ramps[layer];
        if (ramp.full < 0) ramp.full = int16_t(target->FindClosestRGB(&ramp.color) & 0xFF);
        const BYTE full = BYTE(ramp.full);
        for (int py = area.top; py < area.bottom; ++py) {
            // Surface to plane coordinates: with x = 100 and bounds.left = -2, a row starting at
            // surface column 98 begins at plane column 0.
            const BYTE* from = plane.data() + size_t(py - y - bounds.top) * planeWidth + (area.left - x - bounds.left);
            BYTE* to = target->topRow + ptrdiff_t(py) * target->rowStep + area.left;
            const int n = area.right - area.left;
            if (crisp) {
                for (int i = 0; i < n; ++i)
                    if (from[i] >= CrispFrom) to[i] = full;
                continue;
            }
            for (int i = 0; i < n; ++i) {
                const int c = from[i];
                if (c < InkFrom) continue;
                // Coverage 0 to 255 becomes a level from 0 to 8: 16 gives 1, 128 gives 4, and 240
                // or more gives 8, the plain colour. The skip above keeps level 0 away from
                // RampIndex, where it would index before the array.
                const int level = (c * 8 + 127) / 255;
                // The pixel is read as the layers before left it, so a glyph's edge blends into
                // its outline or shadow and not into the old background.
                to[i] = level >= 8 ? full : BYTE(RampIndex(ramp, target, level, to[i]));
            }
        }
    }
}

int jTextLayout::Inked(const RECT& asked) const {
    if (planeWidth == 0) return 0;
    const RECT area = Intersection(asked, bounds);
    if (IsEmpty(area)) return 0;
    // The same thresholds as in Paint, so a pixel counts as inked exactly when painting would
    // treat it as covered.
    const int from = crisp ? CrispFrom : InkFrom;
    for (const std::vector<BYTE>& plane : planes) {
        if (plane.empty()) continue;
        for (int y = area.top; y < area.bottom; ++y) {
            // The row pointer is moved back by bounds.left, so box coordinates index it directly.
            const BYTE* row = plane.data() + size_t(y - bounds.top) * planeWidth - bounds.left;
            for (int x = area.left; x < area.right; ++x)
                if (row[x] >= from) return 1;
        }
    }
    return 0;
}
