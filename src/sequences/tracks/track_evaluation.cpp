/*
 * Walks a sequence's tracks at a given head and fills a parallel tree of evaluation nodes. For
 * each enabled track, its parameter sub-tracks are sampled first, then the sprite's or nested
 * sequence's origin is added, then the node's matrix is built and the parent's parameters are
 * combined in. Audio, instance and nested-sequence tracks then act on the accumulated world
 * matrix, which is restored before the next sibling. The sequence stack is pushed and popped in
 * step with the walk, and memos in each node spare repeated key searches. The remaining functions
 * convert between key lengths, playback rates and images.
 */
#include "sequences/tracks/track_evaluation.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "foundation/matrix.h"
#include "foundation/run/frame_timer.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "script/gc/collector.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_head.h"
#include "sequences/sequence_table.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"
#include "sequences/tracks/typed_store.h"

namespace {

constexpr int32_t kOriginBit = TrackParameter_Bit(TRACK_PARAM_ORIGIN);

// The counter value at or below which every stamp given so far lies: a memo taken now is out of
// date once the store it read, or anything below it, takes a stamp above it.
int32_t LatestStamp() { return g_Sequences.changeCounter - 1; }

// `IsChangedSince` without the call while the store's stamp is fresh (every step of a game that
// changes no sequence).
bool ChangedSince(IKeyframeStore* store, int32_t stamp) {
    // The stored stamp can be compared directly while it was checked at the current counter or
    // later. A memo taken with the counter at 8 holds stamp 7, so a store stamped 8 afterwards
    // compares 7 < 8 and counts as changed.
    if (store->m_stampCheckedAt >= g_Sequences.changeCounter) return stamp < store->m_changeStamp;
    return store->IsChangedSince(stamp);
}

// The keyframe of the store active at (head, length), searched only when the node's memo of it
// does not stand; a moving head's search starts at the key it was in. The store's span of the
// answer stands until the store changes.
int32_t ActiveKeyAt(TrackEvalNode* node, IKeyframeStore* store, float head, float length) {
    TrackEvalNode::ActiveKeyMemo& memo = node->m_activeKey;
    // Head and length are compared exactly, as the memo only answers a repeat of the same
    // question. Image-speed evaluation and the track's own evaluator can both ask within one step.
    if (memo.store != store || memo.head != head || memo.length != length || ChangedSince(store, memo.stamp)) {
        // The old index is read before the memo is overwritten. It is a hint only for the same
        // store; another store's index would mean nothing here, so -1 is passed instead.
        const int32_t near = memo.store == store ? memo.index : -1;
        // The braced list is evaluated from left to right, so the stamp is taken before the
        // search. A stamp given while searching then lies above the memo's and makes it stale.
        memo = {store, head, length, LatestStamp(), store->FindActiveNear(head, length, near)};
    }
    return memo.index;
}

// The keyframes the step crossed (`IKeyframeStore::FindCrossedKeyframes`, no end inclusion and no
// wrap), queried only when the node's memo of them does not stand. The store's spans of them stand
// until the store changes.
void CrossedKeysOf(TrackEvalNode* node, IKeyframeStore* store, int32_t loopmode, float speed, float length,
                   float previous, float head, float direction, int32_t first[2], int32_t last[2]) {
    TrackEvalNode::CrossingMemo& memo = node->m_crossing;
    // Each argument that shapes the answer takes part in the test. An argument added to the query
    // has to be added here and to the memo as well, or an old answer would be returned for new
    // input.
    if (memo.store != store || memo.loopmode != loopmode || memo.speed != speed || memo.length != length ||
        memo.previous != previous || memo.head != head || memo.direction != direction ||
        ChangedSince(store, memo.stamp)) {
        memo.store = store;
        memo.loopmode = loopmode;
        memo.speed = speed;
        memo.length = length;
        memo.previous = previous;
        memo.head = head;
        memo.direction = direction;
        memo.stamp = LatestStamp();
        store->FindCrossedSpans(loopmode, speed, length, previous, head, direction, memo.first, memo.last);
    }
    // Callers get copies of the two ranges, so the memo stays intact for the second phase of a
    // sequence track, which repeats the query with the same figures.
    std::copy(memo.first, memo.first + 2, first);
    std::copy(memo.last, memo.last + 2, last);
}

// A packed 0xAABBGGRR colour as red, green, blue and alpha, each 0..1.
void DecodeColour(uint32_t colour, float* rgba) {
    // The lowest byte is red: 0x800000FF gives red 1, green 0, blue 0 and alpha 128 / 255, about
    // 0.502.
    rgba[0] = static_cast<float>(colour & 0xFFu) / 255.0f;
    rgba[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    rgba[2] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    rgba[3] = static_cast<float>((colour >> 24) & 0xFFu) / 255.0f;
}

// Matrix_Multiply's sums, term for term and in its order, on operands that alias nothing, so that
// the compiler may keep them in registers (a node's matrices are built once a track a step).
void MultiplyApart(Matrix44* __restrict result, const Matrix44* __restrict a, const Matrix44* __restrict b) {
    // The result must not be one of the operands, since its entries are written while theirs are
    // still being read. Callers therefore copy the matrix they update before passing it in.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result->m[4 * r + c] = a->m[4 * r] * b->m[c] + a->m[4 * r + 1] * b->m[4 + c] +
                                   a->m[4 * r + 2] * b->m[8 + c] + a->m[4 * r + 3] * b->m[12 + c];
}

// The parameter track a sub-track's links end at; null when that is none.
CSequenceParameterTrack* ParameterTrackOf(CSequenceBaseTrack* sub) {
    CSequenceBaseTrack* last = Track_FollowLinks(sub);
    // The type test is what makes the cast below valid: real and colour tracks are the ones
    // derived from CSequenceParameterTrack. A chain of links that loops gives null and ends here
    // too.
    if (last == nullptr || (last->m_type != TRACK_TYPE_REAL && last->m_type != TRACK_TYPE_COLOUR)) return nullptr;
    return static_cast<CSequenceParameterTrack*>(last);
}

// The track's channel into a 32-bit field (or two channels into two); a field keeps its bits when
// nothing answers.
void EvaluateInto(CSequenceParameterTrack* track, int32_t channel, float head, float length, int32_t* segment,
                  float* field, float* second = nullptr) {
    if (track == nullptr) return;
    // The array starts uninitialised, so an element is read only when its bit in the answer says
    // that it was set.
    uint32_t bits[2];
    const uint32_t done = track->EvaluatePair(channel, second != nullptr ? 2 : 1, head, length, bits, segment);
    if ((done & 1u) != 0) *field = std::bit_cast<float>(bits[0]);
    if ((done & 2u) != 0) *second = std::bit_cast<float>(bits[1]);
}

// Returns the packed colour of the track, or `start` when nothing answers. Callers pass the
// neutral value of their blend: 0 for adding, 0xFFFFFFFF for multiplying.
uint32_t EvaluateColour(CSequenceParameterTrack* track, float head, float length, int32_t* segment, uint32_t start) {
    uint32_t bits = start;
    if (track != nullptr) track->EvaluatePair(0, 1, head, length, &bits, segment);
    return bits;
}

// t brought into the sprite sequence's range by its playback mode.
float PlaceInSequence(const CSequence* own, float t) {
    // Sequence_WrapPosition needs places for these results, but only the position matters here;
    // the flags and the direction are dropped.
    float direction = 1.0f;
    bool finished = false, wrapped = false;
    Sequence_WrapPosition(own->m_loopmode, own->m_length, &t, &direction, &finished, &wrapped);
    return t;
}

// What every evaluator of one level reads.
struct Level {
    CSequenceManager* manager;
    // May be null. PlaceInstance then works with an empty change mask, no layer, white and alpha
    // 1.
    CLayerSequenceElement* element;
    CSequence* sequence;
    CSequenceInstance* instance;
    // In frames of `sequence`. For a nested level both heads were made relative to the key and
    // scaled to the nested speed, and only `head` was wrapped into the nested length.
    float head, previous, direction;
};

// Turns the time spent in the active graphic key into a position in the sprite's own sequence and
// hands the interval since the last evaluation to the message collector. The position is kept in
// the node for the next step.
void UpdateSpriteSequenceFrame(TrackEvalNode* node, const Level& level, CSprite* sprite,
                               CKeyFrameStore<CGraphicTrackKey>* store, int32_t active) {
    CSequence* own = sprite->m_sequence;
    // Flag 8 means an image-index track picks the image, so the sprite's sequence does not run by
    // itself. A sprite with fewer than two frames or a missing key has nothing to advance either.
    if ((node->m_derivedFlags & 8) != 0 || sprite->m_frameCount < 2 || active < 0) return;
    const CKeyframeBase* keyframe = store->KeyframeAt(active);
    // The length of a stretching key is one frame short of the next key, so it can be negative. A
    // last key at 10 with the sequence ending at 10.5 gives -0.5 and an end of 9.5; the std::max
    // below keeps the clamp's upper bound from falling under its lower one.
    const float keyEnd = keyframe->m_frame + KeyframeStore_GetKeyLength(store, active, level.sequence->m_length);
    const float elapsed = std::clamp(level.head, keyframe->m_frame, std::max(keyframe->m_frame, keyEnd)) - keyframe->m_frame;
    const double rate = Sequence_SpriteSequenceRate(own, level.sequence);
    float t = static_cast<float>(elapsed * rate);
    // With an image-speed track the frames come from the integral of the speed instead of the
    // elapsed time. A negative value means that no integral was found, and the elapsed time
    // stands.
    if ((node->m_derivedFlags & 4) != 0 && node->m_imageSpeedFrame >= 0.0f)
        t = static_cast<float>(node->m_imageSpeedFrame * rate);
    t = PlaceInSequence(own, t);
    if (own->m_firstTrack == nullptr || own->m_firstTrack->m_type != TRACK_TYPE_SPRITE_FRAMES) return;
    // The interval starts where the sprite was at the last evaluation in the same key.
    const float previous = node->m_spriteFrameKey == active ? node->m_previousSpriteFrame : 0.0f;
    Sequence_CollectSpriteMessages(own, level.instance->m_id, FrameTimer_GetFPS(&GameSpeedTimer), own->m_playbackSpeed,
                                   level.direction, previous, t);
    // Stored only after the messages were collected, because the interval above starts from the
    // old value. The key is stored with it so that entering another key starts again from 0.
    node->m_previousSpriteFrame = t;
    node->m_spriteFrameKey = active;
}

// Finds the sprite shown by the active key and adds its origin to the node's. It must run before
// the node's matrix is built, which reads that origin.
void EvaluateGraphic(TrackEvalNode* node, CSequenceBaseTrack* track, const Level& level, bool evaluated) {
    // Cleared first, so that each early return below leaves the node without a sprite instead of
    // with the one from the last step.
    node->m_spriteIndex = -1;
    CKeyFrameStore<CGraphicTrackKey>* store = Track_GetTypedStore<CGraphicTrackKey>(track);
    if (store == nullptr) return;
    const int32_t active = ActiveKeyAt(node, store, level.head, level.sequence->m_length);
    if (active < 0) return;
    const auto* key = static_cast<const CGraphicTrackKey*>(store->SpanAt(active).firstKey);
    if (key == nullptr || !Sprite_Exists(key->m_spriteIndex)) return;
    CSprite* sprite = Sprite_Data(key->m_spriteIndex);
    node->m_spriteIndex = key->m_spriteIndex;
    // The origin was reset by EvaluateParameters only if the parameters were evaluated in this
    // step. Adding it in other steps would pile it up: an origin track's 5 and a sprite's 16 make
    // 21, and a second addition would make 37.
    if (evaluated) {
        // The node's matrix turns about the sprite's origin.
        if ((node->m_derivedFlags & 1) == 0) node->m_xorigin += static_cast<float>(sprite->m_originX);
        if ((node->m_derivedFlags & 2) == 0) node->m_yorigin += static_cast<float>(sprite->m_originY);
    }
    if (sprite->m_sequence != nullptr) {
        g_Sequences.walkActs = true;
        // Runs whether or not the parameters were evaluated again; with an unchanged head the
        // interval it collects for begins and ends at the same position.
        UpdateSpriteSequenceFrame(node, level, sprite, store, active);
    }
}

// Runs twice per step for a sequence track. Phase 0 comes before the matrix is built and adds the
// nested sequence's origin; phase 1 comes with the node's matrix already in `world` and evaluates
// the nested tracks as children of this node.
void EvaluateSequence(int32_t phase, TrackEvalNode* node, Matrix44* world, CSequenceBaseTrack* track,
                      const Level& level, bool evaluated) {
    // Clearing in phase 0 alone means the node names a nested sequence after the step only if
    // phase 1 found a key holding the head.
    if (phase == 0) {
        node->m_sequenceID = -1;
        node->m_sequence = nullptr;
    }
    CKeyFrameStore<CSequenceTrackKey>* store = Track_GetTypedStore<CSequenceTrackKey>(track);
    if (store == nullptr) return;
    const CSequence* sequence = level.sequence;
    int32_t first[2], last[2];
    // The query takes the speed without its sign, so a negative playback speed is expressed by
    // turning the direction round.
    const float direction = sequence->m_playbackSpeed < 0.0f ? -level.direction : level.direction;
    CrossedKeysOf(node, store, sequence->m_loopmode, std::fabs(sequence->m_playbackSpeed), sequence->m_length,
                  level.previous, level.head, direction, first, last);
    for (int32_t r = 0; r < 2; ++r) {
        // A range whose first index is -1, or which ends before it starts, holds no keys.
        if (first[r] == -1 || last[r] < first[r]) continue;
        for (int32_t i = first[r]; i <= last[r] && i < store->SpanCount(); ++i) {
            const IKeyframeStore::KeySpan& at = store->SpanAt(i);
            auto* key = static_cast<CSequenceTrackKey*>(at.firstKey);
            // A key without a key object or naming a sequence the manager does not return is
            // skipped before the pushes, which keeps them paired with the pops at the end of the
            // loop.
            CSequence* nested = key != nullptr ? level.manager->GetSequence(key->m_sequence) : nullptr;
            if (nested == nullptr) continue;
            SequenceStack_Push(at.keyframe);
            SequenceStack_Push(key);
            SequenceStack_Push(nested);
            // `Sequence_KeySpan` on the spans.
            const float span =
                (!at.stretch ? at.length : (i + 1 < store->SpanCount() ? store->SpanAt(i + 1).frame : sequence->m_length) - at.frame);
            // For a stretching key the span is the full distance to the next key, without the one
            // frame that KeyframeStore_GetKeyLength takes off. A key at 10 followed by one at 20
            // spans 10.
            const float frame = at.frame;
            // Crossed keys include ones the head has already left, so the whole frame decides
            // which still holds it. With a key at 10 spanning 10, head 19.7 counts as frame 19 and
            // is inside, while 20 is not.
            const float whole = std::trunc(level.head);
            if (frame <= whole && whole < frame + span) {
                if (phase == 0) {
                    if (evaluated) {
                        if ((node->m_derivedFlags & 1) == 0) node->m_xorigin += nested->m_xorigin;
                        if ((node->m_derivedFlags & 2) == 0) node->m_yorigin += nested->m_yorigin;
                    }
                } else {
                    if (node->m_sequence != nested) GC_WriteBarrier(node, nested);
                    node->m_sequence = nested;
                    node->m_sequenceID = nested->m_id;
                    // Both heads are made relative to the key and kept within it. With the key at
                    // 10 spanning 10, head 12 and previous head 9.5 give 2 and 0, so the nested
                    // step starts at the nested sequence's beginning.
                    float local = std::clamp(level.head, frame, frame + span) - frame;
                    float localPrevious = std::clamp(level.previous, frame, frame + span) - frame;
                    float rate = 1.0f;
                    // Converts outer frames to nested ones. At nested speed 30 and outer speed 60
                    // with speed type 0 the rate is 0.5, so 2 outer frames are 1 nested frame. An
                    // outer speed of 0 leaves the rate at 1, which also avoids the division.
                    if (sequence->m_playbackSpeed != 0.0f) {
                        rate = nested->m_playbackSpeed;
                        if (sequence->m_playbackSpeedType == 0) rate /= sequence->m_playbackSpeed;
                    }
                    local *= rate;
                    localPrevious *= rate;
                    // Taken from the heads of this level and not from the level's direction; an
                    // unmoved head counts as forward.
                    float dir = level.head < level.previous ? -1.0f : 1.0f;
                    bool finished = false, wrapped = false;
                    Sequence_WrapHead(nested, &local, &dir, &finished, &wrapped);
                    // The node is passed as the parent object, so the nested tracks combine with
                    // its parameters. `evaluated` becomes their force flag, because those
                    // parameters may just have changed.
                    Sequence_EvaluateTracks(level.manager, level.element, nested, level.instance, &node->m_firstChild,
                                            node, world, track, nested->m_firstTrack, local, localPrevious, dir,
                                            evaluated);
                }
            }
            SequenceStack_Pop();
            SequenceStack_Pop();
            SequenceStack_Pop();
        }
    }
}

// Starts, stops and updates the voices of an audio track. Each keyframe is visited on each call,
// because leaving a key shows only in its voice still being there to stop.
void EvaluateAudio(TrackEvalNode* node, const Matrix44* world, CSequenceBaseTrack* track, const Level& level) {
    g_Sequences.walkActs = true;
    node->m_emitterIndex = node->m_soundIndex = -1;
    CKeyFrameStore<CAudioTrackKey>* store = Track_GetTypedStore<CAudioTrackKey>(track);
    if (store == nullptr) return;
    CSequenceInstance* instance = level.instance;
    const float gain = instance->m_volume * node->m_gain * level.sequence->m_volume;
    const float x = world->m[12], y = world->m[13];
    // A muted (invisible) track, a paused or finished instance: no key plays.
    int32_t active = -1;
    // When this test fails `active` stays -1, no keyframe matches it, and the loop below stops the
    // voices that are still playing.
    if (!instance->m_finished && !instance->m_paused && track->IsVisible())
        active = store->FindActiveKey(level.head, level.sequence->m_length);
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
        Keyframe<CAudioTrackKey>* keyframe = store->m_keyframes[static_cast<size_t>(i)];
        SequenceStack_Push(keyframe);
        // The keyframe and key are on the stack around the state lookup, which is passed only the
        // map and no key.
        for (const auto& [channel, key] : keyframe->m_channels) {
            if (!Key_IsOfClass(key)) continue;
            SequenceStack_Push(key);
            if (AudioTrackState* state = TrackPathMap_FindCurrent(&instance->m_audioTrackStates)) {
                if (i != active) {
                    if (state->voice != -1) Audio_StopSound(state->voice);
                    state->voice = -1;
                } else {
                    const float moved = level.head - level.previous;
                    // A voice goes on only while the level's direction and the head's movement
                    // both agree with the direction it started in. When a forward loop takes the
                    // head from 40 to 5, the movement is -35, so the voice is stopped and started
                    // afresh.
                    const bool keepsGoing = static_cast<float>(state->startDirection) * level.direction > 0.0f &&
                                            moved * static_cast<float>(state->startDirection) > 0.0f;
                    if (state->voice != -1 && !keepsGoing) {
                        Audio_StopSound(state->voice);
                        state->voice = -1;
                    }
                    if (state->voice == -1) {
                        state->startDirection = static_cast<int32_t>(level.direction);
                        state->voice = Audio_PlaySound(state->emitter, key->m_soundIndex, key->m_playbackMode == 0 ? 1 : 0, 1.0);
                        // The frames already played. Going backwards they are counted from the
                        // key's last frame: a key at 10 of length 20 has its last frame at 29, so
                        // head 25 gives 4. A head past that end gives 0.
                        const float offset = state->startDirection > 0
                                                 ? level.head - keyframe->m_frame
                                                 : std::max(0.0f, keyframe->m_length - 1.0f + keyframe->m_frame - level.head);
                        // Frames per second of the instance, dividing frames into seconds: 30
                        // frames at rate 60 start the voice at 0.5. A rate that is not positive
                        // passes the offset undivided.
                        const float rate = level.sequence->m_playbackSpeed * instance->m_speedScale;
                        if (state->voice != -1) Audio_SetTrackPos(state->voice, rate > 0.0f ? offset / rate : offset);
                    }
                    // Applied on each step and not only at the start, so a playing voice follows
                    // the animated gain, pitch and position. The voice is tested again because
                    // starting it can have given -1.
                    if (state->voice != -1) {
                        Audio_SetEmitterGain(state->emitter, gain);
                        Audio_SetEmitterPitch(state->emitter, node->m_pitch);
                        Audio_SetEmitterPosition(state->emitter, x, y, 0.0f);
                    }
                    // Despite its name, `m_soundIndex` receives the voice here and not the key's
                    // sound.
                    node->m_emitterIndex = state->emitter;
                    node->m_soundIndex = state->voice;
                }
            }
            SequenceStack_Pop();
        }
        SequenceStack_Pop();
    }
}

// Ties the object to the sequence instance. The object now refers to a collected object, hence the
// write barrier after the store.
void SetBound(CInstance* object, CSequenceInstance* instance) {
    object->m_instanceFlags |= INSTANCE_IN_SEQUENCE;
    object->m_sequenceInstance = instance;
    GC_WriteBarrier(object, instance);
}

// Writes the evaluated values to the object, but only those that something drives: a parameter
// track, a script change on the element or an offset layer. The rest keep what the object's own
// code gave them.
void PlaceInstance(CInstance* object, const TrackEvalNode* node, const Level& level, float x, float y, float angle,
                   float xscale, float yscale) {
    const CLayerSequenceElement* element = level.element;
    // The bits tested below match TrackParameter_Bit: 0x4000 is 1 << 14 for position, 0x100 is 1
    // << 8 for rotation and 0x8000 is 1 << 15 for scale.
    const uint32_t mask = element != nullptr ? element->m_scriptChangeMask : 0u;
    const CLayer* layer = element != nullptr ? element->m_layer : nullptr;
    const bool layerOffset = layer != nullptr && (layer->m_x != 0.0f || layer->m_y != 0.0f);
    if ((node->m_setParams & TrackParameter_Bit(TRACK_PARAM_POSITION)) != 0 || (mask & 0x4000u) != 0 || layerOffset)
        object->SetPosition(x, y);
    if ((node->m_setParams & TrackParameter_Bit(TRACK_PARAM_ROTATION)) != 0 || (mask & 0x100u) != 0) object->SetImageAngle(angle);
    if ((node->m_setParams & TrackParameter_Bit(TRACK_PARAM_SCALE)) != 0 || (mask & 0x8000u) != 0) {
        object->SetImageXScale(xscale);
        object->SetImageYScale(yscale);
    }
    const uint32_t colour = element != nullptr ? element->m_colour : 0xFFFFFFu;
    const float alpha = element != nullptr ? element->m_alpha : 1.0f;
    // A white element colour and an alpha of 1 count as no change, so an object that nothing tints
    // keeps its own blend and alpha.
    if ((node->m_setParams & TrackParameter_Bit(TRACK_PARAM_BLEND_MULTIPLY)) != 0 || (colour & 0xFFFFFFu) != 0xFFFFFFu || alpha != 1.0f) {
        uint32_t blend = 0;
        for (int32_t c = 0; c < 3; ++c) {
            float channel = node->m_colormultiply[c];
            if ((colour & 0xFFFFFFu) != 0xFFFFFFu) channel *= static_cast<float>((colour >> (8 * c)) & 0xFFu) / 255.0f;
            // Truncates instead of rounding: a multiplier of 0.5 gives 127.5 and is stored as 127.
            // Red goes into the lowest byte, as DecodeColour reads it.
            blend |= (static_cast<uint32_t>(static_cast<int32_t>(channel * 255.0f)) & 0xFFu) << (8 * c);
        }
        object->i_imageblend = blend;
        // The blend and alpha are written as plain fields, so the flag that depends on them is
        // brought up to date after each.
        object->UpdateSimpleDrawFlag();
        object->i_imagealpha = alpha * node->m_colormultiply[3];
        object->UpdateSimpleDrawFlag();
    }
    const bool speedSet = (node->m_setParams & TrackParameter_Bit(TRACK_PARAM_IMAGE_SPEED)) != 0;
    const bool indexSet = (node->m_setParams & TrackParameter_Bit(TRACK_PARAM_IMAGE_INDEX)) != 0;
    if (speedSet) {
        object->ImageSpeed() = node->m_imagespeed;
        // An image-index track wins over the image worked out from the speed. Without one, only a
        // sprite with its own sequence and a valid integral gets an image set here; other objects
        // keep their index and just take the speed.
        if (indexSet) {
            object->ImageIndex() = node->m_imageindex;
        } else if (CSprite* sprite = Sprite_Data(object->i_spriteindex);
                   sprite != nullptr && sprite->m_sequence != nullptr && node->m_imageSpeedFrame >= 0.0f) {
            const float t = PlaceInSequence(
                sprite->m_sequence,
                static_cast<float>(node->m_imageSpeedFrame * Sequence_SpriteSequenceRate(sprite->m_sequence, level.sequence)));
            object->ImageIndex() = Sequence_SpriteSequenceImage(sprite->m_sequence, t);
        }
    } else if (indexSet) {
        object->ImageIndex() = node->m_imageindex;
    }
}

// Binds the objects of an instance track to the sequence instance, shows and places the one of the
// active key and hides those of the other keys. Angle and scale are recovered from the world
// matrix, so they include the ancestors' transforms.
void EvaluateInstance(TrackEvalNode* node, const Matrix44* world, CSequenceBaseTrack* track, const Level& level) {
    g_Sequences.walkActs = true;
    node->m_instanceID = -4;
    CKeyFrameStore<CInstanceTrackKey>* store = Track_GetTypedStore<CInstanceTrackKey>(track);
    if (store == nullptr) return;
    const float* w = world->m;
    constexpr float kDegrees = 57.29577951308232f;
    // BuildMatrix stores -scale x sine in entry 1, hence the minus. A plain rotation of 90 gives
    // entries 0 and -1, atan2 gives -90, and the angle comes out as 90.
    float angle = -std::atan2(w[1], w[0]) * kDegrees;
    float xscale = std::hypot(w[0], w[1]);
    float yscale = std::hypot(w[4], w[5]);
    // The lengths above have lost their signs; a negative determinant shows that exactly one axis
    // is mirrored. With x scale -1 and rotation 30 the angle comes out as -150, which is not the
    // node's 30, so x is flipped and the angle becomes -330, the same as 30. With y mirrored the
    // angle matches already and y is flipped.
    if (w[0] * w[5] - w[4] * w[1] < 0.0f) {
        if (std::fabs(angle - node->m_rotation) > 0.0001f) {
            angle -= 180.0f;
            xscale = -xscale;
        } else {
            yscale = -yscale;
        }
    }
    const int32_t active = ActiveKeyAt(node, store, level.head, level.sequence->m_length);
    // The inactive keyframes are visited as well, because their objects have to be hidden.
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
        Keyframe<CInstanceTrackKey>* keyframe = store->m_keyframes[static_cast<size_t>(i)];
        SequenceStack_Push(keyframe);
        for (const auto& [channel, key] : keyframe->m_channels) {
            if (!Key_IsOfClass(key)) continue;
            SequenceStack_Push(key);
            const InstanceTrackState* state = TrackPathMap_FindCurrent(&level.instance->m_instanceTrackStates);
            // A missing state or a negative id means that there is no object for this key, and it
            // is skipped.
            CInstance* object = state != nullptr && state->instanceId >= 0 ? Instance_FindById(state->instanceId) : nullptr;
            if (object != nullptr) {
                SetBound(object, level.instance);
                if (i == active) {
                    node->m_instanceID = object->i_id;
                    object->m_instanceFlags |= INSTANCE_VISIBLE;
                    PlaceInstance(object, node, level, w[12], w[13], angle, xscale, yscale);
                } else {
                    object->m_instanceFlags &= ~INSTANCE_VISIBLE;
                }
            }
            SequenceStack_Pop();
        }
        SequenceStack_Pop();
    }
}

