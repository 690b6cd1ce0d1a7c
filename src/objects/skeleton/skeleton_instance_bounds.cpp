// The skeleton state's bounds and collision tests: a pose, then the bounds' geometry.
#include <string>
#include <vector>

#include "assets/skeleton/attachments.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/skeleton.h"
#include "assets/sprites/sprite_pose.h"
#include "assets/sprites/sprite_table.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/skeleton_collision.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"

// False means either that there were no bounds to begin with, in which case nothing is posed and
// no instance code runs, or that the state was let go of during the pose, or that the integer box
// found nothing. In the first two cases the four outputs keep their old values.
bool CSkeletonInstance::GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, float frame,
                                       float x, float y, float xscale, float yscale, float angle) {
    if (m_bounds == nullptr) return false;
    // Posed at the frame rate of the sprite of the instance a collision test poses it for, as its
    // draw does, so that the two poses of one step count the same time.
    const CInstance* posed = Collision_State().skeletonCollision;
    // Taken before the pose because the instance's code may make the owner drop this state. The
    // hold's destructor may then delete `this`, but only after the return value has been worked
    // out.
    const SkeletonHold hold(this);
    // The instance and the sprite are chosen separately. While a query is busy the instance is
    // null, yet the sprite of `skeletonCollision` still sets the frame rate. With no
    // `skeletonCollision` the drawn instance is passed with a null sprite.
    Pose(frame, x, y, xscale, yscale, angle, SkeletonPose_Instance(),
         posed != nullptr ? Sprite_Data(posed->i_spriteindex) : nullptr);
    // The instance's code let go of the skeleton: its box is no longer the instance's.
    if (hold.Gone()) return false;
    return SkeletonBounds_IntegerBox(*Bounds(), left, top, right, bottom);
}

// The hold is the caller's, so it outlasts this call and still covers the caller's reading of the
// bounds. A hold made here would end on return and could delete the state first.
bool CSkeletonInstance::PoseKept(float frame, float x, float y, float xscale, float yscale, float angle,
                                 const SkeletonHold& hold) {
    // The null instance only leaves out the "Animation Update" event. Animation events find their
    // receiver through `SkeletonPose_Instance`, so code can still run here.
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    return !hold.Gone();
}

CInstance* SkeletonPose_Instance() {
    const CollisionState& collision = Collision_State();
    // A busy query answers null outright and does not fall back to the drawn instance.
    if (collision.skeletonCollision != nullptr) return collision.query.busy ? nullptr : collision.skeletonCollision;
    return Draw_CurrentInstance();
}

bool CSkeletonInstance::GetBoundsMinMax(float* minX, float* minY, float* maxX, float* maxY) {
    if (m_bounds == nullptr || m_skeleton == nullptr) return false;
    // Bones may have been changed since the last pose, so their world transforms are renewed
    // first. The bounds are computed from them, and the reverse order would give the box of the
    // earlier transforms.
    SkSkeleton_UpdateWorldTransform(m_skeleton);
    SkBounds_Update(m_bounds, m_skeleton, true);
    // With no polygon there is no box to report, so the outputs stay as they were.
    if (m_bounds->count == 0) return false;
    *minX = m_bounds->minX;
    *minY = m_bounds->minY;
    *maxX = m_bounds->maxX;
    *maxY = m_bounds->maxY;
    return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
    if (m_bounds == nullptr || m_skeleton == nullptr) return 0;
    SkBounds_Update(m_bounds, m_skeleton, true);
    return m_bounds->count;
}

bool CSkeletonInstance::GetBounds(int32_t n, std::string* name, std::vector<float>* points) {
    // A negative index is turned away before any work, and before the casts to `size_t` below
    // would make it a huge one.
    if (m_bounds == nullptr || m_skeleton == nullptr || n < 0) return false;
    SkSkeleton_UpdateWorldTransform(m_skeleton);
    SkBounds_Update(m_bounds, m_skeleton, true);
    // The upper limit can only be tested after the update, which settles the count. With a count
    // of 2, n may be 0 or 1.
    if (n >= m_bounds->count) return false;
    const SkVector<float>& polygon = m_bounds->polygons[static_cast<size_t>(n)];
    *name = m_bounds->boundingBoxes[static_cast<size_t>(n)]->name.c_str();
    // Replaces whatever the caller's vector held with a copy, so a later update of the bounds
    // doesn't alter it. A four-cornered polygon gives 8 floats.
    points->assign(polygon.begin(), polygon.end());
    return true;
}

bool CSkeletonInstance::CollidesWithPoint(float frame, float x, float y, float xscale, float yscale, float angle,
                                          float px, float py) {
    // Tested before posing, so a state without bounds costs no pose and triggers no events.
    if (m_bounds == nullptr) return false;
    const SkeletonHold hold(this);
    // Has to come before `Bounds()`, since a state orphaned during the pose has had its bounds
    // freed.
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold)) return false;
    return SkeletonBounds_MeetPoint(*Bounds(), px, py);
}

bool CSkeletonInstance::CollidesWithLine(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
    if (m_bounds == nullptr) return false;
    const SkeletonHold hold(this);
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold)) return false;
    return SkeletonBounds_MeetLine(*Bounds(), x1, y1, x2, y2);
}

bool CSkeletonInstance::CollidesWithRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                                              float x1, float y1, float x2, float y2) {
    if (m_bounds == nullptr) return false;
    const SkeletonHold hold(this);
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold)) return false;
    return SkeletonBounds_MeetRectangle(*Bounds(), x1, y1, x2, y2);
}

bool CSkeletonInstance::CollidesWithEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                                            float x1, float y1, float x2, float y2) {
    if (m_bounds == nullptr) return false;
    const SkeletonHold hold(this);
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold)) return false;
    // The ellipse test also takes the skeleton's own placement, the same values it was just posed
    // with.
    return SkeletonBounds_MeetEllipse(*Bounds(), SkeletonPlace{x, y, xscale, yscale, angle}, x1, y1, x2, y2);
}

bool CSkeletonInstance::CollidesWithSprite(float frame, float x, float y, float xscale, float yscale, float angle,
                                           CSprite* sprite, float left, float top, float right, float bottom,
                                           int32_t spriteFrame, float spriteX, float spriteY, float spriteXScale,
                                           float spriteYScale, float spriteAngle) {
    if (m_bounds == nullptr) return false;
    const SkeletonHold hold(this);
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold)) return false;
    // Here the placement is the sprite's, not the skeleton's, whose position is already in the
    // posed bounds.
    return SkeletonBounds_MeetSprite(*Bounds(), sprite, SpriteBox{left, top, right, bottom}, spriteFrame,
                                     SkeletonPlace{spriteX, spriteY, spriteXScale, spriteYScale, spriteAngle});
}

bool CSkeletonInstance::CollidesWithSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                                             CSkeletonInstance& other, float otherFrame, float otherX, float otherY,
                                             float otherXScale, float otherYScale, float otherAngle) {
    if (m_bounds == nullptr || other.m_bounds == nullptr) return false;
    // Both states are held before either is posed, because the code run by one pose can let go of
    // the other state as well.
    const SkeletonHold hold(this), holdOther(&other);
    // This state is checked twice: once after its own pose, and again at the end because the
    // other's pose may have run code that dropped it. If the first pose fails, the other is not
    // posed at all.
    if (!PoseKept(frame, x, y, xscale, yscale, angle, hold) ||
        !other.PoseKept(otherFrame, otherX, otherY, otherXScale, otherYScale, otherAngle, holdOther) || hold.Gone())
        return false;
    return SkeletonBounds_MeetBounds(*Bounds(), *other.Bounds());
}
