/*
 * Tests values against conditions Box2D asserts and raises a script runtime error when one fails,
 * so that the caller can hold back the call. Checks with a fixed text go through Physics_Refuse,
 * which appends the shared error context in g_Physics; checks that quote numbers go through
 * RefuseNumber, which adds the running built-in's name instead. The polygon checks form a chain in
 * which the hull from PhysicsPolygon_Hull feeds the edge and area checks. The mass checks replay
 * the library's sums in MassSum without changing the body.
 */
#include "physics/physics_checks.h"

#include <box2d/b2_body.h>
#include <box2d/b2_common.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_math.h>
#include <box2d/b2_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "physics/physics_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"

void Physics_ResetErrorHook() { g_Physics.errorContext[0] = '\0'; }

void Physics_SetErrorContext(const char* text) {
    if (text == nullptr) text = "";
    // One byte is held back for the terminator, so longer text is cut rather than overrunning the
    // buffer. Null has become an empty text by here.
    const size_t length = strnlen(text, sizeof g_Physics.errorContext - 1);
    memcpy(g_Physics.errorContext, text, length);
    g_Physics.errorContext[length] = '\0';
}

const char* Physics_ErrorContext() { return g_Physics.errorContext; }

// The constant false lets a check be written as "condition || Physics_Refuse(text)", which reports
// only when the condition fails.
bool Physics_Refuse(const char* expression) {
    ReportRuntimeError("%s %s", expression, g_Physics.errorContext);
    return false;
}

namespace {
// Declared ahead of its definition because the checks in between use it. The attribute makes the
// compiler match the arguments from the third on against the format in the second.
void RefuseNumber(const char* expression, const char* format, ...) __attribute__((format(printf, 2, 3)));
} // namespace

bool PhysicsCheck_Unlocked(const b2World* world) { return !world->IsLocked() || Physics_Refuse("IsLocked() == false"); }

bool PhysicsCheck_HasBodies(const b2World* world) {
    return world->GetBodyCount() > 0 || Physics_Refuse("m_bodyCount > 0");
}

bool PhysicsCheck_DistinctBodies(const b2Body* a, const b2Body* b) {
    return a != b || Physics_Refuse("def->bodyA != def->bodyB");
}

bool PhysicsCheck_LimitOrder(float lower, float upper) {
    // Equal limits pass. A NaN on either side makes the comparison false and is refused too.
    if (lower <= upper) return true;
    RefuseNumber("lower <= upper", "The lower limit %g is above the upper %g", static_cast<double>(lower),
                 static_cast<double>(upper));
    return false;
}

bool PhysicsCheck_TranslationOrder(float lower, float upper) {
    if (lower <= upper) return true;
    RefuseNumber("m_lowerTranslation <= m_upperTranslation", "The lower translation %g is above the upper %g",
                 static_cast<double>(lower), static_cast<double>(upper));
    return false;
}

bool PhysicsCheck_FrictionForce(float force) {
    // The force stands in for both the given and the tested number, since no separate script value
    // reaches this function.
    return PhysicsCheck_Number("maximum force", force, force, PhysicsRange::NotNegative, "b2IsValid(force) && force >= 0.0f");
}

bool PhysicsCheck_FrictionTorque(float torque) {
    return PhysicsCheck_Number("maximum torque", torque, torque, PhysicsRange::NotNegative,
                               "b2IsValid(torque) && torque >= 0.0f");
}

bool PhysicsCheck_PulleyRatio(float ratio) {
    // Stricter than PhysicsCheck_PulleyJointRatio: negative ratios and NaN fail here as well as 0,
    // while the other check turns away nothing but 0.
    if (ratio > b2_epsilon) return true;
    RefuseNumber("ratio > b2_epsilon", "The ratio must be above %g, not %g", static_cast<double>(b2_epsilon),
                 static_cast<double>(ratio));
    return false;
}

bool PhysicsCheck_PulleyJointRatio(float ratio) {
    if (ratio != 0.0f) return true;
    RefuseNumber("def->ratio != 0.0f", "The ratio must not be 0");
    return false;
}

bool PhysicsCheck_GearJoints(int32_t typeA, int32_t typeB) {
    const auto geared = [](int32_t type) { return type == e_revoluteJoint || type == e_prismaticJoint; };
    // The first joint is settled before the second is looked at, so two wrong types give one
    // report, about A.
    if (!geared(typeA)) return Physics_Refuse("m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint");
    return geared(typeB) || Physics_Refuse("m_typeB == e_revoluteJoint || m_typeB == e_prismaticJoint");
}