// The parent's parameters reach the node: those only the parent set are taken, the others combine.
void CombineWithParent(TrackEvalNode* node, const TrackEvalNode* parent) {
    // Has to be worked out before the next line merges the sets, after which the parent's own bits
    // can no longer be told apart.
    const int32_t onlyParent = parent->m_setParams & ~node->m_setParams;
    // Bits of parameters not combined below are passed on too. A position track on a parent thus
    // makes PlaceInstance move an instance below it, the value itself arriving through the world
    // matrix.
    node->m_setParams |= parent->m_setParams;
    auto combine = [&](int32_t parameter, auto take, auto merge) {
        if ((node->m_setParams & TrackParameter_Bit(parameter)) == 0) return;
        if ((onlyParent & TrackParameter_Bit(parameter)) != 0)
            take();
        else
            merge();
    };
    // If only the parent set the parameter, its value replaces whatever the node still holds; if
    // the node set it, the two are multiplied. A parent gain of 0.5 gives 0.5 to a node without a
    // gain track and 0.4 to one at 0.8.
    combine(TRACK_PARAM_BLEND_MULTIPLY,
            [&] { for (int32_t c = 0; c < 4; ++c) node->m_colormultiply[c] = parent->m_colormultiply[c]; },
            [&] { for (int32_t c = 0; c < 4; ++c) node->m_colormultiply[c] *= parent->m_colormultiply[c]; });
    combine(TRACK_PARAM_BLEND_ADD, [&] { for (int32_t c = 0; c < 4; ++c) node->m_coloradd[c] = parent->m_coloradd[c]; },
            [&] { for (int32_t c = 0; c < 4; ++c) node->m_coloradd[c] += parent->m_coloradd[c]; });
    combine(TRACK_PARAM_GAIN, [&] { node->m_gain = parent->m_gain; }, [&] { node->m_gain *= parent->m_gain; });
    combine(TRACK_PARAM_PITCH, [&] { node->m_pitch = parent->m_pitch; }, [&] { node->m_pitch *= parent->m_pitch; });
    combine(TRACK_PARAM_FALLOFF, [&] { node->m_falloff = parent->m_falloff; }, [&] { node->m_falloff *= parent->m_falloff; });
    combine(TRACK_PARAM_IMAGE_SPEED, [&] { node->m_imagespeed = parent->m_imagespeed; },
            [&] { node->m_imagespeed *= parent->m_imagespeed; });
    // The image index is an offset and adds up, like the added colour and unlike the factors
    // above.
    combine(TRACK_PARAM_IMAGE_INDEX, [&] { node->m_imageindex = parent->m_imageindex; },
            [&] { node->m_imageindex += parent->m_imageindex; });
}

} // namespace

