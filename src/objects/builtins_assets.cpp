/*
 * Both routines make the same search by name; one returns the index found, the other the kind
 * written beside it.
 */
#include "objects/builtins_assets.h"

#include "objects/asset_names.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"

BUILTIN(F_AssetGetIndex, 1) {
    int32_t kind = -1;
    RValue_SetReal(result, Asset_FindByName(ArgGetString(args, 0), &kind));
}

BUILTIN(F_AssetGetType, 1) {
    int32_t kind = -1;
    RValue_SetReal(result, Asset_FindByName(ArgGetString(args, 0), &kind) >= 0 ? kind : -1);
}
