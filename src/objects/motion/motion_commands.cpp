/*
 * Moves or redirects the calling instance at once, and measures how far it is from a point or from
 * other instances. The moves first turn self into an instance and end early when there is none.
 * Stepping and bouncing try candidate places through Command_MoveIsFree, where `against` picks
 * what blocks, while random placement looks at solids only. Nothing is remembered here between
 * calls: position, speeds and box live on the instance, and the stepping loops rely on reading
 * back the position they have just set.
 */
#include "objects/motion/motion_commands.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "assets/sprites/sprite_table.h"
#include "foundation/random_well512.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_queries.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_iterator.h"
#include "objects/motion/motion.h"
#include "rooms/room.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"

namespace {

// Also the starting best of the object search, so a target further away than this still answers
// 1000000.
constexpr double kNoDistance = 1000000.0;
constexpr int32_t kRandomTries = 100;
// 35 turns of 10 degrees reach 350, one short of coming back to the heading itself.
constexpr int32_t kBounceTurns = 35;

// A coordinate rounded to a whole number (halves to even), held inside the 32-bit range so that
// far-off or broken positions cannot overflow the arithmetic of the random placement.
int64_t WholeClamped(float value) {
    // NaN compares false with both bounds, so it would slip through the clamp into an integer cast
    // that is undefined for it.
    if (std::isnan(value)) return 0;
    const double whole = std::nearbyint(static_cast<double>(value));
    constexpr double kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    return static_cast<int64_t>(whole < kLow ? kLow : (whole > kHigh ? kHigh : whole));
}

// low + a draw below (high - low), or low for an empty range; a reversed range draws below its
// width as well (the generator takes the magnitude).
int64_t DrawBetween(int64_t low, int64_t high) {
    // Two 32-bit values can lie almost 2^32 apart, hence the 64-bit width. The cap is symmetric
    // because the magnitude of the lowest 32-bit value would not fit back into 32 bits.
    int64_t width = high - low;
    if (width == 0) return low;
    constexpr int64_t kMost = std::numeric_limits<int32_t>::max();
    if (width > kMost) width = kMost;
    if (width < -kMost) width = -kMost;
    return low + Random_IntBelow(static_cast<int32_t>(width));
}

// Down onto the grid (floor, so negative places snap away from zero too).
int64_t SnapDown(int64_t value, int32_t snap) {
    if (snap < 1) return value;
    // With a snap of 16, -5 gives floor(-0.3125) = -1 and so -16, where integer division would
    // have given 0.
    return static_cast<int64_t>(std::floor(static_cast<double>(value) / snap)) * snap;
}

// The number of one-pixel steps a contact or outside move may take: 1000 for no distance, else the
// distance rounded (halves to even); none for a distance that is not a number.
double StepLimit(float maxdist) {
    if (std::isnan(maxdist)) return 0.0;
    // 2.5 allows 2 steps and 0.4 allows none. An infinite distance stays infinite, which leaves
    // contact or a position that stops changing to end the loop.
    return maxdist <= 0.0f ? 1000.0 : std::nearbyint(static_cast<double>(maxdist));
}

struct Step {
    float dx, dy;
};

// A pixel in the direction (degrees, y down); nothing usable for a direction that is not finite.
bool UnitStep(float direction, Step* step) {
    const float radians = Motion_Radians(direction);
    step->dx = std::cos(radians);
    step->dy = -std::sin(radians);
    // The cosine and sine of an infinite or NaN angle are NaN, and stepping by that would lose the
    // position.
    return std::isfinite(step->dx) && std::isfinite(step->dy);
}

// Whether the test point `speed` along `degrees` from (x, y) is free.
bool FreeAlong(CInstance* instance, float x, float y, float degrees, float speed, MoveAgainst against) {
    const float radians = Motion_Radians(degrees);
    return Command_MoveIsFree(instance, x + std::cos(radians) * speed, y - std::sin(radians) * speed, against);
}

// All three tests run before any setter, so they see the same position and speeds. With hspeed 3
// and vspeed 2 beside a wall on the right, only the sideways and diagonal tests fail, and hspeed
// alone becomes -3.
void BouncePlain(CInstance* instance, MoveAgainst against) {
    const float x = instance->i_x, y = instance->i_y;
    const float hspeed = instance->i_hspeed, vspeed = instance->i_vspeed;
    const bool h = Command_MoveIsFree(instance, x + hspeed, y, against);
    const bool v = Command_MoveIsFree(instance, x, y + vspeed, against);
    const bool d = Command_MoveIsFree(instance, x + hspeed, y + vspeed, against);
    if (!h) {
        instance->SetHSpeed(-instance->i_hspeed);
        if (!v) instance->SetVSpeed(-instance->i_vspeed);
    } else if (!v) {
        // Both single-axis steps being free while the diagonal is not means a corner is met head
        // on, so the last case turns both speeds round.
        instance->SetVSpeed(-instance->i_vspeed);
    } else if (!d) {
        instance->SetHSpeed(-instance->i_hspeed);
        instance->SetVSpeed(-instance->i_vspeed);
    }
}

// The free directions nearest to the heading on either side, in turns of 10 degrees; the new
// heading mirrors the heading between them.
void BounceAdvanced(CInstance* instance, bool hit, MoveAgainst against) {
    // `hit` arrives true when the start was not free, and also becomes true for each blocked turn.
    // Headings are tried from a multiple of 10, so 47 starts from 50.
    const float x = instance->i_x, y = instance->i_y, speed = instance->i_speed;
    const float base = std::nearbyint(instance->i_direction / 10.0f) * 10.0f;
    float below = base;
    for (int32_t k = 1; k <= kBounceTurns; ++k) {
        below = base - 10.0f * static_cast<float>(k);
        if (FreeAlong(instance, x, y, below, speed, against)) break;
        hit = true;
    }
    float above = base;
    bool aboveFree = false;
    for (int32_t k = 1; k <= kBounceTurns; ++k) {
        above = base + 10.0f * static_cast<float>(k);
        aboveFree = FreeAlong(instance, x, y, above, speed, against);
        if (aboveFree) break;
        hit = true;
    }
    // Reached with `hit` false only when the first turn on each side was free, and then the
    // heading stays exact, not rounded.
    if (aboveFree && !hit) return;
    // For heading 40 and a wall whose nearest free headings are -90 and 90, this gives -90 + 90 +
    // 180 - 40 = 140. When every turn is blocked, the two 350 degree offsets cancel and the
    // heading reverses to base + 180.
    instance->SetDirection(static_cast<double>(below + above + 180.0f - base));
}

} // namespace

