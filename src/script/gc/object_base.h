#pragma once

#include <cstdint>

#include "script/gc/property_map.h"
#include "script/values/value.h"

class CWeakRef;
struct DeferredReleaseList;

// What an object is, for the collector's recycling lists and the code that treats kinds apart.
enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,   // plain structs, the global object, "Locals" objects, prototypes
    OBJECT_KIND_INSTANCE = 1, // game instances
    OBJECT_KIND_ACCESSOR = 2, // accessor pairs: inline values 0 and 1 hold getter and setter
    OBJECT_KIND_METHOD = 3,   // method and function values
    OBJECT_KIND_PROPERTY = 4, // native properties
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7, // object containers and the engine proxies
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIM_CURVE = 11,
    OBJECT_KIND_ANIM_CURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINE_SLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
};
constexpr int32_t OBJECT_KIND_COUNT = 23;

// Object flags.
constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1; // the member setters only write while it is set
constexpr uint32_t OBJECT_FLAG_DISPOSED = 2;   // the dispose routine has run
constexpr uint32_t OBJECT_FLAG_QUEUED = 0x10;  // on the collector's mark queue

// The object model's three hooks, found through the prototype chain and called with the object.
using GetOwnPropertyHook = void (*)(CVObjectBase* object, RValue* out, const char* name);
using DeletePropertyHook = void (*)(CVObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyHook = int32_t (*)(CVObjectBase* object, const char* name, RValue* value, bool throwFlag);

// The root of the object family: the deleting destructor and the two member lookups.
class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
    virtual RValue* GetOrCreate(int32_t id) = 0;
    virtual RValue* GetOwnForWrite(int32_t id) = 0;

protected:
    CInstanceBase() = default;
    CInstanceBase(const CInstanceBase&) = delete;
    CInstanceBase& operator=(const CInstanceBase&) = delete;
};

// Every object script code can hold. Members are values keyed by member id, found in the inline
// array when the object has one and through the property map otherwise. Objects are entered in
// the collector's object table by their class constructor (or `CreateObjectOfKind`) and freed only
// by the collector.
class CVObjectBase : public CInstanceBase {
public:
    // Links, hooks, map and lists cleared; inline capacity and count = the given count (the array
    // itself is not allocated here); extensible; not yet in the object table.
    CVObjectBase(uint32_t inlineCount, uint32_t defaultSlotKind);
    ~CVObjectBase() override;

    // Slot 1: the own slot, else the prototype's own slot (one level), else a new own slot; a native
    // property found there is read instead, into a scratch value.
    RValue* GetOrCreate(int32_t id) override;
    // Slot 2: the own slot, else a new own slot that copies the prototype's value when it has one.
    RValue* GetOwnForWrite(int32_t id) override;
    // Slots 3 to 5: marking.
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkSelf(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkChildren(uint32_t* bitmap, int32_t bitCount);
    // Slot 6: weak references cleared and members freed; the record stays (derived classes delete).
    virtual void Free(bool keepMap);
    // Slot 7: members freed on the collector thread, strings and arrays deferred to the list.
    virtual void FreeOnGCThread(bool keepMap, DeferredReleaseList* list);
    // Slot 8: the weak references to this object lose their target.
    virtual void ClearWeakRefs();
    // Slot 9: the "@@Dispose@@" member while the game runs, else unset.
    virtual RValue* GetDispose(RValue* out);

    // Member slots: `GetSlot` through the inline array when the object has one, else the map
    // (made when missing), creating a missing slot of the default kind; `GetMapSlot` always through
    // the map; `FindSlot` creates nothing but the map.
    RValue* GetSlot(int32_t id);
    RValue* GetMapSlot(int32_t id);
    RValue* FindSlot(int32_t id);
    // The own map's slot for id, or null; nothing is created.
    RValue* LookupMapSlot(int32_t id) const;

    void FreeMembers(bool keepMap, DeferredReleaseList* list);
    void AddWeakRef(CWeakRef* weakRef);
    void RemoveWeakRef(CWeakRef* weakRef);
    void QueueMark(bool force);

    // Member setters: nothing happens unless the object is extensible.
    void SetMemberString(const char* name, const char* text, uint32_t attributes);
    void SetMemberValue(const char* name, const RValue* value, uint32_t attributes);
    void SetMemberInt(const char* name, int64_t value, uint32_t attributes);
    void SetMemberReal(const char* name, double value, uint32_t attributes);
    void SetMemberObject(const char* name, CVObjectBase* value, uint32_t attributes);
    void SetMemberPtr(const char* name, void* value, uint32_t attributes);
    void SetMemberInt64(const char* name, int64_t value, uint32_t attributes);
    void SetMemberBool(const char* name, bool value, uint32_t attributes);
    void SetMemberNull(const char* name, uint32_t attributes);

    // The member's slot, adding the name as a variable when it is new.
    RValue* GetMemberByName(const char* name);
    // Null when the name was never given an id; else the member's slot, created when missing.
    RValue* FindMemberByName(const char* name);
    bool HasMember(const char* name);

    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // The element write of an element store (script/structs/object_elements.cpp): the inline array grows
    // to reach the index (to 1.5 times its capacity at least; new values unset), the count covers
    // it (unset values on the way become undefined), and the slot takes a copy of the value with
    // attributes 6. Answers true.
    bool SetElement(int32_t index, const RValue* value);

    // The variable write of compiled code on this object (script/calls/variable_access.cpp): an
    // instance's built-in variable through its setter, a native property of the prototype through
    // its setter, else the own slot (made when missing) at the array index. False when nothing
    // could be written.
    bool SetVariable(int32_t id, int32_t arrayIndex, RValue* value);

    RValue* m_inlineValues;
    CVObjectBase* m_recycleNext;
    CVObjectBase* m_scope; // while recycled: the previous object on the recycling list
    CVObjectBase* m_prototype;
    const char* m_className;
    GetOwnPropertyHook m_getOwnProperty;
    DeletePropertyHook m_deleteProperty;
    DefineOwnPropertyHook m_defineOwnProperty;
    PropertyMap* m_propertyMap;
    CWeakRef** m_weakRefs;
    uint32_t m_weakRefCount;
    uint32_t m_inlineCount;
    uint32_t m_flags;
    uint32_t m_inlineCapacity;
    int32_t m_visit;
    uint32_t m_markStamp;
    int32_t m_generation;
    uint32_t m_birthCycle;
    int32_t m_tableSlot;
    uint32_t m_defaultSlotKind;
    // Last, at byte 128: the kind is read with a derived record's first fields (every instance
    // walk and every interpreter access to self asks it), and there they share a cache line.
    int32_t m_kind;

private:
    RValue* NewMapSlot(int32_t id);
    RValue* MemberSlotForWrite(const char* name);
};
