#include "script/vm/breakpoints.h"

#include "script/calls/code_entry.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

bool BreakpointsSuspended = false;

namespace {

Breakpoint g_table[BREAKPOINT_ENTRIES] = {};
bool g_reset = false;

void ResetOnce() {
    if (!g_reset) Breakpoints_Reset();
}

bool Used(const Breakpoint& entry) { return entry.address != BREAKPOINT_FREE && entry.address != nullptr; }

// Whether the address is the first word of an instruction of some loaded code's bytecode; its
// bytecode and instruction number when it is. The bytecode is pre-decoded for the answer (its
// original words are in place while the debugger edits the table).
bool FindInstruction(const uint8_t* address, const uint8_t** bytecode, int32_t* instruction) {
    for (CCode* code = CCode_ListHead(); code != nullptr; code = code->m_next) {
        VMBuffer* buffer = code->m_bytecode;
        if (buffer == nullptr || buffer->m_data == nullptr || address < buffer->m_data ||
            address >= buffer->m_data + buffer->m_size) {
            continue;
        }
        const auto offset = static_cast<int32_t>(address - buffer->m_data);
        if (offset % 4 != 0 || !VM_PredecodeBuffer(buffer, nullptr)) return false;
        *bytecode = buffer->m_data;
        *instruction = buffer->m_wordMap[offset / 4];
        return *instruction >= 0;
    }
    return false;
}

// The covered instruction's place in its bytecode's handler array, while one is built.
void SetHandler(const Breakpoint& entry, VMHandler handler) {
    if (VMHandler* handlers = VM_PredecodedHandlers(entry.bytecode)) handlers[entry.instruction] = handler;
}

// The fast loop runs no step that covers an armed breakpoint's instruction: the forms of every
// bytecode with a breakpoint are chosen again from its words whenever they change.
void ChooseFastForms() {
    for (const Breakpoint& entry : g_table) {
        if (!Used(entry)) continue;
        bool seen = false;
        for (const Breakpoint& earlier : g_table) {
            if (&earlier == &entry) break;
            seen = seen || (Used(earlier) && earlier.bytecode == entry.bytecode);
        }
        if (!seen) VM_ChooseFastOps(entry.bytecode);
    }
}

} // namespace

void Breakpoints_Reset() {
    g_reset = true;
    for (Breakpoint& entry : g_table) entry = Breakpoint{0, BREAKPOINT_FREE, 0, nullptr, nullptr, 0};
    g_VM.DebugPollCounter = 0;
}

const Breakpoint* Breakpoint_Find(const uint8_t* address) {
    ResetOnce();
    for (int32_t i = 0; i < BREAKPOINT_USABLE; ++i)
        if (Used(g_table[i]) && g_table[i].address == address) return &g_table[i];
    return nullptr;
}

uint32_t Breakpoint_CodeWord(const uint8_t* address) {
    const uint32_t word = VM_ReadWord(address);
    if (word != BREAKPOINT_WORD) return word;
    const Breakpoint* entry = Breakpoint_Find(address);
    return entry != nullptr ? entry->originalWord : word;
}

bool Breakpoint_Set(uint8_t* address, int32_t conditionLength, const uint8_t* condition) {
    if (Breakpoint_Find(address) != nullptr) return true;
    const uint8_t* bytecode = nullptr;
    int32_t instruction = -1;
    if (!FindInstruction(address, &bytecode, &instruction)) return false;
    for (int32_t i = 0; i < BREAKPOINT_USABLE; ++i) {
        if (Used(g_table[i])) continue;
        g_table[i] = Breakpoint{VM_ReadWord(address), address, conditionLength, condition, bytecode, instruction};
        return true;
    }
    return false;
}

void Breakpoint_Remove(uint8_t* address) {
    ResetOnce();
    for (int32_t i = 0; i < BREAKPOINT_USABLE; ++i) {
        Breakpoint& entry = g_table[i];
        if (!Used(entry) || entry.address != address) continue;
        // An armed one gives its instruction back first: nothing would ever restore it after.
        if (VM_ReadWord(address) == BREAKPOINT_WORD) {
            VM_WriteWord(address, entry.originalWord);
            SetHandler(entry, VM_ChooseHandler(entry.originalWord, address + 4));
        }
        const uint8_t* bytecode = entry.bytecode;
        entry = Breakpoint{0, BREAKPOINT_FREE, 0, nullptr, nullptr, 0};
        VM_ChooseFastOps(bytecode);
    }
}

void Breakpoints_RemoveAll() {
    ResetOnce();
    for (int32_t i = 0; i < BREAKPOINT_USABLE; ++i) {
        if (Used(g_table[i])) Breakpoint_Remove(g_table[i].address);
    }
}

void Breakpoints_RestoreOriginals() {
    ResetOnce();
    for (const Breakpoint& entry : g_table) {
        if (!Used(entry)) continue;
        VM_WriteWord(entry.address, entry.originalWord);
        SetHandler(entry, VM_ChooseHandler(entry.originalWord, entry.address + 4));
    }
    ChooseFastForms();
}

void Breakpoints_Arm() {
    ResetOnce();
    if (BreakpointsSuspended) return;
    for (const Breakpoint& entry : g_table) {
        if (!Used(entry)) continue;
        VM_WriteWord(entry.address, BREAKPOINT_WORD);
        SetHandler(entry, VM_HandlerTable[OP_BREAK & 0x1F]);
    }
    ChooseFastForms();
}
