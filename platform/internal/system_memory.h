// The machine's physical memory, for limits that must not promise more than there is.
#pragma once

#include <cstdint>

// Bytes of physical memory; UINT64_MAX when the system does not say.
uint64_t PhysicalMemoryBytes();
