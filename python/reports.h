// The library's reports in Python: a failed call raises quarrow.Error with the report's text
// and code; reports that come while nothing waits for them (a scene playing) go to the
// program's handler, by default Python's warnings. No report ever shows a message box.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace qpy {

namespace py = pybind11;

struct Report {
    std::string text;     // "File open error:tile.bmp"
    std::string objectID; // "IBMP"
    int code;             // the jError whose text begins the report, or -1
    bool error;           // a stop report (else a warning)
};

// Installs the notice handler and makes quarrow.Error, quarrow.ReportWarning and
// set_report_handler in the module.
void BindReports(py::module_& m);

// The reports made since the last call, in order.
std::vector<Report> TakeReports();

// Hands the waiting reports to the program's handler; what the handler raises propagates.
void DeliverReports();

// Raises quarrow.Error from the first report made since the last TakeReports (the others go
// to the handler), or with `fallback` when there is none.
[[noreturn]] void RaiseFailure(const std::string& fallback, int fallbackCode = -1);
[[noreturn]] void RaiseError(const std::string& text, int code, const std::string& objectID);
// Raises the quarrow.Error that is also the OSError of `error` (errno): NotFoundError (a
// FileNotFoundError), DirectoryError (an IsADirectoryError), else FileError (an OSError),
// with the text "File open error:NAME: reason" and errno, strerror and filename set.
[[noreturn]] void RaiseFileError(const std::string& name, int error);

}  // namespace qpy
