#pragma once

#include "script/builtins/builtin_functions.h"

// asset_get_index (name): the index of the first asset of that name (Asset_FindByName), -1 when
// none.
BuiltinRoutine F_AssetGetIndex;
// asset_get_type (name): that asset's kind, -1 when none.
BuiltinRoutine F_AssetGetType;

