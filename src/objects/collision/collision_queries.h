#pragma once

#include <cstdint>

class CDS_List;
class CInstance;
class CVObjectBase;

// The instance and collision queries of the command layer: instances of a target (-3 every
// instance of the room, 100000 and above one instance id, else an object with its descendants)
// found by shape, by placing the caller somewhere, by position or by distance, and counted. The
// rectangle, line and place queries search the collision tree once it is ready for the target,
// the others walk the target's instances; both ways apply the same filters and the same shape
// test, so they find the same instances. Only live instances (not destroyed, deactivated or
// deferred) are ever found. Given a collector list, a query appends every instance it finds (as
// a pointer value) and answers null; otherwise it answers the first it finds.
//
// Queries keep their search state in one engine-wide record: they never nest, and none runs a
// script while it searches.

// The shape a query asks instances about, tested in one place for both the tree and the walk.
enum class QueryShapeKind : int32_t { Point, Rectangle, Ellipse, Line };
struct QueryShape {
    QueryShapeKind kind;
    float x1, y1, x2, y2; // a point is (x1, y1); the ellipse is the one in the rectangle
    bool precise;
};
bool QueryShape_Meets(const QueryShape& shape, CInstance* instance);

CInstance* Command_CollisionPoint(CVObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CDS_List* collector);
CInstance* Command_CollisionRectangle(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CDS_List* collector);
CInstance* Command_CollisionEllipse(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CDS_List* collector);
CInstance* Command_CollisionLine(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CDS_List* collector);

// The caller placed at (x, y) for the duration of the query. A self that is not an instance is a
// runtime error ("current self is not an instance"); the answers are then null, true, true and
// false. On the tree's path the caller's box is put back exactly, so its tree entry is not
// rewritten.
CInstance* Command_InstancePlace(CVObjectBase* self, float x, float y, int32_t target, CDS_List* collector);
bool Command_PlaceEmpty(CVObjectBase* self, float x, float y, int32_t target);
// Only solid instances count.
bool Command_PlaceFree(CVObjectBase* self, float x, float y);
bool Command_PlaceMeeting(CVObjectBase* self, int32_t target, float x, float y);

// The point test with precise masks, over a walk.
CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* collector);
bool Command_InstanceAtPosition(float x, float y, int32_t target);
// The same test over the collision tree once it is ready for the target (as the rectangle query
// searches it), else over a walk.
bool Command_PositionMeeting(float x, float y, int32_t target);
// By the squared distance from the point to the instance's position; the first in walking order
// wins a tie. Null for an instance-id target.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// Live instances of the target, counting pending changes of object and pending activations.
uint32_t Command_InstanceNumber(int32_t target);

// Appends the collected instances' ids to a ds_list: in the order found, or by distance from
// (x, y) when ordered (equal distances in no set order). The destination is not cleared.
void InstanceListResult(CDS_List* collector, CDS_List* destination, float x, float y, bool ordered);
// The distance between two instances' boxes (the gaps truncated to whole numbers); 1000000 for a
// missing, equal or not live first instance.
float InstanceDistanceBBox(CInstance* instance, CInstance* other);
