// File names that scripts give: what a sprite script's WAVEFILE and an image script's FILE open.
#pragma once

#include <string>

// The file a script names, trailing blanks dropped: as written when it can be read so, else the
// same relative name beside the script (scripts name their files as they lie next to them,
// wherever the program was started). Nothing is reported; a name found nowhere comes back as
// written, for its reader to say why it cannot be opened.
std::string NameBesideScript(const char* written, size_t length, const char* scriptName);

// Whether the file exists and can be read as a regular file (nothing is reported).
bool ScriptFileReadable(const std::string& name);
