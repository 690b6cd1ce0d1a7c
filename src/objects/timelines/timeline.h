#pragma once

#include <cstdint>

#include "foundation/containers/arrays.h"

class CEvent;

// What a moment runs: its compiled event (owned by the moment), or a script or function index
// that scripts gave it (owning nothing), or nothing.
struct TimelineMomentEvent {
    CEvent* event;
    int32_t script; // a script index, or 100000 + the index; -1 when the moment runs its event
};

// A timeline: moments, each a step and what to run when an instance's timeline position passes
// that step. Moments stand in increasing step order with no two at one step; the searches below
// rely on it. A deleted moment leaves the count as it was (games read the count): the later
// moments move down and the last one becomes empty, at the step the last moment had. A moment's
// code may clear or delete its own timeline: events released while a moment runs are kept until
// the outermost moment has finished (`TimelineMomentScope`).
class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Removes every moment (their events are deleted).
    void Clear();
    // Makes room for `count` empty moments at step 0, the old ones removed first (the reader).
    void Reset(int32_t count);
    // Moment i's step and event, for the reader; `i` is below the count.
    void SetMoment(int32_t i, int32_t step, CEvent* event);

    int32_t GetMomentCount() const { return m_steps.Count(); }
    // The moment's event, or null for an index outside the moments or an empty moment.
    const TimelineMomentEvent* GetMomentEvent(int32_t i) const;
    // The moment's step, or 0 for an index outside the moments.
    int32_t GetMomentTime(int32_t i) const;
    // The moment at exactly that step, or -1.
    int32_t FindMoment(int32_t step) const;
    // The first moment at or after the position: 0 without moments, the count past the last one.
    int32_t FindMomentAtOrAfter(double position) const;
    // The last moment at or before the position: -1 without moments or before the first.
    int32_t FindMomentAtOrBefore(double position) const;

    // A moment at that step that runs the script, in step order; nothing when the step has one.
    void AddScriptMoment(int32_t step, int32_t script);
    // The moment at that step runs the script from now on (its old event is deleted); nothing when
    // no moment has that step.
    void SetMomentScript(int32_t step, int32_t script);
    // Removes the moment at that step, keeping the count (see above); nothing when none.
    void DeleteMoment(int32_t step);

private:
    void ReleaseEvent(int32_t i);

    cARRAY_STRUCTURE<int32_t> m_steps;
    cARRAY_STRUCTURE<TimelineMomentEvent> m_events;
};

// Marks a moment as running for as long as it lives; when the outermost one ends, the events
// released meanwhile are deleted.
class TimelineMomentScope {
public:
    TimelineMomentScope();
    ~TimelineMomentScope();
    TimelineMomentScope(const TimelineMomentScope&) = delete;
    TimelineMomentScope& operator=(const TimelineMomentScope&) = delete;
};

// The timeline table: one timeline per index (a slot may be empty) and a name per slot, each the
// table's own copy. Emptied when a package is loaded (the TMLN reader fills it) and freed when the
// package goes: moments hold code.

void TimeLine_Init();
void TimeLine_Free();
// The reader's table: `count` empty slots.
void TimeLine_SetCount(int32_t count);
// Puts a timeline (the table owns it from then on) and a copy of its name (null: none) in a slot.
void TimeLine_SetEntry(int32_t index, CTimeLine* timeline, const char* name);

// The start-up's preparation step: each moment in turn is published as the running event (type
// 100000, the timeline as the object, the step as the number); nothing needs compiling.
bool TimeLine_Prepare();

CTimeLine* TimeLine_Find(int32_t index);
bool TimeLine_Exists(int32_t index);
// The name, or "<undefined>" when the slot holds no timeline.
const char* TimeLine_GetName(int32_t index);
// The table's name of the timeline: null without a timeline or a name.
const char* TimeLine_Name(int32_t index);
// The first timeline in index order with exactly that name; -1 when none.
int32_t TimeLine_FindByName(const char* name);
// The slots, empty ones included.
int32_t TimeLine_Count();
// The slots that hold a timeline.
int32_t TimeLine_CountUsed();
// Appends an empty timeline named "__newtimeline" and its index; empty slots are not reused.
int32_t TimeLine_Add();
// Deletes the timeline; every later timeline and its name move down one index and the last slot
// becomes empty, so the count stays. False when the slot holds none.
bool TimeLine_Delete(int32_t index);
