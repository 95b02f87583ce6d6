// Notices become Python exceptions and warnings.
#include "reports.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/object.h"
#include "platform/notice.h"

namespace qpy {

namespace {

// Notices become Python errors and warnings in two steps. Heard, installed as the notice handler,
// turns a notice into a Report and queues it under reportsLock without touching Python. Later,
// code that holds the interpreter empties the queue through TakeReports and either passes the
// reports on one by one through Deliver or raises the first of them in RaiseFailure. BindReports
// fills the class pointers and the handler, so it has to run before an error is raised.
std::mutex reportsLock;  // notices may come from any thread; Python hears of them on its own
std::vector<Report> waiting;
PyObject* errorClass = nullptr;
PyObject* notFoundClass = nullptr;
PyObject* directoryClass = nullptr;
PyObject* fileErrorClass = nullptr;
PyObject* warningClass = nullptr;
py::object* handler = nullptr;  // null or None: Python warnings

// The library code whose built-in text the report begins with (the longest that fits).
int CodeOf(const std::string& text) {
    int best = -1;
    size_t bestLength = 0;
    // The range leaves out jErrNone and ends at jErrAudioMix, so a code numbered above that is
    // never found here.
    for (int code = jErrNone + 1; code <= jErrAudioMix; ++code) {
        const char* known = jErrorText(code);
        const size_t length = std::strlen(known);
        // The text must end or go on with a colon after the match, so a known text that merely
        // starts a longer word or phrase does not count. "File open error:x.bmp" gives
        // jErrFileOpen. Since bestLength starts at 0, an empty known text never matches, and of
        // two equal texts the lower code stays.
        if (length > bestLength && text.compare(0, length, known) == 0 && (text.size() == length || text[length] == ':')) {
            best = code;
            bestLength = length;
        }
    }
    return best;
}

int Heard(const Notice& notice) {
    Report report;
    report.text = notice.text;
    const std::string prefix = "Object ID ";
    // "Object ID IBMP" becomes "IBMP"; a caption without the prefix is kept whole.
    report.objectID = notice.caption.compare(0, prefix.size(), prefix) == 0 ? notice.caption.substr(prefix.size()) : notice.caption;
    report.code = CodeOf(notice.text);
    report.error = (notice.icon & MB_ICONMASK) == MB_ICONHAND;
    // The lock is taken only once the report is complete, so it covers just the push.
    std::lock_guard<std::mutex> hold(reportsLock);
    waiting.push_back(std::move(report));
    return IDOK;
}

py::object ReportObject(const Report& report) {
    py::dict fields;
    fields["text"] = report.text;
    fields["object_id"] = report.objectID;
    // Both branches are made py::object because a conditional needs one type; -1 reaches Python as
    // None.
    fields["code"] = report.code < 0 ? py::object(py::none()) : py::object(py::int_(report.code));
    fields["error"] = report.error;
    return py::module_::import("types").attr("SimpleNamespace")(**fields);
}

void Deliver(const Report& report) {
    if (handler && !handler->is_none()) {
        (*handler)(ReportObject(report));
        return;
    }
    const std::string line = report.objectID + ": " + report.text;
    // A negative result means the program's warning filters turned the warning into an exception.
    // Python's error is already set then, and the throw carries it on.
    if (PyErr_WarnEx(warningClass, line.c_str(), 1) < 0) throw py::error_already_set();
}

}  // namespace

std::vector<Report> TakeReports() {
    std::lock_guard<std::mutex> hold(reportsLock);
    std::vector<Report> out;
    // The swap empties the queue while the lock is held, and delivery happens after it is
    // released. A handler whose work causes new notices can therefore get through Heard without
    // waiting on its own thread.
    out.swap(waiting);
    return out;
}

void DeliverReports() {
    // The loop runs over what was waiting at the start; reports that come in meanwhile wait for
    // the next call.
    for (const Report& report : TakeReports()) Deliver(report);
}

namespace {

py::object MakeError(PyObject* type, const std::string& text, int code, const std::string& objectID) {
    // The class is called with the text alone, so an OSError subclass does not fill in errno or
    // strerror itself; RaiseFileError sets them afterwards.
    py::object error = py::reinterpret_borrow<py::object>(type)(text);
    error.attr("text") = text;
    error.attr("code") = code < 0 ? py::object(py::none()) : py::object(py::int_(code));
    error.attr("object_id") = objectID.empty() ? py::object(py::none()) : py::object(py::str(objectID));
    return error;
}

}  // namespace

void RaiseError(const std::string& text, int code, const std::string& objectID) {
    py::object error = MakeError(errorClass, text, code, objectID);
    // Python's error must be set before the throw, because error_already_set picks it up when it
    // is constructed.
    PyErr_SetObject(errorClass, error.ptr());
    throw py::error_already_set();
}

void RaiseFileError(const std::string& name, int number) {
    // ENOENT on x.bmp gives a NotFoundError reading "File open error:x.bmp: No such file or
    // directory"; a number other than ENOENT and EISDIR gives a FileError.
    PyObject* type = number == ENOENT ? notFoundClass : number == EISDIR ? directoryClass : fileErrorClass;
    const std::string reason = number == EISDIR ? "is a directory" : std::strerror(number);
    py::object error = MakeError(type, std::string(jErrorText(jErrFileOpen)) + ":" + name + ": " + reason, jErrFileOpen, "");
    error.attr("errno") = number;
    error.attr("strerror") = reason;
    error.attr("filename") = name;
    PyErr_SetObject(type, error.ptr());
    throw py::error_already_set();
}

void RaiseFailure(const std::string& fallback, int fallbackCode) {
    // This takes everything that is waiting, so callers empty the queue before the operation;
    // otherwise an older report would be raised as the reason.
    std::vector<Report> reports = TakeReports();
    if (reports.empty()) RaiseError(fallback, fallbackCode, "");
    // The first report says why; any after it are heard as usual, but the failure wins.
    try {
        for (size_t i = 1; i < reports.size(); ++i) Deliver(reports[i]);
    } catch (py::error_already_set&) {
        PyErr_Clear();
    }
    RaiseError(reports.front().text, reports.front().code, reports.front().objectID);
}

void BindReports(py::module_& m) {
    errorClass = PyErr_NewExceptionWithDoc("quarrow.Error",
                                           "A library call failed: `text` is the library's report (\"File open error:x.bmp\"), "
                                           "`code` its error code (None when not known), `object_id` the reporting object's ID.",
                                           PyExc_Exception, nullptr);
    warningClass = PyErr_NewExceptionWithDoc("quarrow.ReportWarning",
                                             "A report the library made while a scene played, given as a warning when no "
                                             "report handler is set.",
                                             PyExc_UserWarning, nullptr);
    m.add_object("Error", py::handle(errorClass));
    // The failures that are also the system's, so that `except FileNotFoundError` (or OSError)
    // hears them as well as `except quarrow.Error`.
    // Their text stays the library's report, as every Error's is, though errno is set.
    auto both = [](const char* name, const char* doc, PyObject* system) {
        // The library's class comes first among the bases, so errorClass has to exist before this
        // is called.
        py::tuple bases = py::make_tuple(py::handle(errorClass), py::handle(system));
        py::dict methods;
        py::cpp_function text([](py::handle self) { return py::str(py::getattr(self, "text", py::str(""))); });
        // A plain C function stored in a class does not receive self when called on an instance;
        // the instance method wrapper makes it do so. The override is needed because OSError's own
        // __str__ would show errno and strerror once they are set.
        methods["__str__"] = py::reinterpret_steal<py::object>(PyInstanceMethod_New(text.ptr()));
        return PyErr_NewExceptionWithDoc(name, doc, bases.ptr(), methods.ptr());
    };
    notFoundClass = both("quarrow.NotFoundError", "A file that is not there: a quarrow.Error and a FileNotFoundError.",
                         PyExc_FileNotFoundError);
    directoryClass = both("quarrow.DirectoryError", "A directory where a file was needed: a quarrow.Error and an IsADirectoryError.",
                          PyExc_IsADirectoryError);
    fileErrorClass = both("quarrow.FileError", "A file the system would not let be read: a quarrow.Error and an OSError "
                          "(errno and strerror say why).", PyExc_OSError);
    m.add_object("NotFoundError", py::handle(notFoundClass));
    m.add_object("DirectoryError", py::handle(directoryClass));
    m.add_object("FileError", py::handle(fileErrorClass));
    m.add_object("ReportWarning", py::handle(warningClass));
    handler = new py::object(py::none());  // lives as long as the module
    m.def(
        "set_report_handler",
        [](py::object fn) {
            // The old handler is copied out before it is overwritten, so it can be returned and
            // put back later.
            py::object previous = *handler;
            *handler = std::move(fn);
            return previous;
        },
        py::arg("handler"),
        "Sets the callable that hears every report the library makes while nothing waits for it (a scene "
        "playing): it gets an object with text, object_id, code and error. None: Python warnings "
        "(quarrow.ReportWarning). Returns the previous handler.");
    SetNoticeHandler(Heard);
}

}  // namespace qpy
