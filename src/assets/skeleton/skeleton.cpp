/*
 * Builds a skeleton from its data and poses it. The world pass turns local bone values into world
 * matrices, parent before child; the constraint steps then run in a fixed order, and after each
 * step the bones below it are computed again from their applied values. The way back, from a world
 * matrix to local values, is here for constraints to use. The skin decides which attachments slots
 * show and, where records require a skin, which bones and constraints act. Records are found by
 * index, so a bone's or slot's index must equal its place in its list.
 */
#include "assets/skeleton/skeleton.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "assets/skeleton/sk_math.h"
#include "assets/skeleton/sk_runtime.h"

namespace {

constexpr float kBoneEpsilon = 1e-5f;

// The skeleton's own scale with the y-down flip: the frame of the root.
void SkeletonScale(const SkSkeleton* skeleton, float* sx, float* sy) {
    *sx = skeleton->scaleX;
    *sy = SkeletonRuntime_YDown() ? -skeleton->scaleY : skeleton->scaleY;
}

// Where a bone's local position is measured: its parent's full world transform.
void ScaleFrame(const SkSkeleton* skeleton, float* m) {
    // The order is that of a bone's a, b, c, d: world x is m[0] * x + m[1] * y, and world y is
    // m[2] * x + m[3] * y.
    float sx, sy;
    SkeletonScale(skeleton, &sx, &sy);
    m[0] = sx;
    m[1] = 0;
    m[2] = 0;
    m[3] = sy;
}

// The transform mode plays no part here: a bone that ignores its parent's rotation or scale for
// its axes is still carried along by the full parent. A root is placed at the skeleton's own x and
// y, which the skeleton's scale does not touch.
void PositionFrame(const SkBone* bone, float* m, float* ox, float* oy) {
    if (bone->parent == nullptr) {
        ScaleFrame(bone->skeleton, m);
        *ox = bone->skeleton->x;
        *oy = bone->skeleton->y;
        return;
    }
    const SkBone* parent = bone->parent;
    m[0] = parent->a;
    m[1] = parent->b;
    m[2] = parent->c;
    m[3] = parent->d;
    *ox = parent->worldX;
    *oy = parent->worldY;
}

// Where its axes are measured: the parent's linear part as its transform mode sees it.
void AxesFrame(const SkBone* bone, float* m) {
    float sx, sy;
    SkeletonScale(bone->skeleton, &sx, &sy);
    // Such a bone takes nothing of a parent's turn or scale, only the skeleton's scale and flip.
    if (bone->parent == nullptr || bone->data->transformMode == SkTransformMode::OnlyTranslation) {
        ScaleFrame(bone->skeleton, m);
        return;
    }
    const SkBone* parent = bone->parent;
    if (bone->data->transformMode == SkTransformMode::Normal) {
        m[0] = parent->a;
        m[1] = parent->b;
        m[2] = parent->c;
        m[3] = parent->d;
        return;
    }
    // The parent's own part, without the skeleton's scale.
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The skeleton's scale multiplies whole rows, so it is divided out by rows. A scale near zero
    // is left in, because dividing by it would blow the values up.
    if (std::fabs(sx) > kBoneEpsilon) {
        pa /= sx;
        pb /= sx;
    }
    if (std::fabs(sy) > kBoneEpsilon) {
        pc /= sy;
        pd /= sy;
    }
    // The columns are the parent's axes in the world, so their lengths are its scales along x and
    // y.
    float xLength = std::sqrt(pa * pa + pc * pc);
    float yLength = std::sqrt(pb * pb + pd * pd);
    float qa, qb, qc, qd;
    // Keeping only the lengths drops the turn, and since a length is never negative, a mirrored
    // parent drops out too.
    if (bone->data->transformMode == SkTransformMode::NoRotationOrReflection) {
        qa = xLength;
        qb = 0;
        qc = 0;
        qd = yLength;
    } else {
        // The other modes keep the parent's direction at unit length: an x axis of (0, 3) gives ux
        // = 0, uy = 1 and a y axis of (-1, 0). A parent whose x axis has shrunk to nothing has no
        // direction, and the unturned axes stand in.
        float ux = 1, uy = 0;
        if (xLength > kBoneEpsilon) {
            ux = pa / xLength;
            uy = pc / xLength;
        }
        float side = 1;
        // A negative determinant means that the parent mirrors, and NoScale keeps that by
        // reversing the y axis. The skeleton's flip was divided out above, so y-down alone does
        // not count as a mirror.
        if (bone->data->transformMode == SkTransformMode::NoScale && pa * pd - pb * pc < 0) side = -1;
        qa = ux;
        qc = uy;
        qb = -uy * side;
        qd = ux * side;
    }
    // Puts the skeleton's scale and flip back, again by rows.
    m[0] = sx * qa;
    m[1] = sx * qb;
    m[2] = sy * qc;
    m[3] = sy * qd;
}

} // namespace

