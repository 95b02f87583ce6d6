// How PickSprite looks into the renderers of the sprite layer: one table row per sprite kind.
#pragma once

#include "platform/types.h"

class jRenderer;
class jSprite;

// The sprite that renderer `r` shows inside `pick` (director coordinates; (x, y, w, h) is the
// pick as asked of the list), or null to go on below it. The kind is told by object ID, and a
// renderer claiming an ID without being of that class is passed over, as are unknown IDs.
//
// A sprite class joins with one row in the table of sprite/sprite_pick.cpp (and its include):
//   {"SIMG", PickOpaque<jSpriteImage>},   // itself, where IsTransparentColor(local rect) is 0
//   {"SGRP", PickMembers<jSpriteGroup>},  // whatever its own PickSprite(x, y, w, h) returns
jSprite* PickSpriteFrom(jRenderer* r, const RECT& pick, int x, int y, int w, int h);

// Makes the render list ask PickSpriteFrom; every sprite's constructor calls it.
void InstallSpritePicker();
