#include "draw/sprites/skeleton_draw.h"

#include <cstddef>

#include "assets/skeleton/attachments.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/clipper.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton_sprite.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

constexpr uint32_t Factor(GpuBlendFactor factor) { return static_cast<uint32_t>(factor); }

// One channel of a vertex colour: the product truncated, its low eight bits kept.
uint32_t ColourByte(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu; }

SkColor AttachmentColour(const SkAttachment* attachment) {
    switch (attachment->type) {
    case SkAttachmentType::Region:
        return static_cast<const SkRegionAttachment*>(attachment)->color;
    case SkAttachmentType::Mesh: // linked meshes too, once read
        return static_cast<const SkMeshAttachment*>(attachment)->color;
    default:
        return SkColor{};
    }
}

// The four blend states a draw with skeleton blend modes on puts back when it ends.
struct SavedBlend {
    uint32_t source, destination, alphaSource, alphaDestination;
};

SavedBlend SaveBlend() {
    return {GPUState_GetRenderState(RS_SRCBLEND), GPUState_GetRenderState(RS_DESTBLEND),
            GPUState_GetRenderState(RS_SRCBLENDALPHA), GPUState_GetRenderState(RS_DESTBLENDALPHA)};
}

void SetBlend(uint32_t source, uint32_t destination, uint32_t alphaSource, uint32_t alphaDestination) {
    GPUState_SetRenderState(RS_SRCBLEND, source);
    GPUState_SetRenderState(RS_DESTBLEND, destination);
    GPUState_SetRenderState(RS_SRCBLENDALPHA, alphaSource);
    GPUState_SetRenderState(RS_DESTBLENDALPHA, alphaDestination);
}

// The triangles of one attachment, before and after clipping: x, y and u, v pairs and an index
// list into them.
struct Triangles {
    const float* positions = nullptr;
    const float* uvs = nullptr;
    const uint16_t* indices = nullptr;
    int32_t indexCount = 0;
};

constexpr uint16_t kRegionIndices[6] = {0, 1, 2, 2, 3, 0};

float* Scratch(size_t floats) {
    std::vector<float>& scratch = Draw_State().skeleton.scratch;
    if (scratch.size() < floats) {
        size_t size = 4;
        while (size < floats) size *= 2;
        scratch.resize(size);
    }
    return scratch.data();
}

// Rewrites the tint uniform of the current shader when the shader or the tint changed since the
// last write, flushing what was drawn with the old value first.
void WriteTint(const float tint[4]) {
    SkeletonDrawCache& cache = Draw_State().skeleton;
    if (!cache.shaderChanged && tint[0] == cache.tint[0] && tint[1] == cache.tint[1] && tint[2] == cache.tint[2] &&
        tint[3] == cache.tint[3])
        return;
    GR_FlushBatch();
    Shader_SetUniformData(cache.tintUniform, 4, tint);
    for (int32_t i = 0; i < 4; ++i) cache.tint[i] = tint[i];
    cache.shaderChanged = false;
}

void WriteVertices(CDeviceTexture* texture, const Triangles& triangles, uint32_t colour) {
    auto* out = static_cast<TexturedVertex*>(
        GR_AllocVerts(kPrimitiveTriangleList, texture, kVertexFormatTextured, triangles.indexCount));
    if (out == nullptr) return;
    const float z = GR_GetDrawDepth();
    for (int32_t i = 0; i < triangles.indexCount; ++i) {
        const int32_t k = triangles.indices[i] * 2;
        out[i] = {triangles.uvs[k], triangles.uvs[k + 1], colour, triangles.positions[k], triangles.positions[k + 1], z};
    }
}

} // namespace

SkeletonBlendFactors SkeletonDraw_BlendFactors(SkBlendMode mode, bool premultiplied) {
    switch (mode) {
    case SkBlendMode::Normal:
        return {Factor(premultiplied ? GpuBlendFactor::One : GpuBlendFactor::SrcAlpha), Factor(GpuBlendFactor::InvSrcAlpha)};
    case SkBlendMode::Additive:
        return {Factor(premultiplied ? GpuBlendFactor::One : GpuBlendFactor::SrcAlpha), Factor(GpuBlendFactor::One)};
    case SkBlendMode::Multiply:
        return {Factor(GpuBlendFactor::DestColour), Factor(GpuBlendFactor::InvSrcAlpha)};
    case SkBlendMode::Screen:
        return {Factor(GpuBlendFactor::One), Factor(GpuBlendFactor::InvSrcColour)};
    }
    return {Factor(GpuBlendFactor::SrcAlpha), Factor(GpuBlendFactor::InvSrcAlpha)};
}

