#pragma once

#include <cstdint>

#include "script/script_hooks.h"

// A test's own answers to what breakpoints ask of the debugger (a condition's value, the pause),
// installed for the scope; the record installed before is put back after.
class ScopedBreakpointDebugger {
public:
    ScopedBreakpointDebugger(bool (*evaluate)(const uint8_t*, int32_t, RValue*), bool (*wait)())
        : m_saved(ScriptHooks_Get().breakpoints), m_hooks{evaluate, wait, nullptr} {
        ScriptHooks_SetBreakpointDebugger(&m_hooks);
    }
    ~ScopedBreakpointDebugger() { ScriptHooks_SetBreakpointDebugger(m_saved); }
    ScopedBreakpointDebugger(const ScopedBreakpointDebugger&) = delete;
    ScopedBreakpointDebugger& operator=(const ScopedBreakpointDebugger&) = delete;

private:
    const BreakpointDebugger* m_saved;
    BreakpointDebugger m_hooks;
};