// Sets the local values only. The applied values and the world matrix stay as they were until
// SkSkeleton_SetBonesToSetupPose or a world transform sets them.
void SkBone_SetToSetupPose(SkBone* bone) {
    const SkBoneData* data = bone->data;
    bone->x = data->x;
    bone->y = data->y;
    bone->rotation = data->rotation;
    bone->scaleX = data->scaleX;
    bone->scaleY = data->scaleY;
    bone->shearX = data->shearX;
    bone->shearY = data->shearY;
}

namespace {

// Inlined into the skeleton's walk over its bones, the hot path of every pose.
[[gnu::always_inline]] inline void ComputeWorld(SkBone* bone, float x, float y, float rotation, float scaleX,
                                                float scaleY, float shearX, float shearY) {
    // The inputs are kept as the applied values, because the pass over a constraint's descendants
    // computes those bones again from them.
    bone->ax = x;
    bone->ay = y;
    bone->arotation = rotation;
    bone->ascaleX = scaleX;
    bone->ascaleY = scaleY;
    bone->ashearX = shearX;
    bone->ashearY = shearY;
    float la, lb, lc, ld;
    // Both shears zero (either sign), tested on their bits: cheaper than two float compares.
    if (((std::bit_cast<uint32_t>(shearX) | std::bit_cast<uint32_t>(shearY)) << 1) == 0) {
        // The usual bone: one angle, its y axis a quarter turn from its x axis.
        const float r = rotation * kSkDegRad;
        // One sine and cosine serve both axes, as cos(r + 90) is -sin(r) and sin(r + 90) is
        // cos(r). A rotation of 90 with scales 2 and 1 gives an x axis of (0, 2) and a y axis of
        // (-1, 0).
        const float cosine = std::cos(r), sine = std::sin(r);
        la = cosine * scaleX;
        lc = sine * scaleX;
        lb = -sine * scaleY;
        ld = cosine * scaleY;
    } else {
        const float rx = (rotation + shearX) * kSkDegRad;
        // With shear each axis has an angle of its own: rotation 30 and shearY 10 put the x axis
        // at 30 degrees and the y axis at 130.
        const float ry = (rotation + 90.0f + shearY) * kSkDegRad;
        la = std::cos(rx) * scaleX;
        lb = std::cos(ry) * scaleY;
        lc = std::sin(rx) * scaleX;
        ld = std::sin(ry) * scaleY;
    }
    const SkBone* parent = bone->parent;
    // In this mode position and axes are measured in the same frame, the parent's matrix, so one
    // product does for both. The general way below would give the same result; a change to one
    // must be made in the other.
    if (parent != nullptr && bone->data->transformMode == SkTransformMode::Normal) {
        const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
        bone->worldX = pa * x + pb * y + parent->worldX;
        bone->worldY = pc * x + pd * y + parent->worldY;
        bone->a = pa * la + pb * lc;
        bone->b = pa * lb + pb * ld;
        bone->c = pc * la + pd * lc;
        bone->d = pc * lb + pd * ld;
        return;
    }
    // Here position and axes may come from different frames, so each is asked for by itself.
    float p[4], ox, oy;
    PositionFrame(bone, p, &ox, &oy);
    bone->worldX = p[0] * x + p[1] * y + ox;
    bone->worldY = p[2] * x + p[3] * y + oy;
    float m[4];
    AxesFrame(bone, m);
    bone->a = m[0] * la + m[1] * lc;
    bone->b = m[0] * lb + m[1] * ld;
    bone->c = m[2] * la + m[3] * lc;
    bone->d = m[2] * lb + m[3] * ld;
}

} // namespace

