/*
 * Poses a skeleton from keyed timelines at a given time. Each timeline finds the key at or before
 * the time, moves toward the next key along that key's curve, and mixes the result into the
 * current pose by alpha; before the first key it mixes toward the set-up pose instead.
 * SkAnimation_ShareKeyTimes packs bone keys into shared arrays in advance, and SkAnimation_Apply
 * then searches each distinct list of times once. Timelines that do not fit the packed form go
 * through ApplyAt, which handles every type. Key times must be sorted in ascending order.
 */
#include "assets/skeleton/animation.h"

#include <algorithm>
#include <cmath>

#include "assets/skeleton/sk_math.h"

// Maps the fraction of time between two keys to the fraction of the change between their values. A
// stepped curve answers 0 even at 1, so the earlier key holds until the next one becomes the
// current key. A Bezier curve runs from (0, 0) to (1, 1): the parameter s is found from x and then
// put into the y polynomial. With cx1 0, cx2 1 and both cy 0, x 0.5 gives s 0.5 and a result of
// about 0.125.
float SkCurve_Percent(const SkCurve& curve, float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    switch (curve.type) {
    case SkCurveType::Linear:
        return x;
    case SkCurveType::Stepped:
        return 0;
    case SkCurveType::Bezier:
        break;
    }
    // x(s) rises from 0 to 1 when the handles' x lie in 0..1 (the format's rule), so halving
    // finds the one s; otherwise the first crossing it lands on is taken.
    auto axis = [](float s, float c1, float c2) {
        // The end points 0 and 1 are built in: the term for 0 vanishes and the one for 1 is s
        // cubed.
        const float u = 1 - s;
        return 3 * u * u * s * c1 + 3 * u * s * s * c2 + s * s * s;
    };
    float low = 0, high = 1;
    // Each step halves the interval, so 32 steps use up the precision of a float.
    for (int i = 0; i < 32; ++i) {
        const float mid = (low + high) / 2;
        if (axis(mid, curve.cx1, curve.cx2) < x) low = mid;
        else high = mid;
    }
    return axis((low + high) / 2, curve.cy1, curve.cy2);
}

