/*
 * Gives scripts the shape queries for points, rectangles, circles, ellipses and lines, each in a
 * single and a _list form. A routine reads its coordinates and the shared filter, then calls a
 * Command_Collision function. The last parameter of that function selects the form: null for the
 * single form, which answers the found instance's id, or a collector that gathers the hits, which
 * QueryIntoList supplies for the list at the given index.
 */
#include "objects/collision/builtins_collision.h"

#include "data/ds/containers/ds_list.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/query_into_list.h"
#include "objects/instances/instance.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_selector.h"

namespace {

// The arguments every shape query ends with: target, precise, not-me.
struct QueryFilter {
    int32_t target;
    bool precise;
    bool notMe;
};

// The three values must stand side by side from `first`: 2 after a point, 3 after a circle and 4
// after two corners.
QueryFilter FilterAt(const RValue* args, int32_t first) {
    return QueryFilter{ArgGetInt32(args, first), ArgGetBool(args, first + 1), ArgGetBool(args, first + 2)};
}

// Finding nothing answers SELECTOR_NOONE, so a script always gets a number.
void SetFound(RValue* result, const CInstance* found) {
    RValue_SetReal(result, found != nullptr ? found->i_id : SELECTOR_NOONE);
}

// A _list form: the destination list at `listArg` and the order flag after it.
template <typename Query>
void CollectInto(RValue* result, const RValue* args, int32_t listArg, float x, float y, Query&& query) {
    QueryIntoList(result, ArgGetInt32(args, listArg), x, y, ArgGetBool(args, listArg + 1), query);
}

// The four corners' queries share their reading: x1, y1, x2, y2, then the filter.
struct Rectangle {
    float x1, y1, x2, y2;
};

Rectangle RectangleAt(const RValue* args) {
    return Rectangle{ArgGetFloat(args, 0), ArgGetFloat(args, 1), ArgGetFloat(args, 2), ArgGetFloat(args, 3)};
}

using RectangleQuery = CInstance* (*)(CVObjectBase*, float, float, float, float, int32_t, bool, bool, CDS_List*);

// Rectangle, ellipse and line queries have the same signature, so one reader serves all three.
void RectangleForm(RValue* result, CVObjectBase* self, const RValue* args, RectangleQuery query) {
    const Rectangle r = RectangleAt(args);
    const QueryFilter f = FilterAt(args, 4);
    SetFound(result, query(self, r.x1, r.y1, r.x2, r.y2, f.target, f.precise, f.notMe, nullptr));
}

// The reference point of the ordered list: the centre, or the first end of a line.
void RectangleListForm(RValue* result, CVObjectBase* self, int32_t argc, const RValue* args, RectangleQuery query,
                       bool fromCentre) {
    // The list forms built on this are declared with 0 arguments, so the count is checked here:
    // four coordinates, three filter values, the list and the order flag. With too few, nothing is
    // read or queried.
    if (!Builtin_HasArguments(argc, 9)) return;
    const Rectangle r = RectangleAt(args);
    const QueryFilter f = FilterAt(args, 4);
    // Corners (10, 20) and (30, 60) give the point (20, 40); a line with those ends gives (10,
    // 20).
    const float x = fromCentre ? (r.x1 + r.x2) / 2.0f : r.x1;
    const float y = fromCentre ? (r.y1 + r.y2) / 2.0f : r.y1;
    CollectInto(result, args, 7, x, y, [&](CDS_List* collector) {
        query(self, r.x1, r.y1, r.x2, r.y2, f.target, f.precise, f.notMe, collector);
    });
}

// The circle is the ellipse in its square.
CInstance* CircleQuery(CVObjectBase* self, const RValue* args, CDS_List* collector) {
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1), radius = ArgGetFloat(args, 2);
    const QueryFilter f = FilterAt(args, 3);
    // A radius of 5 around (10, 10) becomes the corners (5, 5) and (15, 15).
    return Command_CollisionEllipse(self, x - radius, y - radius, x + radius, y + radius, f.target, f.precise, f.notMe,
                                    collector);
}

} // namespace

BUILTIN(F_CollisionPoint, 5) {
    const QueryFilter f = FilterAt(args, 2);
    SetFound(result,
             Command_CollisionPoint(self, ArgGetFloat(args, 0), ArgGetFloat(args, 1), f.target, f.precise, f.notMe, nullptr));
}

BUILTIN(F_CollisionPointList, 7) {
    const float x = ArgGetFloat(args, 0), y = ArgGetFloat(args, 1);
    const QueryFilter f = FilterAt(args, 2);
    // The instance returned by the query is dropped here; the hits reach the script through the
    // collector.
    CollectInto(result, args, 5, x, y, [&](CDS_List* collector) {
        Command_CollisionPoint(self, x, y, f.target, f.precise, f.notMe, collector);
    });
}

BUILTIN(F_CollisionRectangle, 7) { RectangleForm(result, self, args, Command_CollisionRectangle); }

BUILTIN(F_CollisionRectangleList, 0) { RectangleListForm(result, self, argc, args, Command_CollisionRectangle, true); }

BUILTIN(F_CollisionCircle, 6) { SetFound(result, CircleQuery(self, args, nullptr)); }

BUILTIN(F_CollisionCircleList, 8) {
    // The circle's centre is the reference point for ordering. CircleQuery reads the arguments
    // again when the collector is ready.
    CollectInto(result, args, 6, ArgGetFloat(args, 0), ArgGetFloat(args, 1),
                [&](CDS_List* collector) { CircleQuery(self, args, collector); });
}

BUILTIN(F_CollisionEllipse, 7) { RectangleForm(result, self, args, Command_CollisionEllipse); }

BUILTIN(F_CollisionEllipseList, 0) { RectangleListForm(result, self, argc, args, Command_CollisionEllipse, true); }

BUILTIN(F_CollisionLine, 7) { RectangleForm(result, self, args, Command_CollisionLine); }

// A line is ordered from its first end, so swapping the ends can change the order of the list.
BUILTIN(F_CollisionLineList, 0) { RectangleListForm(result, self, argc, args, Command_CollisionLine, false); }
