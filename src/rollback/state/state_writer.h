#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "objects/instances/instance.h"
#include "script/values/value.h"

class CVObjectBase;
class RefDynamicArrayOfRValue;

// The writer of one saved game state: the instance records of the current room's managed
// instances, each with its variables and whatever structs, arrays, methods and instances they
// reach. Arrays and structs are numbered on first sight, so sharing and cycles survive the trip;
// instances are written as their index in the blob's id list. Nested arrays and structs are
// written with a work list of the writer's own, so no nesting a script can build overflows the
// native stack; the depth arguments count nesting for the caller and set no limit.
//
// Every failure is a runtime error (a value that cannot be stored) and a false result; with
// errors captured the report returns and the save ends with false.
class RollbackSerializer {
public:
    // `ids` lists the saved instances in record order; an instance's index is its position.
    RollbackSerializer(std::vector<uint8_t>& out, const int32_t* ids, int32_t count);

    bool WriteInstance(CInstance* instance);
    // The object's set members sorted by variable id; `count` receives how many were written.
    bool WriteVariables(CVObjectBase* object, int32_t depth, int32_t* count);
    bool WriteValue(const RValue* value, int32_t depth);
    // True when the thing at `address` was written before (or is the owner): no body follows.
    bool WriteReference(const void* address);
    bool WriteObject(const RValue* value, int32_t depth);
    bool WriteArray(RefDynamicArrayOfRValue* array, int32_t depth);

private:
    // A container whose body is being written: an array's elements, or an object's members (a
    // range of `m_members`, whose count is patched at `countAt` once written).
    struct Open {
        const RefDynamicArrayOfRValue* array; // null for members
        size_t next;
        size_t end;
        size_t begin;
        size_t countAt;
    };

    // Writes one value; an array or object with a body opens a container instead of recursing.
    bool WriteOne(const RValue* value);
    bool OpenArray(const RefDynamicArrayOfRValue* array);
    bool OpenObject(const RValue* value);
    void OpenMembers(const CVObjectBase* object, size_t countAt);
    // Writes the open containers above `base` to their ends.
    bool Drain(size_t base);

    std::vector<uint8_t>& m_out;
    std::unordered_map<const void*, int32_t> m_refIds;
    int32_t m_nextRefId = 0;
    std::unordered_map<int32_t, int32_t> m_indexById;
    bool m_mapIds;
    CInstance* m_owner = nullptr;
    std::vector<Open> m_open;
    std::vector<std::pair<int32_t, const RValue*>> m_members;
};

// Whether a state holds the instance: a managed one that is live (neither destroyed, deactivated
// nor pending rollback destruction). The writer and the reference check use this one test, so
// that the check warns of exactly the references the writer turns into undefined.
inline bool Rollback_IsSavedInstance(const CInstance* instance) {
    return (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && Instance_IsLive(instance);
}
// The current room's instances a state holds, in room-list order.
std::vector<CInstance*> Rollback_SavedInstances();

// Steps 2 and 3 of a state blob: the count and the records of the current room's active managed
// instances that are neither destroyed nor pending rollback destruction, in room-list order,
// appended to `out`. `ids` receives a new[] block of count + 1 s32 (the count, then each saved
// instance's id in record order) and `idsBytes` its size; the caller frees it with delete[] (it is the caller's as soon as the call
// starts, also when a runtime error ends the call).
bool Rollback_WriteInstances(std::vector<uint8_t>& out, int32_t** ids, int32_t* idsBytes);