bool Command_MoveIsFree(CVObjectBase* self, float x, float y, MoveAgainst against) {
    return against == MoveAgainst::Solid ? Command_PlaceFree(self, x, y)
                                         : Command_PlaceEmpty(self, x, y, SELECTOR_ALL);
}

bool Command_PlaceSnapped(CVObjectBase* self, double hsnap, double vsnap) {
    const CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return false;
    auto off = [](double position, double snap) {
        // A snap of zero or less, or NaN, never counts as off. At 31 with a snap of 16 the nearest
        // multiple is 32, so the place is off by 1.
        return snap > 0.0 && std::fabs(position - std::nearbyint(position / snap) * snap) >= 0.001;
    };
    return !off(instance->i_x, hsnap) && !off(instance->i_y, vsnap);
}

void Command_MoveSnap(CVObjectBase* self, float hsnap, float vsnap) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    float x = instance->i_x, y = instance->i_y;
    // 40 on a grid of 16 is 2.5 cells and goes to 32, while 56 is 3.5 cells and goes to 64.
    if (hsnap > 0.0f) x = std::nearbyint(x / hsnap) * hsnap;
    if (vsnap > 0.0f) y = std::nearbyint(y / vsnap) * vsnap;
    instance->SetPosition(x, y);
}

void Command_MoveWrap(CVObjectBase* self, bool horizontal, bool vertical, float margin) {
    // Checked before self, so without a room a self that is no instance raises no error.
    if (Room_Current() == nullptr) return;
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    // Each call shifts by one span at most. In a room 640 wide with margin 16, -17 becomes 655 and
    // 657 becomes -15, while exactly -16 or 656 stays.
    auto wrap = [margin](float value, float size) {
        if (value < -margin) value += size + 2.0f * margin;
        if (value > size + margin) value -= size + 2.0f * margin;
        return value;
    };
    if (horizontal)
        instance->SetPosition(wrap(instance->i_x, static_cast<float>(Room_Current()->m_width)), instance->i_y);
    // Reads i_x again, so the horizontal wrap made just before is kept.
    if (vertical)
        instance->SetPosition(instance->i_x, wrap(instance->i_y, static_cast<float>(Room_Current()->m_height)));
}

void Command_MoveRandom(CVObjectBase* self, int32_t hsnap, int32_t vsnap) {
    if (Room_Current() == nullptr) return;
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    const float width = static_cast<float>(Room_Current()->m_width), height = static_cast<float>(Room_Current()->m_height);
    int64_t left = 0, top = 0, right = Room_Current()->m_width, bottom = Room_Current()->m_height;
    if (Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex)) {
        // The origin's range that keeps the whole box inside the room.
        Instance_UpdateBoundingBox(instance);
        const float x = instance->i_x, y = instance->i_y;
        // The offsets between origin and box edges narrow the range: origin 100, box 84 to 116 and
        // room width 640 give 16 to 624. A box wider than the room reverses the range, which
        // DrawBetween accepts.
        left = WholeClamped(x - instance->i_bbox[0]);
        right = WholeClamped(width + x - instance->i_bbox[2]);
        top = WholeClamped(y - instance->i_bbox[1]);
        bottom = WholeClamped(height + y - instance->i_bbox[3]);
    }
    for (int32_t attempt = 0; attempt < kRandomTries; ++attempt) {
        const int64_t x = SnapDown(DrawBetween(left, right), hsnap);
        const int64_t y = SnapDown(DrawBetween(top, bottom), vsnap);
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        // Tested after snapping, at the exact place the instance would take. Both axes are drawn
        // afresh on each try.
        if (Command_PlaceFree(instance, fx, fy)) return instance->SetPosition(fx, fy);
    }
}

