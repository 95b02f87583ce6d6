// Text on the stage: layout measured against FreeType's own metrics, painting into the 8-bit
// stage, the text sprite's dirty areas, picking, transitions and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <freetype/freetype.h>

#include "core/rect.h"
#include "effect/sprite_fx.h"
#include "platform/clock.h"
#include "render/render_solid.h"
#include "sprite/sprite_text.h"
#include "support/director_support.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace {

constexpr const char* Dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Characters of one, two and three bytes are mixed, so byte counts and character counts differ.
const std::string Sample = "Quarrow \xE2\x80\x94 \xC3\x85\xC3\x9F\xCE\xA9";  // Quarrow — ÅßΩ

// Decodes UTF-8, taking each sequence's length from its lead byte alone. Nothing is validated, so
// the text must be well formed and end on a whole character, as Sample and the prefixes cut from
// it do.
std::vector<uint32_t> CodePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask drops the length bits of the lead byte, and each following byte adds six bits.
        // For E2 80 94, n is 3 and the mask 0x0F: 0x2, then 0x80, then 0x2014, the long dash.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// What FreeType alone says of a line: hinted advances (with the font's kerning pairs) and the
// box of the rendered glyphs, from the pen at 0 and the baseline at `ascent`.
struct FreeTypeLine {
    long advance = 0;  // 1/64 pixel
    // Starts inside out, so the first glyph with a bitmap sets all four sides. A line of nothing
    // but spaces leaves it that way.
    RECT ink{32000, 32000, -32000, -32000};
};

// Opens a library and face of its own for each call, so the expected numbers owe nothing to the
// layout being tested. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
// function that returns a value.
FreeTypeLine MeasureWithFreeType(const std::string& text, int size, int ascent) {
    FreeTypeLine line;
    FT_Library library;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    EXPECT_EQ(FT_New_Face(library, Dejavu, 0, &face), 0) << "DejaVu Sans is missing (fonts-dejavu-core)";
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    FT_UInt previous = 0;
    for (uint32_t cp : CodePoints(text)) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        // Kerning needs a pair, so the first glyph has none. Glyph 0, the font's missing glyph,
        // also counts as no predecessor.
        if (previous && FT_HAS_KERNING(face)) {
            FT_Vector kern;
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
            line.advance += kern.x;
        }
        FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        const FT_GlyphSlot slot = face->glyph;
        // A space renders to an empty bitmap: it moves the pen but must not stretch the ink box.
        if (slot->bitmap.width && slot->bitmap.rows) {
            // Adding 32 before the shift rounds the pen to the nearest pixel: 100/64 is 1.56, and
            // 132 >> 6 gives 2. FreeType counts bitmap_top upward from the baseline while the box
            // counts downward, hence the subtraction.
            const int left = int((line.advance + 32) >> 6) + slot->bitmap_left, top = ascent - slot->bitmap_top;
            line.ink.left = std::min<int16_t>(line.ink.left, int16_t(left));
            line.ink.top = std::min<int16_t>(line.ink.top, int16_t(top));
            line.ink.right = std::max<int16_t>(line.ink.right, int16_t(left + int(slot->bitmap.width)));
            line.ink.bottom = std::max<int16_t>(line.ink.bottom, int16_t(top + int(slot->bitmap.rows)));
        }
        line.advance += slot->advance.x;
        previous = glyph;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return line;
}

jTextStyle Style(int size, const char* font = Dejavu) {
    jTextStyle style;
    style.font = font;
    style.size = size;
    return style;
}

// Comparing rectangles through this text makes a failed check print all four coordinates.
std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom);
}

