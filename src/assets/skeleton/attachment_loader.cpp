/*
 * Builds a region attachment from an atlas region found by name, at the region's original size.
 */
#include "assets/skeleton/attachment_loader.h"

#include "assets/skeleton/sk_runtime.h"

SkRegionAttachment* SkAtlasAttachmentLoader_NewRegion(SkAtlas* atlas, const char* name, const char* path) {
    if (path == nullptr) path = name;
    SkAtlasRegion* region = SkAtlas_FindRegion(atlas, path);
    if (region == nullptr) {
        Sk_ReportError(nullptr, 0, "Region not found: %s", path != nullptr ? path : "");
        return nullptr;
    }
    SkRegionAttachment* attachment = SkNew<SkRegionAttachment>();
    attachment->name = name != nullptr ? name : "";
    // Path can't be null here, as a null name finds no region.
    attachment->path = path;
    attachment->width = static_cast<float>(region->originalWidth);
    attachment->height = static_cast<float>(region->originalHeight);
    SkRegionAttachment_SetRegion(attachment, region);
    // Needs the size and region set first, since the corners come from both.
    SkRegionAttachment_UpdateOffset(attachment);
    return attachment;
}
