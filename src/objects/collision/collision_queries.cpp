/*
 * Finds the instances of a target that meet a shape, or that meet the caller placed somewhere
 * else. ShapeQuery and SearchPlaced fill or read one shared query record and choose between
 * searching the collision tree and walking the target's own instances; tree callbacks and walk
 * visitors then filter the candidates and hand hits to Take. The yes-or-no place tests clear the
 * record's free flag instead of keeping an instance. Nearest, furthest, counting and box distance
 * use neither the record nor the tree.
 */
#include "objects/collision/collision_queries.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "foundation/text/console.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/calls/instance_selector.h"
#include "script/errors/runtime_error.h"
#include "script/values/value.h"

namespace {

// Answers of CollisionTree_PrepareQuery as they are read here: 1 asks for a tree search, -1 means
// there is nothing to meet, and any other value means walking the target.
constexpr int32_t kTreeSearch = 1;
constexpr int32_t kNothing = -1;

// Whether an instance belongs to the target; a negative target other than all belongs to nobody
// (the built-ins resolve self, other and noone before they ask).
bool TargetMatches(int32_t target, const CInstance* instance, const char* unsure) {
    // The order of the tests separates the number ranges. With instance ids starting at 100000,
    // target 100005 is compared with the id, target 12 is asked as an object, and -4 falls through
    // to the message and matches nobody.
    if (target == SELECTOR_ALL) return true;
    if (target >= SELECTOR_FIRST_INSTANCE_ID) return instance->i_id == target;
    if (target >= 0) return Instance_IsOfObject(instance, target);
    OutputConsole->Output("%s", unsure);
    return false;
}

// Holds the engine-wide search state for one query; a query started while another is searching
// is the engine's own mistake, reported and answered with nothing found.
class QueryScope {
public:
    QueryScope() : m_state(Collision_State().query) {
        m_nested = m_state.busy;
        if (m_nested) {
            ReportRuntimeError("Internal error: a collision query started inside another collision query");
            // The record is left untouched because the outer query is still using it. The caller
            // has to ask Nested() and give up before it writes through State().
            return;
        }
        m_state = CollisionQueryState{};
        m_state.busy = true;
    }
    ~QueryScope() {
        // Only the scope that took the record clears it. This also drops its pointers to the
        // caller, the collector and the shape, the last of which is a local of the calling
        // command.
        if (!m_nested) m_state = CollisionQueryState{};
    }
    QueryScope(const QueryScope&) = delete;
    QueryScope& operator=(const QueryScope&) = delete;

    bool Nested() const { return m_nested; }
    CollisionQueryState& State() { return m_state; }

private:
    CollisionQueryState& m_state;
    bool m_nested;
};

// A hit: appended to the collector (the search goes on), or kept as the answer (it stops).
bool Take(CollisionQueryState& query, CInstance* instance) {
    // With a collector, found stays null, which is why collecting queries answer null however many
    // instances they append. The list holds plain instance pointers, so it has to be turned into
    // ids while those instances still exist.
    if (query.collector != nullptr) {
        RValue value;
        RValue_InitUndefined(&value);
        RValue_SetPtr(&value, instance);
        query.collector->Add(&value);
        return true;
    }
    query.found = instance;
    return false;
}

// Visits the live instances of a target in its order (the next one read before the current one
// is visited) until the visit returns false.
template <typename Visit>
void WalkTarget(int32_t target, Visit&& visit) {
    if (Room_Current() == nullptr) return;
    if (target == SELECTOR_ALL) {
        CInstance* next = nullptr;
        for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = next) {
            // The visit may unlink or move the current instance, so its link is not followed
            // afterwards.
            next = instance->m_roomNext;
            if (Instance_IsLive(instance) && !visit(instance)) return;
        }
        return;
    }
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        CInstance* instance = Instance_FindById(target);
        // There is one instance at most, so the visit's wish to go on or stop does not matter.
        if (instance != nullptr && Instance_IsLive(instance)) visit(instance);
        return;
    }
    // Negative targets other than all end here with nothing visited, in agreement with
    // TargetMatches on the tree's side.
    CObject* object = target >= 0 ? Object_Find(target) : nullptr;
    if (object == nullptr) return;
    for (auto* node = object->m_allInstances.First(); node != nullptr;) {
        auto* next = node->next;
        if (Instance_IsLive(node->item) && !visit(node->item)) return;
        node = next;
    }
}