bool PhysicsCheck_GearBodies(const b2Body* first, const b2Body* second) {
    if (first->GetType() != b2_dynamicBody) return Physics_Refuse("m_bodyA->m_type == b2_dynamicBody");
    return second->GetType() == b2_dynamicBody || Physics_Refuse("m_bodyB->m_type == b2_dynamicBody");
}

bool PhysicsCheck_PolygonCount(int32_t count) {
    return (3 <= count && count <= b2_maxPolygonVertices) ||
           Physics_Refuse("3 <= count && count <= b2_maxPolygonVertices");
}

// The library's own welding and gift wrapping, step for step, so that what it would build is
// known before it is asked.
bool PhysicsPolygon_Hull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount, int32_t* weldedCount) {
    *hullCount = 0;
    // Extra points are ignored beyond the library's maximum, which also keeps the fixed arrays
    // below in bounds.
    const int32_t n0 = count < b2_maxPolygonVertices ? count : b2_maxPolygonVertices;
    b2Vec2 welded[b2_maxPolygonVertices];
    int32_t n = 0;
    // Half the slop, squared, to compare with squared distances. With the library's default slop
    // of 0.005 this is 0.0025 squared, or 0.00000625.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int32_t i = 0; i < n0; ++i) {
        bool unique = true;
        // Each point is compared with those already kept, so the first of a close group survives
        // and input order can affect the result.
        for (int32_t j = 0; j < n && unique; ++j)
            if (b2DistanceSquared(points[i], welded[j]) < weld) unique = false;
        if (unique) welded[n++] = points[i];
    }
    *weldedCount = n;
    if (n < 3) return false;

    // The wrap starts from the rightmost point, the lowest one on a tie, because such a point is
    // certain to be a corner of the hull.
    int32_t i0 = 0;
    float x0 = welded[0].x;
    for (int32_t i = 1; i < n; ++i) {
        const float x = welded[i].x;
        if (x > x0 || (x == x0 && welded[i].y < welded[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int32_t order[b2_maxPolygonVertices];
    int32_t m = 0;
    int32_t ih = i0;
    for (;;) {
        // The wrap closes within n points; a hull that would not is no polygon the library takes.
        if (m >= n) return false;
        order[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            // A candidate equal to the current corner gives a zero-length direction, so it is
            // replaced before any comparison.
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = welded[ie] - welded[order[m]];
            const b2Vec2 v = welded[j] - welded[order[m]];
            // A negative cross product means point j lies clockwise of the candidate, so j takes
            // over and the hull comes out counter-clockwise. On a tie the farther point wins,
            // which drops points in the middle of a straight edge. For (0,0), (1,0), (1,1), (0,1)
            // the wrap starts at index 1 and yields 1, 2, 3, 0.
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    // Points on one line wrap from one end to the other and back, giving 2 corners. The hull count
    // is then still 0, as set at the start.
    if (m < 3) return false;
    for (int32_t i = 0; i < m; ++i) hull[i] = welded[order[i]];
    *hullCount = m;
    return true;
}

bool PhysicsCheck_PolygonHull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount) {
    int32_t welded = 0;
    return PhysicsPolygon_Hull(points, count, hull, hullCount, &welded) || Physics_Refuse("false");
}

bool PhysicsCheck_PolygonEdges(const b2Vec2* hull, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The last corner is joined back to the first, so the closing edge is measured too.
        const b2Vec2 edge = hull[i + 1 < count ? i + 1 : 0] - hull[i];
        // The negated comparison makes a NaN length fail as well.
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon))
            return Physics_Refuse("edge.LengthSquared() > b2_epsilon * b2_epsilon");
    }
    return true;
}

// The library's centroid computation sums the area of the fan from the first vertex.
bool PhysicsCheck_PolygonArea(const b2Vec2* hull, int32_t count) {
    if (count < 3) return Physics_Refuse("count >= 3");
    float area = 0.0f;
    // Working relative to the first corner keeps the products small for a polygon far from the
    // origin.
    const b2Vec2 s = hull[0];
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 p1 = hull[0] - s;
        const b2Vec2 p2 = hull[i] - s;
        const b2Vec2 p3 = i + 1 < count ? hull[i + 1] - s : hull[0] - s;
        // The triangles are signed, so a clockwise outline sums to a negative area and is refused.
        // For a box with half sizes 0.5 and 1, the four terms are 0, 1, 1 and 0, an area of 2.
        area += 0.5f * b2Cross(p2 - p1, p3 - p1);
    }
    return area > b2_epsilon || Physics_Refuse("area > b2_epsilon");
}