// How many frames of `own` pass for one frame of `showing`. With speed type 0 this is the plain
// ratio, 15 against 60 giving 0.25. Other types are first multiplied by the game speed: 0.5 at 60
// frames per second is 30, against a showing speed of 30 giving 1. A showing speed of 0 gives 0
// and no division.
double Sequence_SpriteSequenceRate(const CSequence* own, const CSequence* showing) {
    if (showing->m_playbackSpeed == 0.0f) return 0.0;
    if (own->m_playbackSpeedType == 0) return own->m_playbackSpeed / static_cast<double>(showing->m_playbackSpeed);
    return own->m_playbackSpeed * FrameTimer_GetFPS(&GameSpeedTimer) / showing->m_playbackSpeed;
}

// The image of the key holding `t`, taken stepwise, where GetFrameAt runs between images. Gives -1
// when the first track is not a sprite-frames track, has no store of its own, or has no key at
// `t`.
float Sequence_SpriteSequenceImage(CSequence* own, float t) {
    CSequenceBaseTrack* first = own->m_firstTrack;
    if (first == nullptr || first->m_type != TRACK_TYPE_SPRITE_FRAMES) return -1.0f;
    auto* store = static_cast<CSequenceSpriteFramesTrack*>(first)->Keyframes();
    if (store == nullptr) return -1.0f;
    const int32_t active = store->FindActiveKey(t, own->m_length);
    if (active < 0) return -1.0f;
    const CSpriteFramesTrackKey* key = Keyframe_FirstKeyOf(store->m_keyframes[static_cast<size_t>(active)]);
    return key != nullptr ? static_cast<float>(key->m_imageIndex) : -1.0f;
}