// The shape queries' walk: the caller is skipped when not-me is asked (and an id target that is
// the caller finds nothing at once).
CInstance* WalkShape(CollisionQueryState& query, const QueryShape& shape) {
    if (query.notMe && query.self != nullptr && query.target >= SELECTOR_FIRST_INSTANCE_ID &&
        query.self->i_id == query.target)
        return nullptr;
    WalkTarget(query.target, [&](CInstance* instance) {
        if (query.notMe && instance == query.self) return true;
        // Answering true means going on to the next instance; only Take can end this walk early.
        if (!QueryShape_Meets(shape, instance)) return true;
        return Take(query, instance);
    });
    return query.found;
}

// The tree's callbacks, each reading the query's state through the search context.
bool Candidate(CVObjectBase* object) {
    const CInstance* instance = Instance_From(object);
    return instance != nullptr && Instance_IsLive(instance);
}

bool ShapeCallback(CInstance* instance, void* context) {
    auto& query = *static_cast<CollisionQueryState*>(context);
    // The cheap filters come first and the shape test last. Each refusal answers true, which keeps
    // the tree search going; a false would end it with later hits missed.
    if (!Candidate(instance)) return true;
    if (!TargetMatches(query.target, instance, "not sure if this should happen")) return true;
    if (query.notMe && instance == query.self) return true;
    if (!QueryShape_Meets(*query.shape, instance)) return true;
    return Take(query, instance);
}

bool SegmentCallback(CInstance* instance, const InstanceTree::Rect&, void* context) {
    // The segment search also hands over the entry's rectangle, but the decision is left to the
    // line test, which uses the instance itself.
    return ShapeCallback(instance, context);
}

bool InstanceCallback(CInstance* instance, void* context) {
    auto& query = *static_cast<CollisionQueryState*>(context);
    // While this runs, the caller stands at the place asked about, put there by PlacedSelf. It is
    // skipped so that it cannot be found meeting itself.
    if (instance == query.self || !Candidate(instance)) return true;
    if (!TargetMatches(query.target, instance, "Not sure if this should happen")) return true;
    if (!Collision_Instance(instance, query.self, false)) return true;
    return Take(query, instance);
}

// The place tests: any instance met ends the search with the flag cleared.
bool MeetingCallback(CInstance* instance, void* context) {
    auto& query = *static_cast<CollisionQueryState*>(context);
    if (!Candidate(instance) || instance->i_id == query.self->i_id) return true;
    if (!TargetMatches(query.target, instance, "not sure if this should happen")) return true;
    if (!Collision_Instance(instance, query.self, false)) return true;
    // One hit settles the answer, so the search stops here and no instance is kept.
    query.free = false;
    return false;
}

bool SolidCallback(CInstance* instance, void* context) {
    auto& query = *static_cast<CollisionQueryState*>(context);
    if (!Candidate(instance) || instance->i_id == query.self->i_id) return true;
    // This filter stands where the other callbacks test the target: the place_free query sets no
    // target, so solid instances of any object count.
    if ((instance->m_instanceFlags & INSTANCE_SOLID) == 0) return true;
    if (!Collision_Instance(instance, query.self, false)) return true;
    query.free = false;
    return false;
}

// The search rectangle of a box or query rectangle. With the legacy edge rules the tests accept
// boxes that end less than a pixel before the query begins, so the search reaches that far too.
void SearchBounds(float x1, float y1, float x2, float y2, float min[2], float max[2]) {
    const float reach = Collision_LegacyMode() ? 1.0f : 0.0f;
    // Only the low side is widened. In legacy mode a query from (10, 20) to (5, 30) searches from
    // (4, 19) to (10, 30), so a box ending at x 4.5 still becomes a candidate; the exact test
    // decides afterwards.
    min[0] = std::min(x1, x2) - reach;
    min[1] = std::min(y1, y2) - reach;
    max[0] = std::max(x1, x2);
    max[1] = std::max(y1, y2);
}

void SearchBox(const float box[4], InstanceTree::SearchCallback callback, CollisionQueryState& query) {
    float min[2], max[2];
    SearchBounds(box[0], box[1], box[2], box[3], min, max);
    // The tree is used without a check, so callers must come here only when there is one.
    Collision_State().tree->Search(min, max, callback, &query);
}

