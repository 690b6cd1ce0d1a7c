#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "rollback/state/member_orders.h"
#include "rollback/state/state_reuse.h"
#include "script/values/value.h"

class CInstance;
class CVObjectBase;
class ByteReader;

// The reader of one saved game state: rebuilds instance records, their variables and what they
// reach, sharing and cycles included. Instance indexes turn back into the ids of the blob's id
// list; an instance member whose instance does not exist yet is filled in at the end
// (`ResolveInstanceFixups`), by its holder and variable id or array index, so that no slot address
// is kept while maps grow.
//
// What lives is kept where the state holds the same: a string slot whose text is the saved one
// keeps its record, and, given what the state's RefIDs named when it was saved (`StateReuse`), an
// array or a struct the reader made that is still in its slot and holds what the state holds is
// kept as it is, its body only compared; whatever differs is made anew as without it. Members are
// found through the orders the saves keep for the objects, where those still hold.
//
// Nested arrays and structs are read, and compared for keeping, with work lists of the reader's
// own (each body read held on the temporary root stack while it is filled), so no nesting
// overflows the native stack and none is too deep to keep: a state that holds what lives costs a
// load no new object however deep it nests. The depth arguments set no limit.
//
// Every failure is a runtime error and a false result: the texts of malformed data, and "Rollback
// state ends before its last record" for a blob cut short; nothing is read past the blob's end.
class RollbackDeserializer {
public:
    // `ids` lists the saved instances in record order; an empty list takes indexes as ids.
    RollbackDeserializer(ByteReader& in, const int32_t* ids, int32_t count, const StateReuse& reuse = {});

    bool ReadInstance(CInstance* instance, bool assignObject);
    bool ReadVariable(CVObjectBase* object, int32_t depth);
    // `key` names the slot in its container: a variable id, or an index when `container` is an array.
    bool ReadValue(CVObjectBase* container, int32_t key, RValue* slot, int32_t depth);
    // The thing of a reference record: `found` receives an earlier or the owner's, else a new
    // one is stored in `slot` and `bodyFollows` is set.
    bool ReadReference(CVObjectBase* container, RValue* slot, int32_t objectKind, bool* bodyFollows);
    bool ReadObject(CVObjectBase* container, int32_t key, RValue* slot, int32_t depth);
    bool ResolveInstanceFixups();

private:
    // An array or object whose body is being read: `end` elements or members, `next` the next;
    // the members' slots through `members` where the saves keep the object's order.
    struct Open {
        CVObjectBase* container;
        bool isArray;
        int32_t next;
        int32_t end;
        MemberOrders::Cursor members;
    };

    void OpenBody(CVObjectBase* container, bool isArray, int32_t count);
    bool Drain(size_t base);
    // One variable (its id, then its value) into the object.
    bool ReadMember(CVObjectBase* object, MemberOrders::Cursor& members);
    // One value; an array or object with a body opens it instead of recursing.
    bool ReadOne(CVObjectBase* container, int32_t key, RValue* slot);
    bool OpenObject(CVObjectBase* container, int32_t key, RValue* slot);

    // Whether the array or struct in `slot` is the one the state's next RefID named when it was
    // saved and holds what the body that follows holds: then the body has been read past and the
    // RefID names it; else the reader is where it was.
    bool KeepLive(const RValue* slot, int32_t refId, int32_t objectKind);
    // A live array's elements or struct's members being compared with a body of the state.
    struct Compared {
        CVObjectBase* thing;
        bool isArray;
        int32_t next;
        int32_t count;
        int32_t previousId; // the last member id met
    };
    bool Matches(CVObjectBase* thing, bool isArray);
    // One live value against the one that follows; a body of its own that follows is opened, its
    // count compared, for the caller to compare (`body` filled; its count left as it was, 0,
    // otherwise).
    bool ValueMatches(const RValue* live, Compared* body);
    // Reads a body's count into `body`; false when it is not the live thing's.
    bool OpenCompared(CVObjectBase* thing, bool isArray, Compared* body);
    bool SameThing(const CVObjectBase* live, int32_t refId, int32_t objectKind) const;

    struct Fixup {
        CVObjectBase* container;
        int32_t key;
        int32_t id;
        int32_t objectIndex;
    };

    bool CutShort();

    ByteReader& m_in;
    std::vector<int32_t> m_ids;
    StateReuse m_reuse;
    // What each RefID names: the writer numbers them 0, 1, 2...; numbers out of that sequence
    // (from other writers or damaged data) go to the map.
    CVObjectBase* Thing(int32_t refId) const;
    void SetThing(int32_t refId, CVObjectBase* thing);
    std::vector<CVObjectBase*> m_things;
    std::unordered_map<int32_t, CVObjectBase*> m_otherThings;
    std::vector<Fixup> m_fixups;
    std::vector<Open> m_open;
    std::vector<Compared> m_compared;
    CInstance* m_owner = nullptr;
};

// The instances of a state's instance part, read into new instances that belong to no room (id 0),
// for the reports; they are held as roots and freed with the list.
class RollbackDetachedInstances {
public:
    RollbackDetachedInstances() = default;
    ~RollbackDetachedInstances();
    RollbackDetachedInstances(const RollbackDetachedInstances&) = delete;
    RollbackDetachedInstances& operator=(const RollbackDetachedInstances&) = delete;

    std::vector<CInstance*> instances;
};

// Reads the count and every record with an empty id list; instance members are not resolved.
bool Rollback_ReadInstancesDetached(ByteReader& in, RollbackDetachedInstances& out);
