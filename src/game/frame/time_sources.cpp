/*
 * Runs timers that call script callbacks, kept in two trees under a global root and a game root
 * and named by integer ids. Time enters at a root, is handed down to add to each active timer's
 * progress, and a separate pass then fires those whose progress has reached their period. A parent
 * owns its children, so removing a timer deletes everything below it. Removal is put off while a
 * callback in the affected timers runs, and the trigger pass completes it. The script-facing
 * functions look a timer up by id first and print or report what they refuse.
 */
#include "game/frame/time_sources.h"

#include <algorithm>
#include <new>

#include "foundation/text/console.h"
#include "script/calls/call_method.h"
#include "script/errors/runtime_error.h"
#include "script/gc/callable.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "script/values/ref_array.h"

namespace {

// Ids 0 and 1 belong to the two roots below.
constexpr int32_t FIRST_USER_ID = 2;
// The trees are walked by recursion: a game nests its sources at most this deep below a root.
constexpr int32_t MOST_DEPTH = 256;
// Moves on only when a creation succeeds, and goes back to the first user id in TimeSource_Clear.
int32_t g_nextId = FIRST_USER_ID;

CStatefulTimeSource& GlobalRoot() {
    static CStatefulTimeSource root(TS_KIND_BASE, 0);
    return root;
}

// The game root starts active.
struct GameRootSource : CStatefulTimeSource {
    GameRootSource() : CStatefulTimeSource(TS_KIND_STATEFUL, 1) { m_state = TS_STATE_ACTIVE; }
};

CStatefulTimeSource& GameRoot() {
    static GameRootSource root;
    return root;
}

// A negative `from` matches any state; otherwise only sources in that state change. The stateless
// root is passed over, but its children are still visited.
void SetSubtreeState(CTimeSource* source, int32_t from, int32_t to) {
    if (source->m_kind != TS_KIND_BASE) {
        auto* stateful = static_cast<CStatefulTimeSource*>(source);
        if (from < 0 || stateful->m_state == from) stateful->m_state = to;
    }
    for (CConfigurableTimeSource* child : source->m_children) SetSubtreeState(child, from, to);
}

// Depth first, the source itself before its children; null when the id is not in this tree.
CTimeSource* FindIn(CTimeSource* source, int32_t id) {
    if (source->m_id == id) return source;
    for (CConfigurableTimeSource* child : source->m_children) {
        if (CTimeSource* found = FindIn(child, id)) return found;
    }
    return nullptr;
}

// Counts the descendants without the source itself: two children, one of them with a child of its
// own, give 3.
int32_t CountIn(const CTimeSource* source) {
    int32_t count = 0;
    for (const CConfigurableTimeSource* child : source->m_children) count += 1 + CountIn(child);
    return count;
}

// The source named by id, or null after printing that it names none.
CTimeSource* FindOrReport(int32_t id) {
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) OutputConsole->Output("Error: Index %d does not correspond to an existing time source\n", id);
    return source;
}

// Null for a null source and for both roots, so a caller can wrap a lookup and test once.
CConfigurableTimeSource* AsConfigurable(CTimeSource* source) {
    return source != nullptr && source->m_kind == TS_KIND_CONFIGURABLE ? static_cast<CConfigurableTimeSource*>(source)
                                                                          : nullptr;
}

// The counts, state and progress are settled before the callback runs, so a callback that queries
// its own source sees this firing already included. With -1 repetitions the remaining count is
// neither lowered nor ever 0, and the source goes on without end.
void Fire(CConfigurableTimeSource* source) {
    ++source->m_repetitionsCompleted;
    if (source->m_repetitionsRemaining > 0) --source->m_repetitionsRemaining;
    if (source->m_repetitionsRemaining == 0) {
        source->m_state = TS_STATE_STOPPED;
        // Full progress makes the time remaining read as 0 once the source is spent.
        source->m_progress = source->m_period;
    } else {
        // The overshoot counts towards the next firing: period 100 and progress 250 leave 50,
        // after a single call for this pass.
        source->m_progress %= source->m_period;
    }
    if (RValue_Kind(&source->m_callback) == KIND_UNDEFINED) return;
    // While this is set, the destroy functions only mark the source, since deleting it would free
    // the callback and arguments in use by the call.
    source->m_inCallback = true;
    RValue result;
    RValue_InitUndefined(&result);
    // A destructor clears the flag, so it is also cleared if the call leaves by an exception.
    struct ClearFlag {
        CConfigurableTimeSource* source;
        ~ClearFlag() { source->m_inCallback = false; }
    } clear{source};
    Call_Method(GlobalObject, GlobalObject, &result, source->m_argumentCount, &source->m_callback,
                source->m_argumentPointers);
    RValue_Free(&result);
}

