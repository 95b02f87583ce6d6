// Where a picture or a sound comes from: a file named by a path, or bytes in memory (bytes,
// a buffer, what a file object reads), told apart by what they hold as quarrow-play tells
// files apart, and refused with the exception Python programs expect (FileNotFoundError,
// IsADirectoryError, another OSError, or quarrow.Error for what is no file it plays).
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "image/file_kind.h"

namespace qpy {

namespace py = pybind11;

struct Source {
    std::string name;   // the path, or "<bytes>" for memory: what messages name
    bool inMemory = false;
    py::bytes bytes;    // in memory: the file's bytes
    jFileKind kind;     // what its first bytes show
    const char* Data() const { return PyBytes_AS_STRING(bytes.ptr()); }
    long Size() const { return long(PyBytes_GET_SIZE(bytes.ptr())); }
};

// The source `file` names (a str or os.PathLike path, bytes, a buffer, or an object with a
// read() method), looked at; raises when it cannot be read at all. `what` says what it must be
// for a TypeError ("a picture").
Source SourceOf(py::handle file, const char* what);

// A file of the program's own that holds `source`'s bytes, for readers that read files by
// name: it lasts until the interpreter ends. `extension` (without the dot) names its kind.
std::string TemporaryCopy(const Source& source, const char* extension);

}  // namespace qpy
