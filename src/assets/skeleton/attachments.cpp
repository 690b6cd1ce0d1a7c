/*
 * Works out where attachments lie on their texture page and in the world. For regions,
 * SkRegionAttachment_SetRegion gives the UVs and SkRegionAttachment_UpdateOffset the corners in
 * bone space; the second reads the region the first stored, so it runs after it. Meshes get page
 * UVs from SkMeshAttachment_UpdateUVs, which must run again when the region changes. The world
 * functions read the bones' current world transforms, so the pose has to be up to date before they
 * are called.
 */
#include "assets/skeleton/attachments.h"

#include <cmath>

#include "assets/skeleton/sk_math.h"
#include "assets/skeleton/skeleton.h"

void SkRegionAttachment_SetRegion(SkRegionAttachment* attachment, SkAtlasRegion* region) {
    attachment->region = region;
    // Without a region the former UVs stay as they were.
    if (region == nullptr) return;
    float* uv = attachment->uvs;
    if (region->rotate) {
        // Packed turned clockwise: the image's bottom left sits at the page's top left.
        uv[0] = region->u, uv[1] = region->v;
        uv[2] = region->u2, uv[3] = region->v;
        uv[4] = region->u2, uv[5] = region->v2;
        uv[6] = region->u, uv[7] = region->v2;
    } else {
        // Page v grows downwards, so the image's bottom edge takes v2.
        uv[0] = region->u, uv[1] = region->v2;
        uv[2] = region->u, uv[3] = region->v;
        uv[4] = region->u2, uv[5] = region->v;
        uv[6] = region->u2, uv[7] = region->v2;
    }
}

void SkRegionAttachment_UpdateOffset(SkRegionAttachment* attachment) {
    const float width = attachment->width, height = attachment->height;
    float localX = -width / 2 * attachment->scaleX;
    float localY = -height / 2 * attachment->scaleY;
    // Without a usable region the box is centred on the attachment's position.
    float localX2 = -localX;
    float localY2 = -localY;
    const SkAtlasRegion* region = attachment->region;
    if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0) {
        // Whitespace stripped at packing keeps the image where it stood in the original.
        const float regionScaleX = width / region->originalWidth * attachment->scaleX;
        const float regionScaleY = height / region->originalHeight * attachment->scaleY;
        // With width and original width 100, scale 1, offset 10 and packed width 60, the left edge
        // moves from -50 to -40 and the right edge lands at 20.
        localX += region->offsetX * regionScaleX;
        localY += region->offsetY * regionScaleY;
        localX2 = localX + region->width * regionScaleX;
        localY2 = localY + region->height * regionScaleY;
    }
    const float radians = attachment->rotation * kSkDegRad;
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float x = attachment->x, y = attachment->y;
    const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
    for (int i = 0; i < 8; i += 2) {
        // Scale is already in the corners, so the order is scale, rotate, then move; moving first
        // would swing the position around the bone too.
        attachment->offset[i] = corners[i] * cosine - corners[i + 1] * sine + x;
        attachment->offset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
    }
}