// The pointers refer to items inside the array, so they go before the array's reference and root
// are given up. Does nothing harmful when there are no arguments.
void ReleaseArguments(CConfigurableTimeSource* source) {
    delete[] source->m_argumentPointers;
    source->m_argumentPointers = nullptr;
    source->m_argumentCount = 0;
    if (source->m_arguments != nullptr) {
        RefDynamicArray_DropRef(source->m_arguments);
        GC_RemoveGlobalRoot(source->m_arguments);
        source->m_arguments = nullptr;
    }
}

// The keeper is unrooted and left to the collector, not deleted here. It lets go of the callback
// first, so that it cannot keep the object alive until it is itself collected.
void ReleaseCallback(CConfigurableTimeSource* source) {
    if (source->m_keeper != nullptr) {
        source->m_keeper->m_held = nullptr;
        GC_RemoveGlobalRoot(source->m_keeper);
        source->m_keeper = nullptr;
    }
    RValue_InitUndefined(&source->m_callback);
}

} // namespace

// ---- the classes

CTimeSource::CTimeSource(int32_t kind, int32_t id) : m_elapsed(0), m_kind(kind), m_id(id) {}

// Children are deleted through their own destructors, which takes the whole subtree down.
CTimeSource::~CTimeSource() {
    for (CConfigurableTimeSource* child : m_children) delete child;
}

// Passing the source itself empties it and keeps it alive, which is how a root is cleared. The
// list is swapped out first so that it is already empty while the children are deleted. Any other
// pointer is deleted only if it is a direct child.
void CTimeSource::RemoveChild(CTimeSource* child) {
    if (child == this) {
        std::vector<CConfigurableTimeSource*> children;
        children.swap(m_children);
        for (CConfigurableTimeSource* each : children) delete each;
        return;
    }
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end()) return;
    m_children.erase(found);
    delete child;
}

// A root is its own parent, so destroying its tree turns into RemoveChild on itself, which only
// empties it.
CTimeSource* CTimeSource::GetParent() { return this; }

// Time adds up here until TimeSource_PropagateElapsed hands it on: two calls of 16000 reach the
// children as 32000.
void CTimeSource::Update(int64_t elapsed) { m_elapsed += elapsed; }

// Finds a source in this subtree whose callback is running now, or null.
CTimeSource* CTimeSource::FindTriggered() {
    for (CConfigurableTimeSource* child : m_children) {
        if (CTimeSource* found = child->FindTriggered()) return found;
    }
    return nullptr;
}

// A plain source does not mark itself, only its descendants: roots are never deleted.
void CTimeSource::MarkDestroy(bool recursive) {
    if (!recursive) return;
    for (CConfigurableTimeSource* child : m_children) child->MarkDestroy(true);
}

void CTimeSource::AddChild(CConfigurableTimeSource* child) { m_children.push_back(child); }

