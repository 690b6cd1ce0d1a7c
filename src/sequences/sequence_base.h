#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// The common base of every collected object of the sequence family: sequences, their instances,
// tracks, keyframes and keys, evaluation nodes, curves, channels and points. Such an object is freed only by the collector. When it is found unreachable it first
// leaves the engine's shared tables on the main thread (`LeaveSharedTables`, run from the
// collector's notice or from a main-thread free); the release itself may run on the collector's
// thread, where it touches only the object's own memory.
//
// Change stamps: every construction and every change takes the next value of the family's change
// counter. An object answers whether anything at or below it changed since a stamp by refreshing
// its own stamp from its children at most once per counter value, so that evaluators rebuild
// cached data only when something they read has changed.
class CSequenceBaseClass : public CVObjectBase {
public:
    ~CSequenceBaseClass() override;

    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;
    void ClearWeakRefs() override;

    // Refreshes the stamp from the children; nothing for an object without children.
    virtual void UpdateChangeStamp() {}
    // Refreshes when the counter moved since the last refresh, then answers stamp < changeStamp.
    bool IsChangedSince(int32_t stamp);
    // The stamp takes the counter's value; the counter advances.
    void SetChanged();

    int32_t m_changeStamp;
    int32_t m_stampCheckedAt;

protected:
    // Enters the collector's object table in the generation new objects get (the oldest while the
    // package loads) and takes the next stamp.
    explicit CSequenceBaseClass(int32_t objectKind);
    // What the object leaves on the main thread before its release: nothing by default. A class
    // that leaves something asks for the collector's notice in its constructor
    // (`GC_WantDeathNotice`), which the collector otherwise spares objects without weak
    // references.
    virtual void LeaveSharedTables() {}
};

// A change that no one object's stamp stands for (a list emptied, a sequence leaving the table):
// the counter advances, so that what was cached against it is looked at again.
void SequenceFamily_Changed();

// Queues a child of the family for marking (the call a `Mark` override makes per reference).
inline void SequenceObject_QueueMark(CVObjectBase* child) {
    if (child != nullptr) child->QueueMark(false);
}
