/*
 * Holds the timelines in an index-addressed table and implements the moments inside each one. A
 * CTimeLine keeps steps and events in two parallel arrays, so an edit has to move both together.
 * Slots own their timelines, timelines own their compiled events, and deletion is done by shifting
 * pointers down. Events dropped while a moment runs go to a shared retired list, which the
 * outermost TimelineMomentScope empties when it ends.
 */
#include "objects/timelines/timeline.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "objects/events/event_context.h"
#include "objects/object_type.h"

namespace {

// The script is -1 and not 0, because GetMomentEvent takes a script index of 0 or more as
// something to run.
constexpr TimelineMomentEvent kEmptyMoment{nullptr, -1};

// The timeline table: the timelines and their names, each slot's own copy (null: none); the moments
// running now, and the events released while they run, whose code may still be running.
struct TimeLineTable {
    // Both arrays own their pointers, so a pointer left in two slots would be freed twice.
    cOwningArrayDelete<CTimeLine*> timelines;
    cOwningArrayFree<char*> names;
    // A depth and not a flag, since a moment's code can set off another moment; retired events
    // wait until it is back at 0.
    int32_t runningMoments = 0;
    std::vector<CEvent*> retired;
};

TimeLineTable g_timelines;

} // namespace

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::ReleaseEvent(int32_t i) {
    // The event being dropped may be the one whose code is executing, and deleting it here would
    // pull that code away. With no moment running it is deleted at once.
    if (m_events[i].event != nullptr && g_timelines.runningMoments > 0)
        g_timelines.retired.push_back(m_events[i].event);
    else
        delete m_events[i].event;
    m_events[i] = kEmptyMoment;
}

TimelineMomentScope::TimelineMomentScope() { ++g_timelines.runningMoments; }

TimelineMomentScope::~TimelineMomentScope() {
    // An inner scope leaves the list alone, because the outer moment's event may be on it.
    if (--g_timelines.runningMoments > 0) return;
    std::vector<CEvent*> retired;
    // The shared list is emptied before the deletions begin, so the loop walks a list that nothing
    // else can change.
    retired.swap(g_timelines.retired);
    for (CEvent* event : retired) delete event;
}

void CTimeLine::Clear() {
    for (int32_t i = 0; i < m_events.Count(); ++i) ReleaseEvent(i);
    m_events.setLength(0);
    m_steps.setLength(0);
}

void CTimeLine::Reset(int32_t count) {
    Clear();
    m_steps.setLength(count);
    m_events.setLength(count);
    // Every slot must read as empty before SetMoment is called, as that function first releases
    // what the slot holds.
    for (int32_t i = 0; i < m_events.Count(); ++i) m_events[i] = kEmptyMoment;
}

void CTimeLine::SetMoment(int32_t i, int32_t step, CEvent* event) {
    ReleaseEvent(i);
    m_steps[i] = step;
    m_events[i] = TimelineMomentEvent{event, -1};
}

const TimelineMomentEvent* CTimeLine::GetMomentEvent(int32_t i) const {
    // Callers may pass an index worked out before a moment's code shortened the timeline, so a
    // stale one answers null.
    if (i < 0 || i >= m_events.Count()) return nullptr;
    const TimelineMomentEvent& moment = m_events.Elements()[i];
    return moment.event != nullptr || moment.script >= 0 ? &moment : nullptr;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
    return i >= 0 && i < m_steps.Count() ? m_steps.Elements()[i] : 0;
}

int32_t CTimeLine::FindMoment(int32_t step) const {
    for (int32_t i = 0; i < m_steps.Count(); ++i)
        if (m_steps.Elements()[i] == step) return i;
    return -1;
}

int32_t CTimeLine::FindMomentAtOrAfter(double position) const {
    const int32_t count = m_steps.Count();
    if (count == 0) return 0;
    const int32_t* steps = m_steps.Elements();
    // A position past the last step is settled without a walk. With steps 10 and 20, position 10
    // gives 0, 10.5 gives 1 and 25 gives 2. The result serves as an exclusive end: going from 9 to
    // 10 gives the range 0 to 0 and runs nothing, and the next advance, starting at 10, runs
    // moment 0.
    if (position > steps[count - 1]) return count;
    for (int32_t i = 0; i < count; ++i)
        if (position <= steps[i]) return i;
    return count;
}

int32_t CTimeLine::FindMomentAtOrBefore(double position) const {
    const int32_t count = m_steps.Count();
    const int32_t* steps = m_steps.Elements();
    // The count is tested first, so steps[0] is not read in an empty timeline. With steps 10 and
    // 20, position 9 gives -1, 15 gives 0 and 20 gives 1.
    if (count == 0 || position < steps[0]) return -1;
    for (int32_t i = count - 1; i >= 0; --i)
        if (position >= steps[i]) return i;
    return -1;
}