// Compares addresses without following them, so it can be asked about a child that has since been
// deleted.
bool CTimeSource::HasChild(const CTimeSource* child) const {
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

CStatefulTimeSource::CStatefulTimeSource(int32_t kind, int32_t id) : CTimeSource(kind, id), m_state(TS_STATE_INITIAL) {}

// Activates the whole subtree, whatever state each source was in.
void CStatefulTimeSource::Start() { SetSubtreeState(this, -1, TS_STATE_ACTIVE); }

// Rooted from birth: the collector keeps it, and through Mark the held callback, until
// ReleaseCallback removes the root.
TSCallback_GCProxy::TSCallback_GCProxy(CVObjectBase* held) : CVObjectBase(0, KIND_UNSET), m_held(held) {
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
    GC_AddGlobalRoot(this);
}

TSCallback_GCProxy::~TSCallback_GCProxy() = default;

// The held object is marked only when the keeper itself was newly marked; the local value merely
// wraps the pointer for GC_MarkValue.
bool TSCallback_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    bool marked = CVObjectBase::Mark(bitmap, bitCount);
    if (marked && m_held != nullptr) {
        RValue held;
        held.obj = m_held;
        held.flags = 0;
        held.kind = KIND_OBJECT;
        GC_MarkValue(&held);
    }
    return marked;
}

// The object deletes itself, so the caller must not touch it afterwards.
void TSCallback_GCProxy::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void TSCallback_GCProxy::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

// Remembers its parent but does not join the parent's list; TimeSource_Create adds it once
// Configure has succeeded. The period and counts are placeholders until then.
CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, int32_t id)
    : CStatefulTimeSource(TS_KIND_CONFIGURABLE, id), m_parent(parent), m_keeper(nullptr), m_arguments(nullptr),
      m_argumentPointers(nullptr), m_argumentCount(0), m_period(1), m_units(TS_UNITS_SECONDS), m_progress(0),
      m_repetitions(1), m_repetitionsRemaining(1), m_repetitionsCompleted(0), m_expiry(1), m_inCallback(false),
      m_destroyPending(false) {
    RValue_InitUndefined(&m_callback);
}

// Releases what this source holds for the collector; the base destructor then deletes the
// children.
CConfigurableTimeSource::~CConfigurableTimeSource() {
    ReleaseCallback(this);
    ReleaseArguments(this);
}

CTimeSource* CConfigurableTimeSource::GetParent() { return m_parent; }

// Adds the elapsed microseconds, or 1 per call for a frame-based source. An inactive source stands
// still but still passes the time down, as each child goes by its own state.
void CConfigurableTimeSource::Update(int64_t elapsed) {
    m_elapsed = elapsed;
    if (m_state == TS_STATE_ACTIVE) m_progress += m_units == TS_UNITS_SECONDS ? elapsed : 1;
    for (CConfigurableTimeSource* child : m_children) child->Update(elapsed);
    m_elapsed = 0;
}

CTimeSource* CConfigurableTimeSource::FindTriggered() { return m_inCallback ? this : CTimeSource::FindTriggered(); }

void CConfigurableTimeSource::MarkDestroy(bool recursive) {
    m_destroyPending = true;
    CTimeSource::MarkDestroy(recursive);
}

// A spent source gets its full repetitions back and starts from zero; one with repetitions left
// goes on from its present progress.
void CConfigurableTimeSource::Start() {
    if (m_repetitionsRemaining == 0) {
        m_repetitionsRemaining = m_repetitions;
        m_progress = 0;
    }
    CStatefulTimeSource::Start();
}