// The caller placed elsewhere for one query: its box brought up to date where it stands, then
// computed where it is placed without the tree hearing of it; put back with its box exactly as it
// was and off the lists it was not on, so that its tree entry stays as it is.
class PlacedSelf {
public:
    PlacedSelf(CInstance* self, float x, float y) : m_self(self) {
        // The box saved below has to be right for where the caller stands now, since the
        // destructor puts it back and clears the out-of-date flag.
        if ((self->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0) Compute_BoundingBox(self, true);
        CollisionState& state = Collision_State();
        // Read after the update above and before the move below: a listing made by that update is
        // kept, while one made by the temporary move is taken back.
        m_wasDirty = state.dirty.Holds(self);
        m_wasEnrolled = state.events.Holds(self);
        m_x = self->i_x;
        m_y = self->i_y;
        std::copy(self->i_bbox, self->i_bbox + 4, m_box);
        m_precise = self->m_instanceFlags & INSTANCE_PRECISE_COLLISION;
        self->SetPosition(x, y);
        // The box is needed at the new place at once, both as the search rectangle and for the
        // tests against each candidate.
        Compute_BoundingBox(self, false);
    }
    ~PlacedSelf() {
        // The position goes back first, because moving can mark the box out of date and put the
        // caller on the lists. The box, the flags and the lists are then set right after it; in
        // another order the move would spoil them again.
        m_self->SetPosition(m_x, m_y);
        std::copy(m_box, m_box + 4, m_self->i_bbox);
        // Both bits are cleared and only the saved precise bit is put back. The out-of-date bit
        // stays off because the restored box fits the restored position.
        m_self->m_instanceFlags = (m_self->m_instanceFlags & ~(INSTANCE_BBOX_DIRTY | INSTANCE_PRECISE_COLLISION)) | m_precise;
        CollisionState& state = Collision_State();
        // A listing that was there before the query stays, so that work already waiting for the
        // tree or the collision pass is not lost.
        if (!m_wasDirty) state.dirty.Unlink(m_self);
        if (!m_wasEnrolled) state.events.Unlink(m_self);
    }
    PlacedSelf(const PlacedSelf&) = delete;
    PlacedSelf& operator=(const PlacedSelf&) = delete;

private:
    CInstance* m_self;
    float m_x = 0.0f, m_y = 0.0f;
    float m_box[4] = {};
    uint32_t m_precise = 0;
    bool m_wasDirty = false;
    bool m_wasEnrolled = false;
};

// The walk's placing: the caller moves there and back; its box is then out of date and is
// recomputed when next needed.
class MovedSelf {
public:
    // The old position is taken in the initializers, before the body moves the caller. The object
    // has to outlive the walk, since its destructor ends the placing.
    MovedSelf(CInstance* self, float x, float y) : m_self(self), m_x(self->i_x), m_y(self->i_y) {
        self->SetPosition(x, y);
    }
    ~MovedSelf() { m_self->SetPosition(m_x, m_y); }
    MovedSelf(const MovedSelf&) = delete;
    MovedSelf& operator=(const MovedSelf&) = delete;

private:
    CInstance* m_self;
    float m_x, m_y;
};

CInstance* ShapeQuery(CVObjectBase* self, const QueryShape& shape, int32_t target, bool notMe, CDS_List* collector,
                      bool byTree) {
    QueryScope scope;
    if (scope.Nested()) return nullptr;
    CollisionQueryState& query = scope.State();
    query.target = target;
    query.self = Instance_From(self);
    query.notMe = notMe;
    query.collector = collector;
    // The record points at the caller's shape without copying it. That holds because the scope
    // clears the record before this function returns.
    query.shape = &shape;
    if (Room_Current() == nullptr) return nullptr;
    // Point, ellipse and instance-position queries come in with byTree false and are walked
    // without asking the tree to prepare.
    if (!byTree) return WalkShape(query, shape);
    const int32_t how = CollisionTree_PrepareQuery(target, nullptr);
    if (how == kNothing) return nullptr;
    if (how != kTreeSearch) return WalkShape(query, shape);
    // The same shortcut as in WalkShape, needed again for the tree's path: the only instance that
    // could match is the one not-me rules out.
    if (notMe && query.self != nullptr && target >= SELECTOR_FIRST_INSTANCE_ID && query.self->i_id == target)
        return nullptr;
    // Box changes still waiting are written to the tree first, or instances that have moved would
    // be looked for at their old places.
    CollisionTree_ProcessDirty();
    const InstanceTree* tree = Collision_State().tree;
    if (shape.kind == QueryShapeKind::Line) {
        float x1 = shape.x1, y1 = shape.y1, x2 = shape.x2, y2 = shape.y2;
        // The ends are ordered by x so that the horizontal extent is not negative, and y is
        // swapped along to keep the same line. From (50, 10) to (20, 40) becomes a start at (20,
        // 40) with extent (30, -30).
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        // The segment test counts each box a pixel larger, as far as the line test's edge rules
        // reach.
        tree->SearchSegment(x1, y1, x2 - x1, y2 - y1, SegmentCallback, &query);
    } else {
        float min[2], max[2];
        // An ellipse is searched by the rectangle around it and a point by a rectangle of no size;
        // QueryShape_Meets then drops candidates that only touch that rectangle.
        SearchBounds(shape.x1, shape.y1, shape.x2, shape.y2, min, max);
        tree->Search(min, max, ShapeCallback, &query);
    }
    // The pointer is copied out as the return value before the scope's destructor resets the
    // record.
    return query.found;
}

// The query's caller placed at (x, y) against its target: the tree searched around the box the
// caller has there, `callback` judging each candidate, when the target is worth a search; else the
// target walked with the caller moved there, `met` given each instance it meets and saying whether
// to go on. Nothing is searched when the target has nothing to meet.
template <typename Met>
void SearchPlaced(CollisionQueryState& query, float x, float y, InstanceTree::SearchCallback callback, Met&& met) {
    // The query's self must be an instance by now; the commands check it before they come here.
    CInstance* self = query.self;
    const int32_t how = CollisionTree_PrepareQuery(query.target, nullptr);
    if (how == kNothing) return;
    if (how == kTreeSearch) {
        // Processed before the caller is placed, so that the tree is brought up to date with the
        // caller where it really stands and the temporary place stays out of it.
        CollisionTree_ProcessDirty();
        PlacedSelf placed(self, x, y);
        SearchBox(self->i_bbox, callback, query);
        return;
    }
    MovedSelf moved(self, x, y);
    // WalkTarget has already narrowed the instances to live ones of the target, so only the caller
    // and the meeting itself are left to test.
    WalkTarget(query.target, [&](CInstance* other) {
        if (other == self || !Collision_Instance(other, self, true)) return true;
        return met(other);
    });
}

CInstance* PlaceQuery(CInstance* self, float x, float y, int32_t target, CDS_List* collector) {
    QueryScope scope;
    if (scope.Nested()) return nullptr;
    CollisionQueryState& query = scope.State();
    query.target = target;
    query.self = self;
    query.collector = collector;
    // Tree and walk end in the same Take, so a collector or a first answer works alike on both
    // ways. The caller is back in its place when this call returns.
    SearchPlaced(query, x, y, InstanceCallback, [&](CInstance* other) { return Take(query, other); });
    return query.found;
}

template <typename Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better better) {
    if (Room_Current() == nullptr || target >= SELECTOR_FIRST_INSTANCE_ID) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    WalkTarget(target, [&](CInstance* instance) {
        const float dx = instance->i_x - x;
        const float dy = instance->i_y - y;
        // Squares are enough for comparing, as they keep the order of the distances: an offset of
        // (3, 4) gives 25 and is nearer than (6, 0) with 36.
        const float distance = dx * dx + dy * dy;
        // Both callers compare strictly, so a later instance at an equal distance does not replace
        // the one already held.
        if (better(distance, bestDistance)) {
            bestDistance = distance;
            best = instance;
        }
        return true;
    });
    return best;
}

