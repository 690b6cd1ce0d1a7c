#pragma once

#include <cstdint>

struct RefString;

// The engine-wide values that every pass of the program starts from (`InitEngineState`, run by
// `InitSubsystems`) and gives back at its end (`ResetEngineState`). The built-in variables, the
// frame loop and the room draw read them. The application surface's values and the room draw's
// (view_current, the cursor, the drawing switch, the frame counter) stand on the window floor
// (system/window/app_surface.h, system/window/room_draw_values.h), which the start of a pass resets too.
struct EngineState {
    RefString* captionHealth; // "Health: ", count 1
    RefString* captionScore;  // none
    RefString* captionLives;  // none
    bool quitReceived;
    int32_t transitionKind;
    int32_t score;
    bool showScore;
    bool showScoreAssigned; // the game set show_score itself
    int32_t lives;
    bool showLives;
    bool showHealth;
    double health;
    int64_t startTime;    // seconds since 1970 when the package was loaded
};

extern EngineState g_EngineState;

// Sets every value above to its start value, and the run status's per-pass values too.
void InitEngineState();
// Frees the captions, zeroes the game id words, resets the application-surface values, and lets go of the global
// object and the container of engine-held objects, so that the next pass builds its own.
void ResetEngineState();
