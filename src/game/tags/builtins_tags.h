#pragma once

// Registers the asset tag built-ins in their fixed order: tag_get_asset_ids, tag_get_assets, then
// the asset_*_tags family, which answers that it is not available until the sequences subsystem
// brings it. Part of the resource family's registration.
void RegisterTagFunctions();