namespace {

// The key at or before time; -1 before the first.
int32_t FrameAt(const SkVector<float>& times, float time) {
    if (times.empty() || time < times[0]) return -1;
    // upper_bound gives the first key later than the time, and the one before it is current. With
    // keys at 0, 0.5 and 1, a time of 0.5 gives key 1; among keys of equal time the last one wins.
    return static_cast<int32_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
}

// The values at time between key frame and the next (count values; rotation: the first value
// the short way).
void Interpolate(const SkTimeline* timeline, int32_t frame, float time, float* out, bool angle) {
    // The caller's buffer must have room for this many values.
    const int32_t n = timeline->valuesPerFrame;
    const float* here = &timeline->values[static_cast<size_t>(frame * n)];
    // The last key has no successor, so its values hold from then on.
    if (frame + 1 >= static_cast<int32_t>(timeline->times.size())) {
        std::copy(here, here + n, out);
        return;
    }
    const float* next = here + n;
    const float t0 = timeline->times[static_cast<size_t>(frame)], t1 = timeline->times[static_cast<size_t>(frame + 1)];
    // The curve belongs to the earlier key of the pair. The test keeps two keys of equal time from
    // dividing by zero.
    const float percent = SkCurve_Percent(timeline->curves[static_cast<size_t>(frame)], t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f);
    for (int32_t k = 0; k < n; ++k) {
        // An angle from 170 to -170 turns 20 degrees through 180 instead of 340 degrees back;
        // halfway it is 180.
        const float delta = angle && k == 0 ? SkWrapDegrees(next[k] - here[k]) : next[k] - here[k];
        out[k] = here[k] + delta * percent;
    }
}

// Alpha 0 leaves the current value and alpha 1 reaches the keyed one. Since the mix starts from
// the pose as it stands, the order in which animations are applied matters.
float Blend(float current, float keyed, float alpha) { return current + (keyed - current) * alpha; }

void BlendColor(SkColor* color, const float* keyed, float alpha) {
    color->r = Blend(color->r, keyed[0], alpha);
    color->g = Blend(color->g, keyed[1], alpha);
    color->b = Blend(color->b, keyed[2], alpha);
    color->a = Blend(color->a, keyed[3], alpha);
}

// Deform keys act only while the slot shows an attachment that takes its deform from the
// timeline's one. The link is compared and not the shown attachment itself, so several attachments
// can follow the same keys. Regions and points are turned away before the cast to a vertex
// attachment.
bool ShowsDeformOf(const SkSlot* slot, const SkVertexAttachment* attachment) {
    const SkAttachment* shown = slot->attachment;
    if (shown == nullptr || shown->type == SkAttachmentType::Region || shown->type == SkAttachmentType::Point) return false;
    return static_cast<const SkVertexAttachment*>(shown)->deformAttachment == attachment;
}

void ApplyDeform(const SkTimeline* timeline, SkSkeleton* skeleton, int32_t frame, float time, float alpha) {
    SkSlot* slot = skeleton->slots[static_cast<size_t>(timeline->target)];
    const SkVertexAttachment* attachment = timeline->attachment;
    if (!ShowsDeformOf(slot, attachment)) return;
    // A weighted attachment keeps three floats per bone influence and its deform holds an offset
    // pair for each, so 12 floats need 8 offsets. An unweighted one has its full vertex positions
    // in the deform, not offsets. This is why the set-up value is 0 in one case and the vertex in
    // the other.
    const bool weighted = !attachment->bones.empty();
    const size_t size = weighted ? attachment->vertices.size() / 3 * 2 : attachment->vertices.size();
    SkVector<float>& deform = slot->deform;
    // A different size means that the deform does not belong to this shape, so there is nothing in
    // it to mix from.
    if (deform.size() != size) {
        // Starts from the set-up shape.
        if (weighted) deform.assign(size, 0.0f);
        else deform.assign(attachment->vertices.begin(), attachment->vertices.end());
    }
    for (size_t v = 0; v < size; ++v) {
        float keyed;
        if (frame < 0) {
            keyed = weighted ? 0.0f : attachment->vertices[v];
        } else {
            // Each key's list must hold at least as many values as the deform.
            const SkVector<float>& here = timeline->deforms[static_cast<size_t>(frame)];
            keyed = here[v];
            if (frame + 1 < static_cast<int32_t>(timeline->times.size())) {
                const float t0 = timeline->times[static_cast<size_t>(frame)];
                const float t1 = timeline->times[static_cast<size_t>(frame + 1)];
                const float percent =
                    SkCurve_Percent(timeline->curves[static_cast<size_t>(frame)], t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f);
                // Moves toward the next key by the curve's percent before alpha is applied.
                keyed += (timeline->deforms[static_cast<size_t>(frame + 1)][v] - keyed) * percent;
            }
        }
        deform[v] = Blend(deform[v], keyed, alpha);
    }
}

// Finds the current key and how far the time has come toward the next. For times 0, 1 and 3, a
// time of 2 gives frame 1, fraction 0.5 and hasNext 1. On or after the last key the fraction and
// hasNext are 0. Callers take a negative frame to mean that the time is before the first key or
// that there are no keys.
SkKeySpan SpanAt(const float* times, size_t count, float time) {
    if (count == 0 || time < times[0]) return {};
    const size_t frame = static_cast<size_t>(std::upper_bound(times, times + count, time) - times) - 1;
    SkKeySpan span{static_cast<int32_t>(frame), 0, 0};
    if (frame + 1 < count) {
        // The next key is strictly later than the time and the current one is not, so the divisor
        // is above zero.
        span.fraction = (time - times[frame]) / (times[frame + 1] - times[frame]);
        span.hasNext = 1;
    }
    return span;
}

// Bone keys between two keys, the hot path of every pose: the curve and the blend done in
// place. here points at the keyed values of the span's frame (n per key); percent is how far the
// curve has come.
[[gnu::always_inline]] inline void ApplyBoneValues(SkTimelineType type, SkBone* bone, const float* here, size_t n,
                                                   int32_t hasNext, float percent, float alpha) {
    // Past the last key the next is the key itself, and any percent gives its value.
    const float* next = here + n * static_cast<size_t>(hasNext);
    const SkBoneData* data = bone->data;
    if (type == SkTimelineType::Rotate) {
        // Keys are relative to the set-up pose. At full alpha the angle is stored as computed,
        // with no wrapping; a partial mix turns from the bone's current angle by the short way.
        const float value = data->rotation + here[0] + SkWrapDegrees(next[0] - here[0]) * percent;
        if (alpha == 1.0f) bone->rotation = value;
        else bone->rotation += SkWrapDegrees(value - bone->rotation) * alpha;
        return;
    }
    // Translate and shear keys are added to the set-up value, while scale keys multiply it. With a
    // set-up x of 10 and keys 0 and 4, halfway gives 12; at alpha 0.5 a bone standing at 10 moves
    // to 11.
    const float x = here[0] + (next[0] - here[0]) * percent, y = here[1] + (next[1] - here[1]) * percent;
    switch (type) {
    case SkTimelineType::Translate:
        bone->x = Blend(bone->x, data->x + x, alpha);
        bone->y = Blend(bone->y, data->y + y, alpha);
        return;
    case SkTimelineType::Scale:
        bone->scaleX = Blend(bone->scaleX, data->scaleX * x, alpha);
        bone->scaleY = Blend(bone->scaleY, data->scaleY * y, alpha);
        return;
    // This is shear: callers pass bone timeline types only.
    default:
        bone->shearX = Blend(bone->shearX, data->shearX + x, alpha);
        bone->shearY = Blend(bone->shearY, data->shearY + y, alpha);
        return;
    }
}

// The percent of a linear curve is the fraction itself; a Bezier curve is read from the timeline.
[[gnu::always_inline]] inline float CurvePercent(SkCurveType type, const SkTimeline* timeline, SkKeySpan span) {
    // The type is passed in separately so that linear keys need not touch the timeline's curves.
    // Without a next key the percent has no effect.
    if (type == SkCurveType::Linear || span.hasNext == 0) return span.fraction;
    return SkCurve_Percent(timeline->curves[static_cast<size_t>(span.frame)], span.fraction);
}

// False when the time is before the first key (the set-up path).
bool ApplyBoneKeys(const SkTimeline* timeline, SkSkeleton* skeleton, float time, float alpha) {
    const SkKeySpan span = SpanAt(timeline->times.data(), timeline->times.size(), time);
    if (span.frame < 0) return false;
    const size_t frame = static_cast<size_t>(span.frame);
    const size_t n = static_cast<size_t>(timeline->valuesPerFrame);
    SkBone* bone = skeleton->bones[static_cast<size_t>(timeline->target)];
    // An inactive bone counts as handled; answering false would send the caller on to the set-up
    // path.
    if (!bone->active) return true;
    ApplyBoneValues(timeline->type, bone, timeline->values.data() + frame * n, n, span.hasNext,
                    CurvePercent(timeline->curves[frame].type, timeline, span), alpha);
    return true;
}

// Keys of a bone, a slot or a constraint that does not act under the skeleton's skin are not
// applied: what it shows when it acts again comes from the keys applied then.
bool TargetActs(const SkTimeline* timeline, const SkSkeleton* skeleton) {
    // When the skeleton has no skin requirements the look-up by target is skipped.
    if (!skeleton->skinRequirements) return true;
    const size_t target = static_cast<size_t>(timeline->target);
    switch (timeline->type) {
    case SkTimelineType::Rotate:
    case SkTimelineType::Translate:
    case SkTimelineType::Scale:
    case SkTimelineType::Shear: return skeleton->bones[target]->active;
    case SkTimelineType::Color:
    case SkTimelineType::TwoColor:
    case SkTimelineType::Attachment:
    // A slot acts exactly when its bone does.
    case SkTimelineType::Deform: return skeleton->slots[target]->bone->active;
    case SkTimelineType::IkConstraint: return skeleton->ikConstraints[target]->active;
    case SkTimelineType::TransformConstraint: return skeleton->transformConstraints[target]->active;
    case SkTimelineType::PathConstraintPosition:
    case SkTimelineType::PathConstraintSpacing:
    case SkTimelineType::PathConstraintMix: return skeleton->pathConstraints[target]->active;
    case SkTimelineType::Event:
    // These have no target, so the index must not be used.
    case SkTimelineType::DrawOrder: return true;
    }
    return true;
}

// Applies one timeline of any type. With `setup` the frame is -1 and the time plays no part, which
// makes each case mix toward the set-up value, just as a time before the first key does.
void ApplyAt(const SkTimeline* timeline, SkSkeleton* skeleton, float time, float alpha, bool setup) {
    if (!TargetActs(timeline, skeleton)) return;
    // Depends on the bone types coming first in the enum, with Shear the last of them.
    // ApplyBoneKeys answers false only before the first key, so bone timelines get past this line
    // just for set-up values.
    if (!setup && timeline->type <= SkTimelineType::Shear && ApplyBoneKeys(timeline, skeleton, time, alpha)) return;
    const int32_t frame = setup ? -1 : FrameAt(timeline->times, time);
    // Eight is the widest key handled here, the two-colour one; a timeline type with more values
    // needs a larger buffer.
    float keyed[8];
    // Where this is false `keyed` is not filled in, so each case that reads it must choose or
    // write set-up values first.
    const bool keyedValues = frame >= 0 && timeline->valuesPerFrame > 0 && !timeline->values.empty();
    if (keyedValues) Interpolate(timeline, frame, time, keyed, timeline->type == SkTimelineType::Rotate);
    const size_t target = static_cast<size_t>(timeline->target);
    switch (timeline->type) {
    case SkTimelineType::Rotate: {
        SkBone* bone = skeleton->bones[target];
        const float value = bone->data->rotation + (keyedValues ? keyed[0] : 0.0f);
        if (alpha == 1.0f) bone->rotation = value;
        else bone->rotation += SkWrapDegrees(value - bone->rotation) * alpha;
        return;
    }
    case SkTimelineType::Translate:
    case SkTimelineType::Shear: {
        SkBone* bone = skeleton->bones[target];
        const bool translate = timeline->type == SkTimelineType::Translate;
        float* x = translate ? &bone->x : &bone->shearX;
        float* y = translate ? &bone->y : &bone->shearY;
        const float setupX = translate ? bone->data->x : bone->data->shearX;
        const float setupY = translate ? bone->data->y : bone->data->shearY;
        *x = Blend(*x, setupX + (keyedValues ? keyed[0] : 0.0f), alpha);
        *y = Blend(*y, setupY + (keyedValues ? keyed[1] : 0.0f), alpha);
        return;
    }
    case SkTimelineType::Scale: {
        SkBone* bone = skeleton->bones[target];
        // The neutral scale key is 1, where the other bone types use 0, because scale multiplies
        // the set-up value.
        bone->scaleX = Blend(bone->scaleX, bone->data->scaleX * (keyedValues ? keyed[0] : 1.0f), alpha);
        bone->scaleY = Blend(bone->scaleY, bone->data->scaleY * (keyedValues ? keyed[1] : 1.0f), alpha);
        return;
    }
    case SkTimelineType::Color: {
        SkSlot* slot = skeleton->slots[target];
        const SkColor& c = slot->data->color;
        const float setupColor[4] = {c.r, c.g, c.b, c.a};
        BlendColor(&slot->color, keyedValues ? keyed : setupColor, alpha);
        return;
    }
    case SkTimelineType::TwoColor: {
        SkSlot* slot = skeleton->slots[target];
        const SkColor& c = slot->data->color;
        const SkColor& d = slot->data->darkColor;
        // Laid out as a two-colour key: light r, g, b, a and then dark r, g, b. The eighth value
        // fills the place and is not read.
        const float setupColors[8] = {c.r, c.g, c.b, c.a, d.r, d.g, d.b, 1};
        const float* values = keyedValues ? keyed : setupColors;
        BlendColor(&slot->color, values, alpha);
        slot->darkColor.r = Blend(slot->darkColor.r, values[4], alpha);
        slot->darkColor.g = Blend(slot->darkColor.g, values[5], alpha);
        slot->darkColor.b = Blend(slot->darkColor.b, values[6], alpha);
        // Keys turn the dark colour on even for a slot whose set-up has none; back in set-up the
        // slot's own setting returns.
        slot->hasDarkColor = keyedValues || slot->data->hasDarkColor;
        return;
    }
    case SkTimelineType::Attachment: {
        // Attachments switch outright and ignore alpha. Before the first key the slot's set-up
        // name is used, and an empty one means no attachment; a key carries its own flag for that.
        // The name is looked up through the skeleton for this slot.
        SkSlot* slot = skeleton->slots[target];
        const SkString* name = &slot->data->attachmentName;
        bool present = !name->empty();
        if (frame >= 0) {
            name = &timeline->names[static_cast<size_t>(frame)];
            present = timeline->hasName[static_cast<size_t>(frame)] != 0;
        }
        SkSlot_SetAttachment(slot, present ? SkSkeleton_GetAttachment(skeleton, slot->data->index, name->c_str()) : nullptr);
        return;
    }
    case SkTimelineType::Deform:
        ApplyDeform(timeline, skeleton, frame, time, alpha);
        return;
    // Events do not change the pose.
    case SkTimelineType::Event:
        return;
    case SkTimelineType::DrawOrder: {
        // A key lists slot indices by drawing place: 2, 0, 1 puts slot 2 first. An empty list
        // stands for the set-up order. Like attachments, the order is not mixed by alpha.
        const SkVector<int32_t>* order = frame >= 0 ? &timeline->drawOrders[static_cast<size_t>(frame)] : nullptr;
        if (order == nullptr || order->empty()) {
            skeleton->drawOrder.assign(skeleton->slots.begin(), skeleton->slots.end());
        } else {
            for (size_t i = 0; i < order->size() && i < skeleton->drawOrder.size(); ++i) {
                skeleton->drawOrder[i] = skeleton->slots[static_cast<size_t>((*order)[i])];
            }
        }
        return;
    }
    case SkTimelineType::IkConstraint: {
        SkIkConstraint* ik = skeleton->ikConstraints[target];
        const SkIkConstraintData* data = ik->data;
        if (!keyedValues) {
            keyed[0] = data->mix;
            keyed[1] = data->softness;
            keyed[2] = static_cast<float>(data->bendDirection);
            keyed[3] = data->compress ? 1.0f : 0.0f;
            keyed[4] = data->stretch ? 1.0f : 0.0f;
        } else {
            // Bend, compress and stretch step from key to key.
            const float* here = &timeline->values[static_cast<size_t>(frame * timeline->valuesPerFrame)];
            // Undoes the interpolation for these three. Halfway from -1 to 1 the bend would come
            // out as 0, which is read as 1 below, so the direction would flip before its key.
            keyed[2] = here[2];
            keyed[3] = here[3];
            keyed[4] = here[4];
        }
        ik->mix = Blend(ik->mix, keyed[0], alpha);
        ik->softness = Blend(ik->softness, keyed[1], alpha);
        // Flags cannot be mixed, so any alpha above zero takes them whole and alpha 0 leaves them
        // as they are.
        if (alpha > 0) {
            ik->bendDirection = keyed[2] < 0 ? -1 : 1;
            ik->compress = keyed[3] != 0;
            ik->stretch = keyed[4] != 0;
        }
        return;
    }
    case SkTimelineType::TransformConstraint: {
        SkTransformConstraint* transform = skeleton->transformConstraints[target];
        const SkTransformConstraintData* data = transform->data;
        // Written in the order of a key's values, so the mixing below serves both cases.
        if (!keyedValues) {
            keyed[0] = data->rotateMix;
            keyed[1] = data->translateMix;
            keyed[2] = data->scaleMix;
            keyed[3] = data->shearMix;
        }
        transform->rotateMix = Blend(transform->rotateMix, keyed[0], alpha);
        transform->translateMix = Blend(transform->translateMix, keyed[1], alpha);
        transform->scaleMix = Blend(transform->scaleMix, keyed[2], alpha);
        transform->shearMix = Blend(transform->shearMix, keyed[3], alpha);
        return;
    }
    case SkTimelineType::PathConstraintPosition:
    case SkTimelineType::PathConstraintSpacing: {
        SkPathConstraint* path = skeleton->pathConstraints[target];
        const bool position = timeline->type == SkTimelineType::PathConstraintPosition;
        // Position and spacing differ only in the field they drive, so one pointer serves both.
        float* value = position ? &path->position : &path->spacing;
        const float setupValue = position ? path->data->position : path->data->spacing;
        *value = Blend(*value, keyedValues ? keyed[0] : setupValue, alpha);
        return;
    }
    case SkTimelineType::PathConstraintMix: {
        SkPathConstraint* path = skeleton->pathConstraints[target];
        path->rotateMix = Blend(path->rotateMix, keyedValues ? keyed[0] : path->data->rotateMix, alpha);
        path->translateMix = Blend(path->translateMix, keyedValues ? keyed[1] : path->data->translateMix, alpha);
        return;
    }
    }
}

} // namespace