// The index must name an existing keyframe, as the result is used untested. A stretching key at 10
// before one at 20 gives 10, where KeyframeStore_GetKeyLength gives 9.
float Sequence_KeySpan(const IKeyframeStore* store, int32_t i, float length) {
    const CKeyframeBase* keyframe = store->KeyframeAt(i);
    if (!keyframe->m_stretch) return keyframe->m_length;
    const CKeyframeBase* next = store->KeyframeAt(i + 1);
    return (next != nullptr ? next->m_frame : length) - keyframe->m_frame;
}


// Multiplies the node's transform into `matrix` from the left, so for row vectors it applies
// before what the matrix already held.
void TrackEvalNode::BuildMatrix(float* matrix, float posx, float posy, float scalex, float scaley, float rotation,
                                float xorigin, float yorigin) {
    constexpr float kRadians = 0.017453292519943295f;
    const float c = std::cos(rotation * kRadians), s = std::sin(rotation * kRadians);
    // Scale, then the rotation of Matrix_RotationZ, for row vectors.
    const float l00 = scalex * c, l01 = -scalex * s, l10 = scaley * s, l11 = scaley * c;
    Matrix44 local = kMatrixIdentity;
    local.m[0] = l00;
    local.m[1] = l01;
    local.m[4] = l10;
    local.m[5] = l11;
    // Subtracting the transformed origin makes the origin point land on the position. With
    // position 100, origin 10, scale 2 and no rotation the entry is 80, and the point 10 goes to
    // 10 x 2 + 80 = 100.
    local.m[12] = posx - (xorigin * l00 + yorigin * l10);
    local.m[13] = posy - (xorigin * l01 + yorigin * l11);
    Matrix44 in;
    // A copy is needed because MultiplyApart may not write to one of its operands.
    std::copy(matrix, matrix + 16, in.m);
    Matrix44 out;
    MultiplyApart(&out, &local, &in);
    std::copy(out.m, out.m + 16, matrix);
}