void SkBone_UpdateWorldTransform(SkBone* bone) {
    ComputeWorld(bone, bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY, bone->shearX, bone->shearY);
}

// Leaves the bone's local values alone and records the given ones as applied, so a constraint can
// pose a bone without changing what the local fields hold. The parent's world transform must be
// current.
void SkBone_UpdateWorldTransformWith(SkBone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
    ComputeWorld(bone, x, y, rotation, scaleX, scaleY, shearX, shearY);
}

// The matrix is the one the axes are measured in, while the origin is the parent's full world
// position. Under a mode other than Normal the matrix therefore need not be the one that local x
// and y go through.
void SkBone_ParentFrame(const SkBone* bone, float* pa, float* pb, float* pc, float* pd, float* px, float* py) {
    float p[4], m[4];
    PositionFrame(bone, p, px, py);
    AxesFrame(bone, m);
    *pa = m[0];
    *pb = m[1];
    *pc = m[2];
    *pd = m[3];
}

// Undoes ComputeWorld: from the bone's world matrix and position it finds the values that would
// give them under the present parent, and stores these as both applied and local values. The
// parent must already have its final world transform, or the values are measured in the wrong
// frame.
void SkBone_UpdateAppliedTransform(SkBone* bone) {
    float p[4], ox, oy;
    PositionFrame(bone, p, &ox, &oy);
    // A two by two inverse. With a parent scale of 2 the determinant is 4, and a world distance of
    // 10 along x gives ax = 2 * 10 / 4 = 5. A parent flattened to a line or a point cannot be
    // undone, and ax and ay then keep their old values.
    float det = p[0] * p[3] - p[1] * p[2];
    if (std::fabs(det) > 1e-12f) {
        const float dx = bone->worldX - ox, dy = bone->worldY - oy;
        bone->ax = (p[3] * dx - p[1] * dy) / det;
        bone->ay = (p[0] * dy - p[2] * dx) / det;
    }
    float m[4];
    AxesFrame(bone, m);
    det = m[0] * m[3] - m[1] * m[2];
    // Without an inverse the rotation, scale and shear cannot be found; they and the local values
    // below stay as they are.
    if (std::fabs(det) <= 1e-12f) return;
    // L = M^-1 W
    const float ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    const float la = ia * bone->a + ib * bone->c, lb = ia * bone->b + ib * bone->d;
    const float lc = ic * bone->a + id * bone->c, ld = ic * bone->b + id * bone->d;
    const float sx = std::sqrt(la * la + lc * lc);
    float sy = std::sqrt(lb * lb + ld * ld);
    // A mirror is booked on the y scale, so the x scale found here is never negative. A bone set
    // up with scaleX -1 comes back with scaleY -1 and half a turn: the same matrix from other
    // numbers.
    if (la * ld - lb * lc < 0) sy = -sy;
    float columnY = std::atan2(ld, lb) * kSkRadDeg;
    // With a negative scale the column points away from its axis angle, so half a turn leads back
    // to it.
    if (sy < 0) columnY += 180.0f;
    if (sx > kBoneEpsilon) {
        // The x axis shows only the sum of rotation and shearX. The shearX already applied is kept
        // and the rest counts as rotation: an axis at 50 degrees with a shearX of 10 gives 40.
        bone->arotation = std::atan2(lc, la) * kSkRadDeg - bone->ashearX;
        bone->ascaleX = sx;
    } else {
        // An x axis of no length has no angle. Rotation is taken as 0, and the shearY below then
        // carries the whole direction of the y axis.
        bone->arotation = 0;
        bone->ascaleX = 0;
        bone->ashearX = 0;
    }
    bone->ascaleY = sy;
    // ComputeWorld puts the y axis at rotation + 90 + shearY, and this solves it for shearY: a
    // column at 130 degrees with rotation 30 gives 10.
    bone->ashearY = SkWrapDegrees(columnY - 90.0f - bone->arotation);
    // What animations and the engine read next as local values.
    bone->x = bone->ax;
    bone->y = bone->ay;
    bone->rotation = bone->arotation;
    bone->scaleX = bone->ascaleX;
    bone->scaleY = bone->ascaleY;
    bone->shearX = bone->ashearX;
    bone->shearY = bone->ashearY;
}

