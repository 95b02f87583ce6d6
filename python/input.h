// Keys and the mouse on a stage: the window service's key and mouse messages, named as
// pygame names keys, kept for polling and handed to the program's callbacks after the frame
// they came in; a click finds its sprite through the director's pick.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "platform/types.h"

namespace qpy {

namespace py = pybind11;

class Stage;

// Mouse buttons as the module counts them (bits).
constexpr int buttonLeft = 1;
constexpr int buttonMiddle = 2;
constexpr int buttonRight = 4;

// One key or mouse event waiting for the end of its frame.
struct InputEvent {
    enum class Kind { Key, Mouse, Click } kind;
    std::string name;  // the key's name, or the mouse event's kind ("move", "down", "up", "wheel")
    bool down = false;
    int x = 0, y = 0;
    int buttons = 0;        // the mouse's, as on_mouse gets them; Key: the modifiers held
    py::object target;      // Click: the sprite whose on_click is called
};

// What the stage keeps of the keys and the mouse.
struct InputState {
    std::vector<std::string> keysDown;  // names, in the order they went down
    int mouseX = 0, mouseY = 0, mouseButtons = 0;
    int postedButtons = 0;  // the buttons as the events posted so far leave them
    std::vector<InputEvent> waiting;
    py::object onKey = py::none();
    py::object onMouse = py::none();
};

// Takes a key or mouse message of the stage's window: true when it was one.
bool HearInput(Stage& stage, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the program's callbacks for the events of the frame just run.
void DeliverInput(Stage& stage);
// The stage's input members (on_key, on_mouse, post_key, post_mouse, mouse, keys_down) and the
// module's button constants.
void BindInput(py::module_& m, py::class_<Stage>& stage);

}  // namespace qpy