bool Track_EvaluateLinked(CSequenceBaseTrack* track, int32_t channel, float head, float length, uint32_t* out) {
    CSequenceParameterTrack* last = ParameterTrackOf(track);
    return last != nullptr && last->Evaluate(channel, head, length, out);
}

// The key at 10 with the next at 20 has length 9 when it stretches. The last key measures to `end`
// in the same way, so the result can be negative if it lies less than a frame before it.
float KeyframeStore_GetKeyLength(const IKeyframeStore* store, int32_t index, float end) {
    const CKeyframeBase* keyframe = store != nullptr ? store->KeyframeAt(index) : nullptr;
    if (keyframe == nullptr) return 0.0f;
    if (!keyframe->m_stretch) return keyframe->m_length;
    const CKeyframeBase* next = store->KeyframeAt(index + 1);
    return (next != nullptr ? next->m_frame : end) - keyframe->m_frame - 1.0f;
}

// Samples the track's parameter sub-tracks into the node and records which parameters were set.
// Creation tracks supply a value once: their parameter is then held, and later calls leave the
// field alone until an ordinary track or the caller's mask releases it.
void CSequenceBaseTrack::EvaluateParameters(float head, float length, TrackEvalNode* node, int32_t mask) {
    // The origin is not held, because it is reset to 0 just below and has to be read again on each
    // evaluation. Holding it would leave the node without its origin from the second evaluation
    // on.
    int32_t held = node->m_heldParams & mask & ~kOriginBit;
    node->m_heldParams = held;
    node->m_setParams = 0;
    node->m_derivedFlags = 0;
    // Only the origin is cleared among the values; the other fields keep their last contents,
    // which is what held parameters and tracks without an answer rely on.
    node->m_xorigin = node->m_yorigin = 0.0f;
    int32_t ordinal = 0;
    for (CSequenceBaseTrack* sub = m_firstSubTrack; sub != nullptr; sub = sub->m_next) {
        if (!Track_IsParameterType(sub->m_type) || !sub->IsEnabled()) continue;
        // Keeps the shift within the positive bits of an int32_t.
        if (sub->m_subType < 0 || sub->m_subType > 30) continue;
        const int32_t bit = TrackParameter_Bit(sub->m_subType);
        if (sub->m_creationTrack) {
            // The held value is still in the field. The bit is not added to the set parameters, so
            // the parent's merge does not treat it as set anew.
            if ((held & bit) != 0) continue;
            if ((node->m_setParams & bit) == 0) held |= bit;
        } else {
            // An ordinary track takes the parameter over, even if a creation track before it in
            // the list has just claimed it.
            held &= ~bit;
        }
        // The reverse order: an ordinary track earlier in the list has set the parameter, and the
        // creation track must not overwrite it.
        if (sub->m_creationTrack && (node->m_setParams & bit) != 0) continue;
        const bool real = sub->m_type == TRACK_TYPE_REAL;
        const bool colourOrReal = real || sub->m_type == TRACK_TYPE_COLOUR;
        // Bool and string tracks get this far and can change the holds above, but have no value to
        // put in the node.
        if (!colourOrReal) continue;
        // The values come from the end of the chain of links, while the type tests below look at
        // the sub-track itself.
        CSequenceParameterTrack* values = ParameterTrackOf(sub);
        // Only the first eight sampled sub-tracks have a remembered segment. Skipped held tracks
        // do not count, so a slot may pass to another track between calls; that is harmless to the
        // result because the segment is only where the search starts.
        int32_t* segment = ordinal < TrackEvalNode::kRememberedSegments ? &node->m_segments[ordinal] : nullptr;
        ++ordinal;
        // A `continue` in a case leaves the parameter unset, while a `break` goes on to record it
        // below, even when the track had no value to give.
        switch (sub->m_subType) {
        case TRACK_PARAM_GAIN:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_gain);
            break;
        case TRACK_PARAM_PITCH:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_pitch);
            break;
        case TRACK_PARAM_FALLOFF:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_falloff);
            break;
        case TRACK_PARAM_ROTATION:
            EvaluateInto(values, 0, head, length, segment, &node->m_rotation);
            break;
        case TRACK_PARAM_BLEND_ADD:
            // Without an answer the colour falls back to the neutral one, 0 here and white for the
            // multiplier, instead of keeping the old value as the number fields do.
            DecodeColour(EvaluateColour(values, head, length, segment, 0u), node->m_coloradd);
            break;
        case TRACK_PARAM_BLEND_MULTIPLY:
            DecodeColour(EvaluateColour(values, head, length, segment, 0xFFFFFFFFu), node->m_colormultiply);
            break;
        case TRACK_PARAM_POSITION:
            EvaluateInto(values, 0, head, length, segment, &node->m_posx, &node->m_posy);
            break;
        case TRACK_PARAM_SCALE:
            EvaluateInto(values, 0, head, length, segment, &node->m_scalex, &node->m_scaley);
            break;
        case TRACK_PARAM_ORIGIN:
            // Overwrites the 0 from the reset; the sprite's or nested sequence's origin is added
            // to it after this method returns.
            EvaluateInto(values, 0, head, length, segment, &node->m_xorigin, &node->m_yorigin);
            break;
        case TRACK_PARAM_IMAGE_SPEED:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_imagespeed);
            break;
        case TRACK_PARAM_IMAGE_INDEX:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_imageindex);
            break;
        case TRACK_PARAM_FRAME_SIZE:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_frameSizeX, &node->m_frameSizeY);
            break;
        case TRACK_PARAM_CHARACTER_SPACING:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_characterSpacing);
            break;
        case TRACK_PARAM_LINE_SPACING:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_lineSpacing);
            break;
        case TRACK_PARAM_PARAGRAPH_SPACING:
            if (!real) continue;
            EvaluateInto(values, 0, head, length, segment, &node->m_paragraphSpacing);
            break;
        default:
            continue;
        }
        node->m_setParams |= bit;
        if (sub->m_subType == TRACK_PARAM_IMAGE_SPEED) {
            node->m_derivedFlags |= 4;
            // Negative means no integral; readers test for >= 0 before using it. It stays so for
            // other track types and when no key is active.
            node->m_imageSpeedFrame = -1.0f;
            // The frames the image has advanced since the key began.
            if (m_type == TRACK_TYPE_GRAPHIC || m_type == TRACK_TYPE_INSTANCE) {
                IKeyframeStore* store = Track_GetKeyframeStore(this);
                const int32_t active = store != nullptr ? ActiveKeyAt(node, store, head, length) : -1;
                if (active >= 0) {
                    float frames = -1.0f;
                    // Integrates from the start of the active key, so each key starts its
                    // animation afresh. A constant speed of 0.5 from frame 10 to head 30 gives 10
                    // frames.
                    if (static_cast<CSequenceParameterTrack*>(sub)->IntegrateChannel(
                            0, store->SpanAt(active).frame, head, length, &frames, &node->m_integralStart))
                        node->m_imageSpeedFrame = frames;
                }
            }
        } else if (sub->m_subType == TRACK_PARAM_IMAGE_INDEX) {
            // Flag 8 stops UpdateSpriteSequenceFrame from running the sprite's own sequence.
            node->m_derivedFlags |= 8;
        }
    }
    // The loop may have added holds, so the mask is applied once more: neither the origin nor a
    // parameter the parent is driving may stay held.
    node->m_heldParams = held & mask & ~kOriginBit;
}

