/*
 * Hands the engine's requests to run code to the interpreter. Code_ExecuteChecked and Code_Execute
 * both end in Code_ExecuteWithArguments, which tests the switch and the code before it calls
 * VM_Execute. Each path that returns gives true, so the result does not tell whether anything ran.
 */
#include "script/calls/code_execute.h"

#include "script/calls/code_entry.h"
#include "script/errors/runtime_error.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"

namespace {

bool g_executionOn = true;

} // namespace

bool Code_ExecuteWithArguments(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result,
                               int32_t argumentCount, RValue* arguments) {
    // An error left pending by earlier code belongs to that code: this run starts clean.
    ErrorPendingFlag = false;
    if (!g_executionOn || code == nullptr) return true;
    // m_kind is the constructor's `kind` plus 1, so only codes built with kind 0 or 1 run.
    if ((code->m_kind == 1 || code->m_kind == 2) && code->m_bytecode != nullptr && code->m_bytecode->m_size > 0) {
        VM_Execute(code, self, other, result, nullptr, argumentCount, arguments);
    }
    return true;
}

bool Code_Execute(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result, bool) {
    return Code_ExecuteWithArguments(self, other, code, result, VM_CurrentArgumentCount(), VM_CurrentArguments());
}

bool Code_ExecuteChecked(CVObjectBase* self, CVObjectBase* other, CCode* code, RValue* result, bool flag) {
    return Code_Execute(self, other, code, result, flag);
}

void Code_SetExecution(bool on) { g_executionOn = on; }
bool Code_ExecutionOn() { return g_executionOn; }
