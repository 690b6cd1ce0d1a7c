#include "draw/sprites/skeleton_draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "assets/skeleton/animation.h"
#include "assets/skeleton/attachments.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/clipper.h"
#include "assets/skeleton/region_vertices.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "objects/collision/skeleton_collision.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

constexpr uint32_t Factor(GpuBlendFactor factor) { return static_cast<uint32_t>(factor); }

// One channel of a vertex colour: the product truncated, its low eight bits kept.
uint32_t ColourByte(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu; }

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

// A draw's vertices in as few reservations as the batch allows: a run is reserved for the slots
// still to draw (a region's six vertices each, or what one attachment needs when that is more), and
// what is left of it given back when it closes. It closes before anything that would submit the
// batch or change the state it draws with (a slot's blend, the tint uniform), on another page,
// and at the end of the draw, so that every vertex reserved is written.
class VertexRun {
public:
    VertexRun() = default;
    VertexRun(const VertexRun&) = delete;
    VertexRun& operator=(const VertexRun&) = delete;
    ~VertexRun() { Close(); }

    // Room for `count` vertices on the texture; `slotsLeft` counts this slot and those after it.
    TexturedVertex* Take(CDeviceTexture* texture, int32_t count, size_t slotsLeft) {
        if (texture != m_texture || count > m_left) Open(texture, count, slotsLeft);
        TexturedVertex* at = m_out;
        if (at == nullptr) return nullptr;
        m_out += count;
        m_left -= count;
        return at;
    }
    void Close() {
        if (m_left > 0) GR_UnallocVerts(m_left);
        m_out = nullptr;
        m_left = 0;
        m_texture = nullptr;
    }

private:
    void Open(CDeviceTexture* texture, int32_t count, size_t slotsLeft) {
        Close();
        const size_t limit = static_cast<size_t>(GR_GetMaxBatchVertices());
        const int32_t wanted = static_cast<int32_t>(std::min(slotsLeft, limit / 6) * 6);
        const int32_t size = std::max(count, wanted);
        m_out = static_cast<TexturedVertex*>(GR_AllocVerts(kPrimitiveTriangleList, texture, kVertexFormatTextured, size));
        if (m_out == nullptr) return;
        m_texture = texture;
        m_left = size;
    }

    CDeviceTexture* m_texture = nullptr;
    TexturedVertex* m_out = nullptr;
    int32_t m_left = 0;
};

// Rewrites the tint uniform of the current shader when the shader or the tint changed since the
// last write, flushing what was drawn with the old value first.
void WriteTint(const float tint[4], VertexRun& run) {
    SkeletonDrawCache& cache = Draw_State().skeleton;
    if (!cache.shaderChanged && tint[0] == cache.tint[0] && tint[1] == cache.tint[1] && tint[2] == cache.tint[2] &&
        tint[3] == cache.tint[3])
        return;
    run.Close();
    GR_FlushBatch();
    Shader_SetUniformData(cache.tintUniform, 4, tint);
    for (int32_t i = 0; i < 4; ++i) cache.tint[i] = tint[i];
    cache.shaderChanged = false;
}

void WriteVertices(TexturedVertex* out, const Triangles& triangles, uint32_t colour, float z) {
    for (int32_t i = 0; i < triangles.indexCount; ++i) {
        const int32_t k = triangles.indices[i] * 2;
        out[i] = {triangles.uvs[k], triangles.uvs[k + 1], colour, triangles.positions[k], triangles.positions[k + 1], z};
    }
}