// Turns the two axes about the bone's own origin, which stays in place. Only the world matrix
// changes, so a caller must follow with SkBone_UpdateAppliedTransform, as the path constraint
// does, or the applied values no longer match it.
void SkBone_RotateWorld(SkBone* bone, float radians) {
    const float cosine = std::cos(radians), sine = std::sin(radians);
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    bone->a = cosine * a - sine * c;
    bone->b = cosine * b - sine * d;
    bone->c = sine * a + cosine * c;
    bone->d = sine * b + cosine * d;
}

float SkBone_GetWorldRotationX(const SkBone* bone) { return std::atan2(bone->c, bone->a) * kSkRadDeg; }
float SkBone_GetWorldRotationY(const SkBone* bone) { return std::atan2(bone->d, bone->b) * kSkRadDeg; }
// Being a length, this is never negative; a mirrored bone does not show here.
float SkBone_GetWorldScaleX(const SkBone* bone) { return std::sqrt(bone->a * bone->a + bone->c * bone->c); }
float SkBone_GetWorldScaleY(const SkBone* bone) { return std::sqrt(bone->b * bone->b + bone->d * bone->d); }

void SkBone_WorldToLocal(const SkBone* bone, float worldX, float worldY, float* localX, float* localY) {
    const float det = bone->a * bone->d - bone->b * bone->c;
    const float x = worldX - bone->worldX, y = worldY - bone->worldY;
    // A bone flattened to a line or a point has no inverse, and the answer is then its local
    // origin instead of a division by zero.
    if (std::fabs(det) <= 1e-12f) {
        *localX = 0;
        *localY = 0;
        return;
    }
    *localX = (x * bone->d - y * bone->b) / det;
    *localY = (y * bone->a - x * bone->c) / det;
}

void SkBone_LocalToWorld(const SkBone* bone, float localX, float localY, float* worldX, float* worldY) {
    *worldX = localX * bone->a + localY * bone->b + bone->worldX;
    *worldY = localX * bone->c + localY * bone->d + bone->worldY;
}

void SkSlot_SetToSetupPose(SkSlot* slot) {
    slot->color = slot->data->color;
    slot->darkColor = slot->data->darkColor;
    slot->hasDarkColor = slot->data->hasDarkColor;
    SkAttachment* attachment = nullptr;
    if (!slot->data->attachmentName.empty()) {
        // The lookup goes through the skeleton's current skin and then the default one, so the
        // skin must be set before the setup pose is taken.
        attachment = SkSkeleton_GetAttachment(slot->bone->skeleton, slot->data->index, slot->data->attachmentName.c_str());
    }
    // Cleared first so that SkSlot_SetAttachment sees a change even when the slot already shows
    // its setup attachment. Otherwise it would return early and an animated deform would outlive
    // the reset.
    slot->attachment = nullptr;
    SkSlot_SetAttachment(slot, attachment);
}

// The deform goes with the attachment it was made for, so it is dropped on a change. Setting the
// same attachment again keeps it.
void SkSlot_SetAttachment(SkSlot* slot, SkAttachment* attachment) {
    if (slot->attachment == attachment) return;
    slot->attachment = attachment;
    slot->deform.clear();
}

