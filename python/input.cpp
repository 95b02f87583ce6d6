// Keys and the mouse on a stage.
#include "input.h"

#include <pybind11/stl.h>

#include <algorithm>

#include "convert.h"
#include "platform/keys.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "render/director.h"
#include "sprite/sprite.h"
#include "stage.h"

namespace qpy {

namespace {

// The keys by the names pygame gives them. Shift, Ctrl and Alt are told apart by side, as the
// key messages say it (the scan code for Shift, the extended bit for the right Ctrl and Alt).
enum class Side { Any, Left, Right };
// Rows may share a virtual key and differ only in side: VK_SHIFT stands for both "left shift" and
// "right shift".
struct KeyName {
    std::string name;
    WPARAM key;
    Side side;
};

// Built on the first call and not changed after, so the pointers and references into it that
// NameOf and KeyNamed return stay valid.
const std::vector<KeyName>& KeyNames() {
    static const std::vector<KeyName> names = [] {
        std::vector<KeyName> out = {
            {"backspace", VK_BACK, Side::Any},        {"tab", VK_TAB, Side::Any},
            {"return", VK_RETURN, Side::Any},         {"escape", VK_ESCAPE, Side::Any},
            {"space", VK_SPACE, Side::Any},           {"page up", VK_PRIOR, Side::Any},
            {"page down", VK_NEXT, Side::Any},        {"end", VK_END, Side::Any},
            {"home", VK_HOME, Side::Any},             {"left", VK_LEFT, Side::Any},
            {"up", VK_UP, Side::Any},                 {"right", VK_RIGHT, Side::Any},
            {"down", VK_DOWN, Side::Any},             {"insert", VK_INSERT, Side::Any},
            {"delete", VK_DELETE, Side::Any},         {"left shift", VK_SHIFT, Side::Left},
            {"right shift", VK_SHIFT, Side::Right},   {"left ctrl", VK_CONTROL, Side::Left},
            {"right ctrl", VK_CONTROL, Side::Right},  {"left alt", VK_MENU, Side::Left},
            {"right alt", VK_MENU, Side::Right},
        };
        // The virtual key of a letter is its uppercase ASCII code, while its name is lowercase:
        // 'c' gives 99 - 97 + 65 = 67, which is 'C'.
        for (char c = 'a'; c <= 'z'; ++c) out.push_back({std::string(1, c), WPARAM(c - 'a' + 'A'), Side::Any});
        for (char c = '0'; c <= '9'; ++c) out.push_back({std::string(1, c), WPARAM(c), Side::Any});
        // The function keys' codes follow one another, so f = 12 gives VK_F1 + 11, which is
        // VK_F12.
        for (int f = 1; f <= 12; ++f) out.push_back({"f" + std::to_string(f), VK_F1 + WPARAM(f - 1), Side::Any});
        return out;
    }();
    return names;
}

// Shift is told by its scan code because the extended bit does not mark the right one. For a key
// without sides the answer means nothing (the arrow keys are extended too), and NameOf ignores it
// through Side::Any.
bool RightSide(WPARAM key, LPARAM param) {
    if (key == VK_SHIFT) return ((param >> KF_SCANSHIFT) & 0xFF) == SCAN_RSHIFT;
    return (param & KF_EXTENDED) != 0;
}

// Null for a key the table does not have; Key then drops the message, so such a key reaches
// neither keys_down nor on_key.
const KeyName* NameOf(WPARAM key, LPARAM param) {
    const Side side = RightSide(key, param) ? Side::Right : Side::Left;
    for (const KeyName& k : KeyNames())
        if (k.key == key && (k.side == Side::Any || k.side == side)) return &k;
    return nullptr;
}

// The match is exact, case included: "a" is found and "A" raises ValueError.
const KeyName& KeyNamed(const std::string& name) {
    for (const KeyName& k : KeyNames())
        if (k.name == name) return k;
    throw py::value_error("no key is named \"" + name + "\" (keys are named as pygame names them: \"a\", \"1\", \"space\", "
                          "\"return\", \"left\", \"left shift\", \"f1\" ...)");
}

// The reverse of RightSide: "right shift" gets the right scan code and "right ctrl" the extended
// bit, so NameOf reads a posted key back as the name it was posted by. The low 1 is the repeat
// count a key message carries.
LPARAM ParamOf(const KeyName& k) {
    if (k.side != Side::Right) return k.key == VK_SHIFT ? (1 | SCAN_LSHIFT << KF_SCANSHIFT) : 1;
    return k.key == VK_SHIFT ? (1 | SCAN_RSHIFT << KF_SCANSHIFT) : (1 | KF_EXTENDED);
}

// Turns the message's MK_ flags into the module's bits, dropping the others such as MK_SHIFT: left
// and right held together give 1 | 4 = 5. KeysOf goes the other way.
int ButtonsOf(WPARAM keys) {
    return (keys & MK_LBUTTON ? buttonLeft : 0) | (keys & MK_MBUTTON ? buttonMiddle : 0) | (keys & MK_RBUTTON ? buttonRight : 0);
}

WPARAM KeysOf(int buttons) {
    return (buttons & buttonLeft ? MK_LBUTTON : 0) | (buttons & buttonMiddle ? MK_MBUTTON : 0) | (buttons & buttonRight ? MK_RBUTTON : 0);
}

// Signed, since the pointer may be left of or above the window: a low word of 0xFFFF is -1, not
// 65535.
int16_t Low(LPARAM v) { return int16_t(LOWORD(uintptr_t(v))); }
int16_t High(LPARAM v) { return int16_t(HIWORD(uintptr_t(v))); }

// The sprite whose on_click hears a click on `picked`: itself, or the nearest group holding it
// that has one.
py::object ClickTarget(jSprite* picked) {
    // Climbs from the picked sprite: the list a renderer is in leads to the wrapper whose
    // MemberList() is that list, and so on outwards. The search ends with no target when the
    // picked sprite has no wrapper, or when a list on the way belongs to none.
    Held* held = picked ? Held::Find(picked) : nullptr;
    while (held && held->onClick.is_none()) {
        auto* renderer = dynamic_cast<jRenderer*>(held->object);
        held = renderer && renderer->renderList ? Held::FindListOwner(renderer->renderList) : nullptr;
    }
    // An empty py::object, unlike None, tests false, which is how HearInput sees that there is no
    // target.
    return held ? held->Self() : py::object();
}

// The order fixes the bits that Modifiers sets and ModifierSet reads: shift 1, ctrl 2, alt 4.
const char* const modifierNames[] = {"shift", "ctrl", "alt"};

// The modifiers held, as bits in the order of modifierNames.
int Modifiers(const InputState& in) {
    int mods = 0;
    for (const std::string& k : in.keysDown) {
        // The part after the space names the modifier: "left ctrl" has its space at 4, and "ctrl"
        // from 5 on sets bit 2. "page up" has a space too, but "up" matches nothing. Left and
        // right set the same bit, so one remains while either is held.
        const size_t space = k.find(' ');
        if (space == std::string::npos) continue;
        for (int i = 0; i < 3; ++i)
            if (k.compare(space + 1, std::string::npos, modifierNames[i]) == 0) mods |= 1 << i;
    }
    return mods;
}

py::frozenset ModifierSet(int mods) {
    py::set out;
    for (int i = 0; i < 3; ++i)
        if (mods & (1 << i)) out.add(py::str(modifierNames[i]));
    return py::frozenset(out);
}

// Keeps keysDown in step with the messages and queues one event for each real change. An up for a
// key not known to be down is dropped just as a repeated down is.
void Key(Stage& stage, HWND window, bool down, WPARAM key, LPARAM param) {
    InputState& in = stage.input;
    const KeyName* k = NameOf(key, param);
    if (!k) return;
    auto found = std::find(in.keysDown.begin(), in.keysDown.end(), k->name);
    const bool wasDown = found != in.keysDown.end();
    if (down == wasDown) return;  // a key held down repeats; a program hears it once, as pygame's does
    if (down)
        in.keysDown.push_back(k->name);
    else
        in.keysDown.erase(found);
    // Modifiers is taken after keysDown has changed, so left shift going down is reported with
    // "shift" held, and its going up without it unless the right one is still down.
    in.waiting.push_back({InputEvent::Kind::Key, k->name, down, 0, 0, Modifiers(in), py::object()});
    // A program that does not hear keys can still be closed from the keyboard.
    if (down && key == VK_ESCAPE && in.onKey.is_none()) DestroyWindow(window);
}

// The position and the held buttons are stored at once, for polling through mouse, while the event
// waits for DeliverInput. The two button arguments differ: buttons is what on_mouse gets (for the
// wheel, the notches), held is the new state.
void Mouse(Stage& stage, const char* kind, int x, int y, int buttons, int held) {
    InputState& in = stage.input;
    in.mouseX = x;
    in.mouseY = y;
    in.mouseButtons = held;
    in.waiting.push_back({InputEvent::Kind::Mouse, kind, false, x, y, buttons, py::object()});
}

}  // namespace

// Runs while the window handles a message, so it only records and queues; the program's callbacks
// run later, from DeliverInput.
bool HearInput(Stage& stage, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    InputState& in = stage.input;
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            Key(stage, window, message == WM_KEYDOWN, wParam, lParam);
            return true;
        case WM_MOUSEMOVE:
            Mouse(stage, "move", Low(lParam), High(lParam), ButtonsOf(wParam), ButtonsOf(wParam));
            return true;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            const int button = message == WM_LBUTTONDOWN ? buttonLeft : message == WM_MBUTTONDOWN ? buttonMiddle : buttonRight;
            const int x = Low(lParam), y = High(lParam);
            // Queued before the click below, so on_mouse hears "down" before on_click is called.
            // The held buttons build on the stored ones: with left (1) held, right (4) going down
            // gives 5.
            Mouse(stage, "down", x, y, button, in.mouseButtons | button);
            if (button == buttonLeft && stage.director) {
                // Picked now, as the scene was when the button went down: the pixel (x, y).
                py::object target = ClickTarget(stage.director->PickSprite(x + 1, y + 1, 1, 1));
                // The event holds a reference to the target, so its wrapper lives until the click
                // is delivered even if the program lets go of it.
                if (target) in.waiting.push_back({InputEvent::Kind::Click, "click", true, x, y, button, target});
            }
            return true;
        }
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP: {
            const int button = message == WM_LBUTTONUP ? buttonLeft : message == WM_MBUTTONUP ? buttonMiddle : buttonRight;
            Mouse(stage, "up", Low(lParam), High(lParam), button, in.mouseButtons & ~button);
            return true;
        }
        case WM_MOUSEWHEEL: {
            const int turn = int16_t(HIWORD(wParam));
            // Whole notches, rounded towards zero, but a smaller turn still counts as one in its
            // direction: with WHEEL_DELTA at 120, 240 gives 2, 60 gives 1 and -30 gives -1.
            const int notches = turn / WHEEL_DELTA != 0 ? turn / WHEEL_DELTA : (turn > 0) - (turn < 0);
            Mouse(stage, "wheel", Low(lParam), High(lParam), notches, ButtonsOf(LOWORD(wParam)));
            return true;
        }
        default:
            return false;
    }
}