void SkTimeline_Apply(const SkTimeline* timeline, SkSkeleton* skeleton, float time, float alpha) {
    ApplyAt(timeline, skeleton, time, alpha, false);
}

// Mixes the timeline's property back toward the set-up pose; at alpha 1 it is restored. The 0
// passed as the time is not used.
void SkTimeline_ApplySetup(const SkTimeline* timeline, SkSkeleton* skeleton, float alpha) {
    ApplyAt(timeline, skeleton, 0, alpha, true);
}

// Tells whether two timelines write the same part of the pose, so that one can override the other.
// Colour and two-colour timelines match when their slots do.
bool SkTimeline_SameProperty(const SkTimeline* left, const SkTimeline* right) {
    if (left->type != right->type) {
        // Colour and two-colour keys drive the same slot colour.
        const bool leftColor = left->type == SkTimelineType::Color || left->type == SkTimelineType::TwoColor;
        const bool rightColor = right->type == SkTimelineType::Color || right->type == SkTimelineType::TwoColor;
        if (!(leftColor && rightColor)) return false;
    }
    // A skeleton has one draw order, and events have no target, so targets are not compared.
    if (left->type == SkTimelineType::DrawOrder || left->type == SkTimelineType::Event) return true;
    if (left->target != right->target) return false;
    // Deform timelines on one slot are still distinct when they are for different attachments.
    return left->type != SkTimelineType::Deform || left->attachment == right->attachment;
}