// A stage whose palette is a grey ramp: entry i is (i, i, i), so a blend shows as its level.
struct GreyStage {
    // The palette is set and one frame drawn here, so that the colour change is already dealt with
    // when a test adds its first sprite.
    GreyStage() : stage(Width, 80) {
        RGBQUAD greys[256];
        for (int i = 0; i < 256; ++i) greys[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        stage.director->SetColors(greys, 0, 256);
        stage.director->Frame();
        stage.Pump();
    }
    static constexpr int Width = 320;
    // Draws one frame, lets the window handle its messages and only then reads the shown pixels,
    // one palette index per byte.
    std::vector<BYTE> Frame() {
        stage.director->Frame();
        stage.Pump();
        return stage.Shown();
    }
    StageWindow stage;
};

// The smallest box round all pixels that differ from `background`, with right and bottom
// exclusive. In a 320-pixel wide picture, a lone pixel at index 645 is x 5, y 2 and gives 5,2,6,3.
// If nothing differs, the box stays inside out.
RECT InkOf(const std::vector<BYTE>& pixels, int width, BYTE background) {
    RECT r{32000, 32000, -32000, -32000};
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != background) {
            const int16_t x = int16_t(i % size_t(width)), y = int16_t(i / size_t(width));
            r = RECT{std::min(r.left, x), std::min(r.top, y), std::max(r.right, int16_t(x + 1)), std::max(r.bottom, int16_t(y + 1))};
        }
    return r;
}

TEST(TextLayout, AdvancesAndInkMatchFreeTypeWithinAPixel) {
    // Every prefix of the sample, so one wrong advance shows where it is.
    const std::vector<uint32_t> points = CodePoints(Sample);
    size_t bytes = 0;
    for (size_t n = 1; n <= points.size(); ++n) {
        const unsigned char lead = static_cast<unsigned char>(Sample[bytes]);
        // Steps by the length of the next character, so no prefix ends inside one. The ninth
        // prefix takes in the three-byte dash and is 11 bytes long.
        bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string prefix = Sample.substr(0, bytes);
        jTextLayout layout;
        ASSERT_EQ(layout.Set(prefix.c_str(), Style(24)), 1) << layout.Problem();
        // Uses the layout's own ascent as the baseline, so the vertical checks compare where
        // glyphs sit relative to it and do not judge the ascent itself.
        const FreeTypeLine expected = MeasureWithFreeType(prefix, 24, layout.ascent);
        ASSERT_EQ(layout.lines, 1);
        EXPECT_NEAR(layout.lineAdvance[0] / 64.0, expected.advance / 64.0, 1.0) << "advance of \"" << prefix << "\"";
        // The expected advance is rounded up to whole pixels: 65 units become (65 + 63) / 64 = 2.
        EXPECT_NEAR(layout.boxWidth, (expected.advance + 63) / 64, 1) << "box of \"" << prefix << "\"";
        // A trailing space adds no ink, so the expected box would be the previous prefix's again.
        if (prefix.back() != ' ') {
            EXPECT_NEAR(layout.ink.left, expected.ink.left, 1) << prefix;
            EXPECT_NEAR(layout.ink.top, expected.ink.top, 1) << prefix;
            EXPECT_NEAR(layout.ink.right, expected.ink.right, 1) << prefix;
            EXPECT_NEAR(layout.ink.bottom, expected.ink.bottom, 1) << prefix;
        }
    }
}

TEST(TextLayout, TheDefaultFontIsDejaVuSansAndAFontIsFoundByName) {
    struct Case {
        const char* font;
        const char* fileEnds;
    } cases[] = {{"", "DejaVuSans.ttf"}, {"DejaVu Sans", "DejaVuSans.ttf"}, {"DejaVu Sans:bold", "DejaVuSans-Bold.ttf"},
                 {Dejavu, "DejaVuSans.ttf"}};
    for (const Case& c : cases) {
        jTextLayout layout;
        ASSERT_EQ(layout.Set("Ab", Style(16, c.font)), 1) << c.font << ": " << layout.Problem();
        const std::string& file = layout.FontFile();
        // Only the end of the path is compared, as the directory depends on where the font is
        // installed. The length check comes first because the unsigned subtraction would wrap for
        // a shorter path and `compare` would throw.
        EXPECT_TRUE(file.size() >= strlen(c.fileEnds) && file.compare(file.size() - strlen(c.fileEnds), std::string::npos, c.fileEnds) == 0)
            << "'" << c.font << "' opened " << file;
    }
}

