/*
 * Registers the family's objects with the collector, takes them out again on release, and keeps
 * the change stamps that tell evaluators when cached data is stale. The stamps come from one
 * shared counter.
 */
#include "sequences/sequence_base.h"

#include "script/gc/collector.h"
#include "sequences/sequences_state.h"

CSequenceBaseClass::CSequenceBaseClass(int32_t objectKind) : CVObjectBase(0, KIND_UNSET) {
    GC_EnterNewObject(this, objectKind);
    m_changeStamp = m_stampCheckedAt = g_Sequences.changeCounter++;
}

CSequenceBaseClass::~CSequenceBaseClass() {
    // Only an object deleted outside a collection is still listed.
    if (m_tableSlot >= 0) {
        GC_RemoveFromGenerations(this);
        GC_RemoveFromObjectTable(this);
    }
}

void CSequenceBaseClass::Free(bool keepMap) {
    CVObjectBase::ClearWeakRefs();
    LeaveSharedTables();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    // The shared tables were already left in ClearWeakRefs, on the main thread.
    FreeMembers(keepMap, list);
    delete this;
}

void CSequenceBaseClass::ClearWeakRefs() {
    LeaveSharedTables();
    CVObjectBase::ClearWeakRefs();
}

// A childless object made at counter 5 has stamp 5, so asking since 5 gives false; if SetChanged
// comes next it stores 6, and the same question gives true.
bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
    if (m_stampCheckedAt < g_Sequences.changeCounter) {
        UpdateChangeStamp();
        m_stampCheckedAt = g_Sequences.changeCounter;
    }
    return stamp < m_changeStamp;
}

void CSequenceBaseClass::SetChanged() { m_changeStamp = g_Sequences.changeCounter++; }

void SequenceFamily_Changed() { ++g_Sequences.changeCounter; }
