// quarrow.Text: a text sprite, shaped and drawn in the stage's colours.
#include <pybind11/stl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "actors.h"
#include "convert.h"
#include "render/director.h"
#include "reports.h"
#include "sprite/sprite_text.h"

namespace qpy {

namespace {

using Colour = std::tuple<int, int, int>;

// Builds the library's colour from a Python (r, g, b) tuple. RGBQUAD stores blue first, so the
// tuple is read backwards: (255, 128, 0) becomes {0, 128, 255, 0}, the last byte being the
// reserved one.
RGBQUAD Quad(const Colour& c) {
    // Clamping comes before the cast because a bare BYTE cast would wrap: 300 would turn into 44
    // instead of 255, and -1 into 255 instead of 0.
    auto byte = [](int v) { return BYTE(std::clamp(v, 0, 255)); };
    return RGBQUAD{byte(std::get<2>(c)), byte(std::get<1>(c)), byte(std::get<0>(c)), 0};
}

// The inverse of Quad for the color getter. A component that was clamped on the way in reads back
// clamped, so 300 comes back as 255.
Colour Triple(const RGBQUAD& q) { return Colour{q.rgbRed, q.rgbGreen, q.rgbBlue}; }

// Turns the Python name into the style's constant. The match is exact and case-sensitive, and any
// other string, the empty one included, raises ValueError.
int16_t AlignOf(const std::string& name) {
    if (name == "left") return jTextLeft;
    // Both spellings are taken, but AlignName gives back only "center", so a text set to "centre"
    // reads as "center".
    if (name == "center" || name == "centre") return jTextCenter;
    if (name == "right") return jTextRight;
    throw py::value_error("align is 'left', 'center' or 'right', not '" + name + "'");
}

// Any value that is neither centre nor right reads as "left", so this never fails.
const char* AlignName(int16_t align) { return align == jTextCenter ? "center" : align == jTextRight ? "right" : "left"; }

// The Python-side object for one text sprite. Style and wording setters go through Change or
// Restyle, so a refused change raises before the sprite is touched; position, visibility and
// picking act on the sprite directly.
class TextActor : public Actor {
public:
    explicit TextActor(Hearing<jSpriteText>* t) : Actor(t), text(t) {}
    // The same sprite that Actor was given, kept under its own type to reach the text calls. The
    // pointer is const: a change of text alters this sprite in place and never swaps it for
    // another.
    Hearing<jSpriteText>* const text;