TEST(TextLayout, WrapsAtSpacesAndAligns) {
    const char* words = "the quick brown fox jumps over the lazy dog";
    jTextStyle style = Style(16);
    style.width = 90;
    jTextLayout layout;
    ASSERT_EQ(layout.Set(words, style), 1);
    EXPECT_GE(layout.lines, 3) << "43 characters at 16 px need several 90-pixel lines";
    EXPECT_EQ(layout.boxWidth, 90);
    EXPECT_EQ(layout.boxHeight, layout.lines * layout.lineHeight);
    // Line advances are in 1/64 pixel, so the limit is 90 * 64 = 5760.
    for (int32_t advance : layout.lineAdvance) EXPECT_LE(advance, 90 * 64) << "a line is wider than the wrap width";
    // A short word in a 90-pixel box: its ink sits at the left, the middle or the right.
    struct Case {
        int16_t align;
        int inkMiddle;
    } cases[] = {{jTextLeft, 0}, {jTextCenter, 45}, {jTextRight, 90}};
    for (const Case& c : cases) {
        style.align = c.align;
        jTextLayout word;
        ASSERT_EQ(word.Set("fox", style), 1);
        const int half = (word.ink.right - word.ink.left) / 2;
        // Where the middle of the ink should fall: a word 26 pixels wide has it at 13, 45 or 77.
        // The tolerance of 2 leaves room for the blank margins of the outer glyphs and for the
        // halving.
        const int expected = c.align == jTextLeft ? half : c.align == jTextRight ? 90 - half : 45;
        EXPECT_NEAR((word.ink.left + word.ink.right) / 2, expected, 2) << "alignment " << c.align;
    }
    // Line feeds end lines; a word longer than the width breaks inside itself.
    jTextLayout feeds;
    // "\r\n" must count as one line end; taken as two it would give a fourth line.
    ASSERT_EQ(feeds.Set("one\ntwo\r\nthree", Style(16)), 1);
    EXPECT_EQ(feeds.lines, 3);
    // The loop above left the style aligned right.
    style.align = jTextLeft;
    style.width = 30;
    jTextLayout long_word;
    ASSERT_EQ(long_word.Set("abcdefghijklmnop", style), 1);
    EXPECT_GE(long_word.lines, 4);
}

TEST(TextLayout, MalformedAndEmptyTextLaysOutWithoutInk) {
    jTextLayout layout;
    // FF and FE never occur in UTF-8, and C3 announces a second byte that does not follow.
    EXPECT_EQ(layout.Set("\xFF\xFE\xC3", Style(16)), 1) << "bad bytes show as replacement glyphs";
    EXPECT_EQ(layout.lines, 1);
    // The same layout is used again on purpose: the width left by the previous text must go back
    // to 0.
    EXPECT_EQ(layout.Set("", Style(16)), 1);
    EXPECT_EQ(layout.boxWidth, 0);
    EXPECT_TRUE(IsEmpty(layout.ink));
    // A null string is accepted like an empty one, not refused.
    EXPECT_EQ(layout.Set(nullptr, Style(16)), 1);
}

