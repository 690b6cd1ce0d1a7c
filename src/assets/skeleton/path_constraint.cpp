/*
 * Moves a constraint's bones onto the path attachment that its target slot shows.
 * SkPathConstraint_Apply takes the path's points to world space, builds a table of running
 * lengths, looks up a point and a tangent angle for each bone in it, and then blends the bones'
 * world transforms toward those points. Points, lengths and positions lie in scratch vectors of
 * the skeleton and hold good for one call only. The bones' world transforms must be current on
 * entry, and bones below the constrained ones are left for the caller to recompute.
 */
#include <algorithm>
#include <cmath>

#include "assets/skeleton/sk_math.h"
#include "assets/skeleton/skeleton.h"

// Bones along a path attachment. Positions are lengths along the path: a position or spacing
// in percent mode is a fraction of the whole length. Without constant speed a length falls on
// the curve whose running length holds it, at the curve parameter proportional to it (the
// export's lengths); with constant speed the curves are measured and a length lands where the
// arc length reaches it. An open path holds its ends; a closed one wraps.

namespace {

constexpr int kPathSamples = 32;

struct Bezier {
    float x0, y0, x1, y1, x2, y2, x3, y3;
    void At(float t, float* x, float* y) const {
        const float u = 1 - t;
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        *x = w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3;
        *y = w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3;
    }
    void Tangent(float t, float* x, float* y) const {
        const float u = 1 - t;
        *x = 3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2);
        *y = 3 * u * u * (y1 - y0) + 6 * u * t * (y2 - y1) + 3 * t * t * (y3 - y2);
        if (*x == 0 && *y == 0) { // a handle on its point: the chord's direction
            *x = x3 - x0;
            *y = y3 - y0;
        }
    }
};

// A point takes six floats: the handle before it, the point itself and the handle after it. A
// curve uses the last four of one point and the first four of the next. The modulo lets the final
// curve of a closed path end on point 0: with 4 points, curve 3 joins points 3 and 0.
Bezier CurveOf(const float* world, int32_t points, int32_t curve) {
    const int32_t next = (curve + 1) % points;
    const float* p = world + curve * 6;
    const float* q = world + next * 6;
    return Bezier{p[2], p[3], p[4], p[5], q[0], q[1], q[2], q[3]};
}

} // namespace

