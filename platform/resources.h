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

HINSTANCE CreateResourceModule(const char* moduleName);
///@{
/// Returns null when the directory does not exist or strings.txt cannot be parsed.
HINSTANCE LoadResourceModule(const char* directory);
void FreeResourceModule(HINSTANCE module);
///@}

void AddStringResource(HINSTANCE module, UINT id, std::string_view text);
void AddDataResource(HINSTANCE module, const char* type, const char* name, const void* data,
                     size_t size);

///@{
/// The module of the library itself.
HINSTANCE GetLibraryModule();
const char* GetModuleName(HINSTANCE module);
///@}

/// Copies string `id` into `buffer` (at most size - 1 characters plus a terminator) and returns
/// the number of characters copied; 0 when there is no such string or no room.
int LoadString(HINSTANCE module, UINT id, char* buffer, int size);

///@{
/// Names and types are compared without regard to case.
HRSRC FindResource(HINSTANCE module, const char* name, const char* type);
HGLOBAL LoadResource(HINSTANCE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HINSTANCE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);
///@}
