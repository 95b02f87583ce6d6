// Notices become Python exceptions and warnings.
#include "reports.h"

#include <cstring>
#include <mutex>

#include "core/object.h"
#include "platform/notice.h"

namespace qpy {

namespace {

std::mutex reportsLock;  // notices may come from any thread; Python hears of them on its own
std::vector<Report> waiting;
PyObject* errorClass = nullptr;
PyObject* warningClass = nullptr;
py::object* handler = nullptr;  // null or None: Python warnings

// The library code whose built-in text the report begins with (the longest that fits).
int CodeOf(const std::string& text) {
    int best = -1;
    size_t bestLength = 0;
    for (int code = jErrNone + 1; code <= jErrAudioMix; ++code) {
        const char* known = jErrorText(code);
        const size_t length = std::strlen(known);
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
    report.objectID = notice.caption.compare(0, prefix.size(), prefix) == 0 ? notice.caption.substr(prefix.size()) : notice.caption;
    report.code = CodeOf(notice.text);
    report.error = (notice.icon & MB_ICONMASK) == MB_ICONHAND;
    std::lock_guard<std::mutex> hold(reportsLock);
    waiting.push_back(std::move(report));
    return IDOK;
}

py::object ReportObject(const Report& report) {
    py::dict fields;
    fields["text"] = report.text;
    fields["object_id"] = report.objectID;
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
    if (PyErr_WarnEx(warningClass, line.c_str(), 1) < 0) throw py::error_already_set();
}

}  // namespace

std::vector<Report> TakeReports() {
    std::lock_guard<std::mutex> hold(reportsLock);
    std::vector<Report> out;
    out.swap(waiting);
    return out;
}

void DeliverReports() {
    for (const Report& report : TakeReports()) Deliver(report);
}

void RaiseError(const std::string& text, int code, const std::string& objectID) {
    py::object error = py::reinterpret_borrow<py::object>(errorClass)(text);
    error.attr("text") = text;
    error.attr("code") = code < 0 ? py::object(py::none()) : py::object(py::int_(code));
    error.attr("object_id") = objectID.empty() ? py::object(py::none()) : py::object(py::str(objectID));
    PyErr_SetObject(errorClass, error.ptr());
    throw py::error_already_set();
}

void RaiseFailure(const std::string& fallback, int fallbackCode) {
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
    m.add_object("ReportWarning", py::handle(warningClass));
    handler = new py::object(py::none());  // lives as long as the module
    m.def(
        "set_report_handler",
        [](py::object fn) {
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
