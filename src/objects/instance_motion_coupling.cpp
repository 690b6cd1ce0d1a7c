/*
 * Keeps an instance's polar motion (direction, speed) and its Cartesian motion (hspeed, vspeed) in
 * step. The four setters store one value and then run one of two converters, which rewrites the
 * other pair from the stored fields, so the field must be written before the converter is called.
 * Both converters finish by marking the instance moved.
 */
#include "objects/instance_motion_coupling.h"

#include <cmath>

#include "objects/collision_tree.h"
#include "objects/instance.h"

namespace {

// Degrees to radians through the single-precision value of pi, as the motion model always has.
constexpr float kPi = 3.1415927f;

// A value within 0.0001 of a whole number becomes that number, through an integer, so that a tiny
// negative value snaps to 0, not -0.
double Snap(double value) {
    // NaN, infinities and magnitudes from 2^53 up come back unchanged; they must not reach llrint,
    // whose result is unspecified when it does not fit.
    if (!(std::fabs(value) < 9007199254740992.0)) return value;
    const double nearest = static_cast<double>(std::llrint(value));
    return std::fabs(value - nearest) < 0.0001 ? nearest : value;
}

void MarkMoved(CInstance* instance) {
    instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    CollisionTree_MarkDirty(instance);
}

} // namespace

void Instance_SetSpeedFromHV(CInstance* instance) {
    const double h = instance->i_hspeed;
    const double v = instance->i_vspeed;
    double direction = 0.0;
    if (h != 0.0) {
        const double degrees = std::atan2(v, h) * 180.0 / kPi;
        // Angles run counter-clockwise while y grows downwards, so atan2's sign is turned: h = 3,
        // v = -3 gives -45 and becomes 45; h = 3, v = 3 gives 45 and becomes 315.
        direction = degrees <= 0.0 ? -degrees : 360.0 - degrees;
    } else if (v > 0.0) {
        direction = 270.0;
    } else if (v < 0.0) {
        direction = 90.0;
    }
    // Snapping can round 359.99995 up to 360; the fmod after it brings that back to 0.
    instance->i_direction = static_cast<float>(std::fmod(Snap(direction), 360.0));
    instance->i_speed = static_cast<float>(Snap(std::sqrt(h * h + v * v)));
    MarkMoved(instance);
}

void Instance_SetHVFromSpeed(CInstance* instance) {
    const float radians = instance->i_direction * kPi / 180.0f;
    instance->i_hspeed = static_cast<float>(Snap(std::cos(radians) * instance->i_speed));
    instance->i_vspeed = static_cast<float>(Snap(-std::sin(radians) * instance->i_speed));
    MarkMoved(instance);
}

void Instance_SetHSpeed(CInstance* instance, float hspeed) {
    if (hspeed == instance->i_hspeed) return;
    instance->i_hspeed = hspeed;
    Instance_SetSpeedFromHV(instance);
}

void Instance_SetVSpeed(CInstance* instance, float vspeed) {
    if (vspeed == instance->i_vspeed) return;
    instance->i_vspeed = vspeed;
    Instance_SetSpeedFromHV(instance);
}

void Instance_SetSpeed(CInstance* instance, float speed) {
    if (speed == instance->i_speed) return;
    instance->i_speed = speed;
    Instance_SetHVFromSpeed(instance);
}

void Instance_SetDirection(CInstance* instance, double direction) {
    // fmod keeps the sign of its input, so -450 gives -90, and the addition makes it 270.
    double reduced = std::fmod(direction, 360.0);
    if (reduced < 0.0) reduced += 360.0;
    instance->i_direction = static_cast<float>(reduced);
    Instance_SetHVFromSpeed(instance);
}
