/*
 * Bends and moves bones towards a target bone, blending by the mix values held in each constraint.
 * SkIkConstraint_Apply aims one bone through SolveOne or bends a pair through SolveTwo, and both
 * hand new local values to SkBone_UpdateWorldTransformWith. SkTransformConstraint_Apply either
 * does the same with blended local values or edits the world transform and finishes with
 * SkBone_UpdateAppliedTransform. The target and the constrained bones must be posed before a call,
 * since their present transforms are the starting point.
 */
#include <algorithm>
#include <cmath>

#include "assets/skeleton/sk_math.h"
#include "assets/skeleton/skeleton.h"

// The constraint solvers. IK turns bones in the frame their local values live in, so that a
// y-down or mirrored skeleton bends as its author saw it; transform and path constraints move
// world transforms and then take the local values back from them.

namespace {

// Lengths and distances up to about this size count as zero, mostly to keep them out of divisions.
constexpr float kSolveEpsilon = 1e-5f;

// Takes the matrix row by row. On a determinant near zero, as when a scale is 0, it returns false
// and leaves inverse unset, so a caller must not read it then.
bool Invert2(const float* m, float* inverse) {
    const float det = m[0] * m[3] - m[1] * m[2];
    if (std::fabs(det) <= 1e-12f) return false;
    inverse[0] = m[3] / det;
    inverse[1] = -m[1] / det;
    inverse[2] = -m[2] / det;
    inverse[3] = m[0] / det;
    return true;
}

// The frame's origin is dropped: the solvers measure the target from the bone's own world position
// and need only the directions.
void AxesOf(const SkBone* bone, float* m) {
    float px, py;
    SkBone_ParentFrame(bone, &m[0], &m[1], &m[2], &m[3], &px, &py);
}

// Wrapping the difference before scaling it keeps whole extra turns out of a partial mix. A mix of
// 0 gives back from unchanged.
float Mixed(float from, float to, float mix) { return from + SkWrapDegrees(to - from) * mix; }

void SolveOne(SkBone* bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float mix) {
    float m[4], inverse[4];
    AxesOf(bone, m);
    // A flattened frame offers no angle to solve for, so the bone is left as it is.
    if (!Invert2(m, inverse)) return;
    const float dx = targetX - bone->worldX, dy = targetY - bone->worldY;
    const float lx = inverse[0] * dx + inverse[1] * dy, ly = inverse[2] * dx + inverse[3] * dy;
    // The bone's x axis points along its rotation plus its x shear, so the shear is taken off: a
    // target straight up at 90 degrees with a shear of 10 needs a rotation of 80. A negative x
    // scale points the bone backwards, hence the half turn.
    float rotation = std::atan2(ly, lx) * kSkRadDeg - bone->ashearX;
    if (bone->ascaleX < 0) rotation += 180.0f;
    float scaleX = bone->ascaleX, scaleY = bone->ascaleY;
    const float length = bone->data->length * std::fabs(scaleX);
    if ((compress || stretch) && length > kSolveEpsilon) {
        const float distance = std::sqrt(lx * lx + ly * ly);
        if ((compress && distance < length) || (stretch && distance > length)) {
            // At mix 1 the tip lands on the target. A length of 10 with the target 15 away gives
            // 1.5, or 1.25 at mix 0.5. The length test above keeps the division from meeting zero.
            const float s = (distance / length - 1) * mix + 1;
            scaleX *= s;
            if (uniform) scaleY *= s;
        }
    }
    SkBone_UpdateWorldTransformWith(bone, bone->ax, bone->ay, Mixed(bone->arotation, rotation, mix), scaleX, scaleY,
                                    bone->ashearX, bone->ashearY);
}

// The parent's own linear part at rotation 0: it turns with the rotation, its shape stays.
void ShapeOf(const SkBone* parent, float scaleX, float scaleY, float* shape) {
    // Without shear the shape is just the two scales on the diagonal. The scales are passed in
    // because SolveTwo asks again with a stretched x scale.
    const float shapeX = parent->ashearX * kSkDegRad, shapeY = (90.0f + parent->ashearY) * kSkDegRad;
    shape[0] = std::cos(shapeX) * scaleX;
    shape[1] = std::cos(shapeY) * scaleY;
    shape[2] = std::sin(shapeX) * scaleX;
    shape[3] = std::sin(shapeY) * scaleY;
}

// The two lengths of the pair through the parent's shape: shoulder to elbow (with its direction
// cx, cy) and elbow to tip.
void PairLengths(const SkBone* child, const float* shape, float* cx, float* cy, float* l1, float* l2) {
    *cx = shape[0] * child->ax + shape[1] * child->ay;
    *cy = shape[2] * child->ax + shape[3] * child->ay;
    *l1 = std::sqrt(*cx * *cx + *cy * *cy);
    // The tip's length is measured along the child's present direction, since a parent with uneven
    // scales lengthens some directions more than others.
    const float childAngle = child->arotation + child->ashearX + (child->ascaleX < 0 ? 180.0f : 0.0f);
    const float cc = std::cos(childAngle * kSkDegRad), cs = std::sin(childAngle * kSkDegRad);
    const float tipX = shape[0] * cc + shape[1] * cs, tipY = shape[2] * cc + shape[3] * cs;
    *l2 = child->data->length * std::fabs(child->ascaleX) * std::sqrt(tipX * tipX + tipY * tipY);
}

// Softness: within softness of full reach the elbow stops straightening at the pace of the
// target, so the arm never snaps straight; the tip eases out along s (x - x^2 / 4), x being how
// far past (reach - softness) the target is in softness units, and is straight once the target
// is softness beyond reach. The curve's slope is 1 where it starts and 0 where it ends.
float SoftenedDistance(float distance, float reach, float softness) {
    const float past = distance - (reach - softness);
    if (softness <= 0 || past <= 0) return distance;
    // With reach 100 and softness 20, a target at 90 gives x = 0.5 and a distance of 88.75. From
    // 120 on, x stays at 2 and the result at 100; without the cap the curve would turn back down.
    const float x = std::min(past / softness, 2.0f);
    return reach - softness + softness * (x - x * x / 4);
}

void SolveTwo(SkBone* parent, SkBone* child, float targetX, float targetY, const SkIkConstraint* constraint) {
    const float mix = constraint->mix;
    float frame[4], inverse[4];
    AxesOf(parent, frame);
    if (!Invert2(frame, inverse)) return;
    const float dx = targetX - parent->worldX, dy = targetY - parent->worldY;
    float tx = inverse[0] * dx + inverse[1] * dy, ty = inverse[2] * dx + inverse[3] * dy;
    float parentScaleX = parent->ascaleX, parentScaleY = parent->ascaleY;
    float shape[4];
    ShapeOf(parent, parentScaleX, parentScaleY, shape);
    float cx, cy, l1, l2;
    PairLengths(child, shape, &cx, &cy, &l1, &l2);
    // A pair with a missing length forms no triangle, so the parent alone is aimed at the target.
    if (l1 < kSolveEpsilon || l2 < kSolveEpsilon) {
        SolveOne(parent, targetX, targetY, false, false, false, mix);
        return;
    }
    float distance = std::sqrt(tx * tx + ty * ty);
    const float reach = l1 + l2;
    // Stretch takes precedence: softness is not applied when it is set, even with the target
    // within reach.
    if (constraint->stretch) {
        // Out of reach the parent is lengthened along its x axis, which the child inherits:
        // the straight arm's tip then meets the target.
        if (distance > reach) {
            const float s = (distance / reach - 1) * mix + 1;
            parentScaleX *= s;
            ShapeOf(parent, parentScaleX, parentScaleY, shape);
            // The longer x axis changes the elbow's direction and both lengths, so they are
            // measured again before the angles are solved.
            PairLengths(child, shape, &cx, &cy, &l1, &l2);
        }
    } else if (constraint->softness > 0) {
        const float softened = SoftenedDistance(distance, reach, constraint->softness);
        if (softened < distance && distance > kSolveEpsilon) {
            // Both parts shrink alike, so the direction to the target stays the same.
            tx *= softened / distance;
            ty *= softened / distance;
            distance = softened;
        }
    }
    const float toTarget = std::atan2(ty, tx);
    // Law of cosines for the angles at the shoulder and at the elbow. Lengths 3 and 4 with the
    // target at 5 give cosA = 0.6 and cosB = 0, a right angle at the elbow. At distance 8 both
    // leave the range, and the clamps to 1 and -1 make the arm straight instead of giving acos an
    // invalid value.
    float cosA = distance > kSolveEpsilon ? (l1 * l1 + distance * distance - l2 * l2) / (2 * l1 * distance) : 1.0f;
    float cosB = (l1 * l1 + l2 * l2 - distance * distance) / (2 * l1 * l2);
    cosA = std::clamp(cosA, -1.0f, 1.0f);
    cosB = std::clamp(cosB, -1.0f, 1.0f);
    const float sign = constraint->bendDirection < 0 ? -1.0f : 1.0f;
    // The sign picks which side of the line to the target the elbow goes to. Both angles are in
    // the parent's frame, childWorld included.
    const float elbowAngle = toTarget - sign * std::acos(cosA);
    const float childWorld = elbowAngle + sign * (3.14159265358979323846f - std::acos(cosB));
    // The elbow already sits at the angle of (cx, cy) when the parent's rotation is 0, so only the
    // rest has to come from rotation.
    const float parentRotation = (elbowAngle - std::atan2(cy, cx)) * kSkRadDeg;
    // The child's local angle whose direction, through the parent's shape turned by its new
    // rotation, is the one wanted.
    float shapeInverse[4];
    float childRotation = child->arotation;
    if (Invert2(shape, shapeInverse)) {
        // Uses the parent's full solved rotation, not the mixed one: each bone is then blended on
        // its own between its present and its solved angle.
        const float relative = childWorld - parentRotation * kSkDegRad;
        const float wx = std::cos(relative), wy = std::sin(relative);
        const float localX = shapeInverse[0] * wx + shapeInverse[1] * wy, localY = shapeInverse[2] * wx + shapeInverse[3] * wy;
        childRotation = std::atan2(localY, localX) * kSkRadDeg - child->ashearX - (child->ascaleX < 0 ? 180.0f : 0.0f);
    }
    // Parent first, so that the child's world transform builds on the parent's new one.
    SkBone_UpdateWorldTransformWith(parent, parent->ax, parent->ay, Mixed(parent->arotation, parentRotation, mix),
                                    parentScaleX, parentScaleY, parent->ashearX, parent->ashearY);
    SkBone_UpdateWorldTransformWith(child, child->ax, child->ay, Mixed(child->arotation, childRotation, mix),
                                    child->ascaleX, child->ascaleY, child->ashearX, child->ashearY);
}

float WrapRadians(float radians) {
    return SkWrapDegrees(radians * kSkRadDeg) * kSkDegRad;
}

} // namespace

