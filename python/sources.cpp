// Pictures and sounds from files and from memory.
#include "sources.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "convert.h"
#include "reports.h"

namespace qpy {

namespace {

// The program's own files of memory given to readers that read by name, removed at exit.
struct Copies {
    std::string directory;
    // Raised before each use, so the first copy is numbered 1 and no two copies share a name.
    int made = 0;
};

Copies& TheCopies() {
    static Copies* copies = nullptr;
    if (!copies) {
        copies = new Copies;  // lives as long as the interpreter; its files go at exit
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "quarrow-XXXXXX").string();
        if (error) pattern = "./quarrow-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        // mkdtemp writes the final name over the X's, hence the writable, zero-terminated buffer.
        // If it fails, directory stays empty, which TemporaryCopy checks for.
        if (mkdtemp(name.data())) {
            copies->directory = name.data();
            py::module_::import("atexit").attr("register")(py::cpp_function([] {
                std::error_code ignored;
                std::filesystem::remove_all(TheCopies().directory, ignored);
            }));
        }
    }
    return *copies;
}

}  // namespace

Source SourceOf(py::handle file, const char* what) {
    Source source;
    py::object os = py::module_::import("os");
    if (py::isinstance<py::str>(file) || py::hasattr(file, "__fspath__")) {
        source.name = py::str(os.attr("fspath")(file)).cast<std::string>();
        // The errno left by the failed look decides which exception class is raised, so nothing
        // may come between the two calls.
        if (!RecognizeFile(source.name.c_str(), source.kind)) RaiseFileError(source.name, errno);
        if (source.kind.directory) RaiseFileError(source.name, EISDIR);
        if (!source.kind.regular) RaiseError(source.name + ": not a regular file", -1, "");
        if (source.kind.empty) RaiseError(source.name + ": empty file", -1, "");
        return source;
    }
    source.inMemory = true;
    source.name = "<bytes>";
    py::object data;
    // The buffer test comes before the one for read(), so an object with both, such as an mmap, is
    // taken whole whatever its read position.
    if (PyObject_CheckBuffer(file.ptr())) {
        data = py::reinterpret_borrow<py::object>(file);
    } else if (py::hasattr(file, "read")) {
        data = file.attr("read")();
        if (!PyObject_CheckBuffer(data.ptr()))
            throw py::type_error(std::string(what) + "'s file object read " + TypeName(data) + ", not bytes (open it in binary mode)");
        py::object named = py::getattr(file, "name", py::none());
        // A file opened from a descriptor has a number as its name; it keeps "<bytes>".
        if (py::isinstance<py::str>(named)) source.name = named.cast<std::string>();
    } else {
        throw py::type_error(std::string(what) + " is a file name, bytes or a file object, not " + TypeName(file));
    }
    // The result is an immutable bytes object that the Source holds, so changing a bytearray
    // afterwards does not alter it, and Data() stays valid as long as the Source does.
    source.bytes = py::bytes(py::module_::import("builtins").attr("bytes")(data));
    if (source.Size() == 0) RaiseError(source.name + ": empty file", -1, "");
    source.kind = RecognizeBytes(reinterpret_cast<const unsigned char*>(source.Data()), size_t(source.Size()));
    return source;
}

std::string TemporaryCopy(const Source& source, const char* extension) {
    Copies& copies = TheCopies();
    if (copies.directory.empty()) RaiseFileError("a temporary directory", errno);
    const std::string path = copies.directory + "/" + std::to_string(++copies.made) + "." + extension;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) RaiseFileError(path, errno);
    const bool written = std::fwrite(source.Data(), 1, size_t(source.Size()), out) == size_t(source.Size());
    // errno is saved here because fclose may change it before the failed write is reported.
    const int error = errno;
    // fclose is the first operand so that it runs even after a failed write. It also flushes, so a
    // full disk may show only here.
    if (std::fclose(out) != 0 || !written) RaiseFileError(path, written ? errno : error);
    return path;
}

}  // namespace qpy
