/*
 * Walks the running script calls and turns their positions into source lines. VM_WalkCallStack
 * hands each level to a visitor, which can ask CallStackLevel_Line for the line; VM_GetCallStack
 * does so to build one text for the whole stack.
 */
#include "script/debug/call_stack.h"

#include "foundation/containers/string_builder.h"
#include "foundation/containers/string_duplicate.h"
#include "script/debug/debug_info.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_frame.h"

void VM_WalkCallStack(CallStackVisitor visit, void* context, CallStackDamage damage) {
    for (const VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr; frame = frame->outer) {
        visit({VM_CodeName(frame->code), frame->currentPc, VM_CodeDebugInfo(frame->code), VM_CodeSource(frame->code), nullptr},
              context);
        const VMCallHeader* header = frame->header;
        for (int32_t i = 0; i < frame->nestedCalls && header != nullptr && header->code != nullptr; ++i) {
            if (!VM_IsCallHeader(header)) {
                // Stop leaves the whole walk, outer activations included, since the header's link
                // can no longer be relied on.
                if (damage == CallStackDamage::Stop) return;
                VM_StackCorrupted(header);
            }
            visit({VM_CodeName(header->code), header->pc, VM_CodeDebugInfo(header->code), VM_CodeSource(header->code), header},
                  context);
            header = VM_CallerHeader(header);
        }
    }
}

int32_t CallStackLevel_Line(const CallStackLevel& level) {
    if (level.debugInfo == nullptr) return -1;
    // The lookup takes the last debug entry at or before the pc, then maps its source position to
    // a line through a cached table.
    return DebugInfo_GetLine(DebugInfo_FindEntry(level.debugInfo, level.pc), level.source);
}

int32_t CallStackLevel_LineInPlace(const CallStackLevel& level) {
    if (level.debugInfo == nullptr) return -1;
    // This variant scans the source text anew instead of building that table, which costs time but
    // needs no memory.
    return DebugInfo_GetLineInPlace(DebugInfo_FindEntry(level.debugInfo, level.pc), level.source);
}

char* VM_GetCallStack() {
    CStringBuilder text;
    text.Printf("%s", "");
    VM_WalkCallStack(
        [](const CallStackLevel& level, void* context) {
            // Levels without debug information are printed as "NAME:-1".
            static_cast<CStringBuilder*>(context)->Printf("%s:%d\n", level.name != nullptr ? level.name : "",
                                                          CallStackLevel_Line(level));
        },
        &text);
    // The copy belongs to the caller, so the builder's own text can be freed right after.
    char* copy = String_Duplicate(text.text != nullptr ? text.text : "");
    text.Free();
    return copy;
}
