#pragma once

#include "assets/skeleton/atlas.h"
#include "assets/skeleton/attachments.h"

// A region attachment named name showing the atlas region path (name when null), sized as the
// region, its offsets made; null with the error reported when the atlas has no such region.
SkRegionAttachment* SkAtlasAttachmentLoader_NewRegion(SkAtlas* atlas, const char* name, const char* path);