TEST(TextLayout, RefusalsSayWhy) {
    TempDir dir;
    const std::string notFont = dir.Write("not_a_font.ttf", std::string_view("this is not a font"));
    struct Case {
        std::string text;
        std::string font;
        int code;
        const char* says;
    } cases[] = {{"a", "No Such Font Family Zq", jErrFileOpen, "no font named No Such Font Family Zq"},
                 {"a", notFont, jErrFileOpen, "cannot open the font"},
                 {"a", "/nowhere/font.otf", jErrFileOpen, "cannot open the font"},
                 {std::string(jTextLayout::MaxBytes + 1, 'a'), "", jErrValueOutOfRange, "longer than"}};
    // Each case gets a new layout, so the code, the message and the zero width come from this
    // refusal alone. The name that is not a path is told no such font exists, while both paths are
    // told the file cannot be opened.
    for (const Case& c : cases) {
        jTextLayout layout;
        EXPECT_EQ(layout.Set(c.text.c_str(), Style(16, c.font.c_str())), 0) << c.font;
        EXPECT_EQ(layout.ProblemCode(), c.code) << c.font;
        EXPECT_NE(layout.Problem().find(c.says), std::string::npos) << layout.Problem();
        EXPECT_EQ(layout.boxWidth, 0);
    }
}

TEST(TextPaint, AntiAliasedEdgesBlendTowardWhatIsBelowAndCrispTextHasOneColour) {
    for (bool crisp : {false, true}) {
        // A new stage for each pass, so the second count holds no pixels of the first text.
        GreyStage grey;
        jTextStyle style = Style(24);
        style.crisp = crisp;
        auto* text = new jSpriteText(Sample.c_str(), style);
        text->Move(4, 8, 1);
        grey.stage.director->Add(text);
        const std::vector<BYTE> shown = grey.Frame();
        int full = 0, between = 0;
        // On the grey ramp an index is a brightness: 0 is the bare stage, 255 the full text
        // colour, and anything between can only be a blend.
        for (BYTE p : shown) {
            full += p == 255;
            between += p != 0 && p != 255;
        }
        EXPECT_GT(full, 150) << "glyphs in the text colour";
        if (crisp) {
            EXPECT_EQ(between, 0) << "crisp text paints only its colour";
        } else {
            EXPECT_GT(between, 50) << "edges blend between the black below and the white text";
        }
        // What was painted is the layout's ink, placed at the sprite's box.
        const RECT painted = InkOf(shown, GreyStage::Width, 0);
        const RECT ink = Offset(text->layout.ink, 4, 8);
        EXPECT_NEAR(painted.left, ink.left, 1);
        EXPECT_NEAR(painted.right, ink.right, 1);
        EXPECT_NEAR(painted.top, ink.top, 1);
        EXPECT_NEAR(painted.bottom, ink.bottom, 1);
    }
}

TEST(TextPaint, OutlineAndShadowPaintTheirColoursOutsideTheGlyphs) {
    GreyStage grey;
    jTextStyle style = Style(20);
    // Without blended edges, glyphs, outline and shadow each paint a single index, so they can be
    // counted apart as 200, 100 and 50.
    style.crisp = true;
    style.color = RGBQUAD{200, 200, 200, 0};
    style.outline = 2;
    style.outlineColor = RGBQUAD{100, 100, 100, 0};
    style.shadowX = 4;
    style.shadowY = 4;
    style.shadowColor = RGBQUAD{50, 50, 50, 0};
    auto* text = new jSpriteText("Hi", style);
    text->Move(10, 10, 1);
    grey.stage.director->Add(text);
    const std::vector<BYTE> shown = grey.Frame();
    int counts[256] = {};
    for (BYTE p : shown) ++counts[p];
    EXPECT_GT(counts[200], 50);
    EXPECT_GT(counts[100], 50) << "the outline";
    EXPECT_GT(counts[50], 20) << "the shadow";
    // The outline widens the ink by 2 on every side, and the shadow reaches 4 further right and
    // down, which makes 2 + 4 = 6 there. The bounds also cover the text box, even where it holds
    // no ink.
    EXPECT_EQ(Str(text->layout.bounds), Str(Bounds(RECT{0, 0, text->layout.boxWidth, text->layout.boxHeight},
                                                   RECT{int16_t(text->layout.ink.left - 2), int16_t(text->layout.ink.top - 2),
                                                        int16_t(text->layout.ink.right + 6), int16_t(text->layout.ink.bottom + 6)})));
    // The shadow lies 4 pixels down and right of the outlined glyphs.
    const RECT painted = InkOf(shown, GreyStage::Width, 0);
    // Exact, unlike the blended case: crisp edges leave no faint pixels in doubt. The 10 is the
    // sprite's position.
    EXPECT_EQ(painted.right, 10 + text->layout.ink.right + 6);
    EXPECT_EQ(painted.bottom, 10 + text->layout.ink.bottom + 6);
}

