// Arguments checked as they come from Python: a coordinate is an integer the library's 16-bit
// fields hold (OverflowError outside it, TypeError for what is no integer), and counts and
// times are refused with ValueError when out of range, in the module's own words rather than
// the binding layer's.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace qpy {

namespace py = pybind11;

// A position, size or z level: -32768 to 32767, as the library keeps them.
struct Coord {
    int value = 0;
    operator int() const { return value; }
};

constexpr long long coordMin = INT16_MIN;
constexpr long long coordMax = INT16_MAX;

// `value` (a sum or difference of coordinates) as a coordinate; OverflowError when outside.
int CheckedCoord(long long value, const char* what);

// A Python integer in [low, high]; TypeError when `object` is no integer, OverflowError (with
// `overflow`) or ValueError outside the range, naming `what`.
long long IntegerIn(py::handle object, long long low, long long high, const char* what, bool overflow = false);

// The type name of a Python object, for messages.
std::string TypeName(py::handle object);

}  // namespace qpy

namespace pybind11::detail {

template <>
struct type_caster<qpy::Coord> {
    PYBIND11_TYPE_CASTER(qpy::Coord, const_name("int"));
    bool load(handle source, bool) {
        value.value = int(qpy::IntegerIn(source, qpy::coordMin, qpy::coordMax, "a coordinate", true));
        return true;
    }
    static handle cast(qpy::Coord c, return_value_policy, handle) { return PyLong_FromLong(c.value); }
};

}  // namespace pybind11::detail