// Finds the keyframe holding the position by halving, then runs linearly towards the next key's
// image. The keyframes must be in order of their frames for the search to work.
float CSequenceSpriteFramesTrack::GetFrameAt(float position) {
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = Keyframes();
    if (store == nullptr || store->m_keyClass != TRACK_KEY_SPRITE_FRAMES) return -1.0f;
    // The active keyframe, without the end condition.
    const int32_t n = store->GetKeyframeCount();
    int32_t active = -1;
    if (n > 0) {
        auto holds = [&](int32_t k) {
            const CKeyframeBase* keyframe = store->KeyframeAt(k);
            // The end is exclusive, so a position on the next key's frame belongs to that key. A
            // stretching last key has no end at all, whatever the length of the sequence.
            float end = keyframe->m_frame + keyframe->m_length;
            if (keyframe->m_stretch) end = k + 1 < n ? store->KeyframeAt(k + 1)->m_frame : HUGE_VALF;
            return keyframe->m_frame <= position && position < end;
        };
        int32_t lo = 0, hi = n, mid = n / 2;
        // `lo` moves to keys that start at or before the position and `hi` to keys after it. The
        // loop also stops when the halving no longer moves past `lo`, without a match, so the
        // result is tested again below.
        while (mid != lo && !holds(mid)) {
            if (store->KeyframeAt(mid)->m_frame <= position)
                lo = mid;
            else
                hi = mid;
            mid = (lo + hi) / 2;
        }
        if (holds(mid)) active = mid;
    }
    if (active < 0) return -1.0f;
    const Keyframe<CSpriteFramesTrackKey>* keyframe = store->m_keyframes[static_cast<size_t>(active)];
    const Keyframe<CSpriteFramesTrackKey>* next =
        active + 1 < n ? store->m_keyframes[static_cast<size_t>(active) + 1] : nullptr;
    const CSpriteFramesTrackKey* key = Keyframe_FirstKeyOf(keyframe);
    const CSpriteFramesTrackKey* nextKey = next != nullptr ? Keyframe_FirstKeyOf(next) : nullptr;
    // A keyframe without a key borrows the next one's image, and gives -1 when there is none
    // either.
    if (key == nullptr) return nextKey != nullptr ? static_cast<float>(nextKey->m_imageIndex) : -1.0f;
    const auto image = static_cast<float>(key->m_imageIndex);
    if (nextKey != nullptr) {
        const float width = next->m_frame - keyframe->m_frame;
        // Two keys at the same frame leave no distance to divide by.
        if (!(width > 0.0f)) return image;
        // With image 2 at frame 0 and image 6 at frame 8, position 2 is a quarter of the way and
        // gives 3. The distance between the frames counts here, not the key's own length.
        return image + (static_cast<float>(nextKey->m_imageIndex) - image) * ((position - keyframe->m_frame) / width);
    }
    const float begin = keyframe->m_frame;
    // The last key runs on by one image over its length: image 3 at frame 10 with length 4 gives
    // 3.5 at position 12. A stretching key can have length 0, and 1 is then used to avoid dividing
    // by it.
    const float end = keyframe->m_length == 0.0f ? begin + 1.0f : begin + keyframe->m_length;
    return image + (position - begin) / (end - begin);
}