// Pending instances are asked for their object directly, because the lists they come from are not
// sorted by object.
bool CountsForObject(const CInstance* instance, int32_t target) {
    return Instance_IsLive(instance) && Instance_IsOfObject(instance, target);
}

} // namespace

bool QueryShape_Meets(const QueryShape& shape, CInstance* instance) {
    switch (shape.kind) {
    case QueryShapeKind::Point:
        return instance->CollidesWithPoint(shape.x1, shape.y1, shape.precise);
    case QueryShapeKind::Rectangle:
        return instance->CollidesWithRectangle(shape.x1, shape.y1, shape.x2, shape.y2, shape.precise);
    case QueryShapeKind::Ellipse:
        return instance->CollidesWithEllipse(shape.x1, shape.y1, shape.x2, shape.y2, shape.precise);
    case QueryShapeKind::Line:
        return instance->CollidesWithLine(shape.x1, shape.y1, shape.x2, shape.y2, shape.precise);
    }
    // Reached only by a kind outside the four named ones, which then meets nothing.
    return false;
}

CInstance* Command_CollisionPoint(CVObjectBase* self, float x, float y, int32_t target, bool precise, bool notMe,
                                  CDS_List* collector) {
    const QueryShape shape{QueryShapeKind::Point, x, y, x, y, precise};
    return ShapeQuery(self, shape, target, notMe, collector, false);
}

