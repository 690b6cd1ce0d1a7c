// The drawers of graphic, nested-sequence and instance tracks.

#include <algorithm>
#include <cmath>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "foundation/matrix.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "sequences/drawing/sequence_draw.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_head.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"
#include "sequences/tracks/track_evaluation.h"
#include "sequences/tracks/typed_store.h"

namespace {

// Bits of a node's m_derivedFlags; the drawers below use the node's image speed or image index
// only where the matching bit is set.
constexpr uint8_t kImageSpeedSet = 4;
constexpr uint8_t kImageIndexSet = 8;

// The keyframe of the track's store active at the head, with its first key; -1 when none.
template <typename Key>
int32_t ActiveKey(CSequenceBaseTrack* track, float head, const CSequence* sequence,
                  CKeyFrameStore<Key>** store, Key** key) {
    *store = Track_GetTypedStore<Key>(track);
    *key = nullptr;
    // The key is already null at this point, so a caller must test the returned index before it
    // uses the key.
    if (*store == nullptr) return -1;
    const int32_t active = (*store)->FindActiveKey(head, sequence->m_length);
    if (active < 0) return -1;
    *key = Keyframe_FirstKeyOf((*store)->m_keyframes[static_cast<size_t>(active)]);
    // A keyframe without a first key counts as no active key, so an index of 0 or more guarantees
    // a usable key.
    return *key != nullptr ? active : -1;
}

// A frame position wrapped into the sprite's frames: counted back from the end below 0.
int32_t WrapFrame(float position, int32_t frames) {
    // The fraction is cut towards zero before wrapping. With 4 frames, 9 gives 1, -1 gives 3, -4
    // gives 0 and -0.5 gives 0. The 64-bit value leaves room for positions beyond the 32-bit
    // range, and frames must not be 0.
    const auto whole = static_cast<int64_t>(position);
    if (whole < 0) {
        const int64_t back = (-whole) % frames;
        return back == 0 ? 0 : static_cast<int32_t>(frames - back);
    }
    return static_cast<int32_t>(whole % frames);
}

// The frame the graphic key shows at the head.
float GraphicFrame(const TrackEvalNode* node, CSprite* sprite, const CKeyFrameStore<CGraphicTrackKey>* store,
                   int32_t active, const SequenceDrawHead& at, const CSequence* sequence) {
    const int32_t frames = sprite->m_frameCount;
    // Besides saving work for still sprites, this keeps the divisor in WrapFrame above zero and
    // the upper bound of the index clamp valid.
    if (frames < 2) return 0.0f;
    const CKeyframeBase* keyframe = store->KeyframeAt(active);
    const float keyEnd = keyframe->m_frame + KeyframeStore_GetKeyLength(store, active, sequence->m_length);
    // Time is counted from the key's start and held at its end: for a key at 10 with length 20,
    // head 25 gives 15 and head 35 gives 20. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    const float elapsed =
        std::clamp(at.head, keyframe->m_frame, std::max(keyframe->m_frame, keyEnd)) - keyframe->m_frame;
    CSequence* own = sprite->m_sequence;
    double rate;
    if (own != nullptr) {
        rate = Sequence_SpriteSequenceRate(own, sequence);
    } else {
        // A sprite speed of 0 counts as 1. For speed type 0 the rate is divided by the sequence's
        // speed: 15 in a sequence of 60 gives 0.25, so 20 elapsed frames reach position 5. A
        // sequence speed of 0 gives rate 0 and holds the first frame.
        rate = sprite->m_playbackSpeed != 0.0f ? sprite->m_playbackSpeed : 1.0;
        if (sprite->m_playbackSpeedType == 0)
            rate = sequence->m_playbackSpeed != 0.0f ? rate / sequence->m_playbackSpeed : 0.0;
    }
    auto position = static_cast<float>(rate * elapsed);
    // The node's own frame count replaces the time elapsed in the key but still goes through the
    // rate; a negative count is ignored.
    if ((node->m_derivedFlags & kImageSpeedSet) != 0 && node->m_imageSpeedFrame >= 0.0f)
        position = static_cast<float>(node->m_imageSpeedFrame * rate);
    // An explicit image index overrides the position worked out above. It is clamped and not
    // wrapped, so index 9 of a sprite with 4 frames shows frame 3.
    if ((node->m_derivedFlags & kImageIndexSet) != 0)
        return static_cast<float>(std::clamp(static_cast<int32_t>(node->m_imageindex), 0, frames - 1));
    if (own != nullptr) {
        // Equal heads count as moving forward, so a paused sequence still has a direction.
        float direction = at.previous > at.head ? -1.0f : 1.0f;
        bool finished = false, wrapped = false;
        // The sprite's own sequence decides how a position past its ends is brought back, and it
        // does so in place; the two flags are not needed for choosing an image.
        Sequence_WrapHead(own, &position, &direction, &finished, &wrapped);
        if (own->m_firstTrack == nullptr || own->m_firstTrack->m_type != TRACK_TYPE_SPRITE_FRAMES)
            return 0.0f;
        return Sequence_SpriteSequenceImage(own, position);
    }
    return static_cast<float>(WrapFrame(position, frames));
}

// The length of a row's x and y parts is the scale along that axis whatever the rotation: a row of
// (0, 2) gives 2, just as (2, 0) does. The sign of a mirrored axis is lost.
float RowLength(const float* m, int32_t row) {
    return std::hypot(m[4 * row], m[4 * row + 1]);
}

// Rotation leaves small rounding errors in a row's length, so 0.9995 still counts as unscaled and
// takes the simple path.
bool NearOne(float value) {
    return value >= 0.999f && value <= 1.001f;
}

} // namespace