// Evaluates one list of sibling tracks and, by recursion, what lies below them. `slot` is the link
// where the list's first node belongs; `world` is the ancestors' transform and is back to its
// incoming value on return; `force` evaluates the parameters even at an unchanged head.
void Sequence_EvaluateTracks(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** slot, CVObjectBase* parentObject,
                             Matrix44* world, CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                             float head, float previousHead, float direction, bool force) {
    // The owner may be an object other than a node, at the top of the tree. There is then no
    // parent whose parameters could be combined, though the owner still takes the write barrier.
    TrackEvalNode* parentNode = parentObject != nullptr && parentObject->m_kind == OBJECT_KIND_TRACK_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parentObject)
                                    : nullptr;
    const Level level{manager, element, sequence, instance, head, previousHead, direction};
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->m_next) {
        if (Track_IsParameterType(track->m_type) || !track->IsEnabled()) continue;
        // A sequence that nests itself is evaluated this deep and no deeper.
        if (SequenceStack_Count() >= kSequenceStackLimit) return;
        // Pushed after the depth test, so returning there leaves the stack as the caller had it.
        SequenceStack_Push(track);
        // Nodes are matched to tracks by their place among the evaluated ones. When a track is
        // switched off, the following one takes over its node, which is why the node's track is
        // checked and replaced below.
        TrackEvalNode* node = *slot;
        if (node == nullptr) {
            node = new TrackEvalNode(parentNode);
            *slot = node;
            if (parentObject != nullptr) GC_WriteBarrier(parentObject, node);
        }
        if (node->m_track != track) {
            node->m_track = track;
            GC_WriteBarrier(node, track);
        }
        // Values are kept while the head stands still, unless the parent was evaluated in this
        // step: its parameters are merged into this node's, so the node has to start again from
        // its own.
        const bool evaluated = force || head != node->m_lastEvaluatedHead;
        if (evaluated) {
            // A parameter may stay held if the parent did not set it or holds it too. If the
            // parent sets rotation afresh, bit 0x100 drops out of the mask and the node reads its
            // creation track again before merging. At the top all bits are kept.
            const int32_t mask = parentNode == nullptr ? -1 : (~parentNode->m_setParams) | parentNode->m_heldParams;
            track->EvaluateParameters(head, sequence->m_length, node, mask);
            node->m_lastEvaluatedHead = head;
        }
        if (track->m_type == TRACK_TYPE_GRAPHIC)
            EvaluateGraphic(node, track, level, evaluated);
        else if (track->m_type == TRACK_TYPE_SEQUENCE)
            EvaluateSequence(0, node, world, track, level, evaluated);
        if (evaluated) {
            // Starting from the identity makes this the node's own transform only; the ancestors
            // come in through `world`.
            std::copy(kMatrixIdentity.m, kMatrixIdentity.m + 16, node->m_matrix);
            TrackEvalNode::BuildMatrix(node->m_matrix, node->m_posx, node->m_posy, node->m_scalex, node->m_scaley,
                                       node->m_rotation, node->m_xorigin, node->m_yorigin);
            if (parentNode != nullptr) {
                // Children sit at the parent's origin unless the parent's traits say otherwise:
                // the matrix times T(parent's origin).
                if (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0)
                    for (int32_t row = 0; row < 4; ++row) {
                        // Entry 3 of a row is 1 only in the last row of this matrix, so only the
                        // translation moves. The parent's matrix takes its origin off again, and a
                        // child at 0, 0 therefore lands on the parent's position.
                        node->m_matrix[4 * row] += node->m_matrix[4 * row + 3] * parentNode->m_xorigin;
                        node->m_matrix[4 * row + 1] += node->m_matrix[4 * row + 3] * parentNode->m_yorigin;
                    }
                // Merging once per evaluation matters: doing it again on the same values would
                // multiply or add the parent's share twice.
                CombineWithParent(node, parentNode);
            }
        }
        // Only audio, instance and nested-sequence tracks read the world matrix, and only tracks
        // with evaluation nodes of their own below a track can be such: a track with neither
        // leaves the matrix alone and has no sub-track to walk.
        bool walksOn = false;
        for (const CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr && !walksOn; sub = sub->m_next)
            walksOn = !Track_IsParameterType(sub->m_type);
        if (walksOn || track->m_type == TRACK_TYPE_AUDIO || track->m_type == TRACK_TYPE_SEQUENCE ||
            track->m_type == TRACK_TYPE_INSTANCE) {
            // The copy serves both as an operand, which the product may not overwrite, and as the
            // value put back for the next sibling.
            const Matrix44 saved = *world;
            Matrix44 local;
            std::copy(node->m_matrix, node->m_matrix + 16, local.m);
            MultiplyApart(world, &local, &saved);
            // These run even when the parameters were not evaluated again, since voices, objects
            // and nested heads also depend on state outside the node.
            if (track->m_type == TRACK_TYPE_AUDIO)
                EvaluateAudio(node, world, track, level);
            else if (track->m_type == TRACK_TYPE_SEQUENCE)
                EvaluateSequence(1, node, world, track, level, evaluated);
            else if (track->m_type == TRACK_TYPE_INSTANCE)
                EvaluateInstance(node, world, track, level);
            // The sub-tracks see a world matrix that includes this node, and get `evaluated` as
            // their force flag.
            if (walksOn)
                Sequence_EvaluateTracks(manager, element, sequence, instance, &node->m_firstChild, node, world, track,
                                        track->m_firstSubTrack, head, previousHead, direction, evaluated);
            *world = saved;
        }
        SequenceStack_Pop();
        // Only a track that was evaluated moves the slot on, so skipped tracks leave no gap in the
        // list of nodes.
        slot = &node->m_nextSibling;
    }
}