namespace {

// The bones under any of the given ones (themselves included), in bone order.
void CollectDescendants(const SkSkeleton* skeleton, const SkVector<SkBone*>& roots, SkVector<SkBone*>* out) {
    // One pass is enough because a parent comes before its children in the bone list. With bone 2
    // given, bone 3 under it is marked first, and then bone 5 under bone 3.
    SkVector<char> marked(skeleton->bones.size(), 0);
    for (const SkBone* bone : roots) marked[static_cast<size_t>(bone->data->index)] = 1;
    for (SkBone* bone : skeleton->bones) {
        size_t index = static_cast<size_t>(bone->data->index);
        if (!marked[index] && bone->parent != nullptr && marked[static_cast<size_t>(bone->parent->data->index)]) {
            marked[index] = 1;
        }
        if (marked[index]) out->push_back(bone);
    }
}

// Pairs a step with its sort keys while constraints of the three kinds are merged into one
// sequence.
struct OrderedStep {
    int32_t order;
    int32_t kindRank;
    int32_t index;
    SkConstraintStep step;
};

template <typename T>
bool Lists(const SkVector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Which bones and constraints act under the skeleton's skin: those that require none, the bones
// the skin lists with every bone above them, and the constraints the skin lists, each only while
// its target's bone acts.
void UpdateActive(SkSkeleton* skeleton) {
    if (!skeleton->skinRequirements) return;
    const SkSkin* skin = skeleton->skin;
    // Starting again from the data drops the bones that only the previous skin had switched on.
    for (SkBone* bone : skeleton->bones) bone->active = !bone->data->skinRequired;
    if (skin != nullptr) {
        for (const SkBoneData* listed : skin->bones) {
            // The bones above must act too, as the world pass skips inactive bones and a child
            // would be computed from a stale parent.
            for (SkBone* bone = skeleton->bones[static_cast<size_t>(listed->index)]; bone != nullptr; bone = bone->parent)
                bone->active = true;
        }
    }
    // Reads the target bone's flag, so the bones must be settled first. The last argument is a
    // pointer to a member, which lets one test serve the skin's three constraint lists.
    auto acts = [skin](const auto* data, const SkBone* target, const auto& listed) {
        return target->active && (!data->skinRequired || (skin != nullptr && Lists(skin->*listed, data)));
    };
    for (SkIkConstraint* ik : skeleton->ikConstraints)
        ik->active = acts(ik->data, ik->target, &SkSkin::ikConstraints);
    for (SkTransformConstraint* transform : skeleton->transformConstraints)
        transform->active = acts(transform->data, transform->target, &SkSkin::transformConstraints);
    for (SkPathConstraint* path : skeleton->pathConstraints)
        path->active = acts(path->data, path->target->bone, &SkSkin::pathConstraints);
    // Steps carry a copy of the flag, which the world pass tests without knowing the constraint's
    // kind. They are copied last, once the constraints' own flags are right.
    for (SkConstraintStep& step : skeleton->steps) {
        switch (step.kind) {
        case SkConstraintKind::Ik: step.active = static_cast<const SkIkConstraint*>(step.constraint)->active; break;
        case SkConstraintKind::Transform:
            step.active = static_cast<const SkTransformConstraint*>(step.constraint)->active;
            break;
        case SkConstraintKind::Path: step.active = static_cast<const SkPathConstraint*>(step.constraint)->active; break;
        }
    }
}

} // namespace

SkSkeleton* SkSkeleton_Create(SkSkeletonData* data) {
    if (data == nullptr) return nullptr;
    SkSkeleton* skeleton = SkNew<SkSkeleton>();
    skeleton->data = data;
    // Sized once, before any address is taken. Bones, slots and constraints point into this store,
    // and growing it later would leave those pointers dangling.
    skeleton->boneStore.resize(data->bones.size());
    for (SkBoneData* boneData : data->bones) {
        SkBone* bone = &skeleton->boneStore[skeleton->bones.size()];
        bone->data = boneData;
        bone->skeleton = skeleton;
        // The parent is looked up among the bones made so far, so the data must list a parent
        // before its children.
        if (boneData->parent != nullptr) bone->parent = skeleton->bones[static_cast<size_t>(boneData->parent->index)];
        skeleton->bones.push_back(bone);
    }
    for (SkSlotData* slotData : data->slots) {
        SkSlot* slot = SkNew<SkSlot>();
        slot->data = slotData;
        slot->bone = skeleton->bones[static_cast<size_t>(slotData->boneData->index)];
        skeleton->slots.push_back(slot);
    }
    SkVector<OrderedStep> ordered;
    auto boneOf = [skeleton](const SkBoneData* boneData) { return skeleton->bones[static_cast<size_t>(boneData->index)]; };
    for (SkIkConstraintData* ikData : data->ikConstraints) {
        SkIkConstraint* ik = SkNew<SkIkConstraint>();
        ik->data = ikData;
        for (SkBoneData* boneData : ikData->bones) ik->bones.push_back(boneOf(boneData));
        ik->target = boneOf(ikData->target);
        skeleton->ikConstraints.push_back(ik);
        ordered.push_back(OrderedStep{ikData->order, 0, static_cast<int32_t>(ordered.size()), {SkConstraintKind::Ik, ik, {}}});
        CollectDescendants(skeleton, ik->bones, &ordered.back().step.descendants);
    }
    for (SkTransformConstraintData* transformData : data->transformConstraints) {
        SkTransformConstraint* transform = SkNew<SkTransformConstraint>();
        transform->data = transformData;
        for (SkBoneData* boneData : transformData->bones) transform->bones.push_back(boneOf(boneData));
        transform->target = boneOf(transformData->target);
        skeleton->transformConstraints.push_back(transform);
        ordered.push_back(OrderedStep{transformData->order, 1, static_cast<int32_t>(ordered.size()),
                                      {SkConstraintKind::Transform, transform, {}}});
        CollectDescendants(skeleton, transform->bones, &ordered.back().step.descendants);
    }
    for (SkPathConstraintData* pathData : data->pathConstraints) {
        SkPathConstraint* path = SkNew<SkPathConstraint>();
        path->data = pathData;
        for (SkBoneData* boneData : pathData->bones) path->bones.push_back(boneOf(boneData));
        path->target = skeleton->slots[static_cast<size_t>(pathData->target->index)];
        skeleton->pathConstraints.push_back(path);
        ordered.push_back(OrderedStep{pathData->order, 2, static_cast<int32_t>(ordered.size()), {SkConstraintKind::Path, path, {}}});
        CollectDescendants(skeleton, path->bones, &ordered.back().step.descendants);
    }
    // The lower order runs first; at the same order IK goes before transform and transform before
    // path. The sort is stable, so two of one kind with equal order keep the order of the data.
    std::stable_sort(ordered.begin(), ordered.end(), [](const OrderedStep& left, const OrderedStep& right) {
        if (left.order != right.order) return left.order < right.order;
        return left.kindRank < right.kindRank;
    });
    for (OrderedStep& each : ordered) {
        // The constrained bones are solved by the constraint itself.
        SkConstraintStep step = std::move(each.step);
        const SkVector<SkBone*>* own = nullptr;
        if (step.kind == SkConstraintKind::Ik) own = &static_cast<SkIkConstraint*>(step.constraint)->bones;
        if (step.kind == SkConstraintKind::Transform) own = &static_cast<SkTransformConstraint*>(step.constraint)->bones;
        if (step.kind == SkConstraintKind::Path) own = &static_cast<SkPathConstraint*>(step.constraint)->bones;
        {
            // Removing entries this way keeps the others in bone order, so a parent is still
            // recomputed before its children.
            step.descendants.erase(std::remove_if(step.descendants.begin(), step.descendants.end(),
                                                  [own](SkBone* bone) { return std::find(own->begin(), own->end(), bone) != own->end(); }),
                                   step.descendants.end());
        }
        skeleton->steps.push_back(std::move(step));
    }
    for (const SkBoneData* boneData : data->bones) skeleton->skinRequirements |= boneData->skinRequired;
    for (const auto* ikData : data->ikConstraints) skeleton->skinRequirements |= ikData->skinRequired;
    for (const auto* transformData : data->transformConstraints) skeleton->skinRequirements |= transformData->skinRequired;
    for (const auto* pathData : data->pathConstraints) skeleton->skinRequirements |= pathData->skinRequired;
    // Done before the skin is set, because SkSkeleton_SetSkin returns early when the skin does not
    // change and would then leave the flags unset.
    UpdateActive(skeleton);
    SkSkeleton_SetSkin(skeleton, data->defaultSkin);
    // Comes after the skin, through which the slots' setup attachment names are looked up.
    SkSkeleton_SetToSetupPose(skeleton);
    return skeleton;
}

// The bones lie in the skeleton's own store and go with it, while slots and constraints were made
// one by one and are freed one by one. The skeleton data is not freed here.
void SkSkeleton_Dispose(SkSkeleton* skeleton) {
    if (skeleton == nullptr) return;
    for (SkSlot* slot : skeleton->slots) SkDelete(slot);
    for (auto* ik : skeleton->ikConstraints) SkDelete(ik);
    for (auto* transform : skeleton->transformConstraints) SkDelete(transform);
    for (auto* path : skeleton->pathConstraints) SkDelete(path);
    SkDelete(skeleton);
}

SkBone* SkSkeleton_GetRootBone(const SkSkeleton* skeleton) {
    return skeleton->bones.empty() ? nullptr : skeleton->bones[0];
}

void SkSkeleton_UpdateWorldTransform(SkSkeleton* skeleton) {
    // The store has the same order as the bone list, parents first, so the parent's matrix is
    // ready when its child is computed.
    for (SkBone& bone : skeleton->boneStore) {
        if (!bone.active) continue;
        ComputeWorld(&bone, bone.x, bone.y, bone.rotation, bone.scaleX, bone.scaleY, bone.shearX, bone.shearY);
    }
    for (SkConstraintStep& step : skeleton->steps) {
        if (!step.active) continue;
        switch (step.kind) {
        case SkConstraintKind::Ik:
            SkIkConstraint_Apply(static_cast<SkIkConstraint*>(step.constraint));
            break;
        case SkConstraintKind::Transform:
            SkTransformConstraint_Apply(static_cast<SkTransformConstraint*>(step.constraint));
            break;
        case SkConstraintKind::Path:
            SkPathConstraint_Apply(static_cast<SkPathConstraint*>(step.constraint), skeleton);
            break;
        }
        // A constraint has moved the bones above these, so their matrices are stale. They are
        // computed from applied values rather than local ones, which keeps what an earlier
        // constraint gave a bone without writing it to the local fields. Later steps then read
        // current matrices.
        for (SkBone* bone : step.descendants) {
            if (!bone->active) continue;
            SkBone_UpdateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY,
                                            bone->ashearX, bone->ashearY);
        }
    }
}