// Every argument is checked before anything is changed, so a false return leaves the earlier
// configuration in place. A period that is too small or fractional only prints a warning;
// TimeSource_PeriodToInternal does the clipping.
bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                        int64_t repetitions, int32_t expiry) {
    if (units != TS_UNITS_SECONDS && units != TS_UNITS_FRAMES) {
        ReportRuntimeError("Illegal time source unit type: %d", units);
        return false;
    }
    if (units == TS_UNITS_FRAMES) {
        if (period < 1.0) {
            OutputConsole->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        } else if (period != static_cast<double>(static_cast<int64_t>(period))) {
            OutputConsole->Output(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
        }
    } else if (period < 1e-6) {
        OutputConsole->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (!ResolveCallable(callback)) {
        ReportRuntimeError("Time source callback must be a method or function");
        return false;
    }
    // Null means no arguments, and an empty array may have no item storage.
    if (arguments != nullptr && (RValue_Kind(arguments) != KIND_ARRAY || arguments->arr == nullptr ||
                                 (arguments->arr->m_length > 0 && arguments->arr->m_items == nullptr))) {
        ReportRuntimeError("Time source callback arguments must be an array");
        return false;
    }
    // -1 stands for endless repetition; 0 and anything below -1 are refused.
    if (repetitions == 0 || repetitions < -1) {
        ReportRuntimeError("Illegal time source repetition value: %d", static_cast<int32_t>(repetitions));
        return false;
    }
    if (expiry != 0 && expiry != 1) {
        ReportRuntimeError("Illegal time source expiry type: %d", expiry);
        return false;
    }
    m_period = TimeSource_PeriodToInternal(period, units);
    m_units = units;
    m_repetitions = repetitions;
    m_expiry = expiry;

    ReleaseCallback(this);
    // An object callback needs a keeper to root it, because the fields copied here do not register
    // it with the collector.
    if (RValue_Kind(callback) == KIND_OBJECT) {
        m_keeper = new TSCallback_GCProxy(callback->obj);
        m_callback.obj = callback->obj;
        m_callback.flags = 0;
        m_callback.kind = KIND_OBJECT;
    } else {
        m_callback = *callback;
    }

    ReleaseArguments(this);
    if (arguments != nullptr) {
        // The clone takes over one reference of the script's array: give it one of its own.
        RefDynamicArray_AddRef(arguments->arr);
        // The source holds its own clone, referenced and rooted, because the argument pointers
        // refer to its items until the next ReleaseArguments.
        m_arguments = RefDynamicArray_Clone(arguments->arr, 0);
        RefDynamicArray_AddRef(m_arguments);
        GC_AddGlobalRoot(m_arguments);
        m_argumentCount = m_arguments->m_length;
        m_argumentPointers = new RValue*[static_cast<size_t>(std::max(m_argumentCount, 1))];
        for (int32_t i = 0; i < m_argumentCount; ++i) m_argumentPointers[i] = &m_arguments->m_items[i];
    }

    // The whole subtree returns to the initial state, so it must be started again, while the
    // progress and counts are reset for this source only.
    SetSubtreeState(this, -1, TS_STATE_INITIAL);
    m_progress = 0;
    m_repetitionsRemaining = repetitions;
    m_repetitionsCompleted = 0;
    return true;
}

// ---- the trees

CStatefulTimeSource* GlobalTimeSource() { return &GlobalRoot(); }
CStatefulTimeSource* GameTimeSource() { return &GameRoot(); }

void TimeSource_AdvanceGlobal(int64_t microseconds) { GlobalRoot().Update(microseconds); }

// The time is zeroed after it is handed out, so that the next call does not count it twice.
// Frame-based children advance by one on each call, even when the elapsed time is 0.
void TimeSource_PropagateElapsed(CTimeSource* root) {
    for (CConfigurableTimeSource* child : root->m_children) child->Update(root->m_elapsed);
    root->m_elapsed = 0;
}

// Walks a copy of the list, because callbacks may add or remove siblings, and handles each source
// before its own children.
void TimeSource_ProcessTriggers(CTimeSource* parent) {
    // Sources added by callbacks wait for the next frame; sources removed by them are passed over.
    std::vector<CConfigurableTimeSource*> children = parent->m_children;
    for (CConfigurableTimeSource* child : children) {
        // An earlier sibling's callback may have deleted this child, so membership is checked
        // before the pointer is followed.
        if (!parent->HasChild(child)) continue;
        if (child->m_destroyPending) {
            parent->RemoveChild(child);
            continue;
        }
        if (child->m_state == TS_STATE_ACTIVE && child->m_progress >= child->m_period) Fire(child);
        if (!parent->HasChild(child)) continue;
        TimeSource_ProcessTriggers(child);
        // A destruction asked for during the callback is carried out here, when the call has
        // returned and the children have been walked.
        if (child->m_destroyPending) parent->RemoveChild(child);
    }
}

// Seconds become microseconds and frames lose their fraction: 0.5 seconds gives 500000, 2.7 frames
// give 2. The result is at least 1, which Fire relies on when it divides by the period.
int64_t TimeSource_PeriodToInternal(double period, int32_t units) {
    double internal = units == TS_UNITS_SECONDS ? std::max(period, 1e-6) * 1000000.0 : std::max(period, 1.0);
    // The limit is the largest double that fits in 64 signed bits. The test is negated so that a
    // NaN also ends up here and not in the cast.
    if (!(internal <= 9.223372036854775e18)) return 0x7FFFFFFFFFFFFC00LL;
    return static_cast<int64_t>(internal);
}

// A source marked for destruction counts as gone, though it stays in its tree until the trigger
// pass removes it.
CTimeSource* TimeSource_Find(int32_t id) {
    CTimeSource* found = FindIn(&GlobalRoot(), id);
    if (found == nullptr) found = FindIn(&GameRoot(), id);
    CConfigurableTimeSource* configurable = AsConfigurable(found);
    if (configurable != nullptr && configurable->m_destroyPending) return nullptr;
    return found;
}

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiry) {
    CTimeSource* parent = FindOrReport(parentId);
    if (parent == nullptr) return -1;
    // A source directly under a root has depth 1, its child 2. The walk ends at the root, which is
    // not configurable.
    int32_t depth = 1;
    for (CConfigurableTimeSource* above = AsConfigurable(parent); above != nullptr;
         above = AsConfigurable(above->m_parent))
        ++depth;
    if (depth > MOST_DEPTH) {
        ReportRuntimeError("Time sources nest at most %d deep", MOST_DEPTH);
        return -1;
    }
    auto* source = new (std::nothrow) CConfigurableTimeSource(parent, g_nextId);
    if (source == nullptr) {
        OutputConsole->Output("Error: Failed to create the time source\n");
        return -1;
    }
    // A configuration error deletes the new source again before it joins the tree.
    struct Guard {
        CConfigurableTimeSource* source;
        ~Guard() { delete source; }
    } guard{source};
    if (!source->Configure(period, units, callback, arguments, repetitions, expiry)) return -1;
    // The guard lets go, since the tree takes ownership. The id is used up only now, so a failed
    // creation leaves it for the next one.
    guard.source = nullptr;
    ++g_nextId;
    parent->AddChild(source);
    return source->m_id;
}

// Refuses roots and sources that still have children; TimeSource_DestroyTree takes a whole
// subtree.
void TimeSource_Destroy(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) return;
    if (source->m_kind < TS_KIND_CONFIGURABLE) {
        OutputConsole->Output("Error: Cannot destroy a built-in time source\n");
        return;
    }
    if (!source->m_children.empty()) {
        OutputConsole->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                              id);
        return;
    }
    auto* configurable = static_cast<CConfigurableTimeSource*>(source);
    if (configurable->m_inCallback) {
        configurable->MarkDestroy(false);
        return;
    }
    configurable->m_parent->RemoveChild(configurable);
}