bool PhysicsCheck_Polygon(const b2Vec2* points, int32_t count) {
    if (!PhysicsCheck_PolygonCount(count)) return false;
    b2Vec2 hull[b2_maxPolygonVertices];
    int32_t hullCount = 0;
    // The order matters: the hull call fills the array and count the next two read, and stopping
    // at the first failure gives a single report.
    return PhysicsCheck_PolygonHull(points, count, hull, &hullCount) && PhysicsCheck_PolygonEdges(hull, hullCount) &&
           PhysicsCheck_PolygonArea(hull, hullCount);
}

bool PhysicsCheck_BoxArea(float halfWidth, float halfHeight) {
    // The corners run counter-clockwise for positive half sizes. If just one of them is negative
    // the order flips, and the area check refuses the box.
    const b2Vec2 box[4] = {{-halfWidth, -halfHeight}, {halfWidth, -halfHeight}, {halfWidth, halfHeight}, {-halfWidth, halfHeight}};
    return PhysicsCheck_PolygonArea(box, 4);
}

bool PhysicsCheck_ChainCount(int32_t count, bool loop) {
    if (loop) return count >= 3 || Physics_Refuse("count >= 3");
    return count >= 2 || Physics_Refuse("count >= 2");
}

bool PhysicsCheck_EdgeLength(const b2Vec2& a, const b2Vec2& b) {
    // Squared lengths are compared, which avoids a square root. An edge exactly as long as the
    // slop is refused.
    return b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop ||
           Physics_Refuse("b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop");
}

namespace {

// A refusal of a script's number: "NAME() TEXT" with the running built-in's name (the text alone
// outside one), after the library's expression when there is one.
void RefuseNumber(const char* expression, const char* format, ...) {
    // vsnprintf cuts a longer message to fit and still terminates it.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const char* name = CurrentBuiltinName != nullptr ? CurrentBuiltinName : "";
    const char* open = name[0] != '\0' ? "() " : "";
    if (expression != nullptr) ReportRuntimeError("%s %s%s%s", expression, name, open, text);
    else ReportRuntimeError("%s%s%s", name, open, text);
}

bool Within(float value, PhysicsRange range) {
    const float least = range == PhysicsRange::NotNegative ? 0.0f : -kPhysicsLargest;
    // NaN fails both comparisons and infinity exceeds the limit, so no separate finiteness test is
    // needed.
    return value >= least && value <= kPhysicsLargest;
}

} // namespace

// The range test applies to `value`, the float meant for the library; `given` appears only in the
// message, so that a script sees its own number even where the two differ.
bool PhysicsCheck_Number(const char* what, double given, float value, PhysicsRange range, const char* expression) {
    if (Within(value, range)) return true;
    // The lower bound is spelled out as text, here and in PhysicsCheck_Vector, so it has to be
    // changed along with kPhysicsLargest.
    RefuseNumber(expression, "The %s must be a finite number from %s to %g (in metres, kilograms and seconds), not %g",
                 what, range == PhysicsRange::NotNegative ? "0" : "-1e+09", static_cast<double>(kPhysicsLargest), given);
    return false;
}

bool PhysicsCheck_Vector(const char* what, double givenX, double givenY, const b2Vec2& value) {
    if (Within(value.x, PhysicsRange::Any) && Within(value.y, PhysicsRange::Any)) return true;
    RefuseNumber(nullptr, "The %s must be finite numbers from -1e+09 to %g (in metres, kilograms and seconds), not (%g, %g)",
                 what, static_cast<double>(kPhysicsLargest), givenX, givenY);
    return false;
}

