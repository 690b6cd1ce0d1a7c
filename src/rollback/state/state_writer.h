#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "objects/instances/instance.h"
#include "rollback/state/member_orders.h"
#include "rollback/state/state_out.h"
#include "rollback/state/state_reuse.h"
#include "script/values/value.h"

class CVObjectBase;
class RefDynamicArrayOfRValue;

// The writer's working storage, which a caller that saves every frame keeps from save to save so
// that a save allocates nothing once the storage has grown to the game's size: the work list, the
// RefID table, the members' orders of the objects it wrote, and the blocks blobs are written into.
struct RollbackWriteScratch {
    // A container whose body is being written: an array's elements, or an object's members (a
    // range of `members`, whose count is patched at `countAt` once written).
    struct Open {
        const RefDynamicArrayOfRValue* array; // null for members
        size_t next;
        size_t end;
        size_t begin;
        size_t countAt;
    };
    std::vector<Open> open;
    std::vector<StateMember> members;
    // Array and object addresses to their RefIDs, open addressing; an entry belongs to the save
    // whose stamp it carries, so a save starts with none without clearing the table.
    struct RefEntry {
        const void* address;
        int32_t refId;
        uint32_t stamp;
    };
    std::vector<RefEntry> refIds;
    size_t refCount = 0;
    uint32_t stamp = 0;
    // The saved instances' ids with their indexes, sorted by id.
    std::vector<std::pair<int32_t, int32_t>> indexById;
    std::vector<CInstance*> kept;
    MemberOrders orders;

    // What each RefID of this save names, by RefID.
    std::vector<StateIdentity> identities;

    // Blocks for blobs: those the session gave back, for the next saves, and those lent out, each
    // with what its blob's RefIDs named (for the load that puts it back). The next save's block is
    // sized by the last blob.
    struct FreeBlock {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
        std::vector<StateIdentity> identities;
    };
    struct LentBlock {
        const uint8_t* bytes = nullptr;
        size_t capacity = 0;
        size_t size = 0;
        std::vector<StateIdentity> identities;
    };
    std::vector<FreeBlock> freeBlocks;
    std::vector<LentBlock> lentBlocks;
    size_t lastSize = 0;
};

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
    // `ids` lists the saved instances in record order; an instance's index is its position. The
    // scratch is the writer's working storage (a new one when none is given).
    RollbackSerializer(StateOut& out, const int32_t* ids, int32_t count, RollbackWriteScratch* scratch = nullptr);

    // The instance count before the records.
    void WriteCount(int32_t count) { m_out.Put(count); }
    bool WriteInstance(CInstance* instance);
    // The object's set members sorted by variable id; `count` receives how many were written.
    bool WriteVariables(CVObjectBase* object, int32_t depth, int32_t* count);
    bool WriteValue(const RValue* value, int32_t depth);
    // True when the thing at `address` was written before (or is the owner): no body follows.
    bool WriteReference(const CVObjectBase* address);
    bool WriteObject(const RValue* value, int32_t depth);
    bool WriteArray(RefDynamicArrayOfRValue* array, int32_t depth);

private:
    using Open = RollbackWriteScratch::Open;

    // Writes one value; an array or object with a body opens a container instead of recursing.
    bool WriteOne(const RValue* value);
    bool OpenArray(const RefDynamicArrayOfRValue* array);
    bool OpenObject(const RValue* value);
    void OpenMembers(const CVObjectBase* object, size_t countAt);
    // Writes the open containers above `base` to their ends.
    bool Drain(size_t base);

    // The RefID of an array or object, or -1 after entering it with the next one.
    int32_t RefIdOf(const CVObjectBase* address);
    // The index of a saved instance's id, or -1.
    int32_t IndexOf(int32_t id) const;

    StateOut& m_out;
    std::unique_ptr<RollbackWriteScratch> m_ownScratch;
    RollbackWriteScratch& m_scratch;
    int32_t m_nextRefId = 0;
    bool m_mapIds;
    CInstance* m_owner = nullptr;
};

// Whether a state holds the instance: a managed one that is live (neither destroyed, deactivated
// nor pending rollback destruction). The writer and the reference check use this one test, so
// that the check warns of exactly the references the writer turns into undefined.
inline bool Rollback_IsSavedInstance(const CInstance* instance) {
    return (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && Instance_IsLive(instance);
}
// The current room's instances a state holds, in room-list order, into `out`.
void Rollback_SavedInstances(std::vector<CInstance*>& out);

// Steps 2 and 3 of a state blob: the count and the records of the current room's active managed
// instances that are neither destroyed nor pending rollback destruction, in room-list order,
// written at `out`'s cursor. `ids` receives a new[] block of count + 1 s32 (the count, then each
// saved instance's id in record order) and `idsBytes` its size; the caller frees it with delete[]
// (it is the caller's as soon as the call starts, also when a runtime error ends the call).
// `scratch`, when given, is the writer's storage kept from save to save.
bool Rollback_WriteInstances(StateOut& out, int32_t** ids, int32_t* idsBytes, RollbackWriteScratch* scratch = nullptr);
// The same appended to a vector.
bool Rollback_WriteInstances(std::vector<uint8_t>& out, int32_t** ids, int32_t* idsBytes,
                             RollbackWriteScratch* scratch = nullptr);
