#pragma once

#include <cstdint>

#include "script/gc/object_base.h"
#include "script/values/value.h"

// Data structures are plain engine records, yet they hold values that may reference collectable
// objects (arrays, structs, instances, accessors). A structure that ever stores such a value gets a
// collector proxy: a collectable object kept in the global root container while the structure
// exists, whose marking marks every value the structure holds. The proxy is also the container
// that the write barrier sees while values are copied into the structure.
class DS_GCProxy final : public CVObjectBase {
public:
    DS_GCProxy(int32_t dsKind, void* structure);
    ~DS_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    int32_t m_dsKind; // the structure's kind, -1 once detached
    void* m_structure;
};

// Cuts the proxy from its structure: it marks nothing more and leaves the global root container,
// so a later collection frees it. The holder is set to null; a null holder does nothing.
void DS_GCProxy_Detach(DS_GCProxy** holder);

// The store rule of every structure. When a value about to be stored can hold a collectable object
// (`needed`), the structure gets its proxy if it has none, and the proxy is the top of the
// temporary root stack for the life of the scope, so the copies pass the write barrier with it.
class DsStoreScope {
public:
    DsStoreScope(DS_GCProxy** holder, int32_t dsKind, void* structure, bool needed);
    ~DsStoreScope();
    DsStoreScope(const DsStoreScope&) = delete;
    DsStoreScope& operator=(const DsStoreScope&) = delete;

private:
    bool m_pushed;
};

// The store rule for values moved into a structure whole (a text read): the structure gets its proxy
// when one of them can hold a collectable object, and each such value passes the write barrier
// with the proxy as its container.
void DS_GCProxy_AdoptValues(DS_GCProxy** holder, int32_t dsKind, void* structure, const RValue* values,
                            int64_t count);

// Calls the visitor with every value that a structure of the kind holds: a map's keys and values in
// iteration order, a list's elements, a stack's items, every slot of a queue (dequeued ones too), a
// grid's cells, and every value and priority slot of a priority queue.
using DsHeldValueVisitor = void (*)(const RValue* value, void* context);
void DS_ForEachHeldValue(int32_t dsKind, const void* structure, DsHeldValueVisitor visit, void* context);

// The collector's full-marking walk: under "DsMutex", marks (`MarkSelf`) the object of every held
// array, struct and accessor value of every structure of the six pools, in the order maps, lists,
// stacks, queues, grids, priority queues.
void DS_MarkHeldValues(uint32_t* bitmap, int32_t bitCount);
