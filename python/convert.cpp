// Argument checks in the module's own words.
#include "convert.h"

#include <cstdint>

namespace qpy {

std::string TypeName(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>(); }

// Failures leave by exception, so the Coord caster, which calls this, never returns false to make
// pybind11 try another overload.
long long IntegerIn(py::handle object, long long low, long long high, const char* what, bool overflow) {
    // bool is an int to Python, but True as a pixel position is a mistake worth naming.
    if (PyBool_Check(object.ptr()) || !PyIndex_Check(object.ptr()))
        throw py::type_error(std::string(what) + " is an integer, not " + TypeName(object));
    // Runs the object's own `__index__`, which may raise; the new reference is owned here.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr()));
    if (!index) throw py::error_already_set();
    int over = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &over);
    if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
    // `over` has to be tested too: for 2**70 the conversion yields -1 with no Python error set,
    // and -1 would pass as a coordinate.
    if (over || value < low || value > high) {
        const std::string range = high == INT64_MAX ? std::to_string(low) + " or more" : std::to_string(low) + " to " + std::to_string(high);
        // Prints `index` rather than `value`, which is just -1 after an overflow.
        const std::string text = std::string(what) + " is " + range + ", not " + py::str(index).cast<std::string>();
        if (overflow) {
            PyErr_SetString(PyExc_OverflowError, text.c_str());
            throw py::error_already_set();
        }
        throw py::value_error(text);
    }
    return value;
}

// The wide parameter lets 32767 + 1 arrive as 32768 and be refused here, before narrowing to a
// 16-bit field could wrap it.
int CheckedCoord(long long value, const char* what) {
    if (value < coordMin || value > coordMax) {
        const std::string text = std::string(what) + " would be " + std::to_string(value) + ", outside -32768 to 32767";
        PyErr_SetString(PyExc_OverflowError, text.c_str());
        throw py::error_already_set();
    }
    return int(value);
}

}  // namespace qpy
