/// \file
/// The picture formats by file extension: which reader opens a file. Nothing else in the
/// library or its tools decides a picture's format.
#pragma once

#include <new>
#include <span>

#include "image/image.h"

/// One row of the picture format table.
struct jImageFormat {
    const char* extension;  ///< compared with jFile::ExtensionCmp: case-blind, "scene.bmp 10" is BMP
    jImage* (*create)();    ///< a new, unopened reader; null when memory fails
    bool factory;           ///< one of the frame-list factory's own names, tried first (false: a further name, tried after them)
    bool sound = false;     ///< the reader plays a sound track with its frames
    bool translates = false;  ///< SetTranslate maps its frames to the target's colours
};

/// A new, unopened reader of class Reader: what a row's `create` is.
template <class Reader>
jImage* NewImageReader() {
    return new (std::nothrow) Reader;
}

/// Every row, in the order they are tried (and NewImage tries them). A reader joins with one row
/// in image/image_formats.cpp (and the include of its header), at its place in that order:
///   {"GIF", NewImageReader<jImageGIF>, true},
std::span<const jImageFormat> ImageFormats();

/// The first row whose extension is that of `name`, or null; `factoryOnly`: only the frame-list
/// factory's own names. Reports nothing.
const jImageFormat* FindImageFormat(const char* name, bool factoryOnly = false);

/// A new, unopened reader for `name` by its extension; null when no row takes the extension or
/// memory fails. Reports nothing: the caller says what a missing reader means to it.
jImage* CreateImageReader(const char* name, bool factoryOnly = false);