void SkSkeleton_SetToSetupPose(SkSkeleton* skeleton) {
    SkSkeleton_SetBonesToSetupPose(skeleton);
    SkSkeleton_SetSlotsToSetupPose(skeleton);
}

// Resets values but computes no world matrices; SkSkeleton_UpdateWorldTransform must follow before
// positions are read. Constraint mixes are copies held by this skeleton, so changing them does not
// touch the data.
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* skeleton) {
    for (SkBone* bone : skeleton->bones) {
        SkBone_SetToSetupPose(bone);
        // Applied values equal the local ones until a world transform says otherwise.
        bone->ax = bone->x;
        bone->ay = bone->y;
        bone->arotation = bone->rotation;
        bone->ascaleX = bone->scaleX;
        bone->ascaleY = bone->scaleY;
        bone->ashearX = bone->shearX;
        bone->ashearY = bone->shearY;
    }
    for (SkIkConstraint* ik : skeleton->ikConstraints) {
        ik->bendDirection = ik->data->bendDirection;
        ik->compress = ik->data->compress;
        ik->stretch = ik->data->stretch;
        ik->mix = ik->data->mix;
        ik->softness = ik->data->softness;
    }
    for (SkTransformConstraint* transform : skeleton->transformConstraints) {
        transform->rotateMix = transform->data->rotateMix;
        transform->translateMix = transform->data->translateMix;
        transform->scaleMix = transform->data->scaleMix;
        transform->shearMix = transform->data->shearMix;
    }
    for (SkPathConstraint* path : skeleton->pathConstraints) {
        path->position = path->data->position;
        path->spacing = path->data->spacing;
        path->rotateMix = path->data->rotateMix;
        path->translateMix = path->data->translateMix;
    }
}

