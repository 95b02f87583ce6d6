// The quarrow module: the library's stage, sprites, transitions and sounds for Python.
#include <pybind11/pybind11.h>

#include "actors.h"
#include "record.h"
#include "reports.h"
#include "stage.h"

PYBIND11_MODULE(_quarrow, m) {
    m.doc() = "Quarrow's stage, sprites, scripts, transitions and sound (docs/python.md).";
    m.attr("__version__") = QUARROW_VERSION;
    qpy::BindReports(m);
    qpy::BindActors(m);
    qpy::BindSounds(m);
    qpy::BindText(m);
    qpy::BindStage(m);
    qpy::BindRecord(m);
}