void SequenceDraw_GraphicTrack(const SequenceDrawPlace& place, TrackEvalNode* node, CSequenceBaseTrack* track,
                               const SequenceDrawHead& at, CSequence* sequence) {
    CKeyFrameStore<CGraphicTrackKey>* store;
    CGraphicTrackKey* key;
    const int32_t active = ActiveKey(track, at.head, sequence, &store, &key);
    // The index is tested first because the key is null when it is negative.
    if (active < 0 || !Sprite_Exists(key->m_spriteIndex)) return;
    CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    const float frame = GraphicFrame(node, sprite, store, active, at, sequence);
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
    if (place.element != nullptr)
        SequenceDraw_NodeColour(node, place.element->m_colour, place.element->m_alpha, &colour, &alpha);
    else
        SequenceDraw_NodeColour(node, 0xFFFFFF, 1.0f, &colour, &alpha);
    const float layerX = place.layer != nullptr ? place.layer->m_x : 0.0f;
    const float layerY = place.layer != nullptr ? place.layer->m_y : 0.0f;
    float originX = static_cast<float>(sprite->m_originX), originY = static_cast<float>(sprite->m_originY);
    if (sprite->m_nineSlice != nullptr && sprite->m_nineSlice->m_enabled) {
        // The node's matrix is measured and not the world, so scaling by the element or an
        // enclosing sequence stays in the world matrix and stretches the slices as usual.
        const float sx = RowLength(node->m_matrix, 0), sy = RowLength(node->m_matrix, 1);
        if (!NearOne(sx) || !NearOne(sy)) {
            // The slices keep their size: the node's scale leaves the world and sizes the target.
            Matrix44 saved, world;
            GR_GetMatrix(kMatrixWorld, &saved);
            world = saved;
            // The node's matrix is the left factor of the world, so its scale sits in the first
            // two rows. Dividing each row by its length takes out that scale alone and leaves the
            // node's rotation and everything from the parents.
            world.m[0] /= sx;
            world.m[1] /= sx;
            world.m[4] /= sy;
            world.m[5] /= sy;
            GR_SetMatrixAndInvalidate(kMatrixWorld, &world);
            // The origin is scaled by hand because the world no longer does it: an origin of 16 at
            // scale 2 becomes 32.
            Sprite_Draw(sprite, frame, originX * sx + layerX, originY * sy + layerY, sx, sy, 0.0f, colour,
                        alpha);
            // The walk draws this track's sub-tracks next, and they need the full world with the
            // node's scale in it.
            GR_SetMatrixAndInvalidate(kMatrixWorld, &saved);
            return;
        }
    }
    Sprite_Draw(sprite, frame, originX + layerX, originY + layerY, 1.0f, 1.0f, 0.0f, colour, alpha);
}