// A region on its bone, unclipped: its four world corners (the same sums as
// SkRegionAttachment_ComputeWorldVertices) written straight into its two triangles, corners 0, 1, 2,
// 2, 3, 0 (kRegionIndices). With SSE2 the four corners are summed at once, in the scalar sums'
// order, so the results are the same bits, and each vertex is two stores rather than six: this
// writer is half of a skeleton's draw.
inline void WriteRegion(TexturedVertex* out, const SkRegionAttachment* region, const SkBone* bone, uint32_t colour,
                        float z) {
    static_assert(sizeof(TexturedVertex) == 24 && offsetof(TexturedVertex, x) == 12 && offsetof(TexturedVertex, y) == 16,
                  "u, v, colour, x as one 16-byte store; y, z as one 8-byte store");
    const float* local = region->offset;
    const float* uvs = region->uvs;
#if defined(__SSE2__)
    const __m128 l01 = _mm_loadu_ps(local), l23 = _mm_loadu_ps(local + 4);
    const __m128 lx = _mm_shuffle_ps(l01, l23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 ly = _mm_shuffle_ps(l01, l23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 xs = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, _mm_set1_ps(bone->a)), _mm_mul_ps(ly, _mm_set1_ps(bone->b))),
                                 _mm_set1_ps(bone->worldX));
    const __m128 ys = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lx, _mm_set1_ps(bone->c)), _mm_mul_ps(ly, _mm_set1_ps(bone->d))),
                                 _mm_set1_ps(bone->worldY));
    const __m128 c = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(colour)));
    const __m128 cx01 = _mm_unpacklo_ps(c, xs), cx23 = _mm_unpackhi_ps(c, xs); // c x0 c x1, c x2 c x3
    const __m128 uv01 = _mm_loadu_ps(uvs), uv23 = _mm_loadu_ps(uvs + 4);
    const __m128 head[4] = {_mm_movelh_ps(uv01, cx01), _mm_movehl_ps(cx01, uv01), _mm_movelh_ps(uv23, cx23),
                            _mm_movehl_ps(cx23, uv23)}; // u v colour x of each corner
    const __m128 zs = _mm_set1_ps(z);
    const __m128 yz01 = _mm_unpacklo_ps(ys, zs), yz23 = _mm_unpackhi_ps(ys, zs); // y0 z y1 z, y2 z y3 z
    const auto put = [&](TexturedVertex& v, int corner) {
        _mm_storeu_ps(&v.u, head[corner]);
        const __m128 yz = corner < 2 ? yz01 : yz23;
        if ((corner & 1) == 0)
            _mm_storel_pi(reinterpret_cast<__m64*>(&v.y), yz);
        else
            _mm_storeh_pi(reinterpret_cast<__m64*>(&v.y), yz);
    };
    put(out[0], 0);
    put(out[1], 1);
    put(out[2], 2);
    put(out[3], 2);
    put(out[4], 3);
    put(out[5], 0);
#else
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
    const float xs[4] = {local[0] * a + local[1] * b + x, local[2] * a + local[3] * b + x, local[4] * a + local[5] * b + x,
                         local[6] * a + local[7] * b + x};
    const float ys[4] = {local[0] * c + local[1] * d + y, local[2] * c + local[3] * d + y, local[4] * c + local[5] * d + y,
                         local[6] * c + local[7] * d + y};
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t k = kRegionIndices[i];
        out[i] = {uvs[2 * k], uvs[2 * k + 1], colour, xs[k], ys[k], z};
    }
#endif
}

// Bit for bit (1.0f has one form): two 8-byte compares rather than four float ones.
bool IsWhite(const SkColor& colour) {
    static_assert(sizeof(SkColor) == 16, "four floats");
    constexpr uint64_t kOnes = 0x3F8000003F800000ull;
    uint64_t words[2];
    std::memcpy(words, &colour, sizeof(words));
    return words[0] == kOnes && words[1] == kOnes;
}

// The vertex colour: per channel the skeleton's, slot's, attachment's and draw colour's product,
// truncated.
uint32_t VertexColour(const SkColor& k, const SkColor& s, const SkColor& a, const float draw[4]) {
    return ColourByte(k.a * s.a * a.a * draw[3] * 255.0f) << 24 | ColourByte(k.b * s.b * a.b * draw[2] * 255.0f) << 16 |
           ColourByte(k.g * s.g * a.g * draw[1] * 255.0f) << 8 | ColourByte(k.r * s.r * a.r * draw[0] * 255.0f);
}

// The device texture of an atlas page, remembered for the next slot on the same page.
struct SlotPages {
    const SkAtlasPage* page = nullptr;
    CDeviceTexture* texture = nullptr;

    CDeviceTexture* Of(const SkAtlasRegion* region) {
        if (region == nullptr || region->page == nullptr) return nullptr;
        if (region->page != page) {
            page = region->page;
            texture = Texture_GetDevice(page->textureId);
        }
        return texture;
    }
};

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

namespace {

// What every slot of one draw shares.
struct SkeletonDrawPass {
    CSkeletonSprite& sprite;
    const SkColor& skeletonColour;
    float draw[4];
    float alpha;
    float z;
    uint32_t whiteWord;
    bool blendModes;
    bool tinted;
    SlotPages pages;
    VertexRun run;

