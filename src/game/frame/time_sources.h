#pragma once

#include <cstdint>
#include <vector>

#include "script/gc/object_base.h"
#include "script/values/value.h"

// Timers that scripts make in a tree. A configurable source counts seconds or frames while it is
// active and, each time its period is reached, calls its callback with its stored arguments, a
// given number of times or forever. Two built-in roots: the global source (id 0) advances with
// real time every tick; the game source (id 1) with the game's frame delta during the step.

class CConfigurableTimeSource;

enum TimeSourceKind : int32_t { TS_KIND_BASE = 0, TS_KIND_STATEFUL = 1, TS_KIND_CONFIGURABLE = 2 };
enum TimeSourceState : int32_t { TS_STATE_INITIAL = 0, TS_STATE_ACTIVE = 1, TS_STATE_PAUSED = 2, TS_STATE_STOPPED = 3 };
enum TimeSourceUnits : int32_t { TS_UNITS_SECONDS = 0, TS_UNITS_FRAMES = 1 };

class CTimeSource {
public:
    CTimeSource(int32_t kind, int32_t id);
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Removes and deletes that child with its subtree; given the source itself, deletes every child.
    virtual void RemoveChild(CTimeSource* child);
    virtual CTimeSource* GetParent();
    virtual void Update(int64_t elapsed);
    // The first source of the subtree whose callback is running, or null.
    virtual CTimeSource* FindTriggered();
    virtual void MarkDestroy(bool recursive);

    void AddChild(CConfigurableTimeSource* child);
    bool HasChild(const CTimeSource* child) const;

    int64_t m_elapsed;
    std::vector<CConfigurableTimeSource*> m_children; // owned: removing a child deletes it
    int32_t m_kind;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource(int32_t kind, int32_t id);
    virtual void Start();

    int32_t m_state;
};

// Keeps a callback method's object reachable while a time source holds it.
class TSCallback_GCProxy final : public CVObjectBase {
public:
    explicit TSCallback_GCProxy(CVObjectBase* held);
    ~TSCallback_GCProxy() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    CVObjectBase* m_held;
};

class CConfigurableTimeSource final : public CStatefulTimeSource {
public:
    CConfigurableTimeSource(CTimeSource* parent, int32_t id);
    ~CConfigurableTimeSource() override;

    CTimeSource* GetParent() override;
    void Update(int64_t elapsed) override;
    CTimeSource* FindTriggered() override;
    void MarkDestroy(bool recursive) override;
    void Start() override;

    // Checks every value first (script errors change nothing; warnings only print), then stores
    // them and returns the source and its subtree to the initial state. False on an error.
    bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                   int64_t repetitions, int32_t expiry);

    CTimeSource* m_parent;
    TSCallback_GCProxy* m_keeper;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_arguments;
    RValue** m_argumentPointers;
    int32_t m_argumentCount;
    int64_t m_period;
    int32_t m_units;
    int64_t m_progress;
    int64_t m_repetitions;
    int64_t m_repetitionsRemaining;
    int64_t m_repetitionsCompleted;
    int32_t m_expiry;
    bool m_inCallback;
    bool m_destroyPending;
};

CStatefulTimeSource* GlobalTimeSource();
CStatefulTimeSource* GameTimeSource();
// The tick's real time, added to the global root.
void TimeSource_AdvanceGlobal(int64_t microseconds);
// Hands the root's gathered time to its children and clears it.
void TimeSource_PropagateElapsed(CTimeSource* root);
// Fires the children of `parent` whose period was reached, depth first; deletes pending ones.
void TimeSource_ProcessTriggers(CTimeSource* parent);
// Seconds or frames as the stored period: at least 1 microsecond or 1 frame, truncated; huge
// values are capped.
int64_t TimeSource_PeriodToInternal(double period, int32_t units);

// The script-facing operations, by id. An id that names no source prints its error line on the
// output console and gives the stated result.
CTimeSource* TimeSource_Find(int32_t id);
int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiry);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
bool TimeSource_Exists(int32_t id);
// Null for an absent source; else its children in list order.
const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
int32_t TimeSource_GetState(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Start(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback,
                            const RValue* arguments, int64_t repetitions, int32_t expiry);
int32_t TimeSource_Count();
// Deletes every user source (the roots lose their children; the game root is active again) and
// numbers the next game's sources from the first user id again.
void TimeSource_Clear();