namespace {

// Meaningful for bone types alone: rotation keys hold one angle, the others an x and a y.
size_t ValuesPerFrame(SkTimelineType type) { return type == SkTimelineType::Rotate ? 1 : 2; }

} // namespace

// Poses the skeleton with all timelines, in their order. Packed bone timelines read their span and
// values straight from the shared arrays; the rest, and bones before their first key, go through
// ApplyAt. With `skipAttachments` attachment and draw order keys are left out, so the slots keep
// what they show.
void SkAnimation_Apply(const SkAnimation* animation, SkSkeleton* skeleton, float time, float alpha, bool skipAttachments) {
    // One key search per distinct list of key times, not one per timeline.
    const size_t lists = animation->sharedTimes.size();
    // The buffer stays with the skeleton and only grows, which saves an allocation on each pose.
    // It also means that two threads must not pose one skeleton at once.
    if (skeleton->scratchSpans.size() < lists) skeleton->scratchSpans.resize(lists);
    SkKeySpan* spans = skeleton->scratchSpans.data();
    for (size_t i = 0; i < lists; ++i) {
        const SkVector<float>& times = animation->sharedTimes[i];
        spans[i] = SpanAt(times.data(), times.size(), time);
    }
    auto applyTimeline = [&](const SkTimeline* timeline) {
        if (skipAttachments &&
            (timeline->type == SkTimelineType::Attachment || timeline->type == SkTimelineType::DrawOrder)) {
            return;
        }
        ApplyAt(timeline, skeleton, time, alpha, false);
    };
    const size_t count = animation->timelines.size();
    SkTimeline* const* timelines = animation->timelines.data();
    // The tracks are missing or stale when the counts differ, so every timeline takes the general
    // path. A change that keeps the count is not noticed here: SkAnimation_ShareKeyTimes has to
    // run again after keys or timelines are edited.
    if (animation->tracks.size() != count) {
        for (size_t i = 0; i < count; ++i) applyTimeline(timelines[i]);
        return;
    }
    const SkTrack* tracks = animation->tracks.data();
    const float* values = animation->trackValues.data();
    const SkCurveType* curves = animation->trackCurves.data();
    // Tracks index the bone store directly, so it must be in the same order as the skeleton's list
    // of bones.
    SkBone* bones = skeleton->boneStore.data();
    for (size_t i = 0; i < count; ++i) {
        const SkTrack& track = tracks[i];
        if (track.sharedTimes >= 0) {
            const SkKeySpan span = spans[track.sharedTimes];
            if (span.frame >= 0) {
                SkBone* bone = &bones[static_cast<size_t>(track.target)];
                // The direct path does not pass through TargetActs, so the bone is tested here.
                if (!bone->active) continue;
                const size_t frame = static_cast<size_t>(span.frame);
                const size_t n = track.valuesPerFrame;
                // The timeline is still needed for curves that are not linear, since only the
                // curve types are packed.
                ApplyBoneValues(track.type, bone, values + track.values + frame * n, n, span.hasNext,
                                CurvePercent(curves[track.curves + frame], timelines[i], span), alpha);
                continue;
            }
        }
        applyTimeline(timelines[i]);
    }
}