void SkeletonDraw_Skeleton(CSkeletonSprite& sprite, const SkSkeleton* skeleton, uint32_t colour, float alpha) {
    if (skeleton == nullptr) return;
    const bool blendModes = Draw_GetSkeletonBlendModes();
    const SavedBlend saved = blendModes ? SaveBlend() : SavedBlend{};

    const float draw[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 8 & 0xFF) / 255.0f,
                           static_cast<float>(colour >> 16 & 0xFF) / 255.0f, alpha};

    SkeletonDrawCache& cache = Draw_State().skeleton;
    const CShader* shader = Shader_Current();
    if (shader != cache.shader) {
        cache.shader = shader;
        cache.shaderChanged = true;
        cache.tintUniform = shader != nullptr ? Shader_GetUniformIndex(shader, "vt_SpineTintBlackColour") : -1;
    }
    const bool tinted = shader != nullptr && cache.tintUniform >= 0;

    for (const SkSlot* slot : skeleton->drawOrder) {
        const SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        if (blendModes) {
            const SkeletonBlendFactors f = SkeletonDraw_BlendFactors(slot->data->blendMode, sprite.IsPremultiplied());
            SetBlend(f.source, f.destination, f.source, f.destination);
        }

        const SkColor a = AttachmentColour(attachment);
        const SkColor& s = slot->color;
        const SkColor& k = skeleton->color;
        const uint32_t word = ColourByte(k.a * s.a * a.a * draw[3] * 255.0f) << 24 |
                              ColourByte(k.b * s.b * a.b * draw[2] * 255.0f) << 16 |
                              ColourByte(k.g * s.g * a.g * draw[1] * 255.0f) << 8 |
                              ColourByte(k.r * s.r * a.r * draw[0] * 255.0f);

        if (tinted) {
            const SkColor dark = slot->hasDarkColor ? slot->darkColor : SkColor{0, 0, 0, 1};
            const float tint[4] = {draw[0] * dark.r, draw[1] * dark.g, draw[2] * dark.b, alpha};
            WriteTint(tint);
        }

        Triangles triangles;
        const SkAtlasRegion* region = nullptr;
        switch (attachment->type) {
        case SkAttachmentType::Region: {
            const auto* regionAttachment = static_cast<const SkRegionAttachment*>(attachment);
            float* positions = Scratch(8);
            SkRegionAttachment_ComputeWorldVertices(regionAttachment, slot->bone, positions, 0, 2);
            triangles = {positions, regionAttachment->uvs, kRegionIndices, 6};
            region = regionAttachment->region;
            break;
        }
        case SkAttachmentType::Mesh: {
            const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
            float* positions = Scratch(static_cast<size_t>(mesh->worldVerticesLength));
            SkVertexAttachment_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, positions, 0, 2);
            triangles = {positions, mesh->uvs.data(), mesh->triangles.data(), static_cast<int32_t>(mesh->triangles.size())};
            region = mesh->region;
            break;
        }
        case SkAttachmentType::Clipping:
            // The clip starts here; this slot is not its own end.
            SkClipper_ClipStart(sprite.Clipper(), slot, static_cast<const SkClippingAttachment*>(attachment));
            continue;
        default:
            break;
        }

        CDeviceTexture* texture =
            region != nullptr && region->page != nullptr ? Texture_GetDevice(region->page->textureId) : nullptr;
        if (triangles.indexCount > 0 && texture != nullptr && sprite.HasClipper() &&
            SkClipper_IsClipping(sprite.Clipper())) {
            SkClipper* clipper = sprite.Clipper();
            SkClipper_ClipTriangles(clipper, triangles.positions, triangles.indices, triangles.indexCount, triangles.uvs);
            triangles = {clipper->clippedVertices.data(), clipper->clippedUVs.data(), clipper->clippedTriangles.data(),
                         static_cast<int32_t>(clipper->clippedTriangles.size())};
        }
        if (triangles.indexCount > 0 && texture != nullptr) WriteVertices(texture, triangles, word);
        if (sprite.HasClipper()) SkClipper_ClipEndSlot(sprite.Clipper(), slot);
    }

    if (sprite.HasClipper()) SkClipper_ClipEnd(sprite.Clipper());
    if (blendModes) SetBlend(saved.source, saved.destination, saved.alphaSource, saved.alphaDestination);
}

void SkeletonDraw_Bounds(const SkBounds* bounds) {
    if (bounds == nullptr) return;
    const bool shaded = Shader_Current() != nullptr;
    auto line = [shaded](float x1, float y1, float x2, float y2) {
        if (!shaded) {
            Draw_Line(x1, y1, x2, y2);
            return;
        }
        auto* v = static_cast<TexturedVertex*>(GR_AllocVerts(
            kPrimitiveLineList, Texture_GetDevice(GR_GetDisplay().whiteTexture), kVertexFormatTextured, 2));
        if (v == nullptr) return;
        const uint32_t word = Draw_GetColour();
        const float z = GR_GetDrawDepth();
        v[0] = {0.0f, 0.0f, word, x1, y1, z};
        v[1] = {0.0f, 0.0f, word, x2, y2, z};
    };
    line(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
    line(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
    line(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
    line(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
    for (int32_t n = 0; n < bounds->count; ++n) {
        const SkVector<float>& polygon = bounds->polygons[n];
        const int32_t points = static_cast<int32_t>(polygon.size()) / 2;
        for (int32_t i = 0; i < points; ++i) {
            const int32_t j = (i + 1) % points;
            line(polygon[2 * i], polygon[2 * i + 1], polygon[2 * j], polygon[2 * j + 1]);
        }
    }
}
