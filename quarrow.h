// Everything an application needs from the library.
#pragma once

#include "core/object.h"
#include "core/file.h"
#include "bitmap/bitmap.h"
#include "render/renderer.h"
#include "render/render_solid.h"
#include "render/director.h"
#include "sprite/sprite.h"
#include "sprite/script.h"
#include "platform/window.h"
#include "platform/window_display.h"
#include "platform/sdl_display.h"
#include "platform/snapshot.h"
#include "audio/audio.h"