CInstance* Command_CollisionRectangle(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe, CDS_List* collector) {
    const QueryShape shape{QueryShapeKind::Rectangle, x1, y1, x2, y2, precise};
    return ShapeQuery(self, shape, target, notMe, collector, true);
}

CInstance* Command_CollisionEllipse(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe, CDS_List* collector) {
    const QueryShape shape{QueryShapeKind::Ellipse, x1, y1, x2, y2, precise};
    return ShapeQuery(self, shape, target, notMe, collector, false);
}

CInstance* Command_CollisionLine(CVObjectBase* self, float x1, float y1, float x2, float y2, int32_t target,
                                 bool precise, bool notMe, CDS_List* collector) {
    const QueryShape shape{QueryShapeKind::Line, x1, y1, x2, y2, precise};
    return ShapeQuery(self, shape, target, notMe, collector, true);
}

CInstance* Command_InstancePlace(CVObjectBase* self, float x, float y, int32_t target, CDS_List* collector) {
    // The room is checked before the caller, so without a room the answer is null and no error
    // about self is reported.
    if (Room_Current() == nullptr) return nullptr;
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return nullptr;
    return PlaceQuery(instance, x, y, target, collector);
}

bool Command_PlaceEmpty(CVObjectBase* self, float x, float y, int32_t target) {
    // Without a room, without an instance as caller or inside another query, nothing can be met,
    // and the place counts as empty.
    if (Room_Current() == nullptr) return true;
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return true;
    QueryScope scope;
    if (scope.Nested()) return true;
    CollisionQueryState& query = scope.State();
    query.target = target;
    query.self = instance;
    SearchPlaced(query, x, y, MeetingCallback, [&](CInstance*) {
        // The walk's counterpart of MeetingCallback: the instance has already been found to meet
        // the caller, so the flag is cleared and the walk ends.
        query.free = false;
        return false;
    });
    // Nothing in the place tests sets the flag to true, so a place with no hit answers with the
    // value a fresh CollisionQueryState gives it.
    return query.free;
}

bool Command_PlaceFree(CVObjectBase* self, float x, float y) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return true;
    QueryScope scope;
    if (scope.Nested()) return true;
    CollisionQueryState& query = scope.State();
    query.self = instance;
    CollisionTree_ProcessDirty();
    // This query has no walk to fall back on. Without a tree there is nothing to search and the
    // place counts as free.
    if (Collision_State().tree == nullptr) return true;
    // Declared after the scope and so undone before it: the caller is back in place before the
    // record is cleared. The return value is read ahead of both.
    PlacedSelf placed(instance, x, y);
    SearchBox(instance->i_bbox, SolidCallback, query);
    return query.free;
}

bool Command_PlaceMeeting(CVObjectBase* self, int32_t target, float x, float y) {
    CInstance* instance = Instance_SelfOrReport(self);
    if (instance == nullptr) return false;
    // No collector is passed, because a collecting query answers null even when it finds
    // something.
    return Command_InstancePlace(instance, x, y, target, nullptr) != nullptr;
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, CDS_List* collector) {
    const QueryShape shape{QueryShapeKind::Point, x, y, x, y, true};
    // No caller is given and not-me is off, so the instance whose script asks can itself be found
    // at the position.
    return ShapeQuery(nullptr, shape, target, false, collector, false);
}