// One running callback anywhere in the subtree puts off the deletion of all of it. For a root,
// only the descendants go.
void TimeSource_DestroyTree(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) return;
    if (source->FindTriggered() != nullptr) {
        source->MarkDestroy(true);
        return;
    }
    source->GetParent()->RemoveChild(source);
}

bool TimeSource_Exists(int32_t id) { return TimeSource_Find(id) != nullptr; }

// Points at the source's own list, not a copy: it changes as children come and go, and dies with
// the source. Null for an unknown id.
const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    return source != nullptr ? &source->m_children : nullptr;
}

// -1 for an unknown id and also for the roots.
int32_t TimeSource_GetParent(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    return source != nullptr ? source->m_parent->m_id : -1;
}

double TimeSource_GetPeriod(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    if (source == nullptr) return -1.0;
    double period = static_cast<double>(source->m_period);
    return source->m_units == TS_UNITS_SECONDS ? period / 1000000.0 : period;
}

int64_t TimeSource_GetRepsCompleted(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    return source != nullptr ? source->m_repetitionsCompleted : -1;
}

// -1 has two meanings: the source repeats without end, or the id names no configurable source.
int64_t TimeSource_GetRepsRemaining(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    return source != nullptr ? source->m_repetitionsRemaining : -1;
}

// The global root has no state and gives -1, like an unknown id; the game root has one.
int32_t TimeSource_GetState(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr || source->m_kind == TS_KIND_BASE) return -1;
    return static_cast<CStatefulTimeSource*>(source)->m_state;
}