namespace {

// b2Body::ResetMassData's sums, fixture by fixture in the library's order and operations.
struct MassSum {
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centre{0.0f, 0.0f};
    void Add(const b2MassData& part) {
        mass += part.mass;
        // The centre stays a mass-weighted sum until Usable divides it by the total mass.
        centre += part.mass * part.center;
        inertia += part.I;
    }
    // What the reset then makes of them; false after the report when the library could not use it.
    bool Usable(bool fixedRotation) const {
        // A copy is scaled so that the running sums stay as they were.
        b2Vec2 local = centre;
        float inverseMass = 0.0f;
        if (mass > 0.0f) {
            inverseMass = 1.0f / mass;
            local *= inverseMass;
        }
        float centred = inertia;
        float inverseInertia = 0.0f;
        if (inertia > 0.0f && !fixedRotation) {
            // The parallel axis theorem moves the inertia from the body's origin to its centre of
            // mass. With mass 2, centre (3, 0) and inertia 20, it leaves 20 - 2 * 9 = 2.
            centred -= mass * b2Dot(local, local);
            if (!(centred > 0.0f)) {
                RefuseNumber("m_I > 0.0f", "The body's rotational inertia about its centre of mass would be %g",
                             static_cast<double>(centred));
                return false;
            }
            inverseInertia = 1.0f / centred;
        }
        // The inverses are tested too, because a tiny positive mass can be finite while its
        // inverse overflows: 1 / 1e-39 is infinite in a float.
        if (std::isfinite(mass) && std::isfinite(inverseMass) && std::isfinite(centred) &&
            std::isfinite(inverseInertia) && local.IsValid())
            return true;
        RefuseNumber(nullptr, "The body's mass would be %g and its rotational inertia %g: the world cannot move it",
                     static_cast<double>(mass), static_cast<double>(centred));
        return false;
    }
};

} // namespace

bool PhysicsCheck_BodyMass(const b2MassData* parts, int32_t count, bool fixedRotation) {
    MassSum sum;
    // Floating-point sums depend on their order, so the parts are added exactly as listed.
    for (int32_t i = 0; i < count; ++i) sum.Add(parts[i]);
    return sum.Usable(fixedRotation);
}

bool PhysicsCheck_BodyMassAfter(const b2Body* body, const PhysicsMassChange& change, bool fixedRotation) {
    MassSum sum;
    b2MassData part;
    // Added shapes come before the body's own fixtures to match the head of the list. At density 0
    // they are skipped without computing a mass.
    if (change.addedDensity != 0.0f)
        for (int32_t i = 0; i < change.addedCount; ++i) {
            change.added[i]->ComputeMass(&part, change.addedDensity);
            sum.Add(part);
        }
    for (const b2Fixture* f = body != nullptr ? body->GetFixtureList() : nullptr; f != nullptr; f = f->GetNext()) {
        float density = f->GetDensity();
        // A fixture in the run is either dropped or weighed at its new density; the others keep
        // the density they have.
        if (change.run != nullptr && std::find(change.run->begin(), change.run->end(), f) != change.run->end()) {
            if (change.runRemoved) continue;
            density = change.runDensity;
        }
        // Tested after the override, so a run being set to density 0 drops out of the sum as well.
        if (density == 0.0f) continue;
        f->GetShape()->ComputeMass(&part, density);
        sum.Add(part);
    }
    return sum.Usable(fixedRotation);
}

// b2Body::SetMassData, operation for operation.
bool PhysicsCheck_MassData(const b2MassData& data, bool turns) {
    if (!PhysicsCheck_Number("mass", data.mass, data.mass) ||
        !PhysicsCheck_Vector("centre of mass", data.center.x, data.center.y, data.center) ||
        !PhysicsCheck_Number("inertia", data.I, data.I))
        return false;
    // The same substitution as the library makes, needed before the inertia is shifted. With mass
    // 0, centre (1, 2) and inertia 5, the mass counts as 1 and 5 - 1 * 5 leaves 0, which is
    // refused.
    float mass = data.mass;
    if (mass <= 0.0f) mass = 1.0f;
    // Without a positive inertia, or on a body that does not turn, there is nothing to shift or
    // invert.
    if (!(data.I > 0.0f && turns)) return true;
    const float inertia = data.I - mass * b2Dot(data.center, data.center);
    if (inertia > 0.0f && std::isfinite(1.0f / inertia)) return true;
    RefuseNumber("m_I > 0.0f", "The inertia %g leaves %g about the centre of mass", static_cast<double>(data.I),
                 static_cast<double>(inertia));
    return false;
}
