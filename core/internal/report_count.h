// The number of reports the library's objects have made so far, so that code handing a task to
// another object can tell whether that object has already said why the task failed.
#pragma once

#include <cstdint>

uint32_t jReportsMade();
