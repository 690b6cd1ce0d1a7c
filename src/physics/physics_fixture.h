#pragma once

#include <box2d/b2_fixture.h>
#include <box2d/b2_math.h>

#include <cstdint>
#include <limits>
#include <vector>

class CInstance;

// A fixture template: a shape in metres with its material, which binds make library fixtures
// from on any number of bodies. Shapes are converted with the room's scale when they are set, so
// a template keeps its metres in a room of another scale.
enum class PhysicsShapeKind : int32_t { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t id);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each setter first lets the present shape and its points go.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    // A two-sided edge; the points become its two ends.
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    // An empty polygon taking up to 8 points, which must stay convex and run clockwise on the
    // screen.
    void SetPolygonShape();
    // An empty chain taking any number of points (8, then half as many again each time it fills).
    void SetChainShape(bool loop);
    // One more point of a polygon or chain. A polygon refuses a ninth point, and reports a point
    // that makes it concave or anti-clockwise (the point stays); any other shape refuses points.
    bool AddPoint(float x, float y);
    // Run by every bind before the library fixture is made: a polygon's points become the
    // library's polygon once the library's checks pass. False, after the report, when the points
    // make no shape the library takes (a polygon of 2 points or fewer, a degenerate hull, a chain
    // too short, an edge or a link of a chain no longer than the linear slop), and the bind then
    // makes no fixture.
    bool FinishShape(const CInstance* instance);

    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    int32_t m_pointCount = 0;
    int32_t m_pointCapacity = 0;
    std::vector<b2Vec2> m_points; // metres; holds m_pointCapacity entries
    bool m_kinematic = false;
    bool m_loop = false;
    int32_t m_id;
    b2FixtureDef m_definition; // owns its shape
    PhysicsShapeKind m_shapeKind = PhysicsShapeKind::None;

    // Whether the template's own shape, unmoved, was found to give a body of it alone a mass the
    // library takes at this density: binds of it then need not work the mass out again.
    bool LoneMassTaken(float density) const { return m_loneMassTakenAt == density; }
    void NoteLoneMassTaken(float density) { m_loneMassTakenAt = density; }

    // The template's bucket list.
    CPhysicsFixture* m_previous = nullptr;
    CPhysicsFixture* m_next = nullptr;

private:
    void DropShape();
    // The density the note above holds for; none (NaN) until a bind notes it, and again whenever
    // the shape or its points change.
    float m_loneMassTakenAt = std::numeric_limits<float>::quiet_NaN();
    void StartPoints(int32_t capacity);
};

// The material a bind hands the library: a density and damping it takes (finite, 0 or more; its own
// expressions head the refusal), friction and restitution finite, all within kPhysicsLargest.
// False after the report.
bool PhysicsFixture_CheckDensity(float density);
bool PhysicsFixture_CheckDamping(float damping, bool angular);
bool PhysicsFixture_CheckMaterial(const CPhysicsFixture& fixture);

// A new template with the next id (ids are never reused while the package lives).
CPhysicsFixture* PhysicsFixture_Create();
// The template of that id, or null.
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
// Deletes the template of that id; false when there is none. Fixtures bound from it stay.
bool PhysicsFixture_Delete(int32_t id);
