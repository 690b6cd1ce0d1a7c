/*
 * Turns a buffer's bytecode into one handler pointer per instruction plus a map from each 4-byte
 * word to its instruction's index. Build counts and bounds-checks the instructions, fills both
 * arrays, then checks branches against the finished map. The result is cached by bytecode address,
 * so buffers over the same bytes share one pair of arrays with a holder count. ReleasePredecoded
 * gives up a buffer's share, and it finds the entry through m_data, so that pointer must stay
 * unchanged until then.
 */
#include "script/vm/vm_predecode.h"

#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "script/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/vm/instruction.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_handlers.h"

namespace {

// The arrays built for one bytecode address, and how many buffers hold them.
struct Predecoded {
    VMHandler* handlers;
    // Indexed by byte offset / 4: the instruction's index at its first word, -1 at its operand
    // words.
    int32_t* wordMap;
    int32_t size;
    int32_t holders;
};

struct AddressTraits {
    // Truncation can give two addresses the same hash, so Equals compares the full pointers.
    static uint32_t Hash(const uint8_t* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) + 1u; }
    static bool Equals(const uint8_t* a, const uint8_t* b) { return a == b; }
};

using PredecodeCache = CProbeHashMap<const uint8_t*, Predecoded*, AddressTraits>;

PredecodeCache& Cache() {
    // Never deleted, so a buffer released during program exit still finds a live cache.
    static PredecodeCache* cache = new PredecodeCache(8);
    return *cache;
}

bool IsBranch(uint32_t word) {
    switch (VM_Slot(word)) {
    case OP_B & 0x1F:
    case OP_BT & 0x1F:
    case OP_BF & 0x1F:
    case OP_PUSHENV & 0x1F:
        return true;
    case OP_POPENV & 0x1F:
        return ((word >> 16) & 0xFF) != 0xF0; // the leaving form has no branch
    default:
        return false;
    }
}

} // namespace

// Picks a specialised handler where the word, or the operand after it, already settles the case;
// the rest take the table entry for their slot. `operand` may point past the end of the code, so
// it is read only once VM_HasOperand has confirmed it.
VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t slot = VM_Slot(word);
    if (slot == (OP_POP & 0x1F) && VM_HasOperand(word) && VM_FirstType(word) == VMT_VARIABLE &&
        VM_SecondType(word) == VMT_VARIABLE && VM_Immediate(word) == SELECTOR_LOCAL) {
        return DoPopToLocal;
    }
    if (slot == (OP_CONV & 0x1F) && VM_Subcode(word) == 0 && ((word >> 16) & 0xFF) == 0x52) return DoConvInt32ToVariable;
    if (slot == (OP_CALL & 0x1F) && VM_FirstType(word) == VMT_INT32 && VM_HasOperand(word)) {
        const auto index = static_cast<int32_t>(VM_ReadWord(operand));
        if (index >= FUNCTION_SCRIPT_BASE && index <= FUNCTION_EXTENSION_BASE && index != FUNCTION_SCRIPT_FROM_STACK)
            return VM_CallScriptDirect;
        // FUNCTION_SCRIPT_FROM_STACK and indexes above FUNCTION_EXTENSION_BASE match neither test
        // and fall through to the table.
        if (index < FUNCTION_SCRIPT_BASE) return VM_CallBuiltin;
    }
    return VM_HandlerTable[slot];
}

namespace {

void Fail(PredecodeFault* fault, PredecodeFault::Kind kind, int32_t offset) {
    if (fault != nullptr) *fault = PredecodeFault{kind, offset};
}

// Counts the instructions, checking that each lies within the bytecode; -1 when one does not.
int32_t CountInstructions(const uint8_t* code, int32_t size, PredecodeFault* fault) {
    int32_t count = 0;
    for (int32_t at = 0; at < size; ++count) {
        // Reading the word needs four bytes: with size 10 and two 4-byte instructions, the 2 bytes
        // left at offset 8 fail here.
        if (size - at < 4) {
            Fail(fault, PredecodeFault::INSTRUCTION_OVERRUNS, at);
            return -1;
        }
        const uint32_t length = VM_InstructionLength(VM_ReadWord(code + at));
        if (length > static_cast<uint32_t>(size - at)) {
            Fail(fault, PredecodeFault::INSTRUCTION_OVERRUNS, at);
            return -1;
        }
        at += static_cast<int32_t>(length);
    }
    return count;
}

// Every branch must land on the first word of an instruction or on the end of the code.
bool CheckBranches(const uint8_t* code, int32_t size, const int32_t* wordMap, PredecodeFault* fault) {
    for (int32_t at = 0; at < size;) {
        const uint32_t word = VM_ReadWord(code + at);
        if (IsBranch(word)) {
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(at), word);
            if (target < 0 || target > size) {
                Fail(fault, PredecodeFault::BRANCH_OUTSIDE, at);
                return false;
            }
            // The range test above keeps this index inside the map; -1 marks an operand word.
            if (target < size && wordMap[target / 4] < 0) {
                Fail(fault, PredecodeFault::BRANCH_INTO_OPERAND, at);
                return false;
            }
        }
        at += static_cast<int32_t>(VM_InstructionLength(word));
    }
    return true;
}