void CTimeLine::AddScriptMoment(int32_t step, int32_t script) {
    const int32_t count = m_steps.Count();
    int32_t at = 0;
    // A step below the first one skips the search and goes in at place 0. Otherwise the walk from
    // the end stops at the last moment whose step is not greater: for 25 among 10, 20, 30 it stops
    // at 20, so the new place is 2.
    if (count > 0 && step >= m_steps[0]) {
        int32_t i = count - 1;
        while (i > 0 && step < m_steps[i]) --i;
        if (m_steps[i] == step) return;
        at = i + 1;
    }
    m_steps.setLength(count + 1);
    m_events.setLength(count + 1);
    if (m_steps.Count() != count + 1 || m_events.Count() != count + 1) return; // reported by the manager
    // Runs from the end down so that no entry is overwritten before it is copied. Here 30 moves
    // from place 2 to 3, leaving 10, 20, 25, 30 once the new step is written.
    for (int32_t i = count; i > at; --i) {
        m_steps[i] = m_steps[i - 1];
        m_events[i] = m_events[i - 1];
    }
    m_steps[at] = step;
    m_events[at] = TimelineMomentEvent{nullptr, script};
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
    const int32_t i = FindMoment(step);
    if (i < 0) return;
    // Releasing also resets the slot to empty, so the moment holds a script and no event
    // afterwards.
    ReleaseEvent(i);
    m_events[i].script = script;
}

void CTimeLine::DeleteMoment(int32_t step) {
    const int32_t count = m_steps.Count();
    if (count == 0) return;
    int32_t i = 0;
    while (i < count - 1 && step > m_steps[i]) ++i;
    // The walk stops at the first step not below the wanted one, or at the last moment, so
    // equality still has to be tested.
    if (m_steps[i] != step) return;
    ReleaseEvent(i);
    // Events move as bare pointers, so the last slot must be emptied afterwards or two slots would
    // own one event. Deleting 20 from 10, 20, 30 leaves steps 10, 30, 30, with the third moment
    // empty.
    for (; i < count - 1; ++i) {
        m_steps[i] = m_steps[i + 1];
        m_events[i] = m_events[i + 1];
    }
    // The last step keeps its value: the count stays, with an empty moment last.
    m_events[count - 1] = kEmptyMoment;
}

void TimeLine_Init() {
    g_timelines.timelines.Clear();
    g_timelines.names.Clear();
}

void TimeLine_Free() { TimeLine_Init(); }

void TimeLine_SetCount(int32_t count) {
    g_timelines.timelines.SetLength(count);
    g_timelines.names.SetLength(count);
}

void TimeLine_SetEntry(int32_t index, CTimeLine* timeline, const char* name) {
    // Ownership passes with the call even when the index is refused, hence the delete. Both
    // lengths are tested because the two arrays are resized by separate calls.
    if (index < 0 || index >= g_timelines.timelines.Length() || index >= g_timelines.names.Length()) {
        delete timeline;
        return;
    }
    // The slot's old timeline and name are released before their pointers are overwritten, which
    // would otherwise lose them.
    g_timelines.timelines.ReleaseElement(index);
    g_timelines.names.ReleaseElement(index);
    g_timelines.timelines[index] = timeline;
    g_timelines.names[index] = name != nullptr ? String_Duplicate(name) : nullptr;
}

bool TimeLine_Prepare() {
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const CTimeLine* timeline = TimeLine_Find(i);
        if (timeline == nullptr) continue;
        // No moment runs here; CurrentEvent is simply overwritten again and again and keeps the
        // last values after the loop.
        CurrentEvent.object = i;
        for (int32_t j = 0; j < timeline->GetMomentCount(); ++j) {
            CurrentEvent.type = EVENT_TYPE_TIMELINE;
            CurrentEvent.number = timeline->GetMomentTime(j);
        }
    }
    return true;
}

CTimeLine* TimeLine_Find(int32_t index) {
    if (index < 0 || index >= g_timelines.timelines.Length()) return nullptr;
    return g_timelines.timelines[index];
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Find(index) != nullptr; }

const char* TimeLine_Name(int32_t index) {
    // A name counts only while its slot holds a timeline, so TimeLine_FindByName cannot return an
    // empty slot.
    if (!TimeLine_Exists(index) || index >= g_timelines.names.Length()) return nullptr;
    return g_timelines.names[index];
}

const char* TimeLine_GetName(int32_t index) {
    const char* name = TimeLine_Name(index);
    return name != nullptr ? name : "<undefined>";
}

int32_t TimeLine_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const char* own = TimeLine_Name(i);
        if (own != nullptr && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(g_timelines.timelines.Length()); }

int32_t TimeLine_CountUsed() {
    int32_t used = 0;
    for (int32_t i = 0; i < TimeLine_Count(); ++i)
        if (TimeLine_Exists(i)) ++used;
    return used;
}

int32_t TimeLine_Add() {
    const int32_t index = TimeLine_Count();
    char name[48];
    // The text needs at most 24 bytes: 13 letters and underscores, up to 10 digits and the
    // terminator. With three slots in the table the new one is index 3, named "__newtimeline3".
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    TimeLine_SetCount(index + 1);
    // Tested before the timeline is created, so a table that failed to grow leaves nothing to
    // clean up.
    if (TimeLine_Count() != index + 1) return -1; // reported by the manager
    TimeLine_SetEntry(index, new CTimeLine(), name);
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    const int64_t count = g_timelines.timelines.Length();
    g_timelines.timelines.ReleaseElement(index);
    g_timelines.names.ReleaseElement(index);
    // With four slots, deleting index 1 moves 2 to 1 and 3 to 2. An index a script kept from
    // before then names the timeline that followed.
    for (int64_t i = index; i < count - 1; ++i) {
        g_timelines.timelines[i] = g_timelines.timelines[i + 1];
        g_timelines.names[i] = g_timelines.names[i + 1];
    }
    // The last pointers now also stand one slot lower, so they are cleared here without being
    // released.
    g_timelines.timelines[count - 1] = nullptr;
    g_timelines.names[count - 1] = nullptr;
    return true;
}
