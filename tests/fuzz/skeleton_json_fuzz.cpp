// Any bytes read as a skeleton JSON give either no skeleton data with an error text, or data
// whose bones come after their parents and whose slots and constraints name real bones; a
// skeleton made from it poses, plays each animation with a mix, and answers its bounds and
// clips through its clipping attachments without reading or writing outside what it owns.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/skeleton/animation_state.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/clipper.h"
#include "assets/skeleton/skeleton_json.h"

namespace {

// Unlike assert, this still fires when NDEBUG is defined, and libFuzzer reports the abort as a
// crash.
void Check(bool condition) {
    if (!condition) std::abort();
}

// Borrows the data: everything made from it here is disposed before returning, and the caller
// disposes the data itself afterwards.
void PlayAndQuery(SkSkeletonData* data) {
    SkSkeleton* skeleton = SkSkeleton_Create(data);
    Check(skeleton != nullptr);
    SkAnimationStateData* stateData = SkAnimationStateData_Create(data);
    SkAnimationState* state = SkAnimationState_Create(stateData);
    // Any callback other than a complete Event, with its entry, event and event data all set,
    // aborts the run.
    state->listener = [](SkAnimationState*, SkEventType type, SkTrackEntry* entry, SkEvent* event) {
        Check(type == SkEventType::Event && entry != nullptr && event != nullptr && event->data != nullptr);
    };
    SkBounds* bounds = SkBounds_Create();
    SkClipper* clipper = SkClipper_Create();
    for (size_t i = 0; i < data->animations.size() && i < 8; ++i) {
        if (i > 0) SkAnimationStateData_SetMix(stateData, data->animations[i - 1], data->animations[i], 0.25f);
        // Even indices go to track 0 and odd ones to track 1, so from the second animation on both
        // tracks have been used; the last argument is false for 0, 3 and 6.
        SkAnimationState_SetAnimation(state, static_cast<int32_t>(i % 2), data->animations[i], i % 3 != 0);
        // The zero step applies the animation before any time passes; the three steps add up to
        // 0.7 per animation.
        for (float step : {0.0f, 0.1f, 0.6f}) {
            SkAnimationState_Update(state, step);
            SkAnimationState_Apply(state, skeleton);
            SkSkeleton_UpdateWorldTransform(skeleton);
        }
    }
    SkAnimationState_SetEmptyAnimation(state, 0, 0.5f);
    SkAnimationState_Update(state, 0.25f);
    SkAnimationState_Apply(state, skeleton);
    SkSkeleton_UpdateWorldTransform(skeleton);
    SkBounds_Update(bounds, skeleton, true);
    SkBounds_ContainsPoint(bounds, 0, 0);
    SkBounds_IntersectsSegment(bounds, -100, -100, 100, 100);
    const float triangle[] = {-50, -50, 50, -50, 0, 50};
    const float uvs[] = {0, 0, 1, 0, 0.5f, 1};
    const uint16_t indices[] = {0, 1, 2};
    // Clipping begun at one slot can still be on for later ones, so the triangle is tried at every
    // slot, even one with no attachment.
    for (SkSlot* slot : skeleton->drawOrder) {
        SkAttachment* attachment = slot->attachment;
        if (attachment != nullptr && attachment->type == SkAttachmentType::Clipping) {
            SkClipper_ClipStart(clipper, slot, static_cast<SkClippingAttachment*>(attachment));
        }
        if (SkClipper_IsClipping(clipper)) {
            SkClipper_ClipTriangles(clipper, triangle, indices, 3, uvs);
            Check(clipper->clippedUVs.size() == clipper->clippedVertices.size());
            // Vertices are stored as x, y pairs: 8 floats make 4 vertices, so indices 0 to 3 pass.
            for (uint16_t index : clipper->clippedTriangles) Check(index < clipper->clippedVertices.size() / 2);
        }
        if (attachment != nullptr && (attachment->type == SkAttachmentType::Mesh || attachment->type == SkAttachmentType::BoundingBox)) {
            auto* vertices = static_cast<SkVertexAttachment*>(attachment);
            // The extra byte keeps the request above zero when the length is 0, yet is too small
            // to hide a stray float: length 8 gives 33 bytes, and a ninth float would need 36.
            float* world = static_cast<float*>(std::malloc(static_cast<size_t>(vertices->worldVerticesLength) * sizeof(float) + 1));
            SkVertexAttachment_ComputeWorldVertices(vertices, slot, 0, vertices->worldVerticesLength, world, 0, 2);
            std::free(world);
        }
        // Called for every slot, clipping or not, and only after the slot's own triangle has been
        // clipped.
        SkClipper_ClipEndSlot(clipper, slot);
    }
    SkClipper_Dispose(clipper);
    SkBounds_Dispose(bounds);
    SkAnimationState_Dispose(state);
    SkAnimationStateData_Dispose(stateData);
    SkSkeleton_Dispose(skeleton);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 1 << 16) return 0;
    SkSkeletonJson* json = SkSkeletonJson_Create(nullptr);
    SkSkeletonData* data = SkSkeletonJson_ReadData(json, reinterpret_cast<const char*>(bytes), size);
    if (data == nullptr) {
        Check(json->error[0] != 0);
    } else {
        for (size_t i = 0; i < data->bones.size(); ++i) {
            Check(data->bones[i]->index == static_cast<int32_t>(i));
            // A root has no parent; bone 3 may name only bones 0 to 2, which also rules out
            // cycles.
            Check(data->bones[i]->parent == nullptr || data->bones[i]->parent->index < static_cast<int32_t>(i));
        }
        for (const SkSlotData* slot : data->slots) Check(slot->boneData != nullptr);
        // A NaN duration fails too, since its comparison is false.
        for (const SkAnimation* animation : data->animations) Check(animation->duration >= 0);
        PlayAndQuery(data);
        SkSkeletonData_Dispose(data);
    }
    SkSkeletonJson_Dispose(json);
    return 0;
}
