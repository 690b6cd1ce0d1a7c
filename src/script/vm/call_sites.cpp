#include "script/vm/call_sites.h"

#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/package/package_data.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// The script a call by index (its word `word` at `at`) names, and the code a quick call of it may
// be made of, as far as the code alone decides (VM_QuickCallee); `settled` false where that code is
// not prepared yet (the handler prepares it), so that the call's site is found out again.
CCode* QuickCalleeOf(uint32_t word, const uint8_t* at, bool* settled) {
    const auto count = static_cast<int32_t>(word & 0xFFFF);
    const auto script = static_cast<int32_t>(VM_ReadWord(at + 4)) - FUNCTION_SCRIPT_BASE;
    const CScript* named = Script_GetScript(script);
    CCode* const callee = VM_QuickCallee(named, count);
    *settled = callee != nullptr || named == nullptr || named->m_code == nullptr || named->m_code->m_bytecode == nullptr ||
               named->m_code->m_bytecode->m_stackDepth >= 0;
    return callee;
}

} // namespace

// (The fast loop's call (vm_execute.h); a traced or profiled call is the handler's, with a room no
// stack has, so that the one test of the room sends it there.)
[[gnu::noinline]] void VM_LearnCallSite(const VMBuffer* buffer, intptr_t index, uint32_t word, const uint8_t* at) {
    VMRegisterStep& site = buffer->m_registerSteps[index];
    bool settled = true;
    CCode* callee = QuickCalleeOf(word, at, &settled);
    if (VM_ScriptTrace() || VM_ProfilingCalls()) callee = nullptr;
    const VMQuickCallFacts facts = VM_QuickCallFactsOf(callee);
    site.callee = callee;
    site.calleeWay = facts.way;
    site.calleeAt = facts.at;
    if (facts.way == kQuickCallSlotLocals) {
        site.calleeSlotTopLimit = facts.slotTopLimit;
        site.calleeLocalsLimit = facts.localsLimit;
    }
    // The step of its arguments, where it writes them all, goes on in the plain call where the
    // callee makes a short call or a slot call with its locals' slots and writes none of them
    // (FAST_CALL_SCRIPT_PLAIN, FAST_CALL_SCRIPT_SLOT_PLAIN).
    if (site.argumentsIndex >= 0) {
        const bool plain = callee != nullptr && callee->m_bytecode->m_keepsArguments;
        buffer->m_registerSteps[site.argumentsIndex].callForm =
            plain && site.calleeWay == kQuickCallShort        ? FAST_CALL_SCRIPT_PLAIN
            : plain && site.calleeWay == kQuickCallSlotLocals ? FAST_CALL_SCRIPT_SLOT_PLAIN
                                                                  : FAST_CALL_SCRIPT;
    }
    // A callee not prepared yet (the handler prepares it) is found out again at the next call.
    if (!settled) return;
    site.calleeStamp = g_VM.CallStamp;
}

CCode* VM_QuickCalleeWhileProfiling(uint32_t word, const uint8_t* at, bool* settled) {
    CCode* const callee = QuickCalleeOf(word, at, settled);
    return VM_ScriptTrace() ? nullptr : callee;
}
