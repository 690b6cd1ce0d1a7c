// Direction and speed, hspeed and vspeed, friction and gravity. Angles are degrees,
// counter-clockwise on a screen whose y axis points down; the arithmetic is single precision.
#include <cmath>

#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion.h"

namespace {

void MarkMoved(CInstance* instance) {
    instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    CollisionTree_MarkDirty(instance);
}

} // namespace

// Through an integer (ties to even) and back, so that a tiny negative value snaps to 0, not -0.
// Floats this large are whole already.
float Motion_Snap(float value) {
    if (!(std::fabs(value) < 8388608.0f)) return value;
    const float whole = static_cast<float>(std::lrint(value));
    return std::fabs(value - whole) < 0.0001f ? whole : value;
}

float Motion_Radians(float degrees) { return degrees * kMotionPi / 180.0f; }

void CInstance::SetSpeedFromHV() {
    float direction;
    if (i_hspeed != 0.0f) {
        const float a = std::atan2(i_vspeed, i_hspeed) * 180.0f / kMotionPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        direction = i_vspeed > 0.0f ? 270.0f : (i_vspeed < 0.0f ? 90.0f : 0.0f);
    }
    i_direction = std::fmod(Motion_Snap(direction), 360.0f);
    i_speed = Motion_Snap(std::sqrt(i_hspeed * i_hspeed + i_vspeed * i_vspeed));
    MarkMoved(this);
}

void CInstance::SetHVFromSpeed() {
    const float radians = Motion_Radians(i_direction);
    i_hspeed = Motion_Snap(std::cos(radians) * i_speed);
    i_vspeed = Motion_Snap(-std::sin(radians) * i_speed);
    MarkMoved(this);
}

void CInstance::SetHSpeed(float value) {
    if (value == i_hspeed) return;
    i_hspeed = value;
    SetSpeedFromHV();
}

void CInstance::SetVSpeed(float value) {
    if (value == i_vspeed) return;
    i_vspeed = value;
    SetSpeedFromHV();
}

void CInstance::SetSpeed(float value) {
    if (value == i_speed) return;
    i_speed = value;
    SetHVFromSpeed();
}

// The remainder is taken of the value as given (a script's number is a double) and rounded to
// single precision once; for a float argument this is the same as reducing in single precision.
void CInstance::SetDirection(double degrees) {
    double direction = std::fmod(degrees, 360.0);
    if (direction < 0.0) direction += 360.0;
    i_direction = static_cast<float>(direction);
    SetHVFromSpeed();
}

void CInstance::AddMotion(float degrees, float speed) {
    const float radians = Motion_Radians(degrees);
    i_hspeed += std::cos(radians) * speed;
    i_vspeed -= std::sin(radians) * speed;
    SetSpeedFromHV();
}

void CInstance::ApplyFrictionGravity() {
    if (i_friction != 0.0f) {
        const float s = i_speed;
        const float n = s > 0.0f ? s - i_friction : s + i_friction;
        if ((s > 0.0f && n < 0.0f) || (s < 0.0f && n > 0.0f)) {
            i_speed = 0.0f;
            SetHVFromSpeed();
        } else if (s != 0.0f && n != s) {
            i_speed = n;
            SetHVFromSpeed();
        }
    }
    if (i_gravity != 0.0f) {
        const float radians = Motion_Radians(i_gravitydir);
        i_hspeed += std::cos(radians) * i_gravity;
        i_vspeed -= std::sin(radians) * i_gravity;
        SetSpeedFromHV();
    }
}
