// Films of a stage from Python: stage.record(path, fps=30, size=None, quality=None), a context
// manager whose frames are taken at every frame of the stage, on its clock.
#pragma once

#include <pybind11/pybind11.h>

namespace qpy {
namespace py = pybind11;
// Adds Stage.record and the Recording class (after BindStage).
void BindRecord(py::module_& m);
}  // namespace qpy
