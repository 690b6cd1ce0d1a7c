#pragma once

#include "script/builtins/builtin_functions.h"

// The asset tag built-ins. tag_get_asset_ids (tags, kind) and tag_get_assets (tags) answer the
// assets that carry one of the tags. The asset_*_tags built-ins name an asset by its name, or by
// its index with the asset-type argument after the others (one argument more than registered);
// a wrong count or an index without that argument is a runtime error, and a tag list that is
// neither a string nor an array of strings prints its complaint and answers 0.

// asset_get_tags (asset, [type]): the asset's tags in the order they were added (a removal moves
// the last tag into its place); an empty array for an asset without tags.
BuiltinRoutine F_AssetGetTags;
// asset_add_tags (asset, tags, [type]): 1 when a tag was added.
BuiltinRoutine F_AssetAddTags;
// asset_remove_tags (asset, tags, [type]): 1 when a tag was removed.
BuiltinRoutine F_AssetRemoveTags;
// asset_has_tags (asset, tags, [type]): 1 when the asset carries every tag.
BuiltinRoutine F_AssetHasTags;
// asset_has_any_tag (asset, tags, [type]): 1 when it carries one of them.
BuiltinRoutine F_AssetHasAnyTag;
// asset_clear_tags (asset, [type]): 1 when the asset had tags to clear.
BuiltinRoutine F_AssetClearTags;

// Registers the asset tag built-ins in their fixed order: tag_get_asset_ids, tag_get_assets, then
// the asset_*_tags family. Part of the resource family's registration.
void RegisterTagFunctions();