TEST(TextSprite, ChangingTheStringInvalidatesOnlyItsBox) {
    GreyStage grey;
    jDirector& stage = *grey.stage.director;
    auto* text = new jSpriteText("score 10", Style(16));
    text->Move(8, 40, 1);
    auto* other = new jSpriteText("elsewhere", Style(16));
    other->Move(100, 4, 1);
    stage.Add(text);
    stage.Add(other);
    // This frame uses up the dirty areas left by adding the sprites, so whatever is dirty later
    // comes from SetText.
    grey.Frame();
    ASSERT_TRUE(grey.stage.Dirty().empty());
    // A copy, as SetText changes the sprite's own rectangle.
    const RECT before = text->rect;
    ASSERT_EQ(text->SetText("score 1200"), 1);
    const RECT after = text->rect;
    EXPECT_GT(after.right, before.right) << "a longer string has a wider box";
    const RECT both = Bounds(before, after);
    // Dirty areas may be widened sideways to multiples of four, so the allowed box is too: a left
    // edge of 10 becomes 8, a right edge of 61 becomes 64.
    const RECT aligned{int16_t(both.left & ~3), both.top, int16_t((both.right + 3) & ~3), both.bottom};
    const std::vector<RECT> dirty = grey.stage.Dirty();
    ASSERT_FALSE(dirty.empty());
    long area = 0;
    for (const RECT& r : dirty) {
        EXPECT_TRUE(Contains(aligned, r)) << Str(r) << " lies outside the text's old and new box " << Str(aligned);
        EXPECT_FALSE(Overlaps(r, other->rect)) << "the other text is not redrawn";
        area += long(r.right - r.left) * (r.bottom - r.top);
    }
    // Containment alone would let the same area be reported several times; the sum of the pieces
    // must also fit within the box once.
    EXPECT_LE(area, long(aligned.right - aligned.left) * (aligned.bottom - aligned.top));
    // The same string again changes nothing.
    grey.Frame();
    text->SetText("score 1200");
    EXPECT_TRUE(grey.stage.Dirty().empty()) << "an unchanged text redraws nothing";
}

TEST(TextSprite, PickSpriteFindsItOnItsInkOrAnywhereInItsBox) {
    GreyStage grey;
    jDirector& stage = *grey.stage.director;
    auto* text = new jSpriteText("I   I", Style(24));  // ink at both ends, a gap between
    text->Move(20, 20, 5);
    stage.Add(text);
    grey.Frame();
    const RECT ink = Offset(text->layout.ink, 20, 20);
    const RECT box = text->Box();
    const int midY = (ink.top + ink.bottom) / 2;
    // The text is the same from both ends, so the middle of its box falls among the spaces.
    const int gapX = (box.left + box.right) / 2;
    // PickSprite(x, y, 1, 1) tests pixel (x - 1, y - 1).
    EXPECT_EQ(stage.PickSprite(ink.left + 2, midY, 1, 1), text) << "on the first glyph's stem";
    EXPECT_EQ(stage.PickSprite(gapX + 1, midY, 1, 1), nullptr) << "between the glyphs";
    EXPECT_EQ(stage.PickSprite(box.right + 10, midY, 1, 1), nullptr) << "outside the box";
    // The same point as the miss above, so only this switch can account for the hit.
    text->pickByBox = 1;
    EXPECT_EQ(stage.PickSprite(gapX + 1, midY, 1, 1), text) << "by its box";
    text->Hide();
    grey.Frame();
    EXPECT_EQ(stage.PickSprite(ink.left + 2, midY, 1, 1), text) << "picking ignores hiding, as for image sprites";
}

