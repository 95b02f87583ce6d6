// What a WebAssembly build under node cannot do (threads, FIFOs, files past 4 GiB, limits on a
// process's resources, redirected descriptors, devices): the tests that need it say which and
// are skipped there; natively the line does nothing.
#pragma once

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define QUARROW_SKIP_IN_WASM(why) GTEST_SKIP() << "not in WebAssembly: " << (why)
#else
#define QUARROW_SKIP_IN_WASM(why) static_cast<void>(0)
#endif