// Progress can pass the period before the trigger pass runs, so the difference is held at 0. A
// period of 1000000 with progress 250000 gives 0.75 seconds.
double TimeSource_GetTimeRemaining(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    if (source == nullptr) return -1.0;
    double remaining = static_cast<double>(std::max<int64_t>(0, source->m_period - source->m_progress));
    return source->m_units == TS_UNITS_SECONDS ? remaining / 1000000.0 : remaining;
}

int32_t TimeSource_GetUnits(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    return source != nullptr ? source->m_units : -1;
}

namespace {

// The stateful source named by id, or null after printing why its state cannot change.
CStatefulTimeSource* StatefulOrReport(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) return nullptr;
    if (source->m_kind == TS_KIND_BASE) {
        OutputConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// Sources not yet started or already spent keep their state and progress, but their children are
// still visited.
void StopSubtree(CTimeSource* source) {
    if (CConfigurableTimeSource* configurable = AsConfigurable(source)) {
        if (configurable->m_state != TS_STATE_INITIAL && configurable->m_repetitionsRemaining != 0) {
            configurable->m_state = TS_STATE_STOPPED;
            configurable->m_progress = 0;
        }
    }
    for (CConfigurableTimeSource* child : source->m_children) StopSubtree(child);
}

} // namespace

// Only active sources are paused, so a later resume does not start those that were stopped or
// never started.
void TimeSource_Pause(int32_t id) {
    if (CStatefulTimeSource* source = StatefulOrReport(id)) SetSubtreeState(source, TS_STATE_ACTIVE, TS_STATE_PAUSED);
}

void TimeSource_Resume(int32_t id) {
    if (CStatefulTimeSource* source = StatefulOrReport(id)) SetSubtreeState(source, TS_STATE_PAUSED, TS_STATE_ACTIVE);
}

void TimeSource_Start(int32_t id) {
    if (CStatefulTimeSource* source = StatefulOrReport(id)) source->Start();
}

void TimeSource_Stop(int32_t id) {
    CTimeSource* source = FindOrReport(id);
    if (source == nullptr) return;
    if (source->m_kind < TS_KIND_CONFIGURABLE) {
        OutputConsole->Output("Error: Cannot stop a built-in time source\n");
        return;
    }
    StopSubtree(source);
}

// States go back to initial throughout the subtree, but the counts and progress only for this
// source. The second lookup tells a root from an unknown id, which has already been reported.
void TimeSource_Reset(int32_t id) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    if (source == nullptr) {
        if (TimeSource_Find(id) != nullptr) OutputConsole->Output("Error: Cannot reset a built-in time source\n");
        return;
    }
    SetSubtreeState(source, -1, TS_STATE_INITIAL);
    source->m_repetitionsRemaining = source->m_repetitions;
    source->m_progress = 0;
    source->m_repetitionsCompleted = 0;
}

// The source keeps its id, parent and children, and keeps its old settings if the new ones are
// refused.
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiry) {
    CConfigurableTimeSource* source = AsConfigurable(FindOrReport(id));
    if (source == nullptr) {
        if (TimeSource_Find(id) != nullptr) OutputConsole->Output("Error: Cannot reset a built-in time source\n");
        return;
    }
    source->Configure(period, units, callback, arguments, repetitions, expiry);
}

// The roots are left out; sources marked for destruction still count until they are removed.
int32_t TimeSource_Count() { return CountIn(&GlobalRoot()) + CountIn(&GameRoot()); }

// Empties both trees but keeps the roots, drops time not yet handed out and makes the game root
// active again in case it was paused. Ids start over, so one kept from before may come to name a
// new source.
void TimeSource_Clear() {
    GlobalRoot().RemoveChild(&GlobalRoot());
    GameRoot().RemoveChild(&GameRoot());
    GlobalRoot().m_elapsed = 0;
    GameRoot().m_elapsed = 0;
    GameRoot().m_state = TS_STATE_ACTIVE;
    g_nextId = FIRST_USER_ID;
}
