// The sprite kinds PickSprite knows, by object ID, and how each is asked for a picked sprite.
#include "sprite/internal/sprite_pick.h"

#include "render/render_list.h"
#include "sprite/sprite_group.h"
#include "sprite/sprite_image.h"
#include "sprite/sprite_text.h"

namespace {

// A sprite that answers for itself: picked unless the area under the pick is transparent.
template <class Kind>
jSprite* PickOpaque(jRenderer* r, const RECT& pick, int, int, int, int) {
    auto* sprite = dynamic_cast<Kind*>(r);
    if (!sprite) return nullptr;
    RECT local{int16_t(pick.left - r->rect.left), int16_t(pick.top - r->rect.top), int16_t(pick.right - r->rect.left),
               int16_t(pick.bottom - r->rect.top)};
    return sprite->IsTransparentColor(&local) == 0 ? sprite : nullptr;
}

// A sprite holding others: its own PickSprite searches its members.
template <class Kind>
jSprite* PickMembers(jRenderer* r, const RECT&, int x, int y, int w, int h) {
    auto* holder = dynamic_cast<Kind*>(r);
    return holder ? holder->PickSprite(x, y, w, h) : nullptr;
}

struct PickKind {
    char id[5];
    jRenderList::SpritePicker pick;
};

const PickKind pickKinds[] = {
    {"SIMG", PickOpaque<jSpriteImage>},
    {"SGDI", PickOpaque<jSpriteImage>},
    {"STXT", PickOpaque<jSpriteText>},
    {"SGRP", PickMembers<jSpriteGroup>},
    {"SFX ", PickMembers<jSpriteGroup>},  // a transition sprite is a group of its two sprites
};

}  // namespace

jSprite* PickSpriteFrom(jRenderer* r, const RECT& pick, int x, int y, int w, int h) {
    for (const PickKind& kind : pickKinds)
        if (r->HasObjectID(kind.id)) return kind.pick(r, pick, x, y, w, h);
    return nullptr;
}

void InstallSpritePicker() { jRenderList::SetSpritePicker(PickSpriteFrom); }
