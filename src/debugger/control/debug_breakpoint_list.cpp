#include "debugger/control/debug_breakpoint_list.h"

#include <cstdint>

#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "foundation/run/run_settings.h"
#include "script/vm/breakpoints.h"

void Debug_SetBreakpoints(DebugRequest& request) {
    DebugLinkState& link = DebugLink();
    const bool withConditions = RunSettings_NewPackageFormat();
    const uint32_t count = request.U32();
    // Each entry takes at least 12 bytes, so the count cannot outrun the request.
    for (uint32_t i = 0; i < count && request.Remaining() >= 12; ++i) {
        auto* address = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(request.U64()));
        const bool set = request.U32() != 0;
        std::vector<uint8_t> condition;
        if (withConditions) {
            const uint32_t size = request.U32();
            condition = request.Bytes(size);
        }
        if (!set) {
            Breakpoint_Remove(address);
            link.conditions.erase(address);
            continue;
        }
        if (Breakpoint_Find(address) != nullptr) continue;
        // The entry points at the kept bytes, which stay where they are until it is removed.
        std::vector<uint8_t>& kept = link.conditions[address];
        kept = std::move(condition);
        if (!Breakpoint_Set(address, static_cast<int32_t>(kept.size()), kept.empty() ? nullptr : kept.data())) {
            link.conditions.erase(address);
        }
    }
    link.breakpointsReceived = true;
}

void Debug_ForgetBreakpointConditions() { DebugLink().conditions.clear(); }
