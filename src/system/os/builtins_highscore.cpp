/*
 * Exposes the high-score table to scripts and draws it as ten rows through the text-drawing hook.
 * Missing names become empty text.
 */
#include "system/os/builtins_highscore.h"

#include "objects/saves/high_scores.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "system/system_hooks.h"

#include <cstdio>

BUILTIN(F_HighscoreAdd, 2) { Highscore_Add(ArgGetString(args, 0), ArgGetInt32(args, 1)); }

BUILTIN(F_HighscoreClear, 0) { Highscore_Clear(); }

BUILTIN(F_HighscoreName, 1) {
    const char* name = Highscore_GetName(ArgGetInt32(args, 0));
    RValue_SetString(result, name != nullptr ? name : "");
}

BUILTIN(F_HighscoreValue, 1) { RValue_SetReal(result, Highscore_GetValue(ArgGetInt32(args, 0))); }

bool Highscore_DrawTable(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const HighscoreTextDrawing* text = SystemHooks_Get().highscoreText;
    if (text == nullptr) return false;
    // Integer division gives the row height: y1 0 and y2 205 give step 20, so place 10 starts at
    // 180. The 64-bit subtraction cannot overflow for far-apart coordinates.
    const int64_t step = (static_cast<int64_t>(y2) - y1) / 10;
    for (int32_t place = 1; place <= 10; ++place) {
        const auto y = static_cast<float>(y1 + step * (place - 1));
        const char* name = Highscore_GetName(place);
        text->draw(static_cast<float>(x1), y, name != nullptr ? name : "");
        char score[16];
        std::snprintf(score, sizeof score, "%d", Highscore_GetValue(place));
        // Subtracting the text's width makes each score end at x2, while names start at x1.
        text->draw(static_cast<float>(static_cast<int64_t>(x2) - text->width(score)), y, score);
    }
    return true;
}

BUILTIN(F_DrawHighscore, 4) {
    if (!Highscore_DrawTable(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3)))
        ReportRuntimeError("draw_highscore: no text drawing is available");
}
