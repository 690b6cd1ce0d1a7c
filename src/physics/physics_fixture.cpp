/*
 * Builds fixture templates and keeps them findable by id. A shape setter throws the old shape away
 * and starts a new one, AddPoint gathers points for a polygon or chain, and FinishShape judges at
 * bind time whether the library can take the result. Polygon and chain points wait in m_points
 * until then, so the library shape alone does not tell what a template holds. Templates are linked
 * through their own m_previous and m_next into bucket lists in g_Physics, which Create, Find and
 * Delete share. The material checks stand apart from the shape and read only the template's
 * numbers.
 */
#include "physics/physics_fixture.h"

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_polygon_shape.h>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "physics/physics_checks.h"
#include "physics/physics_state.h"
#include "script/errors/runtime_error.h"

namespace {

// The same limit as the library's usual b2_maxPolygonVertices, so a full point list still fits a
// b2PolygonShape.
constexpr int32_t kPolygonPoints = 8;
// Must stay at 2 or more: AddPoint grows by count * 3 / 2, which in whole numbers leaves a
// capacity of 1 at 1.
constexpr int32_t kFirstChainCapacity = 8;
// A cross product this far below 0 is a turn the wrong way; collinear points pass.
constexpr float kConcaveCross = -0.00001f;

// The mask stands in for a modulo, which holds only while kFixtureBuckets is a power of two. The
// cast to unsigned keeps the index in range for a negative id too.
PhysicsState::FixtureBucket& BucketOf(int32_t id) {
    return g_Physics.fixtures[static_cast<uint32_t>(id) & (PhysicsState::kFixtureBuckets - 1)];
}

// Whether every point lies on the inner side of every edge (room coordinates, y down): each edge
// from point i to the next, closing back to the first, against every point not on it.
bool ConvexClockwise(const std::vector<b2Vec2>& points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2 a = points[i];
        const b2Vec2 b = points[i + 1 < count ? i + 1 : 0];
        for (int32_t j = 0; j < count; ++j) {
            // The edge's own two ends lie on it and say nothing about its side, so they are
            // skipped. A triangle thus tests one point per edge.
            if (j == i || j == (i + 1 < count ? i + 1 : 0)) continue;
            const b2Vec2 p = points[j];
            // With a (0, 0), b (1, 0) and p (1, 1), a turn from right to down on the screen, this
            // is 1 * 1 - 1 * 0 = 1 and passes. With p (1, -1) it is -1, the wrong way round.
            const float cross = (p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y);
            if (cross <= kConcaveCross) return false;
        }
    }
    return true;
}

} // namespace

CPhysicsFixture::CPhysicsFixture(int32_t id) : m_id(id) {}

CPhysicsFixture::~CPhysicsFixture() { DropShape(); }

// Brings the template back to having no shape. The definition owns its shape, so a setter that
// skipped this would leak the old one.
void CPhysicsFixture::DropShape() {
    // NaN equals nothing, itself included, so LoneMassTaken answers false for every density until
    // a bind notes one again.
    m_loneMassTakenAt = std::numeric_limits<float>::quiet_NaN();
    delete m_definition.shape;
    m_definition.shape = nullptr;
    m_shapeKind = PhysicsShapeKind::None;
    m_points.clear();
    m_points.shrink_to_fit();
    m_pointCount = m_pointCapacity = 0;
}

// Sizes the list to its capacity with zero points. From here m_points.size() is the capacity, and
// only the first m_pointCount entries are real.
void CPhysicsFixture::StartPoints(int32_t capacity) {
    m_points.assign(static_cast<size_t>(capacity), b2Vec2(0.0f, 0.0f));
    m_pointCapacity = capacity;
    m_pointCount = 0;
}

void CPhysicsFixture::SetCircleShape(float radius) {
    DropShape();
    auto* circle = new b2CircleShape;
    circle->m_p.Set(0.0f, 0.0f);
    circle->m_radius = radius;
    m_definition.shape = circle;
    m_shapeKind = PhysicsShapeKind::Circle;
}

// SetAsBox fills in the library's vertices at once, so a box keeps no point list. Its own kind
// tells it apart from a polygon still waiting for points.
void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
    DropShape();
    auto* box = new b2PolygonShape;
    box->SetAsBox(halfWidth, halfHeight);
    m_definition.shape = box;
    m_shapeKind = PhysicsShapeKind::Box;
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
    DropShape();
    auto* edge = new b2EdgeShape;
    edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    m_definition.shape = edge;
    m_shapeKind = PhysicsShapeKind::Edge;
    // The ends are kept here as well, since FinishShape measures the edge from m_points and not
    // from the library shape.
    StartPoints(2);
    m_points[0].Set(x1, y1);
    m_points[1].Set(x2, y2);
    m_pointCount = 2;
}

