#pragma once

#include <cstdint>

class b2Body;
class b2World;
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
// A friction joint's maxima, when changed, are finite and not negative:
// "b2IsValid(force) && force >= 0.0f", "b2IsValid(torque) && torque >= 0.0f".
bool PhysicsCheck_FrictionForce(float force);
bool PhysicsCheck_FrictionTorque(float torque);
// A pulley's ratio: above epsilon when its definition is initialised from anchors ("ratio >
// b2_epsilon"), and not 0 when the joint is made ("def->ratio != 0.0f").
bool PhysicsCheck_PulleyRatio(float ratio);
bool PhysicsCheck_PulleyJointRatio(float ratio);
// A gear joins two revolute or prismatic joints: "m_typeA == e_revoluteJoint || m_typeA ==
// e_prismaticJoint", then the same for B.
bool PhysicsCheck_GearJoints(int32_t typeA, int32_t typeB);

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
