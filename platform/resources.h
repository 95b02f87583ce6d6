/// \file
/// Modules and their resources: string tables and named data resources.
///
/// A module (HINSTANCE) is either built in code (CreateResourceModule plus the Add* calls) or
/// loaded from a resource directory (LoadResourceModule):
/// - `DIR/strings.txt`: one string per line, `ID TEXT`; lines starting with `#` and blank lines
///   are ignored; the text may use `\n`, `\t`, `\\` and `\0` (a text that begins with `\0`
///   silences a message).
/// - `DIR/TYPE/NAME`: one file per data resource, e.g. `PALETTE/default`.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/types.h"

/// An empty module built in code, named `moduleName`; free it with FreeResourceModule.
HINSTANCE CreateResourceModule(const char* moduleName);
/// A module read from a resource directory. Returns null when the directory does not exist or
/// strings.txt cannot be parsed.
HINSTANCE LoadResourceModule(const char* directory);
/// Frees a module (the library's own is kept).
void FreeResourceModule(HINSTANCE module);

/// Adds (or replaces) string `id` of a module built in code.
void AddStringResource(HINSTANCE module, UINT id, std::string_view text);
/// Adds a data resource of `type` and `name` holding a copy of `size` bytes at `data`.
void AddDataResource(HINSTANCE module, const char* type, const char* name, const void* data,
                     size_t size);

/// The module of the library itself.
HINSTANCE GetLibraryModule();
/// A module's name ("" for null).
const char* GetModuleName(HINSTANCE module);

/// Copies string `id` into `buffer` (at most size - 1 characters plus a terminator) and returns
/// the number of characters copied; 0 when there is no such string or no room.
int LoadString(HINSTANCE module, UINT id, char* buffer, int size);

/// The data resource of `type` and `name`, or null. Names and types are compared without
/// regard to case.
HRSRC FindResource(HINSTANCE module, const char* name, const char* type);
/// The resource's data (read from its file the first time); null when it cannot be read.
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
/// The address of loaded data (valid, if empty, for an empty resource); null for none.
void* LockResource(HGLOBAL data);
/// The resource's size in bytes; 0 when it cannot be told.
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
/// Nothing to do: the data lives with its module. TRUE.
BOOL FreeResource(HGLOBAL data);