void SkIkConstraint_Apply(SkIkConstraint* constraint) {
    if (constraint->mix == 0 || constraint->bones.empty()) return;
    const SkBone* target = constraint->target;
    if (constraint->bones.size() == 1) {
        SolveOne(constraint->bones[0], target->worldX, target->worldY, constraint->compress, constraint->stretch,
                 constraint->data->uniform, constraint->mix);
    } else {
        // The second bone is taken to be a child of the first, and further bones are not used.
        SolveTwo(constraint->bones[0], constraint->bones[1], target->worldX, target->worldY, constraint);
    }
}

void SkTransformConstraint_Apply(SkTransformConstraint* constraint) {
    const SkTransformConstraintData* data = constraint->data;
    const SkBone* target = constraint->target;
    const float rotateMix = constraint->rotateMix, translateMix = constraint->translateMix;
    const float scaleMix = constraint->scaleMix, shearMix = constraint->shearMix;
    if (data->local) {
        for (SkBone* bone : constraint->bones) {
            float rotation = bone->arotation, x = bone->ax, y = bone->ay;
            float scaleX = bone->ascaleX, scaleY = bone->ascaleY, shearY = bone->ashearY;
            if (data->relative) {
                rotation += (target->arotation + data->offsetRotation) * rotateMix;
                x += (target->ax + data->offsetX) * translateMix;
                y += (target->ay + data->offsetY) * translateMix;
                // Relative scale multiplies by the target's departure from 1, so a target scale of
                // 2 at mix 0.5 gives a factor of 1.5 and an unscaled target changes nothing.
                scaleX *= ((target->ascaleX - 1 + data->offsetScaleX) * scaleMix) + 1;
                scaleY *= ((target->ascaleY - 1 + data->offsetScaleY) * scaleMix) + 1;
                shearY += (target->ashearY + data->offsetShearY) * shearMix;
            } else {
                rotation += SkWrapDegrees(target->arotation - rotation + data->offsetRotation) * rotateMix;
                x += (target->ax - x + data->offsetX) * translateMix;
                y += (target->ay - y + data->offsetY) * translateMix;
                // A scale of 0 is kept, so a collapsed bone is not opened up again by the mix.
                if (scaleX != 0) scaleX += (target->ascaleX - scaleX + data->offsetScaleX) * scaleMix;
                if (scaleY != 0) scaleY += (target->ascaleY - scaleY + data->offsetScaleY) * scaleMix;
                shearY += SkWrapDegrees(target->ashearY - shearY + data->offsetShearY) * shearMix;
            }
            SkBone_UpdateWorldTransformWith(bone, x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
        }
        return;
    }
    const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    const float offsetRotation = data->offsetRotation * kSkDegRad, offsetShearY = data->offsetShearY * kSkDegRad;
    for (SkBone* bone : constraint->bones) {
        // Rotation goes first: the scale and shear steps read the bone's axes as this step leaves
        // them.
        if (rotateMix != 0) {
            float r = data->relative ? std::atan2(tc, ta) + offsetRotation
                                     : std::atan2(tc, ta) - std::atan2(bone->c, bone->a) + offsetRotation;
            SkBone_RotateWorld(bone, WrapRadians(r) * rotateMix);
        }
        if (translateMix != 0) {
            float tx, ty;
            // The offset is a point in the target's space, so it turns and scales with the target.
            SkBone_LocalToWorld(target, data->offsetX, data->offsetY, &tx, &ty);
            if (data->relative) {
                bone->worldX += tx * translateMix;
                bone->worldY += ty * translateMix;
            } else {
                bone->worldX += (tx - bone->worldX) * translateMix;
                bone->worldY += (ty - bone->worldY) * translateMix;
            }
        }
        if (scaleMix != 0) {
            const float targetX = std::sqrt(ta * ta + tc * tc), targetY = std::sqrt(tb * tb + td * td);
            float sx = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            float sy = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            float fx, fy;
            if (data->relative) {
                fx = (targetX - 1 + data->offsetScaleX) * scaleMix + 1;
                fy = (targetY - 1 + data->offsetScaleY) * scaleMix + 1;
            } else {
                // The factor turns the present length into the mixed one: from 2 towards 3 at mix
                // 0.5 it is 1.25. An axis with almost no length keeps a factor of 1.
                fx = sx > kSolveEpsilon ? (sx + (targetX - sx + data->offsetScaleX) * scaleMix) / sx : 1;
                fy = sy > kSolveEpsilon ? (sy + (targetY - sy + data->offsetScaleY) * scaleMix) / sy : 1;
            }
            bone->a *= fx;
            bone->c *= fx;
            bone->b *= fy;
            bone->d *= fy;
        }
        if (shearMix > 0) {
            const float by = std::atan2(bone->d, bone->b);
            // The angle between the target's two axes, a quarter turn when it has no shear.
            // Relative mode takes that quarter turn off, so axes 100 degrees apart add 10 at full
            // mix; otherwise the bone's own angle between axes is moved towards the target's.
            const float targetShear = std::atan2(td, tb) - std::atan2(tc, ta);
            float r;
            if (data->relative) {
                r = by + WrapRadians(targetShear - 3.14159265358979323846f / 2 + offsetShearY) * shearMix;
            } else {
                r = by + WrapRadians(targetShear - (by - std::atan2(bone->c, bone->a)) + offsetShearY) * shearMix;
            }
            // Only the direction of this axis changes; its length, with any scaling done above, is
            // put back.
            const float s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
        }
        // The steps above changed world values only; this brings the bone's local values in line
        // with them.
        SkBone_UpdateAppliedTransform(bone);
    }
}