TEST(TextSprite, TakesPartInATransitionAndEndsOnTheOtherText) {
    // Time now moves only when the test advances it, so every step of the transition falls on a
    // known millisecond.
    EnableVirtualClock(1000);
    std::vector<BYTE> onlyB;
    {
        // The picture to end on is taken from a separate stage, which is gone before the
        // transition's stage is created.
        GreyStage alone;
        auto* b = new jSpriteText("WORLD", Style(24));
        b->Move(10, 20, 1);
        alone.stage.director->Add(b);
        onlyB = alone.Frame();
    }
    GreyStage grey;
    jDirector& stage = *grey.stage.director;
    auto* a = new jSpriteText("HELLO", Style(24));
    a->Move(10, 20, 1);
    stage.Add(a);
    const std::vector<BYTE> onlyA = grey.Frame();
    auto* b = new jSpriteText("WORLD", Style(24));
    b->Move(10, 20, 1);
    // `b` is never added to the stage by the test: the transition takes the place of `a` there and
    // brings `b` in when it ends.
    auto* fx = new jSpriteFX(a, b, jFXWipe, jFXRight, 400);
    EXPECT_EQ(fx->renderList, stage.renderList);
    // Holds `a` beyond the end of the transition, so that its renderList can still be read below.
    ++a->useCount;
    std::vector<BYTE> middle;
    // 40 steps of 20 ms are 800 ms, twice the length of the wipe. Step 9 is the tenth, at 200 of
    // its 400 ms.
    for (int step = 0; step < 40; ++step) {
        AdvanceVirtualClock(20);
        std::vector<BYTE> now = grey.Frame();
        if (step == 9) middle = now;
    }
    EXPECT_NE(middle, onlyA) << "halfway the wipe shows part of the second text";
    EXPECT_NE(middle, onlyB) << "halfway the wipe still shows part of the first text";
    EXPECT_EQ(grey.Frame(), onlyB) << "after the wipe the stage shows the second text alone";
    EXPECT_EQ(a->renderList, nullptr);
    EXPECT_EQ(b->renderList, stage.renderList) << "the second text takes the first one's place";
    // Gives back the use taken above and deletes the text if that was the last one.
    if (--a->useCount == 0) delete a;
    EXPECT_EQ(fx->renderList, nullptr) << "the finished transition left the stage";
    delete fx;  // nobody holds a finished transition
    // The checks above are all EXPECTs, so a failed one still gets here and the virtual clock does
    // not stay on for later tests. An ASSERT would return early.
    DisableVirtualClock();
}

TEST(TextSprite, AFontThatCannotBeFoundIsReportedOnceAndShowsNothing) {
    // Declared before the stage, so it is listening before the stage exists and is destroyed after
    // it.
    NoticeRecorder notices;
    GreyStage grey;
    auto* text = new jSpriteText("words", Style(16, "No Such Font Family Zq"));
    text->Move(10, 10, 1);
    grey.stage.director->Add(text);
    const std::vector<BYTE> shown = grey.Frame();
    // Counted after both construction and a drawn frame, so a second report from drawing would
    // fail here. It is an ASSERT because the next line needs a notice to read.
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find("No Such Font Family Zq"), std::string::npos) << notices.last().text;
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](BYTE p) { return p == 0; }));
    // The refused font must not spoil the sprite: the same object takes a new style and gets a box
    // again.
    EXPECT_EQ(text->SetStyle(Style(16)), 1) << "a good font afterwards shows the text";
    EXPECT_FALSE(IsEmpty(text->rect));
}

}  // namespace