void DeliverInput(Stage& stage) {
    InputState& in = stage.input;
    std::vector<InputEvent> events;
    // The events are taken out first, so a callback that causes more input adds to a fresh list,
    // not the one being walked. If a callback raises, the rest of the events taken are dropped.
    events.swap(in.waiting);
    // Holds the stage's Python object while the callbacks run, as one of them may drop the
    // program's last reference to it.
    py::object self = py::cast(&stage);
    for (InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::Key:
                if (!in.onKey.is_none()) in.onKey(py::str(e.name), e.down, ModifierSet(e.buttons));
                break;
            case InputEvent::Kind::Mouse:
                if (!in.onMouse.is_none()) in.onMouse(py::str(e.name), e.x, e.y, e.buttons);
                break;
            case InputEvent::Kind::Click: {
                Held& held = e.target.cast<Held&>();
                // Checked again because a callback run since the button went down may have set
                // on_click to None.
                if (!held.onClick.is_none()) held.onClick(e.target, e.x, e.y);
                break;
            }
        }
    }
}

void BindInput(py::module_& m, py::class_<Stage>& stage) {
    m.attr("BUTTON_LEFT") = buttonLeft;
    m.attr("BUTTON_MIDDLE") = buttonMiddle;
    m.attr("BUTTON_RIGHT") = buttonRight;
    m.def(
        "key_names",
        [] {
            py::list out;
            for (const KeyName& k : KeyNames()) out.append(k.name);
            return out;
        },
        "The names of the keys on_key hears and post_key posts, as pygame names them.");
    stage
        .def_property(
            "on_key", [](const Stage& s) { return s.input.onKey; }, [](Stage& s, py::object fn) { s.input.onKey = std::move(fn); },
            "Called as fn(key, down, mods) after the frame a key went down (down True) or up in: key is its "
            "name as pygame names it (\"a\", \"space\", \"left shift\", \"f1\"; key_names()), mods the frozenset of "
            "\"shift\", \"ctrl\" and \"alt\" held then. A key held down is heard once. Without on_key, Escape "
            "closes the stage.")
        .def_property(
            "on_mouse", [](const Stage& s) { return s.input.onMouse; },
            [](Stage& s, py::object fn) { s.input.onMouse = std::move(fn); },
            "Called as fn(kind, x, y, buttons) after the frame the mouse did something in, in stage pixels: kind "
            "\"move\" (buttons: those held), \"down\" or \"up\" (buttons: the one pressed or let go), \"wheel\" "
            "(buttons: the notches turned, positive away from the user). Buttons are BUTTON_LEFT, BUTTON_MIDDLE "
            "and BUTTON_RIGHT bits.")
        .def_property_readonly(
            "mouse", [](const Stage& s) { return py::make_tuple(s.input.mouseX, s.input.mouseY, s.input.mouseButtons); },
            "The pointer as last heard: (x, y, buttons held).")
        .def_property_readonly(
            "keys_down",
            [](const Stage& s) {
                py::set out;
                // A copy as of now: the set handed out does not follow later keys.
                for (const std::string& k : s.input.keysDown) out.add(py::str(k));
                return py::frozenset(out);
            },
            "The names of the keys held down now, as a frozenset.")
        .def(
            "post_key",
            [](Stage& s, const std::string& name, bool down) {
                s.Director();
                const KeyName& k = KeyNamed(name);
                // Only posted: keys_down and on_key change when the window gets the message and
                // HearInput takes it. Posting down for a key already down is therefore dropped as
                // a repeat.
                PostMessage(s.window, down ? WM_KEYDOWN : WM_KEYUP, k.key, ParamOf(k));
            },
            py::arg("name"), py::arg("down") = true,
            "Posts a key going down (or up) to the stage, as the keyboard would: heard at the next frame. "
            "ValueError for a name no key has.")
        .def(
            "post_mouse",
            [](Stage& s, const std::string& kind, Coord x, Coord y, py::object buttonsArg) {
                s.Director();
                // Negative places survive the packing: -1 becomes the word 0xFFFF, which Low and
                // High read back as -1.
                const LPARAM place = MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y)));
                // Kept apart from mouseButtons, which changes only when a message is heard: a
                // "move" posted right after a "down" must already carry that button.
                int& held = s.input.postedButtons;
                if (kind == "move") {
                    const int buttons = buttonsArg.is_none() ? held : int(IntegerIn(buttonsArg, 0, 7, "buttons"));
                    PostMessage(s.window, WM_MOUSEMOVE, KeysOf(buttons), place);
                } else if (kind == "down" || kind == "up") {
                    const int button = buttonsArg.is_none() ? buttonLeft : int(IntegerIn(buttonsArg, 1, 4, "buttons"));
                    // The range above still lets 3 through, which is left and middle together.
                    if (button != buttonLeft && button != buttonMiddle && button != buttonRight)
                        throw py::value_error("a press is of one button: BUTTON_LEFT, BUTTON_MIDDLE or BUTTON_RIGHT");
                    const bool down = kind == "down";
                    const UINT message = button == buttonLeft ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                                         : button == buttonMiddle ? (down ? WM_MBUTTONDOWN : WM_MBUTTONUP)
                                                                  : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
                    // Updated before posting, so the message carries the buttons as they are after
                    // it: from 1, right down sends 5 and right up sends 1 again.
                    held = down ? held | button : held & ~button;
                    PostMessage(s.window, message, KeysOf(held), place);
                } else if (kind == "wheel") {
                    // The limit keeps the turn within 16 signed bits: 273 * 120 = 32760 fits, 274
                    // * 120 = 32880 would not.
                    const int notches = buttonsArg.is_none() ? 1 : int(IntegerIn(buttonsArg, -273, 273, "notches"));
                    // The turn goes in the high word and the held buttons in the low one: -1 notch
                    // is -120, the word 0xFF88, which HearInput turns back into -1.
                    PostMessage(s.window, WM_MOUSEWHEEL, KeysOf(held) | WPARAM(WORD(int16_t(notches * WHEEL_DELTA))) << 16, place);
                } else {
                    throw py::value_error("kind is \"move\", \"down\", \"up\" or \"wheel\", not \"" + kind + "\"");
                }
            },
            py::arg("kind"), py::arg("x"), py::arg("y"), py::arg("buttons") = py::none(),
            "Posts a mouse event to the stage, as the mouse would: heard at the next frame (a \"down\" of the left "
            "button picks the sprite on_click hears). buttons: for \"move\" those held (default: as the posted presses leave them), for "
            "\"down\"/\"up\" the one button (default BUTTON_LEFT), for \"wheel\" the notches (default 1).");
}

}  // namespace qpy
