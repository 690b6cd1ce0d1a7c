/*
 * Resolves a value to a method object and runs it by one of two routes: a direct call of the
 * compiled routine, or Call_ScriptRef, which needs the arguments as one contiguous array.
 * ArgumentCopies builds that array from the pointers and ties its release to the scope.
 */
#include "script/calls/call_method.h"

#include "foundation/memory/memory_manager.h"
#include "script/errors/runtime_error.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"

namespace {

// Copies of the arguments, released and freed when the call ends.
class ArgumentCopies {
public:
    // Up to 8 values use the inline array, 9 or more a heap block. A negative count becomes 0, so
    // neither loop runs.
    ArgumentCopies(int32_t count, RValue** arguments) : m_count(count > 0 ? count : 0) {
        m_values = m_count <= kInline ? m_inline
                                      : static_cast<RValue*>(MEMORY_ALLOC(sizeof(RValue) * static_cast<size_t>(m_count)));
        for (int32_t i = 0; i < m_count; ++i) {
            // Heap slots start as raw memory, so each is made a valid value before it is assigned
            // to.
            RValue_InitUndefined(&m_values[i]);
            RValue_Assign(&m_values[i], arguments[i]);
        }
    }
    ~ArgumentCopies() {
        for (int32_t i = 0; i < m_count; ++i) RValue_SetUndefined(&m_values[i]);
        if (m_values != m_inline) MemoryManager_Free(m_values);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    RValue* Values() { return m_values; }

private:
    static constexpr int32_t kInline = 8;
    int32_t m_count;
    RValue m_inline[kInline];
    RValue* m_values;
};

} // namespace

void Call_Method(CVObjectBase* self, CVObjectBase* other, RValue* result, int32_t argumentCount, RValue* function,
                 RValue** arguments) {
    // Resolving works on a local copy, so a number turned into a method value does not overwrite
    // the caller's `function`.
    RValue callee = *function;
    Method_FromCallValue(&callee);
    if (RValue_Kind(&callee) != KIND_OBJECT || callee.obj == nullptr || callee.obj->m_kind != OBJECT_KIND_METHOD) {
        ReportRuntimeError("argument is not a method, unable to call");
        return;
    }
    auto* method = static_cast<CScriptRef*>(callee.obj);
    // A rejected value has already returned, leaving `result` as it was.
    RValue_SetUndefined(result);
    if (argumentCount < 0) argumentCount = 0;
    if (method->m_compiled != nullptr) {
        // A bound self that is an object replaces the caller's self; Call_ScriptRef does the same
        // on the other route.
        CVObjectBase* target = RValue_Kind(&method->m_boundSelf) == KIND_OBJECT ? method->m_boundSelf.obj : self;
        method->m_compiled(target, other, result, argumentCount, arguments);
        return;
    }
    ArgumentCopies copies(argumentCount, arguments);
    Call_ScriptRef(self, other, result, method, argumentCount, copies.Values());
}
