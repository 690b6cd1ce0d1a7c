// An instance following a path: where it starts, and one step along it with the end actions.
#include <cmath>

#include "objects/instances/instance.h"
#include "objects/motion/motion.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"

namespace {

// These numbers come straight from scripts; a value outside 0 to 3 lands in the default branch of
// AdvancePath.
enum PathEndAction : int32_t { PATH_END_STOP = 0, PATH_END_RESTART = 1, PATH_END_CONTINUE = 2, PATH_END_REVERSE = 3 };

} // namespace

void CInstance::StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction) {
    // Stored before any check, so a failed start also drops the path the instance was following.
    SetPathIndex(path);
    if (path < 0) return;
    const CPath* found = Path_Find(path);
    // The negated comparison refuses a NaN length as well as 0. AdvancePath divides by the length.
    if (found == nullptr || !(found->GetLength() > 0.0f)) {
        SetPathIndex(-1);
        return;
    }
    SetPathSpeed(speed);
    // A negative speed walks the path backwards, so it begins at the far end.
    SetPathPosition(speed >= 0.0f ? 0.0f : 1.0f);
    SetPathPositionPrevious(m_path->pathPosition);
    SetPathScale(scale);
    // The speed, position and scale set above stay stored; only the index is taken back.
    if (scale < 0.0f) {
        SetPathIndex(-1);
        return;
    }
    SetPathOrientation(orientation);
    SetPathEndAction(endAction);
    if (relative) {
        // The offset is where the path's first point lands, so the whole path shifts to begin at
        // the instance.
        SetPathXOffset(i_x);
        SetPathYOffset(i_y);
    } else {
        const float t = m_path->pathSpeed < 0.0f ? 1.0f : 0.0f;
        // The instance stands at the end it starts from, but the offset belongs to position 0 even
        // for a backward walk, because AdvancePath measures points from there.
        SetPosition(found->GetX(t), found->GetY(t));
        SetPathXOffset(found->GetX(0.0f));
        SetPathYOffset(found->GetY(0.0f));
    }
}

bool CInstance::AdvancePath() {
    if (m_path == nullptr) return false;
    const CPath* path = Path_Find(m_path->pathIndex);
    if (path == nullptr || !(path->GetLength() > 0.0f)) return false;
    InstancePathState& state = *m_path;
    const float o = Motion_Radians(state.pathOrientation);
    const float length = path->GetLength();

    const PathPoint here = path->GetPosition(state.pathPosition);
    // Turns a distance into a share of the length. With point speed 100, scale 1, path speed 4 and
    // length 200 the step is 100 / 100 * 4 / 200 = 0.02, or 50 steps for the path.
    SetPathPosition(state.pathPosition + here.speed / (state.pathScale * 100.0f) * state.pathSpeed / length);

    // The unclamped position is gone: at an end the clamped one stands at 0 or 1.
    float p = state.pathPosition;
    bool ended = false;
    if (p >= 1.0f || p <= 0.0f) {
        ended = state.pathSpeed != 0.0f;
        const float speed = state.pathSpeed;
        // Exactly on an end, the sign of the speed decides: position 0 with speed 4 is a start, so
        // it counts as neither back nor forward.
        const bool back = p < 0.0f || (p == 0.0f && speed < 0.0f);
        const bool forward = p > 1.0f || (p == 1.0f && speed > 0.0f);
        switch (state.pathEndAction) {
        case PATH_END_STOP:
            if (back) {
                p = 0.0f;
                SetPathIndex(-1);
            } else if (forward) {
                p = 1.0f;
                SetPathIndex(-1);
            }
            break;
        case PATH_END_RESTART:
            if (back)
                p += 1.0f;
            else if (forward)
                p -= 1.0f;
            break;
        case PATH_END_CONTINUE: {
            // The vector from start to end, turned and scaled as the final position is, moves the
            // offset so that the next pass begins where this one stopped. For (100, 0) at 90
            // degrees and scale 1 it is (0, -100), straight up the screen.
            const float dx = path->GetX(1.0f) - path->GetX(0.0f), dy = path->GetY(1.0f) - path->GetY(0.0f);
            const float c = std::cos(o), s = std::sin(o);
            const float sx = (c * dx + s * dy) * state.pathScale, sy = (c * dy - s * dx) * state.pathScale;
            if (back) {
                state.pathXOffset -= sx;
                state.pathYOffset -= sy;
                p += 1.0f;
            } else if (forward) {
                state.pathXOffset += sx;
                state.pathYOffset += sy;
                p -= 1.0f;
            }
            break;
        }
        case PATH_END_REVERSE:
            if (back) {
                // From a clamped 0 or 1 the position stays put and only the speed turns round.
                p = -p;
                state.pathSpeed = std::fabs(speed);
            } else if (forward) {
                state.pathSpeed = -std::fabs(speed);
                p = 2.0f - p;
            }
            break;
        default:
            // An unknown action stops at the far end, even when the start was reached.
            p = 1.0f;
            SetPathIndex(-1);
            break;
        }
        // `state` is still used after SetPathIndex(-1), so that call must leave the state
        // allocated.
        SetPathPosition(p);
    }

    const PathPoint at = path->GetPosition(state.pathPosition);
    const float dx = at.x - path->GetX(0.0f), dy = at.y - path->GetY(0.0f);
    const float newX = (dy * std::sin(o) + dx * std::cos(o)) * state.pathScale + state.pathXOffset;
    const float newY = (dy * std::cos(o) - dx * std::sin(o)) * state.pathScale + state.pathYOffset;
    // The step is stored as a velocity so that SetSpeedFromHV derives the direction: from (10, 10)
    // to (10, 6) gives 90.
    if (i_hspeed != newX - i_x) {
        i_hspeed = newX - i_x;
        SetSpeedFromHV();
    }
    if (i_vspeed != newY - i_y) {
        i_vspeed = newY - i_y;
        SetSpeedFromHV();
    }
    // Clears the borrowed velocity but keeps the direction just derived.
    if (i_speed != 0.0f) {
        i_speed = 0.0f;
        SetHVFromSpeed();
    }
    SetPosition(newX, newY);
    return ended;
}