// Builds one track per timeline, in the same order, and packs the bone keys that qualify.
// Everything is cleared first, so it can be run again after a change. A track whose `sharedTimes`
// stays negative is not packed and uses the general path.
void SkAnimation_ShareKeyTimes(SkAnimation* animation) {
    constexpr size_t kMaxShared = 64;
    animation->sharedTimes.clear();
    animation->tracks.clear();
    animation->trackValues.clear();
    animation->trackCurves.clear();
    animation->eventTimeline = -1;
    for (const SkTimeline* timeline : animation->timelines) {
        // One track is added per turn, so the number of tracks so far is this timeline's index.
        // The first event timeline is kept.
        if (timeline->type == SkTimelineType::Event && animation->eventTimeline < 0)
            animation->eventTimeline = static_cast<int32_t>(animation->tracks.size());
        SkTrack track;
        track.type = timeline->type;
        track.target = timeline->target;
        // A bone timeline is packed only if its lists agree in length, because the direct path
        // indexes values and curves without checking them.
        const bool bone = timeline->type <= SkTimelineType::Shear && !timeline->times.empty() &&
                          static_cast<size_t>(timeline->valuesPerFrame) == ValuesPerFrame(timeline->type) &&
                          timeline->values.size() == timeline->times.size() * ValuesPerFrame(timeline->type) &&
                          timeline->curves.size() == timeline->times.size();
        if (bone) {
            const auto& shared = animation->sharedTimes;
            // Lists are shared only when every time is equal. Once 64 distinct lists exist, a
            // timeline with a new one is left unpacked, which bounds this linear search.
            const auto found = std::find(shared.begin(), shared.end(), timeline->times);
            if (found != shared.end()) {
                track.sharedTimes = static_cast<int16_t>(found - shared.begin());
            } else if (shared.size() < kMaxShared) {
                track.sharedTimes = static_cast<int16_t>(shared.size());
                animation->sharedTimes.push_back(timeline->times);
            }
        }
        if (track.sharedTimes >= 0) {
            track.valuesPerFrame = static_cast<uint8_t>(timeline->valuesPerFrame);
            // Starting places in the common arrays. If a rotation with 3 keys comes first and a
            // translation with 3 keys second, the translation starts at value 3 and curve 3, and a
            // third timeline at value 9 and curve 6.
            track.values = static_cast<uint32_t>(animation->trackValues.size());
            track.curves = static_cast<uint32_t>(animation->trackCurves.size());
            animation->trackValues.insert(animation->trackValues.end(), timeline->values.begin(), timeline->values.end());
            for (const SkCurve& curve : timeline->curves) animation->trackCurves.push_back(curve.type);
        }
        animation->tracks.push_back(track);
    }
}

const SkTimeline* SkAnimation_FindEventTimeline(const SkAnimation* animation) {
    // Found once with the tracks, while they still match the timelines.
    if (animation->tracks.size() == animation->timelines.size())
        return animation->eventTimeline >= 0 ? animation->timelines[static_cast<size_t>(animation->eventTimeline)] : nullptr;
    // Without matching tracks the stored index may be out of date, so the timelines are searched;
    // the first event timeline is the answer here too.
    for (const SkTimeline* timeline : animation->timelines) {
        if (timeline->type == SkTimelineType::Event) return timeline;
    }
    return nullptr;
}

// The animation owns its timelines and they own their events, so deletion goes from the inside
// out. Null is accepted. Attachments that deform timelines point to are left alone.
void SkAnimation_Dispose(SkAnimation* animation) {
    if (animation == nullptr) return;
    for (SkTimeline* timeline : animation->timelines) {
        for (SkEvent* event : timeline->events) SkDelete(event);
        SkDelete(timeline);
    }
    SkDelete(animation);
}
