// Reading a file, or its first bytes, in one call: the one way platform services that take a
// whole file (MIDI songs, resources, SoundFont checks) read it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class FileRead {
    Read,         // the bytes are in
    Missing,      // cannot be opened (problem: the system's reason)
    NotRegular,   // a directory, device, FIFO or socket: never read, as it could block or never end
    TooLarge,     // larger than the limit allows
    OutOfMemory,  // no room for the bytes
    Unreadable,   // a read failed part way
};

// Reads the file at `name` into `bytes`: the whole file when `whole`, where a file larger than
// `limit` is TooLarge; otherwise at most its first `limit` bytes. `problem` gets
// "name: reason" for anything but Read, and errno the system's reason (EISDIR for a directory,
// ENODEV for another file that is not regular).
FileRead ReadFileBytes(const char* name, size_t limit, bool whole, std::vector<unsigned char>* bytes,
                       std::string* problem);
