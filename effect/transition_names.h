/// \file
/// The transitions by name, as a host program or a user spells them: a type name ("wipe") and
/// path names joined with '+' ("left+up"). The one table of these names in the library.
#pragma once

#include <span>
#include <string>

#include "effect/effect.h"

/// One name and the value it stands for (a jFXType, or a jFXPath bit).
struct jFXName {
    const char* name;  ///< lower case, e.g. "splitblind", "right"
    int value;         ///< the jFXType or the jFXPath bit
};

/// The transition types by name, in the order of their values (the random type is not named).
std::span<const jFXName> FXTypeNames();
/// The path bits by name: left, right, up, down, horizontal, vertical.
std::span<const jFXName> FXPathNames();
/// The names of a table joined by ", ", for help texts.
std::string FXNameList(std::span<const jFXName> names);

/// Reads "TYPE[:PATH]": a type name and, after a colon, path names joined with '+' (no path:
/// 0, drawn at random). Names are exact and lower case. False when a name is unknown or empty;
/// `unknown` (may be null) then holds that name and `inPath` (may be null) whether it was a
/// path's. Reports nothing.
bool ParseFXName(const std::string& text, jFXType* type, jFXPath* path, std::string* unknown = nullptr,
                 bool* inPath = nullptr);