Predecoded* Build(const uint8_t* code, int32_t size, PredecodeFault* fault) {
    const int32_t count = CountInstructions(code, size, fault);
    if (count < 0) return nullptr;
    const int32_t words = size / 4;
    // The extra zeroed entry leaves a null handler after the last instruction.
    auto* handlers = static_cast<VMHandler*>(MEMORY_ALLOC_ZERO(sizeof(VMHandler) * static_cast<size_t>(count + 1)));
    auto* wordMap = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(words + 1)));
    for (int32_t i = 0; i < words; ++i) wordMap[i] = -1;
    wordMap[words] = 0;
    int32_t n = 0;
    for (int32_t at = 0; at < size; ++n) {
        const uint32_t word = VM_ReadWord(code + at);
        // A two-word instruction at 0 followed by one at 8 gives the map 0, -1, 1.
        wordMap[at / 4] = n;
        handlers[n] = VM_ChooseHandler(word, code + at + 4);
        at += static_cast<int32_t>(VM_InstructionLength(word));
    }
    // Has to wait for the whole map, since a forward branch targets words the loop fills later.
    if (!CheckBranches(code, size, wordMap, fault)) {
        MemoryManager_Free(handlers);
        MemoryManager_Free(wordMap);
        return nullptr;
    }
    auto* arrays = static_cast<Predecoded*>(MEMORY_ALLOC(sizeof(Predecoded)));
    *arrays = Predecoded{handlers, wordMap, size, 0};
    return arrays;
}

// The buffer only borrows the arrays; the cache entry owns them, and each call here must be
// matched by one ReleasePredecoded.
void Hold(VMBuffer* buffer, Predecoded* arrays) {
    ++arrays->holders;
    buffer->m_handlers = arrays->handlers;
    buffer->m_wordMap = arrays->wordMap;
}

} // namespace

bool VM_PredecodeBuffer(VMBuffer* buffer, PredecodeFault* fault) {
    if (fault != nullptr) *fault = PredecodeFault{};
    // Returning early also keeps a buffer from being counted twice as a holder.
    if (buffer->m_handlers != nullptr) return true;
    const int32_t size = buffer->m_size > 0 ? buffer->m_size : 0;
    if (Predecoded** cached = Cache().FindValue(buffer->m_data)) {
        // Arrays are only shared by buffers of one length: they are sized by it.
        if ((*cached)->size != size) {
            Fail(fault, PredecodeFault::SHARED_LENGTH_DIFFERS, 0);
            return false;
        }
        Hold(buffer, *cached);
        return true;
    }
    Predecoded* arrays = Build(buffer->m_data, size, fault);
    // Failures are not cached, so another attempt scans the code again.
    if (arrays == nullptr) return false;
    Cache().Insert(buffer->m_data, arrays);
    Hold(buffer, arrays);
    return true;
}

// After a reported fault the buffer's m_handlers is still null.
void VM_PredecodeOrReport(VMBuffer* buffer, const char* codeName) {
    PredecodeFault fault;
    if (VM_PredecodeBuffer(buffer, &fault)) return;
    const char* name = codeName != nullptr ? codeName : "<unknown>";
    switch (fault.kind) {
    case PredecodeFault::INSTRUCTION_OVERRUNS:
        ReportRuntimeError("Damaged code in %s: the instruction at %d runs past the end of the code", name,
                           fault.offset);
        break;
    case PredecodeFault::BRANCH_OUTSIDE:
        ReportRuntimeError("Damaged code in %s: the branch at %d leads outside the code", name, fault.offset);
        break;
    case PredecodeFault::BRANCH_INTO_OPERAND:
        ReportRuntimeError("Damaged code in %s: the branch at %d leads into the middle of an instruction", name,
                           fault.offset);
        break;
    default:
        ReportRuntimeError("Damaged code in %s: it shares its bytecode with a code of another length", name);
        break;
    }
}

// Counts distinct bytecode addresses, not the buffers that share them.
int32_t VM_PredecodeCacheCount() { return Cache().Count(); }

// Takes no share, so the result is valid only while some buffer still holds the arrays.
VMHandler* VM_PredecodedHandlers(const uint8_t* bytecode) {
    Predecoded** cached = Cache().FindValue(bytecode);
    return cached != nullptr ? (*cached)->handlers : nullptr;
}

void VMBuffer::ReleasePredecoded() {
    if (m_handlers == nullptr) return;
    Predecoded** cached = Cache().FindValue(m_data);
    // The decrement comes last, so the count drops only when the entry's arrays are the ones this
    // buffer holds. With two holders, the first release leaves 1 and the second frees everything.
    if (cached != nullptr && (*cached)->handlers == m_handlers && --(*cached)->holders == 0) {
        // Copied out first because `cached` points into the map, whose entry Delete removes.
        Predecoded* arrays = *cached;
        Cache().Delete(m_data);
        MemoryManager_Free(arrays->handlers);
        MemoryManager_Free(arrays->wordMap);
        MemoryManager_Free(arrays);
    }
    // Clearing the pointers makes a second release a no-op and lets the buffer be predecoded
    // again.
    m_handlers = nullptr;
    m_wordMap = nullptr;
}