void CPhysicsFixture::SetPolygonShape() {
    DropShape();
    // Stays without vertices until FinishShape sets them from the gathered points.
    m_definition.shape = new b2PolygonShape;
    m_shapeKind = PhysicsShapeKind::Polygon;
    StartPoints(kPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
    DropShape();
    m_definition.shape = new b2ChainShape;
    m_shapeKind = PhysicsShapeKind::Chain;
    m_loop = loop;
    StartPoints(kFirstChainCapacity);
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    m_loneMassTakenAt = std::numeric_limits<float>::quiet_NaN();
    switch (m_shapeKind) {
    case PhysicsShapeKind::None:
        ReportRuntimeError("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Polygon:
        if (m_pointCount >= kPolygonPoints) return false;
        m_points[static_cast<size_t>(m_pointCount++)].Set(x, y);
        // One or two points have no turning direction and pass unchecked. From the third on, the
        // whole list is tested again as a closed polygon, because each new point also moves the
        // closing edge.
        if (m_pointCount < 3 || ConvexClockwise(m_points, m_pointCount)) return true;
        ReportRuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return false;
    case PhysicsShapeKind::Chain:
        // The capacity runs 8, 12, 18, 27: the resize keeps the points already there and adds
        // blank entries behind them.
        if (m_pointCount == m_pointCapacity) {
            m_pointCapacity = m_pointCount * 3 / 2;
            m_points.resize(static_cast<size_t>(m_pointCapacity));
        }
        m_points[static_cast<size_t>(m_pointCount++)].Set(x, y);
        return true;
    default:
        // A circle, an edge, and a box (a polygon without a point list) take no points.
        return false;
    }
}

// One template can be bound many times, so this has to bear repeating: a polygon is set afresh
// from m_points on each call, and the other kinds are only checked.
bool CPhysicsFixture::FinishShape(const CInstance* instance) {
    switch (m_shapeKind) {
    case PhysicsShapeKind::Polygon: {
        if (m_pointCount <= 2) {
            const char* name = instance != nullptr ? Object_GetName(instance->i_objindex) : nullptr;
            ReportRuntimeError("Too few vertices in polygon shape fixture for %s", name != nullptr ? name : "<undefined>");
            return false;
        }
        if (!PhysicsCheck_Polygon(m_points.data(), m_pointCount)) return false;
        // The definition holds its shape as the library reads it; the template owns it.
        const_cast<b2PolygonShape*>(static_cast<const b2PolygonShape*>(m_definition.shape))
            ->Set(m_points.data(), m_pointCount);
        return true;
    }
    case PhysicsShapeKind::Box: {
        // The library computes a body's mass from the box and asserts its area there.
        const b2PolygonShape* box = static_cast<const b2PolygonShape*>(m_definition.shape);
        return PhysicsCheck_PolygonArea(box->m_vertices, box->m_count);
    }
    case PhysicsShapeKind::Chain: {
        if (!PhysicsCheck_ChainCount(m_pointCount, m_loop)) return false;
        // A loop has one link more than an open chain. Four points give 4 links as a loop, the
        // last from point 3 back to point 0 through the modulo, and 3 links when open, where the
        // modulo never wraps.
        const int32_t links = m_loop ? m_pointCount : m_pointCount - 1;
        for (int32_t i = 0; i < links; ++i)
            if (!PhysicsCheck_EdgeLength(m_points[i], m_points[(i + 1) % m_pointCount])) return false;
        return true;
    }
    case PhysicsShapeKind::Edge:
        return PhysicsCheck_EdgeLength(m_points[0], m_points[1]);
    // A circle, and a template with no shape yet, have nothing to check here.
    default:
        return true;
    }
}

// The density fills both number slots because it reaches the library unconverted. A joint's angle
// limit shows them differing, with degrees given and radians handed over.
bool PhysicsFixture_CheckDensity(float density) {
    return PhysicsCheck_Number("density", density, density, PhysicsRange::NotNegative,
                               "b2IsValid(density) && density >= 0.0f");
}

bool PhysicsFixture_CheckDamping(float damping, bool angular) {
    if (angular)
        return PhysicsCheck_Number("angular damping", damping, damping, PhysicsRange::NotNegative,
                                   "b2IsValid(bd->angularDamping) && bd->angularDamping >= 0.0f");
    return PhysicsCheck_Number("linear damping", damping, damping, PhysicsRange::NotNegative,
                               "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f");
}

bool PhysicsFixture_CheckMaterial(const CPhysicsFixture& fixture) {
    const b2FixtureDef& d = fixture.m_definition;
    // The chain stops at the first number refused, so the ones after it are not looked at in that
    // call.
    return PhysicsFixture_CheckDensity(d.density) && PhysicsCheck_Number("friction", d.friction, d.friction, PhysicsRange::NotNegative) &&
           PhysicsCheck_Number("restitution", d.restitution, d.restitution) &&
           PhysicsFixture_CheckDamping(fixture.m_linearDamping, false) &&
           PhysicsFixture_CheckDamping(fixture.m_angularDamping, true);
}

// The new template goes to the tail of its bucket, so each list runs in order of creation.
CPhysicsFixture* PhysicsFixture_Create() {
    auto* fixture = new CPhysicsFixture(g_Physics.nextFixtureId++);
    PhysicsState::FixtureBucket& bucket = BucketOf(fixture->m_id);
    fixture->m_previous = bucket.last;
    if (bucket.last != nullptr) bucket.last->m_next = fixture;
    else bucket.first = fixture;
    bucket.last = fixture;
    return fixture;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
    // Ids that differ by a multiple of kFixtureBuckets share a list, hence the comparison of the
    // full id.
    for (CPhysicsFixture* fixture = BucketOf(id).first; fixture != nullptr; fixture = fixture->m_next)
        if (fixture->m_id == id) return fixture;
    return nullptr;
}

bool PhysicsFixture_Delete(int32_t id) {
    CPhysicsFixture* fixture = PhysicsFixture_Find(id);
    if (fixture == nullptr) return false;
    PhysicsState::FixtureBucket& bucket = BucketOf(id);
    // Unlinks from both sides before the delete. For the only template in a bucket both else
    // branches run and leave first and last null.
    if (fixture->m_previous != nullptr) fixture->m_previous->m_next = fixture->m_next;
    else bucket.first = fixture->m_next;
    if (fixture->m_next != nullptr) fixture->m_next->m_previous = fixture->m_previous;
    else bucket.last = fixture->m_previous;
    delete fixture;
    return true;
}
