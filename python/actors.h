// The renderers Python makes: solids, sprites (pictures, animations, LOD scenes, invisible
// actors), groups and transitions, and the sounds they play.
#pragma once

#include <pybind11/pybind11.h>

#include "held.h"
#include "render/renderer.h"

namespace qpy {

// A wrapper of a renderer (Python: quarrow.Renderer).
class Actor : public Held {
public:
    explicit Actor(jRenderer* r) : Held(r), renderer(r) {}
    jRenderer* const renderer;
};

// The owner of `list` (a stage, a group) takes up what the library has just moved into or out
// of it.
void KeepHolderOf(jRenderList* list);

// A sprite with a script starts it once shown: a still picture's interval of 0 would never
// run it.
void StartScript(jRenderer* r);

void BindActors(py::module_& m);
void BindSounds(py::module_& m);
void BindText(py::module_& m);

}  // namespace qpy
