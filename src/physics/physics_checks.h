#pragma once

#include <cstdint>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;
class b2World;
struct b2MassData;
struct b2Vec2;

// The library is built with its own assertions on, and a failed one ends the process. So every
// precondition the library asserts that engine code can meet is checked here first, one function
// per condition: a failure is reported as the runtime error "%s %s" (the library's expression
// text, then the error context) and the function answers false, and the caller then does not make
// the call. These checks always run.

// Clears the error context. Start-up calls it when "options.ini" is read and when the command
// line is parsed.
void Physics_ResetErrorHook();
// The context that follows the expression in a report: at most 511 bytes of the text are kept.
void Physics_SetErrorContext(const char* text);
const char* Physics_ErrorContext();
// Reports the expression with the context (the form every check below uses); answers false.
bool Physics_Refuse(const char* expression);

// Bodies are made and destroyed only while the world is not stepping: "IsLocked() == false".
bool PhysicsCheck_Unlocked(const b2World* world);
// Destroying a body needs one: "m_bodyCount > 0".
bool PhysicsCheck_HasBodies(const b2World* world);
// A joint joins two bodies: "def->bodyA != def->bodyB".
bool PhysicsCheck_DistinctBodies(const b2Body* a, const b2Body* b);
// Changing a joint's limits takes the lower first: "lower <= upper". A prismatic joint's
// translation limits are checked as it is made, whether or not they are enabled:
// "m_lowerTranslation <= m_upperTranslation" (a revolute joint is made with any).
bool PhysicsCheck_LimitOrder(float lower, float upper);
bool PhysicsCheck_TranslationOrder(float lower, float upper);
// A friction joint's maxima are finite, not negative and within kPhysicsLargest, the refusal headed
// by "b2IsValid(force) && force >= 0.0f" or "b2IsValid(torque) && torque >= 0.0f".
bool PhysicsCheck_FrictionForce(float force);
bool PhysicsCheck_FrictionTorque(float torque);
// A pulley's ratio: above epsilon when its definition is initialised from anchors ("ratio >
// b2_epsilon"), and not 0 when the joint is made ("def->ratio != 0.0f").
bool PhysicsCheck_PulleyRatio(float ratio);
bool PhysicsCheck_PulleyJointRatio(float ratio);
// A gear joins two revolute or prismatic joints: "m_typeA == e_revoluteJoint || m_typeA ==
// e_prismaticJoint", then the same for B.
bool PhysicsCheck_GearJoints(int32_t typeA, int32_t typeB);
// A gear moves the second body of each joint it couples, which must be dynamic when it is made:
// "m_bodyA->m_type == b2_dynamicBody" for the first joint's, "m_bodyB->m_type == b2_dynamicBody"
// for the second's.
bool PhysicsCheck_GearBodies(const b2Body* first, const b2Body* second);

// The polygon the library would build from the points, in its own order of checks: between 3
// and 8 points ("3 <= count && count <= b2_maxPolygonVertices"), at least 3 of them apart once
// points closer than half the linear slop are welded and the convex hull is taken ("false", where
// the library would quietly fall back to a 1 x 1 box), every hull edge longer than epsilon
// ("edge.LengthSquared() > b2_epsilon * b2_epsilon"), and an area above epsilon
// ("area > b2_epsilon").
bool PhysicsCheck_PolygonCount(int32_t count);
bool PhysicsCheck_PolygonHull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount);
// The same hull without a report: false when fewer than 3 points stay apart once welded (their
// number in `weldedCount`) or they make no hull.
bool PhysicsPolygon_Hull(const b2Vec2* points, int32_t count, b2Vec2* hull, int32_t* hullCount, int32_t* weldedCount);
bool PhysicsCheck_PolygonEdges(const b2Vec2* hull, int32_t count);
bool PhysicsCheck_PolygonArea(const b2Vec2* hull, int32_t count);
// All four in turn; true when the library takes the points.
bool PhysicsCheck_Polygon(const b2Vec2* points, int32_t count);
// A box's area, which the library's mass computation asserts: "area > b2_epsilon".
bool PhysicsCheck_BoxArea(float halfWidth, float halfHeight);
// A chain takes 2 points or more ("count >= 2"), a loop 3 or more ("count >= 3").
bool PhysicsCheck_ChainCount(int32_t count, bool loop);
// Every edge the engine makes (an edge shape, each link of a chain) is longer than the linear
// slop, as the library asserts of a chain's links ("b2DistanceSquared(v1, v2) > b2_linearSlop *
// b2_linearSlop"): the library's edge-circle collision divides by an edge's squared length.
bool PhysicsCheck_EdgeLength(const b2Vec2& a, const b2Vec2& b);

// Numbers a built-in hands the library. The library asserts that they are finite (and some of
// them not negative), and far beyond the sizes it is made for its own sums and products overflow
// and then fail an assertion on the NaN that follows, inside a later step. So each such number is
// finite and no larger than kPhysicsLargest either way, in the library's units (metres,
// kilograms, seconds, radians). A refusal names the running built-in, what the number is and the
// number the script gave ("NAME() The WHAT must be ..., not GIVEN"), after the library's own
// expression when it has one for that number; the caller then changes nothing.
constexpr float kPhysicsLargest = 1.0e9f;
enum class PhysicsRange { Any, NotNegative };
bool PhysicsCheck_Number(const char* what, double given, float value, PhysicsRange range = PhysicsRange::Any,
                         const char* expression = nullptr);
// Both coordinates of a point or vector.
bool PhysicsCheck_Vector(const char* what, double givenX, double givenY, const b2Vec2& value);

// The mass the library gives a dynamic body when it sums its fixtures (b2Body::ResetMassData):
// `parts` are the fixtures' mass data in the order of the body's fixture list (a fixture being made
// goes at its head), those of density 0 left out. Worked out with the library's own operations in
// its order, so that the numbers are its to the bit. False, after the report, when the library
// would fail its check of the inertia about the centre of mass ("m_I > 0.0f"), or the mass, the
// inertia, their inverses or the centre would not be finite numbers.
bool PhysicsCheck_BodyMass(const b2MassData* parts, int32_t count, bool fixedRotation);
// The same for a dynamic body about to change (the library sums no other): `added` fixtures of
// `addedDensity` (a bind's, in the order the library will list them: it puts each new one at the
// head), then the body's own (none for a body not made yet, null), those of `run` with
// `runDensity` or, when `runRemoved`, left out. An added polygon's area must have been checked:
// the library's mass of a polygon asserts it.
struct PhysicsMassChange {
    const b2Shape* const* added = nullptr;
    int32_t addedCount = 0;
    float addedDensity = 0.0f;
    const std::vector<b2Fixture*>* run = nullptr;
    float runDensity = 0.0f;
    bool runRemoved = false;
};
bool PhysicsCheck_BodyMassAfter(const b2Body* body, const PhysicsMassChange& change, bool fixedRotation);
// Mass data a script sets (b2Body::SetMassData): a mass of 0 or less counts as 1, and the inertia,
// when above 0 on a body that turns, less the mass times the centre's squared distance must stay
// above 0 ("m_I > 0.0f"); the numbers themselves must be finite and within kPhysicsLargest.
bool PhysicsCheck_MassData(const b2MassData& mass, bool turns);
