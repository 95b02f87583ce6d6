/// \file
/// One colour table for every picture on a stage. It lives with the sprites, the lowest folder
/// that sees both the director and the images.
#pragma once

#include <span>

#include "bitmap/bitmap.h"
#include "image/image.h"
#include "render/director.h"

/// Gives the director one colour table that serves every picture shown on it and makes each
/// picture draw translated into it. The table always holds the colour of the director's
/// background renderer, black and white, and the colours of the solids (jRenderSolid) in the
/// director's list, up to 16 of them, where there is room: with the colours the pictures show
/// exactly when they all fit, else with a median cut of all the pictures' colours weighted by how
/// many pixels show each (jMakeColorTable). Pictures of so many colours that only they fit leave
/// the solids out (those show the nearest entry). A video (jImageAVI) counts the pixels of its
/// first frame (a palette video its table's colours, each once). A frame list (jImageBitmap) counts the pixels of every frame, a bitmap its pixels (transparent
/// pixels are not counted), another image each colour of its current table once (its frames are
/// not decoded for it), or the pixels of its current frame when it has no table. When every
/// frame of the frame lists and every bitmap has one and the same 256-entry table, and the
/// background's colour, black, white and the solids' colours are in it, that table is the
/// stage's as it is: each picture shows exactly and draws untranslated.
///
/// Each image is set to translate (SetTranslate(1)), so it hands no table of its own to the
/// director, and each bitmap's blits translate (SetTranslate(1)). A reader of still pictures
/// cannot translate and draws as it is: show BMP, PCX, DCX and true-colour pictures through a
/// frame list, as jSpriteImage(fileName) does. Palette animation and fades work on the table
/// as on any director colours.
///
/// Call it once the pictures of a stage are known, best before their sprites are added (a
/// sprite added first may hand its own colours over meanwhile), and again when they change
/// (after a transition, for the to-picture alone, which then gets its own colours back).
/// `keep` are colours that must show exactly beside the pictures' (those of text drawn on the
/// stage): the table holds them, after the background's, black and white, whatever else fits.
/// Returns the number of entries the table uses; 0 when nothing was done (no director).
int jSetStageColors(jDirector* director, std::span<jImage* const> images, std::span<jBitmap* const> bitmaps = {},
                    std::span<const RGBQUAD> keep = {});
