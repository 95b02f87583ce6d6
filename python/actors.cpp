// Solids, sprites, groups and transitions.
#include "actors.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_base.h"
#include "bitmap/bitmap.h"
#include "core/file.h"
#include "effect/sprite_fx.h"
#include "effect/transition_names.h"
#include "image/image_bitmap.h"
#include "image/image_formats.h"
#include "render/director.h"
#include "render/render_solid.h"
#include "convert.h"
#include "reports.h"
#include "sources.h"
#include "sprite/sprite_group.h"
#include "sprite/sprite_image.h"

namespace qpy {

namespace {

// Binds the library's solids, sprites, groups and transitions to Python. An actor wraps one
// renderer, keeps a pointer to it under its own type, and stores the Python callbacks and the
// objects its renderer depends on. Constructors open pictures or compile scripts, turn the error
// reports those steps leave behind into Python exceptions, and call DeliverReports once they have
// succeeded. After that the bound lambdas act straight on the renderer, and whatever changes a
// list of sprites then updates which Python objects that list keeps alive.
uint8_t Byte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A rectangle as Python sees one: quarrow.Rect, (x, y, w, h).
py::object RectOf(const RECT& r) {
    // Looked up once, then release() gives up ownership of the reference. A static py::object
    // would instead drop it when the process ends, at which point the interpreter may already be
    // gone.
    static py::handle type = py::object(py::module_::import("quarrow._rect").attr("Rect")).release();  // lives with the interpreter
    // RECT stores edges while Python gets a size: left 10, top 20, right 110, bottom 70 becomes
    // (10, 20, 100, 50).
    return type(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Moves a solid's rectangle to `to`, redrawing where it was and where it goes.
void PlaceSolid(jRenderSolid* solid, int x, int y, int w, int h) {
    // Built in full before the solid is touched, so a sum that does not fit 16 bits leaves the
    // solid where it was. An x of 32000 with a width of 1000 gives 33000, which is past 32767.
    const RECT to{int16_t(x), int16_t(y), int16_t(CheckedCoord(x + w, "x + width")), int16_t(CheckedCoord(y + h, "y + height"))};
    // The old place has to be reported before rect is overwritten, since nothing else remembers
    // it. A solid on no stage has no director and needs no redraw.
    if (solid->director) solid->director->Invalidate(&solid->rect, 1, 0);
    solid->rect = solid->hitRect = to;
    if (solid->director) solid->director->Invalidate(&solid->rect, 1, 0);
}

// Lets Python's own repr choose the quotes and escape what needs escaping, so a path with a
// backslash or a quote in it still reads as one string literal.
std::string Quoted(const std::string& text) { return py::repr(py::str(text)).cast<std::string>(); }

// The pointer handed to Actor is kept a second time under its concrete type, so the bindings reach
// the colour and the rectangle without a cast.
class SolidActor : public Actor {
public:
    explicit SolidActor(jRenderSolid* s) : Actor(s), solid(s) {}
    jRenderSolid* const solid;
};

// Common ground of picture sprites, invisible actors, groups and transitions. What differs between
// them is found either by overriding, as with SetHit and MemberList, or by a dynamic_cast on
// sprite where a property concerns pictures alone.
class SpriteActor : public Actor {
public:
    explicit SpriteActor(jSprite* s) : Actor(s), sprite(s) {}
    // Picture sprites and actors are made as Sprite, whatever their class here.
    py::object Self() override { return py::cast(this); }
    jSprite* const sprite;
    std::string source;  // what its picture came from, for repr: a path, "<bytes>", "<array>"

    // The library does not see the Python callback. It stays in onDone, and the sprite is told to
    // send DoneMessage to NotifyWindow when it finishes. None withdraws that request by passing a
    // null window. The callback is stored first because the test reads onDone, the argument having
    // been moved from.
    void SetDone(py::object callback) {
        onDone = std::move(callback);
        if (onDone.is_none())
            sprite->NotifyDone(nullptr, 0, 0);
        else
            sprite->NotifyDone(NotifyWindow(), DoneMessage(), 0);
    }
    // Stores the callback and nothing more. HearingActor overrides this to switch hit reporting on
    // in its renderer as well; groups and transitions keep this plain form.
    virtual void SetHit(py::object callback) { onHit = std::move(callback); }
};

// Picture sprites and invisible actors: they hear hits.
template <class Sprite>
class HearingActor : public SpriteActor {
public:
    // The same sprite is passed to the base and kept as Hearing, the type that has the hearHits
    // flag.
    explicit HearingActor(Hearing<Sprite>* s) : SpriteActor(s), hearing(s) {}
    void SetHit(py::object callback) override {
        SpriteActor::SetHit(std::move(callback));
        // Reads onHit and not the parameter, which the base call has emptied by moving from it.
        // Setting None therefore turns hearing off again.
        hearing->hearHits = !onHit.is_none();
    }
    Hearing<Sprite>* const hearing;
};
using PictureActor = HearingActor<jSpriteImage>;
using PlainActor = HearingActor<jSprite>;

// Adds the list of members to a sprite. HoldsAncestor relies on MemberList to tell something that
// can contain others from something that cannot.
class GroupActor : public SpriteActor {
public:
    explicit GroupActor(jSpriteGroup* g) : SpriteActor(g), group(g) {}
    jRenderList* MemberList() override { return group->sprites; }
    jSpriteGroup* const group;
};

// A transition is a group as far as the library is concerned, so its Python class inherits the
// members of Group and Sprite, move and on_done among them.
class TransitionActor : public GroupActor {
public:
    explicit TransitionActor(jSpriteFX* f) : GroupActor(f), fx(f) {}
    jSpriteFX* const fx;
};

// What Sprite's file is when it is no file: a picture in memory as a PNG file's bytes (a numpy
// array, a PIL image), made by quarrow._memory; anything else as it is.
py::object PictureFile(py::object file) {
    // Arrays are tested first, by type. The PIL test below goes by module name.
    if (py::isinstance<py::array>(file)) return py::module_::import("quarrow._memory").attr("png_of_array")(file);
    // Reads the name from the type, with an empty default for types that lack it. Comparing names
    // recognises an image class such as PIL.PngImagePlugin.PngImageFile without importing PIL,
    // which need not be installed.
    const std::string module = py::str(py::getattr(py::type::handle_of(file), "__module__", py::str(""))).cast<std::string>();
    if (module.rfind("PIL.", 0) == 0 && py::hasattr(file, "save"))
        return py::module_::import("quarrow._memory").attr("png_of_image")(file);
    // Hands back the very same object, and the Sprite constructor depends on that: it compares
    // identities to learn whether a conversion took place.
    return file;
}

// A picture sprite from a file or memory, read by what its bytes show (a LOD scene, which is
// text, by its name): videos keep their reader (for their sound track; from memory, through a
// copy in a file), everything else goes through a frame list. Still pictures are opaque unless
// the file brings transparency; Error when nothing can be shown.
Hearing<jSpriteImage>* OpenPictureSprite(const Source& source) {
    TakeReports();  // what came before is not this call's reason
    const std::string& name = source.name;
    const jImageFormat* format = source.kind.picture;
    // A scene is accepted when three things hold: the bytes matched no known kind, the source is a
    // file and not memory, and the name is that of a script. Known bytes therefore win over a
    // misleading name.
    if (!source.kind.name && !source.inMemory && jImageBitmap::IsScriptName(name.c_str())) {
        auto* scene = new Hearing<jSpriteImage>(name.c_str());
        // A constructor has no result to test, so a missing image or a frame count of 0 is what
        // tells that the scene did not load.
        if (!scene->image || scene->image->imageInfo->frames <= 0) {
            // Still a raw pointer here, so it has to be freed before RaiseFailure leaves by an
            // exception.
            delete scene;
            RaiseFailure("cannot be shown:" + name);
        }
        return scene;
    }
    if (!format) {
        // Separates data recognised as some other kind, which the message names, from bytes that
        // match nothing.
        const std::string what = source.kind.name ? std::string(source.kind.name) + " data, which is no picture"
                                                  : std::string("not a picture it knows by its first bytes");
        RaiseError(std::string(jErrorText(jErrFileType)) + ":" + name + ": " + what, jErrFileType, "");
    }
    std::unique_ptr<jImage> reader(format->create());
    if (!reader) RaiseError(jErrorText(jErrOutOfMemory), jErrOutOfMemory, "");
    // There are three ways in. Memory without a sound track is opened in place, so the source has
    // to stay alive while frames are read. Memory with one goes through the path of a temporary
    // copy, and a file is opened by its name. The string holding the path lives until the whole
    // expression ends, which is after Open returns.
    const bool opened = source.inMemory && !format->sound
                            ? reader->Open(const_cast<char*>(source.Data()), source.Size()) != 0
                            : reader->Open((source.inMemory ? TemporaryCopy(source, format->extension) : name).c_str(), jOpenRead) != 0;
    if (!opened || !reader->ReadHeader()) RaiseFailure("cannot be shown:" + name);
    auto sprite = std::make_unique<Hearing<jSpriteImage>>();
    // The reader itself becomes the sprite's image here and goes on reading while the sprite
    // plays. release() gives it up, so the unique_ptr does not delete it on the way out.
    if (format->sound) {
        sprite->SetImage(reader.release());
        return sprite.release();
    }
    // The nothrow form gives null when memory runs out, which the next line turns into the
    // library's own error and not std::bad_alloc.
    std::unique_ptr<jImageBitmap> list(new (std::nothrow) jImageBitmap);
    if (!list) RaiseError(jErrorText(jErrOutOfMemory), jErrOutOfMemory, "");
    list->LoadImage(*reader, 1);
    reader.reset();  // the frames are the list's own now: memory given may go
    // No result of LoadImage is looked at; a list left without frames is the sign that nothing
    // could be read.
    if (list->imageInfo->frames <= 0) RaiseFailure("cannot be shown:" + name);
    if (list->madeTransparent) list->SetTransparent(0);
    sprite->SetImage(list.release());
    return sprite.release();
}

// Compiles a script from `text` (as a file would hold it) into the sprite; Error when the
// compiler reported a problem.
void LoadScript(jSprite* sprite, const std::string& text, const char* what) {
    // Empties the store of reports, so what the loop after compiling finds can come from this
    // script alone.
    TakeReports();
    // A copy, because Open is given a writable buffer and one more character is needed. The added
    // line end closes a last line that lacks one. The buffer is declared before the file reading
    // it, so it is destroyed after it.
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\n');
    jFile file;
    if (!file.Open(bytes.data(), long(bytes.size()))) RaiseFailure(std::string("cannot read the script ") + what);
    // The result is kept and the file closed before anything is raised, so the error paths below
    // have nothing left to close.
    const int loaded = sprite->LoadFromScript(&file);
    file.Close();
    // The first report marked as an error becomes the exception, with its code and object ID. This
    // comes before the test of loaded, since a compiler message says more than a bare refusal.
    for (const Report& r : TakeReports())
        if (r.error) RaiseError(r.text, r.code, r.objectID);
    // Reached when the compiler reported no error and yet loaded nothing, as may happen with text
    // that has no script in it. The code -1 and the empty ID stand for no particular report.
    if (!loaded) RaiseError(std::string("no script in ") + what, -1, "");
    StartScript(sprite);
}

// Takes the same steps as LoadScript, in the same order, but the library reads the file by name
// and the bytes reach the compiler unchanged, with no line end added.
void LoadScriptFile(jSprite* sprite, const std::string& name) {
    TakeReports();
    jFile file;
    if (!file.Open(name.c_str(), jOpenRead)) RaiseFailure("File open error:" + name);
    const int loaded = sprite->LoadFromScript(&file);
    file.Close();
    for (const Report& r : TakeReports())
        if (r.error) RaiseError(r.text, r.code, r.objectID);
    if (!loaded) RaiseError("no script in " + name, -1, "");
    StartScript(sprite);
}

// Held wraps sounds as well as renderers, so the object has to be checked before it is used as a
// sprite. A wrong kind gives a TypeError and not a null pointer for the caller to deal with.
jSprite* SpriteOf(Held& held) {
    auto* sprite = dynamic_cast<jSprite*>(held.object);
    if (!sprite) throw py::type_error("a sprite is needed");
    return sprite;
}

// Whether `member` holds `group` somewhere inside it: adding it would make a ring of groups,
// each holding the next, that no one could ever let go of. Only a member with members of its
// own can; then the groups `group` is in are walked up, which is as deep as it is nested.
bool HoldsAncestor(GroupActor& group, Held& member) {
    jRenderList* own = member.MemberList();
    // An empty group cannot hold an ancestor, so the walk is skipped.
    if (!own || !own->head) return false;
    // Climbs from a list to the group owning it, then to the list that group is in. Suppose A
    // holds B and B holds C, and A is to be added to C: the list C is in belongs to B, the list B
    // is in belongs to A, and A is the member, so the answer is true. A group in no list ends the
    // loop at once.
    for (jRenderList* list = group.group->renderList; list;) {
        Held* owner = Held::FindListOwner(list);
        if (!owner) return false;  // the stage's own list
        if (owner == &member) return true;
        list = dynamic_cast<jRenderer*>(owner->object)->renderList;
    }
    return false;
}

// The sprites of a SpriteBatch, and the Python objects that keep them.
struct SpriteBatch {
    // Entry i here is the renderer inside entry i of held. These are plain pointers, valid because
    // held keeps the Python objects for as long as the batch lives.
    std::vector<jSprite*> sprites;
    std::vector<py::object> held;
};

}  // namespace

// An interval of 0 means never stepped, so a script loaded into such a sprite would not run; 1
// millisecond gets it going. An interval already set is left alone, and a renderer that is no
// sprite, or a sprite without a script, passes through unchanged.
void StartScript(jRenderer* r) {
    auto* sprite = dynamic_cast<jSprite*>(r);
    if (sprite && sprite->script && sprite->interval == 0) sprite->interval = 1;
}

namespace {

// One function a class, bound in the order Python needs them (a base before what derives from it).
void BindRenderer(py::module_& m) {
    py::class_<Held>(m, "_Held");

    // No constructor is bound, so Python meets this class only through those derived from it. The
    // interval and the hit bits take a plain handle and go through IntegerIn, because they span
    // the full unsigned 32-bit range, which a Coord cannot carry.
    py::class_<Actor, Held>(m, "Renderer", "Anything drawn on a stage: the base of Solid, Sprite, Group and Transition.")
        .def_property(
            "z", [](const Actor& a) { return a.renderer->zLevel; }, [](Actor& a, Coord z) { a.renderer->SetZLevel(z); },
            "The z level: lower is drawn first.")
        .def_property_readonly("rect", [](const Actor& a) { return RectOf(a.renderer->rect); },
                               "Its area on the stage as a quarrow.Rect: (x, y, w, h), with left, top, right, bottom, "
                               "size and center.")
        .def_property_readonly("on_stage", [](const Actor& a) { return a.renderer->director != nullptr; },
                               "Whether a stage shows it (directly or in a group).")
        .def_property(
            "interval", [](const Actor& a) { return a.renderer->interval; }, [](Actor& a, py::handle ms) { a.renderer->interval = DWORD(IntegerIn(ms, 0, UINT32_MAX, "interval")); },
            "Milliseconds between two steps; 0: never stepped.")
        .def_property(
            "hit_id", [](const Actor& a) { return a.renderer->hitID; }, [](Actor& a, py::handle v) { a.renderer->hitID = uint32_t(IntegerIn(v, 0, UINT32_MAX, "hit_id")); },
            "The hit classes it belongs to (bits).")
        .def_property(
            "hit_mask", [](const Actor& a) { return a.renderer->hitMask; }, [](Actor& a, py::handle v) { a.renderer->hitMask = uint32_t(IntegerIn(v, 0, UINT32_MAX, "hit_mask")); },
            "The hit classes it collides with (bits).")
        .def_property(
            "hit_depth", [](const Actor& a) { return a.renderer->hitDepth; }, [](Actor& a, Coord v) { a.renderer->SetHitDepth(v); },
            "The width of the z range within which hits count.");
}

// Position and size are both changed through PlaceSolid, which keeps the drawn and the hit
// rectangle equal and asks for the redraw. The setters differ only in which of the four numbers
// they replace.
void BindSolid(py::module_& m) {
    py::class_<SolidActor, Actor>(m, "Solid", "A rectangle of one colour.\n\nSolid(x, y, width, height, color=(0, 0, 0), *, z=1)")
        .def(py::init([](Coord x, Coord y, Coord w, Coord h, std::tuple<int, int, int> color, Coord z) {
                 if (w < 0 || h < 0) throw py::value_error("width and height are 0 or more");
                 // Checked before the solid is allocated, so an overflow here has nothing to free.
                 const RECT r{int16_t(x), int16_t(y), int16_t(CheckedCoord(x + w, "x + width")),
                              int16_t(CheckedCoord(y + h, "y + height"))};
                 auto* solid = new jRenderSolid(&r);
                 // Channels out of range are clamped, not refused: (300, -5, 10) becomes (255, 0,
                 // 10).
                 solid->SetColor(Byte(std::get<0>(color)), Byte(std::get<1>(color)), Byte(std::get<2>(color)));
                 solid->zLevel = int16_t(z);
                 // The hit depth is a width in z, so it is set again, to the value it has, once
                 // the level is in place.
                 solid->SetHitDepth(solid->hitDepth);
                 return new SolidActor(solid);
             }),
             py::arg("x"), py::arg("y"), py::arg("width"), py::arg("height"), py::arg("color") = std::make_tuple(0, 0, 0),
             py::kw_only(), py::arg("z") = 1)
        .def_property(
            "color",
            [](const SolidActor& a) { return py::make_tuple(a.solid->color.rgbRed, a.solid->color.rgbGreen, a.solid->color.rgbBlue); },
            [](SolidActor& a, std::tuple<int, int, int> c) {
                a.solid->SetColor(Byte(std::get<0>(c)), Byte(std::get<1>(c)), Byte(std::get<2>(c)));
            },
            "(r, g, b); it shows the stage palette's nearest entry.")
        .def_property(
            "x", [](const SolidActor& a) { return a.solid->rect.left; },
            [](SolidActor& a, Coord x) {
                // r refers to the rectangle that PlaceSolid is about to overwrite. The sizes are
                // worked out and passed by value before the call, so the change does not disturb
                // them.
                const RECT& r = a.solid->rect;
                PlaceSolid(a.solid, x, r.top, r.right - r.left, r.bottom - r.top);
            },
            "Its left edge.")
        .def_property(
            "y", [](const SolidActor& a) { return a.solid->rect.top; },
            [](SolidActor& a, Coord y) {
                const RECT& r = a.solid->rect;
                PlaceSolid(a.solid, r.left, y, r.right - r.left, r.bottom - r.top);
            },
            "Its top edge.")
        .def(
            "move",
            [](SolidActor& a, Coord x, Coord y) {
                const RECT& r = a.solid->rect;
                PlaceSolid(a.solid, x, y, r.right - r.left, r.bottom - r.top);
            },
            py::arg("x"), py::arg("y"), "Puts its top-left corner at (x, y); the stage redraws where it was and where it is.")
        .def_property(
            "size", [](const SolidActor& a) { return py::make_tuple(a.solid->rect.right - a.solid->rect.left, a.solid->rect.bottom - a.solid->rect.top); },
            [](SolidActor& a, std::tuple<Coord, Coord> size) {
                auto [w, h] = size;
                // Zero is allowed and gives an empty rectangle; a negative size would put the
                // right edge left of the left one.
                if (w < 0 || h < 0) throw py::value_error("width and height are 0 or more");
                // The top-left corner is passed on unchanged, so the right and bottom edges are
                // the ones that move, and their new values are range-checked there.
                PlaceSolid(a.solid, a.solid->rect.left, a.solid->rect.top, w, h);
            },
            "(width, height); set, it grows or shrinks from its top-left corner.")
        .def("__repr__", [](const SolidActor& a) {
            const RECT& r = a.solid->rect;
            const RGBQUAD& c = a.solid->color;
            return "<quarrow.Solid (" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right - r.left) +
                   ", " + std::to_string(r.bottom - r.top) + ") color=(" + std::to_string(c.rgbRed) + ", " + std::to_string(c.rgbGreen) +
                   ", " + std::to_string(c.rgbBlue) + ") z=" + std::to_string(a.solid->zLevel) + ">";
        });
}

void BindSprite(py::module_& m) {
    py::class_<SpriteActor, Actor>(m, "Sprite", R"(A sprite: a picture, an animation or a LOD scene from a file, or, without
a file, an invisible actor that runs a script and plays sounds.

Sprite(file=None, *, x=0, y=0, z=1, script=None, script_file=None)

file: a path (str or os.PathLike), bytes or a buffer, a binary file object, a PIL image or a
numpy array (as from_array reads it). Every picture format the library reads, known by its first
bytes whatever its name says, and LOD scenes (by name); FileNotFoundError, IsADirectoryError or
OSError (each also a quarrow.Error) for a file that cannot be read, quarrow.Error when it cannot
be shown. script: sprite script text; script_file: a script file (docs/scripts.md).)")
        .def(py::init([](py::object file, Coord x, Coord y, Coord z, py::object script, py::object scriptFile) {
                 // Stays a bare pointer only until one of the two branches has set it; the
                 // unique_ptr below then takes it over.
                 SpriteActor* actor = nullptr;
                 std::string source;
                 if (file.is_none()) {
                     actor = new PlainActor(new Hearing<jSprite>);
                 } else {
                     py::object picture = PictureFile(file);
                     // Built from picture and not from file, so an array or a PIL image is by now
                     // the bytes of a PNG and is recognised by them like any other source.
                     const Source read = SourceOf(picture, "a picture");
                     // If PictureFile gave back the same object, the source has a name of its own.
                     // Otherwise the name would be that of the PNG bytes, which says nothing to
                     // the user, so the repr shows what was really passed in.
                     source = picture.is(file) ? read.name : py::isinstance<py::array>(file) ? "<array>" : "<PIL image>";
                     actor = new PictureActor(OpenPictureSprite(read));
                 }
                 // From here on an exception, such as a script that does not compile, destroys the
                 // actor instead of leaking it.
                 std::unique_ptr<SpriteActor> held(actor);
                 actor->source = source;
                 actor->sprite->Move(x, y, z);
                 // Both kinds of script may be given. The text is compiled first and the file
                 // second, into the same sprite, and a failure of either abandons the whole
                 // construction.
                 if (!script.is_none()) LoadScript(actor->sprite, script.cast<std::string>(), "the text given");
                 if (!scriptFile.is_none()) LoadScriptFile(actor->sprite, py::str(scriptFile).cast<std::string>());
                 DeliverReports();
                 return held.release();
             }),
             py::arg("file") = py::none(), py::kw_only(), py::arg("x") = 0, py::arg("y") = 0, py::arg("z") = 1,
             py::arg("script") = py::none(), py::arg("script_file") = py::none())
        .def("__repr__",
             [](py::object self) {
                 const SpriteActor& a = self.cast<const SpriteActor&>();
                 // Taken from the Python type, so a subclass shows its own name: class
                 // Hero(Sprite) prints as "<quarrow.Hero ...". Groups and transitions share this
                 // function for the same reason.
                 const std::string kind = py::str(py::type::handle_of(self).attr("__name__")).cast<std::string>();
                 std::string text = "<quarrow." + kind;
                 if (!a.source.empty()) text += " " + Quoted(a.source);
                 if (auto* group = dynamic_cast<jSpriteGroup*>(a.sprite)) {
                     int count = 0;
                     // The members form a ring whose last entry leads back to the head. The loop
                     // therefore counts first and tests afterwards; a test up front would stop at
                     // the head with a count of 0. An empty group has a null head and is skipped.
                     if (jRenderer* r = group->sprites->head) do {
                             ++count;
                             r = r->next;
                         } while (r != group->sprites->head);
                     text += " of " + std::to_string(count);
                 }
                 text += " at (" + std::to_string(a.sprite->posX) + ", " + std::to_string(a.sprite->posY) + ")";
                 if (auto* picture = dynamic_cast<jSpriteImage*>(a.sprite); picture && picture->image)
                     text += " " + std::to_string(picture->image->frameInfo->width) + "x" + std::to_string(picture->image->frameInfo->height);
                 return text + " z=" + std::to_string(a.sprite->zLevel) + ">";
             })
        .def(
            "move", [](SpriteActor& a, Coord x, Coord y, Coord z) { a.sprite->Move(x, y, z); }, py::arg("x"), py::arg("y"),
            py::arg("z") = 0, "Puts the sprite at (x, y); a z above 0 sets its z level as well.")
        .def(
            "move_by",
            [](SpriteActor& a, Coord dx, Coord dy, Coord dz) {
                jSprite& s = *a.sprite;
                // All three sums are formed as int and checked before Move is entered, so a
                // failure leaves the sprite untouched. From x = 32760 a dx of 10 gives 32770 and
                // raises OverflowError.
                s.Move(CheckedCoord(s.posX + dx, "x"), CheckedCoord(s.posY + dy, "y"), CheckedCoord(s.zLevel + dz, "z"));
            },
            py::arg("dx"), py::arg("dy"), py::arg("dz") = 0,
            "Moves the sprite by (dx, dy) and its z level by dz; OverflowError when it would leave -32768 to 32767.")
        .def_property(
            "x", [](const SpriteActor& a) { return a.sprite->posX; },
            [](SpriteActor& a, Coord x) { a.sprite->Move(x, a.sprite->posY, 0); }, "Its position's x (where its origin lies).")
        .def_property(
            "y", [](const SpriteActor& a) { return a.sprite->posY; },
            [](SpriteActor& a, Coord y) { a.sprite->Move(a.sprite->posX, y, 0); }, "Its position's y (where its origin lies).")
        .def_property(
            "position", [](const SpriteActor& a) { return py::make_tuple(a.sprite->posX, a.sprite->posY); },
            [](SpriteActor& a, std::tuple<Coord, Coord> p) { a.sprite->Move(std::get<0>(p), std::get<1>(p), 0); }, "(x, y).")
        .def_property(
            "origin", [](const SpriteActor& a) { return py::make_tuple(a.sprite->originX, a.sprite->originY); },
            [](SpriteActor& a, std::tuple<Coord, Coord> p) { a.sprite->SetOrigin(std::get<0>(p), std::get<1>(p)); },
            "The hot spot: the picture's top-left corner lies at the position minus the origin.")
        .def_property_readonly(
            "size",
            [](const SpriteActor& a) {
                // Invisible actors and groups are not jSpriteImage and give null here, and a
                // picture sprite may have no image yet. Both count as having no size.
                auto* picture = dynamic_cast<jSpriteImage*>(a.sprite);
                if (!picture || !picture->image) return py::make_tuple(0, 0);
                return py::make_tuple(picture->image->frameInfo->width, picture->image->frameInfo->height);
            },
            "The current frame's (width, height); (0, 0) without a picture.")
        .def_property_readonly(
            "frame_count",
            [](const SpriteActor& a) {
                auto* picture = dynamic_cast<jSpriteImage*>(a.sprite);
                return picture && picture->image ? picture->image->imageInfo->frames : 0;
            },
            "The picture's frames (a GIF may not know until it has played).")
        .def_property_readonly("frame", [](const SpriteActor& a) { return a.sprite->frame; }, "The frame counter.")
        .def_property(
            "visible", [](const SpriteActor& a) { return (a.sprite->GetFlags() & jSpriteHidden) == 0; },
            [](SpriteActor& a, bool on) {
                // Hides nest as a negative count, so True calls Show until the count is back at 0:
                // after two calls of hide() it runs twice.
                if (on) {
                    while (a.sprite->hideCount < 0) a.sprite->Show();
                } else if (a.sprite->hideCount == 0) {
                    // Hides only from a count of 0. Setting False twice thus counts as one hide,
                    // and a single show() undoes it.
                    a.sprite->Hide();
                }
            },
            "Whether it is shown; set False, it is hidden (hide()), True, every hide() is undone.")
        .def("show", [](SpriteActor& a) { a.sprite->Show(); }, "Undoes one hide().")
        .def("hide", [](SpriteActor& a) { a.sprite->Hide(); }, "Hides the sprite; hides nest.")
        .def(
            "play", [](SpriteActor& a, int start) { a.sprite->Play(start); }, py::arg("start") = 0,
            "Plays from a script instruction or frame (a picture sprite starts at its first).")
        .def("pause", [](SpriteActor& a) { a.sprite->Pause(); }, "Stops its steps (script, frames) until resume().")
        .def("resume", [](SpriteActor& a) { a.sprite->Resume(); }, "Goes on with its steps after pause().")
        .def_property_readonly("paused", [](const SpriteActor& a) { return (a.sprite->GetFlags() & jSpritePaused) != 0; },
                               "Whether it is paused.")
        .def_property(
            "speed", [](const SpriteActor& a) { return a.sprite->speed; },
            [](SpriteActor& a, int percent) {
                // The upper bound is the largest signed 16-bit number. 0 is refused too, since
                // stopping is what pause() is for.
                if (percent <= 0 || percent > 32767) throw py::value_error("speed is a percentage from 1 to 32767");
                a.sprite->Speed(percent);
            },
            "Playback speed in percent.")
        .def_property(
            "loop", [](const SpriteActor& a) { return (a.sprite->GetFlags() & jSpriteLoop) != 0; },
            [](SpriteActor& a, bool on) { a.sprite->Loop(on); }, "Whether an animation starts again after its last frame.")
        .def_property(
            "drop_frames", [](const SpriteActor& a) { return (a.sprite->GetFlags() & jSpriteDropFrames) != 0; },
            [](SpriteActor& a, bool on) { a.sprite->DropFrames(on); }, "Whether a late step catches up the steps it missed.")
        .def_property(
            "user_flags", [](const SpriteActor& a) { return a.sprite->userFlags; },
            [](SpriteActor& a, py::handle v) { a.sprite->userFlags = uint32_t(IntegerIn(v, 0, UINT32_MAX, "user_flags")); }, "The 32 flag bits scripts SET, CLEAR and test.")
        .def_property(
            "transparent",
            [](const SpriteActor& a) {
                auto* picture = dynamic_cast<jSpriteImage*>(a.sprite);
                return picture && picture->image && picture->image->frameInfo->transparent != 0;
            },
            [](SpriteActor& a, bool on) {
                auto* picture = dynamic_cast<jSpriteImage*>(a.sprite);
                if (picture && picture->image) picture->image->SetTransparent(on);
                // The sprite has not moved, but what shows through it has changed, so its whole
                // rectangle is marked for drawing. Off stage there is no director to tell.
                if (a.sprite->director) a.sprite->director->Invalidate(&a.sprite->rect, 1, 0);
            },
            "Whether the picture's transparent colour lets what is below show.")
        .def(
            "load_script",
            [](SpriteActor& a, const std::string& text) {
                LoadScript(a.sprite, text, "the text given");
                DeliverReports();
            },
            py::arg("text"), "Compiles a sprite script from its text; Error with the compiler's report.")
        .def(
            "load_script_file",
            [](SpriteActor& a, py::object name) {
                LoadScriptFile(a.sprite, py::str(name).cast<std::string>());
                DeliverReports();
            },
            py::arg("path"), "Compiles a sprite script from a file; Error with the compiler's report.")
        .def(
            "add_sound",
            [](SpriteActor& a, py::object sound) {
                Held& held = HeldOf(sound, "a Sound");
                // The wrapper may hold a renderer, so being a Held is not enough; the object
                // inside has to be audio.
                auto* audio = dynamic_cast<jAudio*>(held.object);
                if (!audio) throw py::type_error("a Sound is needed");
                a.sprite->AddSound(audio);
                // The sprite was given a bare pointer. Adding the Python object to members keeps
                // the sound alive for the sprite even when the script that made it drops its own
                // reference.
                a.members.Add(sound);
            },
            py::arg("sound"), "Appends a sound (numbered from 0) for play_sound and the script's SOUND.")
        .def(
            "play_sound",
            [](SpriteActor& a, py::handle index, py::handle loops) {
                const int number = int(IntegerIn(index, 0, 32767, "index"));
                // Python counts repeats after the first pass while the library counts passes:
                // loops 0 becomes 1, 2 becomes 3, and -1 becomes 0, which stands for playing for
                // ever. The limit of 32766 keeps the sum within 32767.
                const int passes = int(IntegerIn(loops, -1, 32766, "loops")) + 1;
                // Clears older reports, so that a failure is explained by what this call reported.
                TakeReports();
                if (!a.sprite->PlaySound(number, 0, passes)) RaiseFailure("no sound " + std::to_string(number) + " to play");
                DeliverReports();
            },
            py::arg("index") = 0, py::arg("loops") = 0,
            "Plays sound `index` once and then `loops` times more, as Sound.play counts (-1: for ever); Error "
            "when it has no such sound or it cannot play.")
        .def_property(
            "on_done", [](const SpriteActor& a) { return a.onDone; }, [](SpriteActor& a, py::object fn) { a.SetDone(std::move(fn)); },
            "Called with the sprite when its animation has played its last pass (or a transition has ended).")
        .def_property(
            "on_hit", [](const SpriteActor& a) { return a.onHit; }, [](SpriteActor& a, py::object fn) { a.SetHit(std::move(fn)); },
            "Called with (sprite, other) in each frame another renderer hits it (other: None when Python did not make it).")
        .def_property(
            "on_click", [](const SpriteActor& a) { return a.onClick; }, [](SpriteActor& a, py::object fn) { a.onClick = std::move(fn); },
            "Called as fn(sprite, x, y) after the frame the left mouse button went down in over the sprite, where it "
            "is the topmost sprite opaque at (x, y) (a transparent pixel lets the click through to what is below); "
            "a click on a member of a group without on_click goes to the nearest group holding it that has one.");
}

void BindGroup(py::module_& m) {
    py::class_<GroupActor, SpriteActor>(m, "Group", R"(Sprites that move and play as one.

Group(*, script=None, script_file=None))")
        .def(py::init([](py::object script, py::object scriptFile) {
                 // Owned from the start, so a script that does not compile frees the group as the
                 // exception passes.
                 auto actor = std::make_unique<GroupActor>(new jSpriteGroup);
                 if (!script.is_none()) LoadScript(actor->sprite, script.cast<std::string>(), "the text given");
                 if (!scriptFile.is_none()) LoadScriptFile(actor->sprite, py::str(scriptFile).cast<std::string>());
                 DeliverReports();
                 return actor.release();
             }),
             py::kw_only(), py::arg("script") = py::none(), py::arg("script_file") = py::none())
        .def(
            "add",
            [](GroupActor& g, py::handle item) {
                Held& member = HeldOf(item, "a sprite");
                jSprite* sprite = SpriteOf(member);
                // Tested on its own, because HoldsAncestor looks at the lists above the group and
                // would not notice the group itself.
                if (sprite == g.sprite) throw py::value_error("a group cannot hold itself");
                // A renderer has room for one list, in renderList, so it has to leave the old list
                // before it can join another.
                if (sprite->renderList) throw py::value_error("it is on a stage or in a group already");
                if (HoldsAncestor(g, member)) throw py::value_error("a group cannot hold a group it is in");
                g.group->AddSprite(sprite);
                // The sprite may carry a script but an interval of 0; without this it would sit in
                // the group and not be stepped.
                StartScript(sprite);
                // Runs after AddSprite, since what is to be kept is read from the list as it now
                // stands.
                g.members.Keep(g.group->sprites, false);  // only this group's list changed
                DeliverReports();
            },
            py::arg("sprite"), "Takes a sprite in (the group holds it from now on); ValueError when it is in a list already or holds the group.")
        .def(
            "remove",
            [](GroupActor& g, py::handle item) {
                Held& member = HeldOf(item, "a sprite");
                jSprite* sprite = SpriteOf(member);
                // Compares the lists themselves, so a sprite inside a nested group is refused here
                // and has to be removed from the group that holds it directly.
                if (sprite->renderList != g.group->sprites) throw py::value_error("it is not in this group");
                py::object keep = member.Self();  // not let go of before the group is done with it
                g.group->RemoveSprite(sprite);
                g.members.Keep(g.group->sprites, false);  // only this group's list changed
            },
            py::arg("sprite"), "Lets a member go (it is not deleted while Python holds it).")
        .def_property_readonly(
            "members",
            [](GroupActor& g) {
                py::list out;
                jRenderList* list = g.group->sprites;
                if (jRenderer* r = list->head) do {
                        // Find gives null for a renderer that has no Python object, and such
                        // members are left out. The list can therefore be shorter than the count
                        // in the group's repr, which includes them.
                        if (Held* held = Held::Find(r)) out.append(held->Self());
                        r = r->next;
                    } while (r != list->head);
                return out;
            },
            "The members Python made, in z order.");
}

void BindTransition(py::module_& m) {
    py::class_<TransitionActor, GroupActor>(m, "Transition", R"(Changes one sprite into another on the stage.

Transition(from_sprite, to_sprite, kind="wipe:right", duration=1000, *, grain=0, intervals=0,
           frame_rate=0, color=None, seed=None, on_done=None)

kind is spelled as quarrow-play spells it: a type (cut, wipe, slide, splitblind, blind, weave,
weavewave, explode, sweep1, sweep2, sweep4, fade) and path names joined with '+' after a colon
("wipe:left+up"); no path: drawn at random. It starts at once when from_sprite is on a stage (it
takes its place there), else when it is added. At the end to_sprite stands in its place and
on_done is called with the transition. "fade" with a color fades the stage's colours to it
(path right) or from it (left); either sprite may be None.)")
        .def(py::init([](py::object from, py::object to, const std::string& kind, int duration, int grain, int intervals,
                         int frameRate, py::object color, py::object seed, py::object onDone) {
                 jFXType type;
                 jFXPath path;
                 std::string unknown;
                 bool inPath = false;
                 // On failure the parser hands back the word it did not know and whether it stood
                 // among the paths, which decides the list of names shown in the message.
                 if (!ParseFXName(kind, &type, &path, &unknown, &inPath))
                     throw py::value_error(inPath ? "unknown path \"" + unknown + "\" (names of " + FXNameList(FXPathNames()) + " joined with +)"
                                                  : "unknown type \"" + unknown + "\" (one of " + FXNameList(FXTypeNames()) + ")");
                 if (duration < 0 || duration > 32767) throw py::value_error("duration is 0 to 32767 milliseconds");
                 jSprite* first = from.is_none() ? nullptr : SpriteOf(HeldOf(from, "a sprite"));
                 jSprite* second = to.is_none() ? nullptr : SpriteOf(HeldOf(to, "a sprite"));
                 // Tests first for null as well, because two None sprites are equal but are not an
                 // error here.
                 if (first && first == second) throw py::value_error("a sprite cannot change into itself");
                 // Being in a list without a director means being in a group that is not shown. A
                 // sprite in no list at all passes, and the transition then starts when it is
                 // added.
                 for (jSprite* s : {first, second})
                     if (s && s->renderList && !s->director) throw py::value_error("a sprite in a group that no stage shows cannot change");
                 auto* fx = new jSpriteFX;
                 // Takes ownership before the arguments below are converted, so a seed or a color
                 // of the wrong type does not leak the effect.
                 auto actor = std::make_unique<TransitionActor>(fx);
                 // Seed, grain, intervals and frame rate are set before the start further down,
                 // because the effect may begin within that call.
                 if (!seed.is_none()) fx->SeedRandom(seed.cast<uint32_t>());
                 fx->SetGrainSize(grain);
                 fx->SetIntervals(intervals);
                 fx->SetFrameRate(frameRate);
                 // Set before the start as well, so an end that comes at once, as with a duration
                 // of 0, finds the callback in place.
                 actor->SetDone(std::move(onDone));
                 // The effect works with bare sprite pointers, so the actor holds both Python
                 // objects for as long as it lives, even if the caller lets go of them.
                 if (!from.is_none()) actor->members.Add(from);
                 if (!to.is_none()) actor->members.Add(to);
                 // Null when there is no from-sprite or it is on no stage; the palette fade then
                 // is not added to a list here and waits until the user adds it.
                 jRenderList* list = first ? first->renderList : nullptr;
                 TakeReports();
                 // Only a fade with a colour takes this way. A fade without one goes through
                 // Transition like the other types.
                 if (type == jFXPaletteFade && !color.is_none()) {
                     auto [r, g, b] = color.cast<std::tuple<int, int, int>>();
                     if (list) {
                         // The fade takes over the position and level of the from-sprite before it
                         // joins the same list, so it is already at the right z when added.
                         fx->Move(first->posX, first->posY, first->zLevel);
                         list->Add(fx);
                     }
                     // Tests one bit, so any path that includes left fades from the colour,
                     // "left+up" as well as "left"; the others fade to it.
                     if (path & jFXLeft)
                         fx->FadeFrom(Byte(r), Byte(g), Byte(b), duration);
                     else
                         fx->FadeTo(Byte(r), Byte(g), Byte(b), duration);
                 } else {
                     fx->Transition(first, second, type, path, duration);
                 }
                 // Problems with starting come back as reports, not as a result. Raising here also
                 // destroys the actor and the effect it wraps.
                 for (const Report& r : TakeReports())
                     if (r.error) RaiseError(r.text, r.code, r.objectID);
                 // The Python object exists only once this has returned, so a list joined above
                 // cannot hold on to it yet. That is why _adopt is a separate call made
                 // afterwards.
                 return actor.release();
             }),
             py::arg("from_sprite"), py::arg("to_sprite"), py::arg("kind") = "wipe:right", py::arg("duration") = 1000,
             py::kw_only(), py::arg("grain") = 0, py::arg("intervals") = 0, py::arg("frame_rate") = 0,
             py::arg("color") = py::none(), py::arg("seed") = py::none(), py::arg("on_done") = py::none())
        .def(
            "_adopt", [](TransitionActor& t) { KeepHolderOf(t.fx->renderList); },
            "The stage (or group) it has joined keeps it; called once it is made.")
        .def_property_readonly("running", [](const TransitionActor& t) { return t.fx->pending != 0; },
                               "Whether it has begun (or waits to begin) and not yet ended.")
        .def(
            "done",
            [](TransitionActor& t) {
                // Read before Done, because ending the transition gives its place to the to-sprite
                // and may take it out of the list. The list is still needed afterwards to update
                // what its holder keeps.
                jRenderList* list = t.fx->renderList;
                t.fx->Done();
                KeepHolderOf(list);
            },
            "Ends it now: the to-sprite takes its place.");
}

void BindSpriteBatch(py::module_& m) {
    py::class_<SpriteBatch>(m, "SpriteBatch", R"(Sprites moved together by one call a frame: a scene that moves many
sprites from Python pays for one call instead of one a sprite.

SpriteBatch(sprites); it holds them while it lives.)")
        .def(py::init([](py::iterable items) {
                 // Owned while it fills up, so an item that is no sprite raises TypeError and
                 // frees what was gathered so far. The order of the items fixes which row belongs
                 // to which sprite; one listed twice gets two rows, and the later row wins.
                 auto batch = std::make_unique<SpriteBatch>();
                 for (py::handle item : items) {
                     batch->sprites.push_back(SpriteOf(HeldOf(item, "a sprite")));
                     batch->held.push_back(py::reinterpret_borrow<py::object>(item));
                 }
                 return batch.release();
             }),
             py::arg("sprites"))
        .def("__len__", [](const SpriteBatch& b) { return b.sprites.size(); })
        .def_property_readonly("sprites", [](const SpriteBatch& b) { return py::list(py::cast(b.held)); }, "Its sprites, in order.")
        .def(
            "move",
            [](SpriteBatch& b, py::array_t<int64_t, py::array::c_style | py::array::forcecast> places) {
                // The number of dimensions is tested first, since asking a flat array for shape(1)
                // would raise a different error. The argument type has already converted other
                // number types to int64 and laid the rows out without gaps, which the pointer walk
                // below needs.
                if (places.ndim() != 2 || places.shape(1) != 2 || size_t(places.shape(0)) != b.sprites.size())
                    throw py::value_error("places is one row of (x, y) for each sprite");
                const int64_t* p = places.data();
                // size() counts numbers and not rows, so three sprites give an end six values on.
                const int64_t* end = p + places.size();
                // Checked before any sprite moves, so a bad row leaves the scene as it was.
                for (const int64_t* v = p; v != end; ++v)
                    if (*v < coordMin || *v > coordMax) CheckedCoord(*v, "a place");
                for (jSprite* sprite : b.sprites) {
                    // The range check has passed, so narrowing to int loses nothing. A z of 0
                    // leaves the sprite's level as it is.
                    sprite->Move(int(p[0]), int(p[1]), 0);
                    p += 2;
                }
            },
            py::arg("places"), "Puts sprite i at row i of places, an N x 2 array of (x, y).")
        .def_property_readonly(
            "positions",
            [](const SpriteBatch& b) {
                // A fresh array on each read, not a view: later moves do not show in it, and
                // writing to it moves nothing. Its rows are in the order move expects.
                py::array_t<int> out({py::ssize_t(b.sprites.size()), py::ssize_t(2)});
                int* p = out.mutable_data();
                for (const jSprite* sprite : b.sprites) {
                    *p++ = sprite->posX;
                    *p++ = sprite->posY;
                }
                return out;
            },
            "Every sprite's (x, y), an N x 2 array.");
}

void BindTables(py::module_& m) {
    m.def(
        "picture_formats",
        [] {
            py::list out;
            for (const jImageFormat& f : ImageFormats()) out.append(f.extension);
            // Added by hand because scenes are known by name and have no entry in the table of
            // picture formats.
            out.append("LOD");
            return out;
        },
        "The file extensions Sprite shows, as the library's picture table lists them, and LOD.");
    m.def(
        "_default_colors",
        [] {
            RGBQUAD table[256] = {};
            // The temporary bitmap serves only to ask for the table, which is copied out before
            // the bitmap goes away.
            jBitmap().GetDefaultColorTable(table);
            py::array_t<uint8_t> out({256, 3});
            auto p = out.mutable_unchecked<2>();
            for (int i = 0; i < 256; ++i) {
                // Copied channel by channel, because an RGBQUAD keeps blue first in memory while
                // the columns here run red, green, blue.
                p(i, 0) = table[i].rgbRed;
                p(i, 1) = table[i].rgbGreen;
                p(i, 2) = table[i].rgbBlue;
            }
            return out;
        },
        "The library's default colours, 256 x 3: what a stage starts with.");
    auto names = [](std::span<const jFXName> table) {
        py::list out;
        for (const jFXName& n : table) out.append(n.name);
        return out;
    };
    // The helper is captured by value: Python calls this long after BindTables has returned, when
    // a reference to its local would dangle.
    m.def("transition_types", [names] { return names(FXTypeNames()); }, "The transition type names, as Transition's kind spells them.");
    m.def("transition_paths", [names] { return names(FXPathNames()); }, "The path names, joined with '+' after the type's colon.");
}

}  // namespace

// Calling these in another order can fail at import, since py::class_ raises an error when the
// base class it names is not registered yet: Group needs Sprite, and Transition needs Group.
void BindActors(py::module_& m) {
    BindRenderer(m);
    BindSolid(m);
    BindSprite(m);
    BindGroup(m);
    BindTransition(m);
    BindSpriteBatch(m);
    BindTables(m);
}

}  // namespace qpy