bool Command_InstanceAtPosition(float x, float y, int32_t target) {
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
    // The point is given as both corners, so the tree search gets a proper rectangle of no size
    // from it.
    const QueryShape shape{QueryShapeKind::Point, x, y, x, y, true};
    return ShapeQuery(nullptr, shape, target, false, nullptr, true) != nullptr;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
    // Starts from the largest finite float, so the first instance at any smaller squared distance
    // takes over.
    return Extreme(x, y, target, 3.4028235e38f, [](float distance, float best) { return distance < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
    // Starts below zero because a squared distance can be 0: a lone instance standing exactly on
    // the point is still found, as 0 is greater than -1.
    return Extreme(x, y, target, -1.0f, [](float distance, float best) { return distance > best; });
}

uint32_t Command_InstanceNumber(int32_t target) {
    if (Room_Current() == nullptr) return 0;
    uint32_t count = 0;
    if (target == SELECTOR_ALL) {
        for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr; instance = instance->m_roomNext)
            if (Instance_IsLive(instance)) ++count;
        return count;
    }
    if (target >= SELECTOR_FIRST_INSTANCE_ID) {
        const CInstance* instance = Instance_FindById(target);
        return instance != nullptr && Instance_IsLive(instance) ? 1 : 0;
    }
    const CObject* object = target >= 0 ? Object_Find(target) : nullptr;
    if (object == nullptr) return 0;
    // An instance waiting for a change of object is passed over in this list and left to the loop
    // over pending changes, which asks what object it belongs to. Counting it in both places could
    // count it twice.
    for (auto* node = object->m_allInstances.First(); node != nullptr; node = node->next)
        if (Instance_IsLive(node->item) &&
            (node->item->m_instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING) == 0)
            ++count;
    for (CInstance* instance : Run_PendingObjectChanges())
        if (CountsForObject(instance, target)) ++count;
    // Of the waiting activations, only those flagged as in the inactive list are added. Both
    // pending lists matter to object targets alone; all and instance ids have been answered above.
    for (CInstance* instance : Run_PendingActivations())
        if ((instance->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST) != 0 && CountsForObject(instance, target)) ++count;
    return count;
}

void InstanceListResult(CDS_List* collector, CDS_List* destination, float x, float y, bool ordered) {
    if (collector == nullptr || destination == nullptr || collector->Empty()) return;
    std::vector<std::pair<int32_t, float>> found;
    for (int32_t i = 0; i < collector->Size(); ++i) {
        // The collector holds the instance pointers stored by Take. Id and squared distance are
        // copied out here, so the sorting and the appending no longer touch the instances.
        const auto* instance = static_cast<const CInstance*>(collector->Get(i)->ptr);
        const float dx = instance->i_x - x;
        const float dy = instance->i_y - y;
        found.emplace_back(instance->i_id, dx * dx + dy * dy);
    }
    if (ordered)
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    RValue id;
    RValue_InitUndefined(&id);
    for (const auto& entry : found) {
        RValue_SetReal(&id, entry.first);
        destination->Add(&id);
    }
}

float InstanceDistanceBBox(CInstance* instance, CInstance* other) {
    // Only the first instance is asked whether it is live; the second just has to exist and be a
    // different one.
    if (instance == nullptr || other == nullptr || instance == other || !Instance_IsLive(instance))
        return 1000000.0f;
    // Both boxes are brought up to date before measuring, or an instance that has moved would be
    // measured from its old place.
    Instance_UpdateBoundingBox(instance);
    Instance_UpdateBoundingBox(other);
    auto gap = [](float lowA, float highA, float lowB, float highB) {
        // Boxes that overlap or touch on an axis have no gap there. Spans 0 to 10 and 14.5 to 20
        // are 4.5 apart, truncated to 4; with a gap of 3 on the other axis the distance is the
        // root of 16 + 9, which is 5.
        if (highA < lowB) return std::trunc(lowB - highA);
        if (highB < lowA) return std::trunc(lowA - highB);
        return 0.0f;
    };
    const float dx = gap(instance->i_bbox[0], instance->i_bbox[2], other->i_bbox[0], other->i_bbox[2]);
    const float dy = gap(instance->i_bbox[1], instance->i_bbox[3], other->i_bbox[1], other->i_bbox[3]);
    return std::sqrt(dx * dx + dy * dy);
}