void SequenceDraw_SequenceTrack(const SequenceDrawPlace& place, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const SequenceDrawHead& at, CSequence* sequence) {
    CKeyFrameStore<CSequenceTrackKey>* store;
    CSequenceTrackKey* key;
    const int32_t active = ActiveKey(track, at.head, sequence, &store, &key);
    if (active < 0) return;
    CSequence* nested = g_Sequences.sequences.GetSequence(key->m_sequence);
    if (nested == nullptr) return;
    const CKeyframeBase* keyframe = store->KeyframeAt(active);
    const float span = Sequence_KeySpan(store, active, sequence->m_length);
    const float frame = keyframe->m_frame;
    const float whole = std::trunc(at.head);
    // The whole part of the head is compared with a half-open range: for a key at 10 with span 5,
    // head 14.9 still draws and head 15 does not.
    if (!(frame <= whole && whole < frame + span)) return;
    // All early returns lie above, so the three pushes always meet their three pops. They record
    // the path to the nested sequence from the outside in.
    SequenceStack_Push(keyframe);
    SequenceStack_Push(key);
    SequenceStack_Push(nested);
    // The last frame is inclusive: for a key at 10 with span 5 it is 14, so head 14.9 gives local
    // time 4. The max keeps the range valid for spans shorter than one frame.
    const float last = std::max(frame, frame + span - 1.0f);
    float local = std::clamp(at.head, frame, last) - frame;
    float localPrevious = std::clamp(at.previous, frame, last) - frame;
    float rate = 1.0f;
    // A nested speed of 30 inside a sequence of speed 60 and type 0 gives rate 0.5, so local time
    // 4 becomes 2. When the enclosing speed is 0 the rate stays 1.
    if (sequence->m_playbackSpeed != 0.0f) {
        rate = nested->m_playbackSpeed;
        if (sequence->m_playbackSpeedType == 0) rate /= sequence->m_playbackSpeed;
    }
    // The node's image speed multiplies the rate and does not replace it, so 2 doubles the nested
    // sequence's pace.
    if ((node->m_derivedFlags & kImageSpeedSet) != 0) rate *= node->m_imagespeed;
    local *= rate;
    localPrevious *= rate;
    float direction = at.previous > at.head ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    // Rewrites the head, and possibly the direction, to suit the nested sequence's own length and
    // looping before its tracks look up their keys.
    Sequence_WrapHead(nested, &local, &direction, &finished, &wrapped);
    Sequence_DrawAtOrigin(place, node->m_firstChild, SequenceDrawHead{local, localPrevious, direction},
                          nested, true);
    SequenceStack_Pop();
    SequenceStack_Pop();
    SequenceStack_Pop();
}

void SequenceDraw_InstanceTrack(const SequenceDrawPlace& place, TrackEvalNode*, CSequenceBaseTrack* track,
                                const SequenceDrawHead& at, CSequence* sequence) {
    CKeyFrameStore<CInstanceTrackKey>* store = Track_GetTypedStore<CInstanceTrackKey>(track);
    // The element is required here, unlike in the other drawers, since it carries the id of the
    // sequence instance that holds the track states.
    if (store == nullptr || place.element == nullptr) return;
    const int32_t active = store->FindActiveKey(at.head, sequence->m_length);
    if (active < 0) return;
    CSequenceInstance* instance = g_Sequences.sequences.GetInstance(place.element->m_instanceId);
    if (instance == nullptr) return;
    Keyframe<CInstanceTrackKey>* keyframe = store->m_keyframes[static_cast<size_t>(active)];
    SequenceStack_Push(keyframe);
    // Instances stand in room coordinates, which evaluation gave them.
    Matrix44 saved;
    GR_GetMatrix(kMatrixWorld, &saved);
    GR_SetMatrixAndInvalidate(kMatrixWorld, &kMatrixIdentity);
    // One keyframe can hold several channels, each with its own key and so its own object to draw.
    for (const auto& [channel, key] : keyframe->m_channels) {
        // Skips before the push, so the pop at the end of the loop body stays matched.
        if (!Key_IsOfClass(key)) continue;
        SequenceStack_Push(key);
        // The lookup is given the map and no path, so the keyframe and key must already be on the
        // sequence stack when it runs.
        const InstanceTrackState* state = TrackPathMap_FindCurrent(&instance->m_instanceTrackStates);
        // Only an object that the state marks as owned is drawn here; a missing state, a negative
        // id or an id that finds no instance passes to the next channel.
        CInstance* object = state != nullptr && state->owned && state->instanceId >= 0
                                ? Instance_FindById(state->instanceId)
                                : nullptr;
        if (object != nullptr && Instance_ReachedByDrawEvents(object)) Room_DrawInstance(object);
        SequenceStack_Pop();
    }
    // Put back before returning, because the walk goes on to the sub-tracks under the node's world
    // matrix.
    GR_SetMatrixAndInvalidate(kMatrixWorld, &saved);
    SequenceStack_Pop();
}
