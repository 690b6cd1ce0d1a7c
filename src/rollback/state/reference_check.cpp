/*
 * Warns about references from persistent instances to instances that a saved state would not hold.
 * Rollback_CheckStateReferences gathers the saved instances, records their ids and walks the
 * members of the persistent ones. Walk goes depth first over a stack of CheckFrame, and
 * OpenContainer either supplies the next frame or handles the value as a leaf. One ReferenceCheck
 * is shared by all the walks, so it carries the visited containers from one instance to the next.
 */
#include "rollback/state/reference_check.h"

#include <utility>

#include "foundation/text/console.h"
#include "objects/instances/instance.h"
#include "rollback/state/state_members.h"
#include "rollback/state/state_writer.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"

namespace {

// One container being walked: its members (variable id and value) and the next one to visit.
// The walk keeps its own stack, so that no nesting a script can build overflows the native one.
struct CheckFrame {
    // Pointers into the containers themselves, not copies: they hold only while the walk leaves
    // those containers unchanged.
    std::vector<std::pair<int32_t, const RValue*>> members;
    size_t next = 0;
};

// The frame of a container not walked before; false for one already walked (or none).
bool OpenContainer(ReferenceCheck& check, int32_t variableId, const RValue* value, CheckFrame* frame) {
    // Marking a container as visited when it is opened, before its members are walked, is what
    // stops a cycle: an array holding itself is refused the second time.
    switch (RValue_Kind(value)) {
    case KIND_ARRAY: {
        const auto* array = static_cast<const RefDynamicArrayOfRValue*>(value->ptr);
        if (array == nullptr || !check.visited.insert(array).second) return false;
        // Elements take the id of the variable the array was reached through, so a warning about a
        // nested element can still name a variable.
        for (int32_t i = 0; i < array->m_length; ++i) frame->members.emplace_back(variableId, &array->m_items[i]);
        return true;
    }
    case KIND_OBJECT: {
        const auto* object = static_cast<const CVObjectBase*>(value->ptr);
        if (object == nullptr || object->m_kind == OBJECT_KIND_INSTANCE || !check.visited.insert(object).second)
            return false;
        Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* member) { frame->members.emplace_back(id, member); });
        return true;
    }
    case KIND_REF: {
        // References are not put in visited, so two variables holding the same missing id give two
        // warnings.
        if (check.instanceIds.count(static_cast<int32_t>(value->i64)) == 0) {
            const char* name = Variable_GetName(0, variableId);
            OutputConsole->Output("Warning! Object referenced in variable '%s' does not exist in the current room. "
                                  "Likely caused by creating the object in a different room. This reference will "
                                  "be replaced with 'undefined' in Rollback state.\n",
                                  name != nullptr ? name : "");
        }
        return false;
    }
    default:
        return false;
    }
}

void Walk(ReferenceCheck& check, CheckFrame first) {
    std::vector<CheckFrame> stack;
    stack.push_back(std::move(first));
    while (!stack.empty()) {
        CheckFrame& top = stack.back();
        // Also covers an empty container, whose frame is popped on the next turn.
        if (top.next == top.members.size()) {
            stack.pop_back();
            continue;
        }
        // The pair is copied and next advanced before the push below, which may move the stack's
        // storage and leave top dangling.
        const auto [id, value] = top.members[top.next++];
        CheckFrame inner;
        if (OpenContainer(check, id, value, &inner)) stack.push_back(std::move(inner));
    }
}

} // namespace

// Takes the ids of all the instances given, not just persistent ones, since a persistent instance
// may refer to any of them.
ReferenceCheck ReferenceCheck_Init(const std::vector<CInstance*>& instances) {
    ReferenceCheck check;
    for (const CInstance* instance : instances) check.instanceIds.insert(instance->i_id);
    return check;
}

void ReferenceCheck_WalkInstance(ReferenceCheck& check, CInstance* instance) {
    ReferenceCheck_WalkMembers(check, instance);
}

// The starting object is opened here directly because OpenContainer refuses instances.
void ReferenceCheck_WalkMembers(ReferenceCheck& check, const CVObjectBase* object) {
    CheckFrame frame;
    Rollback_ForEachSetMember(object, [&](int32_t id, const RValue* member) { frame.members.emplace_back(id, member); });
    Walk(check, std::move(frame));
}

void Rollback_CheckStateReferences() {
    std::vector<CInstance*> live;
    Rollback_SavedInstances(live);
    // A struct shared by two persistent instances is walked for the first only, so its references
    // are reported once.
    ReferenceCheck check = ReferenceCheck_Init(live);
    for (CInstance* instance : live)
        if ((instance->m_instanceFlags & INSTANCE_PERSISTENT) != 0) ReferenceCheck_WalkInstance(check, instance);
}