void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* skeleton) {
    // The draw order goes back to the order of the slots, undoing any reordering.
    skeleton->drawOrder.assign(skeleton->slots.begin(), skeleton->slots.end());
    for (SkSlot* slot : skeleton->slots) SkSlot_SetToSetupPose(slot);
}

namespace {

// Searches from the front and gives the first match. A null name gives null, as does a name that
// is not in the list.
template <typename T>
T* FindByDataName(const SkVector<T*>& list, const char* name) {
    if (name == nullptr) return nullptr;
    for (T* each : list) {
        if (each->data->name == name) return each;
    }
    return nullptr;
}

} // namespace

SkBone* SkSkeleton_FindBone(const SkSkeleton* skeleton, const char* name) { return FindByDataName(skeleton->bones, name); }
SkSlot* SkSkeleton_FindSlot(const SkSkeleton* skeleton, const char* name) { return FindByDataName(skeleton->slots, name); }
SkIkConstraint* SkSkeleton_FindIkConstraint(const SkSkeleton* skeleton, const char* name) {
    return FindByDataName(skeleton->ikConstraints, name);
}
SkTransformConstraint* SkSkeleton_FindTransformConstraint(const SkSkeleton* skeleton, const char* name) {
    return FindByDataName(skeleton->transformConstraints, name);
}
SkPathConstraint* SkSkeleton_FindPathConstraint(const SkSkeleton* skeleton, const char* name) {
    return FindByDataName(skeleton->pathConstraints, name);
}

