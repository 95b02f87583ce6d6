// Everything an application needs from the library.
#pragma once

#include "core/object.h"
#include "core/file.h"
#include "bitmap/bitmap.h"
#include "audio/audio.h"
