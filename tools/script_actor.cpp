/*
 * Loads a sprite script, drives an invisible sprite with it and draws a small marker where that
 * sprite stands. StartScriptShow places the actor, has Load split the file into captions and a
 * compiled script, then hands both to a ScriptShow, which puts them on the stage. Use counts
 * decide who deletes a sprite: actor, marker and captions each carry one count for their owner
 * here.
 */
#include "tools/script_actor.h"

#include <algorithm>
#include <cstdio>

#include "core/file.h"
#include "core/rect.h"
#include "platform/notice.h"
#include "tools/play_options.h"

ScriptActor::ScriptActor() : marker(nullptr) {
    interval = DefaultInterval;
    // With MarkerSize 12 this is 6, so the square runs from -6 to 6 around the position.
    constexpr int16_t half = MarkerSize / 2;
    rect = hitRect = RECT{-half, -half, half, half};
    marker = new jRenderSolid(&rect);
    marker->SetColor(255, 230, 0);
    marker->zLevel = 32000;  // over the demo's tiles, however often they are re-ordered
    marker->SetHitDepth(marker->hitDepth);
    marker->hitMask = 0;
    ++marker->useCount;
}

ScriptActor::~ScriptActor() {
    if (marker->renderList) marker->renderList->Remove(marker);
    if (--marker->useCount == 0) delete marker;
}

bool ScriptActor::Load(const char* path, std::vector<Caption>& captions, std::string& problem) {
    jFile file;
    if (!file.Open(path, jOpenRead)) return false;  // the file reports why
    std::string text;
    char block[4096];
    // Full reads stop after 256 blocks, exactly 1 << 20 bytes; a zero or negative result ends the
    // loop sooner.
    for (long n; text.size() < MaxScriptBytes && (n = file.Read(block, sizeof block)) > 0;) text.append(block, size_t(n));
    file.Close();
    if (!TakeCaptions(text, captions, problem)) return false;
    // Ends the last line even when the file does not.
    text += '\n';
    jFile script;
    if (!script.Open(text.data(), long(text.size()))) return false;
    const int compiled = LoadFromScript(&script);
    script.Close();
    // A file with captions alone still counts as loaded.
    return compiled != 0 || !captions.empty();
}

void ScriptActor::Move(int x, int y, int z) {
    jSprite::Move(x, y, z);
    PlaceMarker();
}

void ScriptActor::Show() {
    jSprite::Show();
    PlaceMarker();
}

void ScriptActor::Hide() {
    jSprite::Hide();
    PlaceMarker();
}

void ScriptActor::PlaceMarker() {
    // While hidden the target stays empty, so a Move cannot bring the marker back before Show.
    const RECT target = (flags & jSpriteHidden) ? RECT{0, 0, 0, 0} : rect;
    if (marker->rect == target) return;
    // Invalidated before and after the change, so that both the old place and the new one are
    // repainted.
    if (marker->director) marker->director->Invalidate(&marker->rect, 1, 0);
    marker->rect = marker->hitRect = target;
    if (marker->director) marker->director->Invalidate(&marker->rect, 1, 0);
}

ScriptShow::ScriptShow(jDirector& director, ScriptActor* shown) : stage(director), actor(shown) {
    ++actor->useCount;  // held here as well, so that the list never deletes it
    stage.Add(actor->marker);
    stage.Add(actor);
}

void ScriptShow::AddCaption(const Caption& caption) {
    jTextStyle style;
    style.size = caption.size;
    // Size 48 gives an offset of 3; anything under 32 gives 1.
    style.shadowX = style.shadowY = std::max(1, caption.size / 16);  // readable over any picture
    auto* text = new jSpriteText(caption.words.c_str(), style);
    text->Move(caption.x, caption.y, 32000);  // over the scene, as the marker is
    ++text->useCount;
    captions.push_back(text);
    stage.Add(text);
}

ScriptShow::~ScriptShow() {
    for (jSpriteText* text : captions) {
        stage.Remove(text);
        if (--text->useCount == 0) delete text;
    }
    stage.Remove(actor);
    // The marker leaves its list in the actor's destructor.
    if (--actor->useCount == 0) delete actor;  // stops and releases its sounds
}

std::unique_ptr<ScriptShow> StartScriptShow(jDirector& stage, const PlayOptions& options) {
    auto* actor = new ScriptActor;
    actor->Move(stage.width / 2, stage.height / 2, 0);
    // An unchanged count after a failed Load means nothing was reported yet.
    const unsigned notices = NoticeCount();
    std::vector<Caption> captions;
    std::string problem;
    if (!actor->Load(options.script.c_str(), captions, problem)) {
        // A file that could not be opened or read has said so, naming itself.
        if (!problem.empty())
            std::fprintf(stderr, "quarrow-play: %s: %s\n", options.script.c_str(), problem.c_str());
        else if (NoticeCount() == notices)
            std::fprintf(stderr, "quarrow-play: %s gives no script\n", options.script.c_str());
        // Not on the stage yet, so it is deleted directly.
        delete actor;
        return nullptr;
    }
    auto show = std::make_unique<ScriptShow>(stage, actor);
    for (const Caption& caption : captions) show->AddCaption(caption);
    return show;
}