bool SkSkeleton_SetSkinByName(SkSkeleton* skeleton, const char* name) {
    // A null or empty name takes the skin off and counts as success. An unknown name gives false
    // and leaves the current skin in place.
    if (name == nullptr || name[0] == 0) {
        SkSkeleton_SetSkin(skeleton, nullptr);
        return true;
    }
    SkSkin* skin = SkSkeletonData_FindSkin(skeleton->data, name);
    if (skin == nullptr) return false;
    SkSkeleton_SetSkin(skeleton, skin);
    return true;
}

// Slots are matched before the skin pointer changes, since the old skin is needed to find the
// names of what they show. With a null skin the slots keep what they show, and only the active
// flags are worked out again.
void SkSkeleton_SetSkin(SkSkeleton* skeleton, SkSkin* skin) {
    if (skin == skeleton->skin) return;
    if (skin != nullptr) {
        if (skeleton->skin != nullptr) {
            // Slots showing an attachment of the old skin get the new skin's of that name.
            const SkSkin* old = skeleton->skin;
            for (SkSlot* slot : skeleton->slots) {
                const size_t index = static_cast<size_t>(slot->data->index);
                // Empty slots stay empty, and the old skin's list may be shorter than the
                // skeleton's slots.
                if (slot->attachment == nullptr || index >= old->slots.size()) continue;
                for (const SkSkinEntry& entry : old->slots[index]) {
                    if (entry.attachment != slot->attachment) continue;
                    SkAttachment* replacement = SkSkin_GetAttachment(skin, slot->data->index, entry.name.c_str());
                    // If the new skin has nothing of that name, the slot goes on showing the old
                    // skin's attachment.
                    if (replacement != nullptr) SkSlot_SetAttachment(slot, replacement);
                    break;
                }
            }
        } else {
            // Coming from no skin there is no old name to carry over, so slots take the new skin's
            // attachment for their setup name, even if they showed something else.
            for (SkSlot* slot : skeleton->slots) {
                if (slot->data->attachmentName.empty()) continue;
                SkAttachment* attachment = SkSkin_GetAttachment(skin, slot->data->index, slot->data->attachmentName.c_str());
                if (attachment != nullptr) SkSlot_SetAttachment(slot, attachment);
            }
        }
    }
    skeleton->skin = skin;
    // Reads the skin just stored, so it must come after the assignment.
    UpdateActive(skeleton);
}

// The current skin wins and the default skin fills its gaps, so a skin need hold only what differs
// from the default.
SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* skeleton, int32_t slotIndex, const char* name) {
    if (name == nullptr) return nullptr;
    if (skeleton->skin != nullptr) {
        SkAttachment* attachment = SkSkin_GetAttachment(skeleton->skin, slotIndex, name);
        if (attachment != nullptr) return attachment;
    }
    if (skeleton->data->defaultSkin != nullptr) return SkSkin_GetAttachment(skeleton->data->defaultSkin, slotIndex, name);
    return nullptr;
}

bool SkSkeleton_SetAttachment(SkSkeleton* skeleton, const char* slotName, const char* attachmentName) {
    SkSlot* slot = SkSkeleton_FindSlot(skeleton, slotName);
    if (slot == nullptr) return false;
    // An empty name hides the slot's attachment and counts as success. False means that the slot
    // or the attachment was not found, and the slot then stays as it was.
    if (attachmentName == nullptr || attachmentName[0] == 0) {
        SkSlot_SetAttachment(slot, nullptr);
        return true;
    }
    SkAttachment* attachment = SkSkeleton_GetAttachment(skeleton, slot->data->index, attachmentName);
    if (attachment == nullptr) return false;
    SkSlot_SetAttachment(slot, attachment);
    return true;
}