void SkPathConstraint_Apply(SkPathConstraint* constraint, SkSkeleton* skeleton) {
    SkAttachment* shown = constraint->target->attachment;
    if (shown == nullptr || shown->type != SkAttachmentType::Path) return;
    if (constraint->rotateMix == 0 && constraint->translateMix == 0) return;
    const auto* path = static_cast<const SkPathAttachment*>(shown);
    const int32_t points = path->worldVerticesLength / 6;
    const int32_t curves = path->closed ? points : points - 1;
    if (curves < 1) return;
    SkVector<float>& world = skeleton->scratchWorld;
    if (world.size() < static_cast<size_t>(path->worldVerticesLength)) world.resize(static_cast<size_t>(path->worldVerticesLength));
    SkVertexAttachment_ComputeWorldVertices(path, constraint->target, 0, path->worldVerticesLength, world.data(), 0, 2);

    // Running lengths: per curve, or per sample when measured.
    SkVector<float>& lengths = skeleton->scratchLengths;
    const bool measured = path->constantSpeed || static_cast<int32_t>(path->lengths.size()) < curves;
    const size_t entries = static_cast<size_t>(measured ? curves * kPathSamples : curves);
    // The scratch only grows, so it may be longer than this path needs; entries, not the vector's
    // size, bounds the search below.
    if (lengths.size() < entries) lengths.resize(entries);
    float total = 0;
    if (measured) {
        for (int32_t curve = 0; curve < curves; ++curve) {
            const Bezier bezier = CurveOf(world.data(), points, curve);
            float lastX = bezier.x0, lastY = bezier.y0;
            for (int32_t s = 1; s <= kPathSamples; ++s) {
                float x, y;
                bezier.At(static_cast<float>(s) / kPathSamples, &x, &y);
                total += std::sqrt((x - lastX) * (x - lastX) + (y - lastY) * (y - lastY));
                lengths[static_cast<size_t>(curve * kPathSamples + s - 1)] = total;
                lastX = x;
                lastY = y;
            }
        }
    } else {
        for (int32_t curve = 0; curve < curves; ++curve) lengths[static_cast<size_t>(curve)] = path->lengths[static_cast<size_t>(curve)];
        total = lengths[static_cast<size_t>(curves - 1)];
    }
    // Written this way round, the test also stops a NaN total, and it keeps the fmod below from
    // dividing by zero.
    if (!(total > 0)) return;

    const SkPathConstraintData* data = constraint->data;
    const size_t boneCount = constraint->bones.size();
    SkVector<float>& positions = skeleton->scratchPositions; // x, y, tangent angle per bone and one past
    if (positions.size() < (boneCount + 1) * 3) positions.resize((boneCount + 1) * 3);
    auto place = [&](float distance, float* out) {
        if (path->closed) {
            // fmod keeps the sign of its input: -10 on a path of length 100 stays -10 and then
            // becomes 90.
            distance = std::fmod(distance, total);
            if (distance < 0) distance += total;
        } else {
            distance = std::clamp(distance, 0.0f, total);
        }
        const float* begin = lengths.data();
        // The lengths must not decrease for this search. With 10, 30, 60 a distance of 40 finds
        // index 2; 30 before it and a span of 30 give a fraction of 1/3.
        const float* found = std::lower_bound(begin, begin + entries, distance);
        size_t index = std::min(static_cast<size_t>(found - begin), entries - 1);
        const float before = index == 0 ? 0 : lengths[index - 1];
        const float span = lengths[index] - before;
        const float fraction = span > 0 ? (distance - before) / span : 0;
        int32_t curve;
        float t;
        if (measured) {
            // Entry 70 is sample 6 of curve 2 (2 * 32 + 6); a fraction of 0.5 then gives t = 6.5 /
            // 32.
            curve = static_cast<int32_t>(index / kPathSamples);
            t = (static_cast<float>(index % kPathSamples) + fraction) / kPathSamples;
        } else {
            curve = static_cast<int32_t>(index);
            t = fraction;
        }
        const Bezier bezier = CurveOf(world.data(), points, curve);
        float tx, ty;
        bezier.At(t, &out[0], &out[1]);
        bezier.Tangent(t, &tx, &ty);
        out[2] = std::atan2(ty, tx);
    };
    float distance = data->positionMode == SkPositionMode::Percent ? constraint->position * total : constraint->position;
    // The points are found before any bone moves, since length spacing reads world scales that the
    // loop below may change. The extra turn gives the last bone a point to aim at.
    for (size_t i = 0; i <= boneCount; ++i) {
        if (i > 0) {
            const SkBone* previous = constraint->bones[i - 1];
            switch (data->spacingMode) {
            case SkSpacingMode::Length:
                distance += previous->data->length * SkBone_GetWorldScaleX(previous) + constraint->spacing;
                break;
            case SkSpacingMode::Fixed:
                distance += constraint->spacing;
                break;
            case SkSpacingMode::Percent:
                distance += constraint->spacing * total;
                break;
            }
        }
        place(distance, &positions[i * 3]);
    }

    const float offsetRotation = data->offsetRotation * kSkDegRad;
    for (size_t i = 0; i < boneCount; ++i) {
        SkBone* bone = constraint->bones[i];
        const float* here = &positions[i * 3];
        bone->worldX += (here[0] - bone->worldX) * constraint->translateMix;
        bone->worldY += (here[1] - bone->worldY) * constraint->translateMix;
        if (constraint->rotateMix != 0) {
            float angle = here[2];
            const float* next = &positions[(i + 1) * 3];
            const float dx = next[0] - bone->worldX, dy = next[1] - bone->worldY;
            // The aim starts where the bone now stands, which with a partial translate mix can be
            // off the path. A bone right on its next point has no direction to it and keeps the
            // tangent.
            if (data->rotateMode != SkRotateMode::Tangent && (dx != 0 || dy != 0)) angle = std::atan2(dy, dx);
            if (data->rotateMode == SkRotateMode::ChainScale) {
                const float length = bone->data->length * SkBone_GetWorldScaleX(bone);
                if (length > 1e-5f) {
                    // Stretches the x axis toward the next point: for a distance of 60, a length
                    // of 50 gives 1.2 at full mix and 1.1 at half.
                    const float s = (std::sqrt(dx * dx + dy * dy) / length - 1) * constraint->rotateMix + 1;
                    bone->a *= s;
                    bone->c *= s;
                }
            }
            // Wrapped so that a partial mix takes the short way: from -170 to 170 degrees is a
            // turn of -20, not 340.
            const float turn = SkWrapDegrees((angle + offsetRotation - std::atan2(bone->c, bone->a)) * kSkRadDeg) * kSkDegRad;
            SkBone_RotateWorld(bone, turn * constraint->rotateMix);
        }
        // This reads the parent's current world transform, so a parent in the list must come
        // before its child.
        SkBone_UpdateAppliedTransform(bone);
    }
}