void SkVertexAttachment_ComputeWorldVertices(const SkVertexAttachment* attachment, const SkSlot* slot, int32_t start,
                                             int32_t count, float* out, int32_t offset, int32_t stride) {
    const int32_t end = start + count;
    // A slot's deform belongs to what it shows: one x, y per vertex (per bone weight when weighted).
    const size_t deformSize = attachment->bones.empty() ? attachment->vertices.size() : attachment->vertices.size() / 3 * 2;
    bool deformed = !slot->deform.empty() && slot->deform.size() == deformSize;
    if (deformed) {
        const SkAttachment* shown = slot->attachment;
        // Regions and points are not vertex attachments, so the cast below would be invalid for
        // them. Comparing deformAttachment lets a linked mesh use its parent's deform.
        const bool vertexKind = shown != nullptr && shown->type != SkAttachmentType::Region && shown->type != SkAttachmentType::Point;
        deformed = vertexKind && static_cast<const SkVertexAttachment*>(shown)->deformAttachment == attachment->deformAttachment;
    }
    const float* vertices = attachment->vertices.data();
    if (attachment->bones.empty()) {
        // Here the deform replaces the vertices with full positions, while in the weighted case
        // below it is added to them.
        if (deformed) vertices = slot->deform.data();
        const SkBone* bone = slot->bone;
        for (int32_t v = start; v < end; v += 2, offset += stride) {
            const float x = vertices[v], y = vertices[v + 1];
            out[offset] = x * bone->a + y * bone->b + bone->worldX;
            out[offset + 1] = x * bone->c + y * bone->d + bone->worldY;
        }
        return;
    }
    // Weighted: walk to the first wanted vertex, then sum each vertex's bones.
    const SkVector<SkBone*>& skeletonBones = slot->bone->skeleton->bones;
    const int32_t boneListSize = static_cast<int32_t>(attachment->bones.size());
    int32_t v = 0, b = 0;
    // Start counts floats, two per vertex. With bones 2, 0, 1, 1, 3 and start 2, the first vertex
    // is skipped: v becomes 3, at the next count, and b becomes 2, the number of weights passed.
    for (int32_t i = 0; i < start; i += 2) {
        const int32_t n = attachment->bones[static_cast<size_t>(v)];
        v += n + 1;
        b += n;
    }
    const float* deform = slot->deform.data();
    const bool useDeform = deformed;
    // Each weight has two deform floats, so f moves by 2 whenever b moves by 1.
    int32_t f = b * 2;
    for (int32_t w = start; w < end && v < boneListSize; w += 2, offset += stride) {
        float wx = 0, wy = 0;
        const int32_t n = attachment->bones[static_cast<size_t>(v++)];
        for (int32_t k = 0; k < n; ++k, ++v, ++b, f += 2) {
            const SkBone* bone = skeletonBones[static_cast<size_t>(attachment->bones[static_cast<size_t>(v)])];
            float vx = vertices[b * 3], vy = vertices[b * 3 + 1];
            const float weight = vertices[b * 3 + 2];
            if (useDeform) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            // The bone's position is weighted as well, so a vertex's weights must add up to 1 or
            // it drifts towards the world origin.
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        out[offset] = wx;
        out[offset + 1] = wy;
    }
}

void SkMeshAttachment_UpdateUVs(SkMeshAttachment* mesh) {
    const size_t count = mesh->regionUVs.size();
    mesh->uvs.resize(count);
    // Without a region these values copy the region UVs unchanged.
    float u = 0, v = 0, width = 1, height = 1;
    // The region UVs span the original image; packing may have stripped whitespace around it,
    // so they are taken over to the packed part first: s' = (s ow - left) / w, likewise t.
    float scaleS = 1, shiftS = 0, scaleT = 1, shiftT = 0;
    bool rotate = false;
    if (const SkAtlasRegion* region = mesh->region; region != nullptr) {
        u = region->u;
        v = region->v;
        width = region->u2 - u;
        height = region->v2 - v;
        rotate = region->rotate;
        if (region->width > 0 && region->height > 0 && region->originalWidth > 0 && region->originalHeight > 0) {
            // offsetY is measured from the bottom but t runs down, so the top margin is what
            // remains: original 50, packed 30 and offset 5 leave 15. Then t 0.3 becomes 0.3 * 50 /
            // 30 - 15 / 30 = 0, the packed top edge.
            const float top = static_cast<float>(region->originalHeight - region->height) - region->offsetY;
            scaleS = static_cast<float>(region->originalWidth) / static_cast<float>(region->width);
            shiftS = region->offsetX / static_cast<float>(region->width);
            scaleT = static_cast<float>(region->originalHeight) / static_cast<float>(region->height);
            shiftT = top / static_cast<float>(region->height);
        }
    }
    for (size_t i = 0; i + 1 < count; i += 2) {
        const float s = mesh->regionUVs[i] * scaleS - shiftS, t = mesh->regionUVs[i + 1] * scaleT - shiftT;
        if (rotate) {
            // Turned clockwise, the image's top faces the page's right: s 0, t 0 gives u2, v, the
            // same upper left corner SkRegionAttachment_SetRegion uses. Width and height are page
            // spans, already swapped for the turn.
            mesh->uvs[i] = u + (1 - t) * width;
            mesh->uvs[i + 1] = v + s * height;
        } else {
            mesh->uvs[i] = u + s * width;
            mesh->uvs[i + 1] = v + t * height;
        }
    }
}

void SkPointAttachment_ComputeWorldPosition(const SkPointAttachment* point, const SkBone* bone, float* x, float* y) {
    // Only the position is transformed; the point's own rotation plays no part here.
    SkBone_LocalToWorld(bone, point->x, point->y, x, y);
}
