/*
 * Checks script arguments and passes them on to the font table, which makes a font from a sprite
 * or swaps one in for an existing font. The add forms test the sprite themselves; the replace
 * forms share CanReplace. A refused add answers -1 and a refused replace 0, so callers must not
 * test both alike.
 */
#include "draw/text/builtins_sprite_font.h"

#include "assets/font_table.h"
#include "assets/sprites/sprite_table.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/value.h"

namespace {

// Shared by the two add forms.
constexpr const char* kNoSprite = "Trying to create font from non-existing sprite.";

// The replace forms check the font, then the sprite; a report that returns goes on to the sprite.
bool CanReplace(RValue* result, const RValue* args) {
    if (!Font_Exists(ArgGetInt32(args, 0))) ReportRuntimeError("Trying to replace non-existing font.");
    if (Sprite_Exists(ArgGetInt32(args, 1))) return true;
    RValue_SetRealAndReport(result, 0, "Trying to replace font from non-existing sprite.");
    return false;
}

} // namespace

BUILTIN(F_FontAddSprite, 4) {
    const int32_t sprite = ArgGetInt32(args, 0);
    if (!Sprite_Exists(sprite)) return RValue_SetRealAndReport(result, -1, "%s", kNoSprite);
    RValue_SetReal(result, Font_AddSprite(sprite, ArgGetInt32(args, 1), ArgGetBool(args, 2), ArgGetFloat(args, 3)));
}

// Takes a string at argument 1 where F_FontAddSprite takes a number; the remaining arguments
// match.
BUILTIN(F_FontAddSpriteExt, 4) {
    const int32_t sprite = ArgGetInt32(args, 0);
    if (!Sprite_Exists(sprite)) return RValue_SetRealAndReport(result, -1, "%s", kNoSprite);
    RValue_SetReal(result, Font_AddSpriteExt(sprite, ArgGetString(args, 1), ArgGetBool(args, 2), ArgGetFloat(args, 3)));
}

// The font id comes first, so the sprite and its settings sit one place later than in the add
// forms.
BUILTIN(F_FontReplaceSprite, 5) {
    // CanReplace has already written the result when it returns false.
    if (!CanReplace(result, args)) return;
    RValue_SetReal(result, Font_ReplaceSprite(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                              ArgGetBool(args, 3), ArgGetFloat(args, 4)));
}

BUILTIN(F_FontReplaceSpriteExt, 5) {
    if (!CanReplace(result, args)) return;
    RValue_SetReal(result, Font_ReplaceSpriteExt(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetString(args, 2),
                                                 ArgGetBool(args, 3), ArgGetFloat(args, 4)));
}
