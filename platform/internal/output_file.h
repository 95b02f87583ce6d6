// Opening a file to write the player's and the library's outputs (a sound capture, a
// snapshot) without waiting on it: a FIFO nobody reads is refused at once rather than blocking
// in open(), and what the system said is kept.
#pragma once

#include <cstdio>

// The file at `path` created or emptied for writing ("wb"), or null with `error` set to the
// system's reason (ENXIO: a FIFO or device with no reader).
std::FILE* OpenOutputFile(const char* path, int* error);
