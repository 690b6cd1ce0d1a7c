/*
 * Copies one set of run values between the live state and a SavedRunValues record, in both
 * directions. Get and Set cover the same fields, partly in the engine state and partly in the room
 * draw values, so a field added to one belongs in the other as well. Callers reach the functions
 * through a single constant table, which also offers a way to zero the transition kind alone.
 */
#include "game/registrars/saved_run_values.h"

#include "game/engine_state.h"
#include "objects/objects_hooks.h"
#include "script/values/ref_string.h"
#include "system/window/room_draw_values.h"

namespace {

std::string CaptionText(const RefString* caption) {
    // A null caption and one without text both read as "", so the difference is lost: after Set, a
    // caption that was null is an empty RefString.
    return caption != nullptr && caption->text != nullptr ? caption->text : "";
}

// A caption read back is a new text in the caption's place, an empty one included.
void TakeCaption(RefString** caption, const std::string& text) {
    // The new text exists before the old one is released, so the slot goes straight from one to
    // the other; a null slot has nothing to release.
    RefString* made = RefString_Create(text.c_str());
    if (*caption != nullptr) RefString_Release(*caption);
    *caption = made;
}

void Get(SavedRunValues* out) {
    const EngineState& e = g_EngineState;
    out->transitionKind = e.transitionKind;
    out->score = e.score;
    out->showScore = e.showScore;
    out->showScoreSet = e.showScoreAssigned;
    out->captionScore = CaptionText(e.captionScore);
    out->lives = e.lives;
    out->showLives = e.showLives;
    out->captionLives = CaptionText(e.captionLives);
    out->health = e.health;
    out->showHealth = e.showHealth;
    out->captionHealth = CaptionText(e.captionHealth);
    out->cursorSprite = RoomDraw_Values().cursorSprite;
    out->cursorFrame = RoomDraw_Values().cursorFrame;
    out->drawEvents = RoomDraw_Values().drawingEnabled;
}

void Set(const SavedRunValues& values) {
    EngineState& e = g_EngineState;
    e.transitionKind = values.transitionKind;
    e.score = values.score;
    e.showScore = values.showScore;
    e.showScoreAssigned = values.showScoreSet;
    TakeCaption(&e.captionScore, values.captionScore);
    e.lives = values.lives;
    e.showLives = values.showLives;
    TakeCaption(&e.captionLives, values.captionLives);
    e.health = values.health;
    e.showHealth = values.showHealth;
    TakeCaption(&e.captionHealth, values.captionHealth);
    RoomDraw_Values().cursorSprite = values.cursorSprite;
    RoomDraw_Values().cursorFrame = values.cursorFrame;
    RoomDraw_Values().drawingEnabled = values.drawEvents;
}

void ClearTransition() { g_EngineState.transitionKind = 0; }

constexpr RunValueAccess kAccess{Get, Set, ClearTransition};

} // namespace

const RunValueAccess* SavedRunValues_Access() { return &kAccess; }