    // Applies a change of text or style; quarrow.Error, with the old look kept, when the
    // library would refuse it (a font not found, a text too large).
    void Change(const std::string& words, const jTextStyle& style) {
        // A scratch layout, apart from the sprite's own, takes the new words and style first, so a
        // failure leaves nothing on the stage to undo.
        jTextLayout trial;
        if (!trial.Set(words.c_str(), style)) RaiseError(trial.Problem(), trial.ProblemCode(), "STXT");
        text->Set(words.c_str(), style);
    }
    // Changes part of the style and keeps the words. The edit works on a copy, which reaches the
    // sprite only if Change accepts it.
    void Restyle(const std::function<void(jTextStyle&)>& edit) {
        jTextStyle style = text->Style();
        edit(style);
        Change(text->Text(), style);
    }
};

}  // namespace

// Registers the class with the module. pybind11 needs a base class registered before its derived
// ones, so Actor's binding must have run by now.
void BindText(py::module_& m) {
    py::class_<TextActor, Actor>(m, "Text", R"(Text on the stage: UTF-8 shaped in a font and drawn in the stage's colours,
its edges blended toward what lies below.

Text(text, font=None, size=16, color=(255, 255, 255), x=0, y=0, *, z=1, width=0,
     align="left", crisp=False, kerning=True, outline=0, outline_color=(0, 0, 0), shadow=(0, 0),
     shadow_color=(0, 0, 0), pick_by_box=False)

font: None for DejaVu Sans, a fontconfig name ("DejaVu Serif:bold") or a TTF/OTF file path.
size: pixels per em. (x, y): the top-left corner of its advance box, whose (width, height) is
`size`; width > 0 wraps the lines at spaces to that many pixels. crisp: one-bit glyphs;
kerning=False: the glyphs' own advances, as pygame.font lays a line out.
outline: pixels of outline; shadow: (dx, dy) of a drop shadow. The stage's pick() finds the
text on its glyphs, or anywhere in its box with pick_by_box. Error when the font is not found.)")
        .def(py::init([](const std::string& words, py::object font, int size, Colour color, int x, int y, int z, int width,
                         const std::string& align, bool crisp, bool kerning, int outline, Colour outlineColor,
                         std::tuple<int, int> shadow, Colour shadowColor, bool pickByBox) {
                 // The range checks come before the sprite is created, so a bad argument raises
                 // ValueError with nothing to clean up.
                 if (size < 1 || size > jTextStyle::MaxSize)
                     throw py::value_error("size is from 1 to " + std::to_string(jTextStyle::MaxSize) + " pixels");
                 // Both ends are allowed. The width setter repeats these limits, so the two must
                 // change together.
                 if (width < 0 || width > 16000) throw py::value_error("width is from 0 (no wrapping) to 16000 pixels");
                 if (outline < 0 || outline > jTextStyle::MaxOutline)
                     throw py::value_error("outline is from 0 to " + std::to_string(jTextStyle::MaxOutline) + " pixels");
                 jTextStyle style;
                 // None leaves the style's default font. Anything else goes through Python's
                 // str(), so a pathlib.Path works as well as a string.
                 if (!font.is_none()) style.font = py::str(font).cast<std::string>();
                 // Pixels per em are set only here: the size property is read-only and gives the
                 // advance box instead.
                 style.size = size;
                 style.color = Quad(color);
                 style.width = width;
                 style.align = AlignOf(align);
                 style.crisp = crisp;
                 style.kerning = kerning;
                 style.outline = outline;
                 style.outlineColor = Quad(outlineColor);
                 // Unlike size and outline, a shadow offset out of range is not refused but pulled
                 // to the nearest limit, on either side of zero.
                 style.shadowX = std::clamp(std::get<0>(shadow), -jTextStyle::MaxShadow, jTextStyle::MaxShadow);
                 style.shadowY = std::clamp(std::get<1>(shadow), -jTextStyle::MaxShadow, jTextStyle::MaxShadow);
                 style.shadowColor = Quad(shadowColor);
                 // Reports left from earlier work are taken and dropped, so that the loop below
                 // doesn't blame this text for them.
                 TakeReports();
                 auto* sprite = new Hearing<jSpriteText>(words.c_str(), style);
                 auto actor = std::make_unique<TextActor>(sprite);
                 // The sprite's constructor tells of failure through reports, not a return value.
                 // The first error among them becomes the Python exception; reports that aren't
                 // errors are passed over.
                 for (const Report& r : TakeReports())
                     if (r.error) RaiseError(r.text, r.code, r.objectID);
                 sprite->pickByBox = pickByBox ? 1 : 0;
                 sprite->Move(x, y, z);
                 // Until here the unique_ptr deletes the actor if anything throws. Releasing it
                 // hands ownership to pybind11, which keeps it for the Python object.
                 return actor.release();
             }),
             py::arg("text"), py::arg("font") = py::none(), py::arg("size") = 16, py::arg("color") = Colour{255, 255, 255},
             py::arg("x") = 0, py::arg("y") = 0, py::kw_only(), py::arg("z") = 1, py::arg("width") = 0,
             py::arg("align") = "left", py::arg("crisp") = false, py::arg("kerning") = true, py::arg("outline") = 0,
             py::arg("outline_color") = Colour{0, 0, 0}, py::arg("shadow") = std::make_tuple(0, 0),
             py::arg("shadow_color") = Colour{0, 0, 0}, py::arg("pick_by_box") = false)
        .def_property(
            "text", [](const TextActor& a) { return a.text->Text(); },
            [](TextActor& a, const std::string& words) { a.Change(words, a.text->Style()); },
            "The text shown; changing it redraws only its old and new area.")
        .def_property_readonly(
            "size", [](const TextActor& a) { return py::make_tuple(a.text->layout.boxWidth, a.text->layout.boxHeight); },
            "The advance box's (width, height): the widest line's advance (or the wrap width) by the lines' height.")
        .def_property_readonly(
            "ink",
            [](const TextActor& a) {
                const RECT& r = a.text->layout.ink;
                // The numbers are copied into the tuple, so one read earlier doesn't follow a
                // later change of text.
                return py::make_tuple(r.left, r.top, r.right, r.bottom);
            },
            "The glyphs' ink box (left, top, right, bottom) from the advance box's top-left corner.")
        .def_property_readonly("lines", [](const TextActor& a) { return a.text->layout.lines; }, "The number of lines it is laid out in.")
        .def_property_readonly("font_file", [](const TextActor& a) { return a.text->layout.FontFile(); },
                               "The font file the text is drawn with.")
        .def_property(
            "color", [](const TextActor& a) { return Triple(a.text->Style().color); },
            [](TextActor& a, Colour c) { a.Restyle([&](jTextStyle& s) { s.color = Quad(c); }); }, "(r, g, b) of the glyphs.")
        .def_property(
            "align", [](const TextActor& a) { return AlignName(a.text->Style().align); },
            [](TextActor& a, const std::string& name) {
                // The name is resolved before Restyle, so a wrong one raises ValueError without a
                // trial layout.
                const int16_t align = AlignOf(name);
                a.Restyle([&](jTextStyle& s) { s.align = align; });
            },
            "How its lines lie in its box: \"left\", \"center\" or \"right\".")
        .def_property(
            "width", [](const TextActor& a) { return a.text->Style().width; },
            [](TextActor& a, int width) {
                if (width < 0 || width > 16000) throw py::value_error("width is from 0 (no wrapping) to 16000 pixels");
                a.Restyle([&](jTextStyle& s) { s.width = width; });
            },
            "The wrap width in pixels; 0: lines break only at line feeds.")
        .def(
            "move", [](TextActor& a, Coord x, Coord y, Coord z) { a.text->Move(x, y, z); }, py::arg("x"), py::arg("y"),
            py::arg("z") = 0, "Puts the text's box at (x, y); a z above 0 sets its z level as well.")
        .def_property(
            "x", [](const TextActor& a) { return a.text->posX; }, [](TextActor& a, Coord x) { a.text->Move(x, a.text->posY, 0); },
            "Its box's left edge.")
        .def_property(
            "y", [](const TextActor& a) { return a.text->posY; }, [](TextActor& a, Coord y) { a.text->Move(a.text->posX, y, 0); },
            "Its box's top edge.")
        .def_property(
            "visible", [](const TextActor& a) { return (a.text->GetFlags() & jSpriteHidden) == 0; },
            [](TextActor& a, bool on) {
                // hideCount is below 0 while hides are outstanding. At -3, setting True calls Show
                // three times to reach 0, where a single show() would leave the text hidden.
                if (on) {
                    while (a.text->hideCount < 0) a.text->Show();
                } else if (a.text->hideCount == 0) {
                    // Hides only from a count of 0, so setting False twice adds one hide, not two,
                    // and one show() brings the text back.
                    a.text->Hide();
                }
            },
            "Whether it is shown; set False, it is hidden, True, every hide() is undone.")
        .def("show", [](TextActor& a) { a.text->Show(); }, "Undoes one hide().")
        .def("hide", [](TextActor& a) { a.text->Hide(); }, "Hides the text; hides nest.")
        .def_property(
            "on_click", [](const TextActor& a) { return a.onClick; }, [](TextActor& a, py::object fn) { a.onClick = std::move(fn); },
            "on_click(text, x, y): the left button went down on its glyphs (anywhere in its box with pick_by_box).")
        .def_property(
            "pick_by_box", [](const TextActor& a) { return a.text->pickByBox != 0; },
            [](TextActor& a, bool on) { a.text->pickByBox = on ? 1 : 0; },
            "Whether pick() finds it anywhere in its box (else only on its glyphs).");
}

}  // namespace qpy
