/*
 * Script functions that create nine-slice settings, hand out the ones a sprite holds, and attach
 * or detach them. The getter and the setter first check the argument count and look up the sprite,
 * then may change its settings pointer. Only a changed pointer leads to
 * NineSlice_SpriteBoxesChanged, so a plain read marks no boxes.
 */
#include "assets/sprites/builtins_nine_slice.h"

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

namespace {

// The sprite the first argument names; null, after the console line, when there is none.
CSprite* SpriteArgument(const RValue* args) { return Sprite_DataOrSay(ArgGetInt32(args, 0)); }

bool IsNumber(const RValue* value) {
    switch (RValue_Kind(value)) {
        case KIND_NUMBER:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL: return true;
        default: return false;
    }
}

} // namespace

BUILTIN(F_SpriteNinesliceCreate, 0) { RValue_SetObject(result, new CNineSliceData()); }

BUILTIN(F_SpriteGetNineslice, 1) {
    if (!Builtin_HasArguments(argc, 1, 1, "Invalid number of arguments to %s() - should be 1 argument")) return;
    CSprite* sprite = SpriteArgument(args);
    if (sprite == nullptr) return RValue_SetReal(result, -1);
    // Default settings attached here are disabled, yet a box takes their rules from now on.
    const bool attaches = sprite->m_nineSlice == nullptr;
    RValue_SetObject(result, NineSlice_ForSprite(sprite));
    if (attaches) NineSlice_SpriteBoxesChanged(ArgGetInt32(args, 0));
}

BUILTIN(F_SpriteSetNineslice, 2) {
    if (!Builtin_HasArguments(argc, 2, 2, "Invalid number of arguments passed to %s() - should be 2 arguments"))
        return;
    // This -1 is the result on the paths below, a successful attach included, so a script cannot
    // tell success from it.
    RValue_SetReal(result, -1);
    CSprite* sprite = SpriteArgument(args);
    if (sprite == nullptr) return;
    const RValue* value = &args[1];
    const bool attaches = RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr &&
                          value->obj->m_kind == OBJECT_KIND_NINE_SLICE;
    // Detaching takes exactly -1 in a numeric kind. IsNumber comes first, so ArgGetReal sees no
    // string or undefined here.
    if (!attaches && !(IsNumber(value) && ArgGetReal(args, 1) == -1.0)) {
        OutputConsole->Output("Invalid second argument passed to %s() - should be a nineslice object\n",
                              CurrentBuiltinName);
        return;
    }
    // Attaching the settings the sprite already holds leaves the pointer equal, and no box is
    // marked.
    const CNineSliceData* before = sprite->m_nineSlice;
    sprite->SetNineSlice(attaches ? static_cast<CNineSliceData*>(value->obj) : nullptr);
    if (sprite->m_nineSlice != before) NineSlice_SpriteBoxesChanged(ArgGetInt32(args, 0));
}
