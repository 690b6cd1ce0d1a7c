/*
 * Registers each new nine-slice object with the collector; both ways of freeing it release its
 * members before deleting it.
 */
#include "assets/nine_slice.h"

#include "script/gc/collector.h"

CNineSliceData::CNineSliceData() : CVObjectBase(0, KIND_UNSET) { GC_EnterNewObject(this, OBJECT_KIND_NINE_SLICE); }

void CNineSliceData::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void CNineSliceData::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}