    uint32_t Word(const SkColor& slot, const SkColor& attachment) const {
        return IsWhite(slot) && IsWhite(attachment) ? whiteWord : VertexColour(skeletonColour, slot, attachment, draw);
    }
};

// One slot with whatever it needs: its blend, its tint, a clip starting, ending or clipping it, a
// mesh.
void DrawSlot(SkeletonDrawPass& pass, const SkSlot* slot, size_t slotsLeft) {
    CSkeletonSprite& sprite = pass.sprite;
    const SkAttachment* attachment = slot->attachment;
    if (pass.blendModes) {
        pass.run.Close();
        const SkeletonBlendFactors f = SkeletonDraw_BlendFactors(slot->data->blendMode, sprite.IsPremultiplied());
        SetBlend(f.source, f.destination, f.source, f.destination);
    }
    if (pass.tinted) {
        const SkColor dark = slot->hasDarkColor ? slot->darkColor : SkColor{0, 0, 0, 1};
        const float tint[4] = {pass.draw[0] * dark.r, pass.draw[1] * dark.g, pass.draw[2] * dark.b, pass.alpha};
        WriteTint(tint, pass.run);
    }

    const bool clipping = sprite.HasClipper() && SkClipper_IsClipping(sprite.Clipper());
    Triangles triangles;
    const SkAtlasRegion* region = nullptr;
    uint32_t word = 0;
    float corners[8];
    switch (attachment->type) {
    case SkAttachmentType::Region: {
        const auto* regionAttachment = static_cast<const SkRegionAttachment*>(attachment);
        region = regionAttachment->region;
        word = pass.Word(slot->color, regionAttachment->color);
        if (!clipping) {
            if (CDeviceTexture* texture = pass.pages.Of(region))
                if (TexturedVertex* out = pass.run.Take(texture, 6, slotsLeft))
                    WriteRegion(out, regionAttachment, slot->bone, word, pass.z);
            if (sprite.HasClipper()) SkClipper_ClipEndSlot(sprite.Clipper(), slot);
            return;
        }
        SkRegionAttachment_ComputeWorldVertices(regionAttachment, slot->bone, corners, 0, 2);
        triangles = {corners, regionAttachment->uvs, kRegionIndices, 6};
        break;
    }
    case SkAttachmentType::Mesh: {
        const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
        float* positions = Scratch(static_cast<size_t>(mesh->worldVerticesLength));
        SkVertexAttachment_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, positions, 0, 2);
        triangles = {positions, mesh->uvs.data(), mesh->triangles.data(), static_cast<int32_t>(mesh->triangles.size())};
        region = mesh->region;
        word = pass.Word(slot->color, mesh->color); // linked meshes too, once read
        break;
    }
    case SkAttachmentType::Clipping:
        // The clip starts here; this slot is not its own end.
        SkClipper_ClipStart(sprite.Clipper(), slot, static_cast<const SkClippingAttachment*>(attachment));
        return;
    default:
        break;
    }

    CDeviceTexture* texture = pass.pages.Of(region);
    if (triangles.indexCount > 0 && texture != nullptr && clipping) {
        SkClipper* clipper = sprite.Clipper();
        SkClipper_ClipTriangles(clipper, triangles.positions, triangles.indices, triangles.indexCount, triangles.uvs);
        triangles = {clipper->clippedVertices.data(), clipper->clippedUVs.data(), clipper->clippedTriangles.data(),
                     static_cast<int32_t>(clipper->clippedTriangles.size())};
    }
    if (triangles.indexCount > 0 && texture != nullptr)
        if (TexturedVertex* out = pass.run.Take(texture, triangles.indexCount, slotsLeft))
            WriteVertices(out, triangles, word, pass.z);
    if (sprite.HasClipper()) SkClipper_ClipEndSlot(sprite.Clipper(), slot);
}

} // namespace