void Command_MoveTowardsPoint(CVObjectBase* self, float x, float y, float speed) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    instance->SetHSpeed(x - instance->i_x);
    instance->SetVSpeed(y - instance->i_y);
    // Set last, because the offset to the point serves only as a direction and its length would
    // otherwise remain as the speed.
    instance->SetSpeed(speed);
}

void Command_MoveContact(CVObjectBase* self, float direction, float maxdist, MoveAgainst against) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    Step step;
    if (!UnitStep(direction, &step)) return;
    const double limit = StepLimit(maxdist);
    // Starting from a free place and testing before each move is what guarantees that the instance
    // ends on a free place.
    if (!Command_MoveIsFree(instance, instance->i_x, instance->i_y, against)) return;
    for (int64_t n = 1; n <= limit; ++n) {
        const float x = instance->i_x + step.dx, y = instance->i_y + step.dy;
        // Once a step no longer changes the position (far out, where floats are coarse), every
        // further step would test and take the same free place.
        if (x == instance->i_x && y == instance->i_y) return;
        if (!Command_MoveIsFree(instance, x, y, against)) return;
        instance->SetPosition(x, y);
    }
}

void Command_MoveOutside(CVObjectBase* self, float direction, float maxdist, MoveAgainst against) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    Step step;
    if (!UnitStep(direction, &step)) return;
    const double limit = StepLimit(maxdist);
    if (Command_MoveIsFree(instance, instance->i_x, instance->i_y, against)) return;
    for (int64_t n = 1; n <= limit; ++n) {
        const float x = instance->i_x + step.dx, y = instance->i_y + step.dy;
        // A step that no longer moves would test the same place, which is not free.
        if (x == instance->i_x && y == instance->i_y) return;
        // Moves before testing, the reverse of the contact move, so when the steps run out the
        // instance stays at the last place reached, still not free.
        instance->SetPosition(x, y);
        if (Command_MoveIsFree(instance, x, y, against)) return;
    }
}

void Command_MoveBounce(CVObjectBase* self, bool advanced, MoveAgainst against) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return;
    bool hit = false;
    if (!Command_MoveIsFree(instance, instance->i_x, instance->i_y, against)) {
        instance->SetPosition(instance->XPrevious(), instance->YPrevious());
        // Forces the advanced bounce to turn even if nothing blocks from the previous position:
        // with both 10 degree turns free, the heading reverses.
        hit = true;
    }
    if (advanced)
        BounceAdvanced(instance, hit, against);
    else
        BouncePlain(instance, against);
}

void Command_MotionSet(CVObjectBase* self, double direction, float speed) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    instance->SetDirection(direction);
    instance->SetSpeed(speed);
}

void Command_MotionAdd(CVObjectBase* self, float direction, float speed) {
    if (CInstance* instance = Instance_From(self)) instance->AddMotion(direction, speed);
}

double Command_DistanceToPoint(CVObjectBase* self, float x, float y) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return kNoDistance;
    Instance_UpdateBoundingBox(instance);
    // Signed gap to the nearer edge, 0 between the edges. For a box from 10 to 20 on both axes,
    // the point (23, 24) gives 3 and 4, a distance of 5; squaring drops the sign.
    auto gap = [](double value, double low, double high) {
        return value < low ? value - low : (value > high ? value - high : 0.0);
    };
    const double dx = gap(x, instance->i_bbox[0], instance->i_bbox[2]);
    const double dy = gap(y, instance->i_bbox[1], instance->i_bbox[3]);
    return std::sqrt(dx * dx + dy * dy);
}

double Command_DistanceToObject(CVObjectBase* self, CVObjectBase* other, int32_t target) {
    CInstance* caller = Instance_From(self);
    double best = kNoDistance;
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) {
        CInstance* instance = Instance_From(o);
        // The caller is passed over, so a target naming only itself leaves 1000000.
        if (instance == nullptr || instance == caller || !Instance_IsLive(instance)) continue;
        const double distance = InstanceDistanceBBox(instance, caller);
        if (distance < best) best = distance;
    }
    return best;
}