void SkeletonDraw_Skeleton(CSkeletonSprite& sprite, const SkSkeleton* skeleton, uint32_t colour, float alpha) {
    if (skeleton == nullptr) return;
    const bool blendModes = Draw_GetSkeletonBlendModes();
    const SavedBlend saved = blendModes ? SaveBlend() : SavedBlend{};

    SkeletonDrawCache& cache = Draw_State().skeleton;
    const CShader* shader = Shader_Current();
    if (shader != cache.shader) {
        cache.shader = shader;
        cache.shaderChanged = true;
        cache.tintUniform = shader != nullptr ? Shader_GetUniformIndex(shader, "vt_SpineTintBlackColour") : -1;
    }
    SkeletonDrawPass pass{sprite,
                          skeleton->color,
                          {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>(colour >> 8 & 0xFF) / 255.0f,
                           static_cast<float>(colour >> 16 & 0xFF) / 255.0f, alpha},
                          alpha,
                          // Nothing in the loop moves the depth or runs code.
                          GR_GetDrawDepth(),
                          0,
                          blendModes,
                          shader != nullptr && cache.tintUniform >= 0,
                          {},
                          {}};
    // Most slots and attachments are white: times 1 is exact, so their word is the skeleton's and
    // the draw's alone.
    pass.whiteWord = VertexColour(skeleton->color, SkColor{}, SkColor{}, pass.draw);

    // While no slot has its own blend or tint and nothing clips, a region slot is only its vertex
    // writes; anything else goes through DrawSlot, after which a clipper may exist.
    bool plain = !blendModes && !pass.tinted && !sprite.HasClipper();
    const size_t slots = skeleton->drawOrder.size();
    const SkSlot* const* order = skeleton->drawOrder.data();
    for (size_t i = 0; i < slots; ++i) {
        const SkSlot* slot = order[i];
        // Slot, attachment and bone lie apart: asked for a slot ahead, their lines arrive while
        // this one is written rather than one after another.
        if (i + 1 < slots) {
            const SkSlot* next = order[i + 1];
            __builtin_prefetch(next->attachment);
            __builtin_prefetch(next->bone);
        }
        const SkAttachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        // The slot of a bone that does not act under the skin shows nothing, and still ends a clip.
        if (!slot->bone->active) {
            if (sprite.HasClipper()) SkClipper_ClipEndSlot(sprite.Clipper(), slot);
            continue;
        }
        if (plain && attachment->type == SkAttachmentType::Region) {
            const auto* region = static_cast<const SkRegionAttachment*>(attachment);
            if (CDeviceTexture* texture = pass.pages.Of(region->region))
                if (TexturedVertex* out = pass.run.Take(texture, 6, slots - i))
                    WriteRegion(out, region, slot->bone, pass.Word(slot->color, region->color), pass.z);
            continue;
        }
        DrawSlot(pass, slot, slots - i);
        plain = plain && !sprite.HasClipper();
    }

    pass.run.Close();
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

namespace {

// The animation of a named draw: a name other than track 0's sets it; no name restarts the first.
void ApplyAnimation(CSkeletonInstance& state, const char* animation) {
    if (animation == nullptr) {
        state.SetAnimation(nullptr, nullptr);
        return;
    }
    if (state.GetAnimationName(0) != animation) state.SetAnimation(animation, nullptr);
}

// The skin of a named draw: a name other than the current skin's (the empty text when none) is set
// when a skin has it and the slots go back to their set-up pose either way; without a name the
// data's default skin likewise, when it has a name.
void ApplySkin(CSkeletonInstance& state, const char* skin) {
    SkSkeleton* skeleton = state.Skeleton();
    if (skeleton == nullptr || skeleton->data == nullptr) return;
    if (skin == nullptr) {
        const SkSkin* fallback = skeleton->data->defaultSkin;
        if (fallback == nullptr || fallback->name.empty()) return;
        skin = fallback->name.c_str();
    }
    const char* current = skeleton->skin != nullptr ? skeleton->skin->name.c_str() : "";
    if (std::strcmp(skin, current) == 0) return;
    if (SkSkin* found = SkSkeletonData_FindSkin(skeleton->data, skin)) SkSkeleton_SetSkin(skeleton, found);
    SkSkeleton_SetSlotsToSetupPose(skeleton);
}

CSkeletonInstance* InstanceState(CInstance* instance) {
    return instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
}

} // namespace

void SkeletonSprite_Draw(CSkeletonSprite& sprite, float frame, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha) {
    SkeletonRuntime_SetYDown(true);
    CInstance* instance = Draw_CurrentInstance();
    CSkeletonInstance* state = InstanceState(instance);
    if (state == nullptr || state->Skeleton() == nullptr) {
        SkeletonSprite_DrawNamed(sprite, nullptr, nullptr, frame, x, y, xScale, yScale, angle, colour, alpha, nullptr);
        return;
    }
    // The pose runs the instance's code, which may change its sprite or delete this one: what it
    // let go of is not drawn.
    const SkeletonHold hold(state);
    state->Pose(frame, x, y, xScale, yScale, angle, instance, nullptr);
    if (hold.Gone()) return;
    SkeletonDraw_Skeleton(sprite, state->Skeleton(), colour, alpha);
    if (state->DrawCollision()) SkeletonDraw_Bounds(state->Bounds());
}

void SkeletonSprite_DrawNamed(CSkeletonSprite& sprite, const char* animation, const char* skin, float frame, float x,
                              float y, float xScale, float yScale, float angle, uint32_t colour, float alpha,
                              CInstance* instance) {
    SkeletonRuntime_SetYDown(true);
    CSkeletonInstance* own = InstanceState(instance);
    CSkeletonInstance temporary(own != nullptr ? nullptr : &sprite);
    CSkeletonInstance& state = own != nullptr ? *own : temporary;
    const SkeletonHold hold(&state);
    const SkAnimation* before = state.CurrentAnimation();
    ApplyAnimation(state, animation);
    ApplySkin(state, skin);
    if (state.CurrentAnimation() != before) state.MarkDirty();
    state.Pose(frame, x, y, xScale, yScale, angle, nullptr, nullptr);
    if (hold.Gone()) return;
    SkeletonDraw_Skeleton(sprite, state.Skeleton(), colour, alpha);
}

void SkeletonSprite_DrawAtTime(CSkeletonSprite& sprite, const char* animation, const char* skin, float time, float x,
                               float y, float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    SkeletonRuntime_SetYDown(true);
    CSkeletonInstance state(&sprite);
    state.SetAnimation(animation, nullptr);
    ApplySkin(state, skin);
    const float frames = state.GetAnimationFrames(nullptr, 0);
    const SkAnimation* current = state.CurrentAnimation();
    const float duration = current != nullptr ? current->duration : 0.0f;
    const float frame = duration > 0.0f ? std::floor(time / duration * frames + 0.5f) : 0.0f;
    state.Pose(frame, x, y, xScale, yScale, angle, nullptr, nullptr);
    SkeletonDraw_Skeleton(sprite, state.Skeleton(), colour, alpha);
}

void SkeletonSprite_DrawCopyOf(CSkeletonSprite& sprite, const CSkeletonInstance& original, const char* animation,
                               const char* skin, float frame, float x, float y, float xScale, float yScale, float angle,
                               uint32_t colour, float alpha) {
    SkeletonRuntime_SetYDown(true);
    // The copy's pose may run the drawn instance's code, which may let go of the original.
    const SkeletonHold hold(&original);
    CSkeletonInstance copy(nullptr);
    copy.CopyFrom(original);
    copy.SetAnimation(animation, nullptr);
    ApplySkin(copy, skin);
    copy.Pose(frame, x, y, xScale, yScale, angle, nullptr, nullptr);
    if (hold.Gone() || copy.Gone()) return;
    if (const SkSkeleton* shown = original.Skeleton()) {
        for (const SkSlot* slot : shown->slots) {
            if (slot->attachment == nullptr) continue;
            copy.SetAttachment(slot->data->name.c_str(), slot->attachment->name.c_str(), true);
        }
    }
    SkeletonDraw_Skeleton(sprite, copy.Skeleton(), colour, alpha);
}

void SkeletonSprite_DrawCollision(CSkeletonSprite& sprite, const char* animation, float frame, float x, float y,
                                  float xScale, float yScale, float angle, const CSprite* owner) {
    SkeletonRuntime_SetYDown(true);
    CSkeletonInstance state(&sprite);
    state.SetAnimation(animation, nullptr);
    state.Pose(frame, x, y, xScale, yScale, angle, nullptr, owner);
    SkeletonDraw_Bounds(state.Bounds());
}

std::vector<std::string> SkeletonSprite_FindSlotsAtPoint(CSkeletonSprite& sprite, CInstance* instance,
                                                         const char* animation, const char* skin, float frame, float x,
                                                         float y, float xScale, float yScale, float angle, float px,
                                                         float py) {
    SkeletonRuntime_SetYDown(true);
    CSkeletonInstance* own = InstanceState(instance);
    CSkeletonInstance temporary(own != nullptr ? nullptr : &sprite);
    CSkeletonInstance& state = own != nullptr ? *own : temporary;
    const SkeletonHold hold(&state);
    if (own != nullptr) {
        if (animation != nullptr) state.SetAnimation(animation, nullptr);
        if (skin != nullptr) ApplySkin(state, skin);
    } else {
        state.SetAnimation(animation, nullptr);
        ApplySkin(state, skin);
    }
    state.Pose(frame, x, y, xScale, yScale, angle, instance, nullptr);
    if (hold.Gone()) return {};
    return SkeletonSlots_AtPoint(state.Skeleton(), px, py);
}
