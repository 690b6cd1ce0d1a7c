#include "script/vm/stack_check.h"

#include <map>
#include <utility>
#include <vector>

#include "script/builtin_functions.h"
#include "script/errors/script_exceptions.h"
#include "script/vm/breakpoints.h"
#include "script/vm/instruction.h"
#include "script/vm/opcode_table.h"
#include "script/vm/operator_results.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_predecode.h"
#include "script/vm/vm_stack.h"

namespace {

constexpr int32_t kItem = sizeof(RValue);
constexpr int32_t kWithRecord = 40; // the largest with-block record (vm_with.cpp): five 8-byte words

// The constants known for the top 32 bytes, in 4-byte units from the top: deep enough for a
// selector under a 16-byte value and an index, and for the try hook's two offsets.
constexpr int kUnits = 8;

enum UnitTag : uint8_t {
    UNIT_UNKNOWN,
    UNIT_INT32,  // the unit is an int32 item of this value
    UNIT_NUMBER, // the unit starts a variable item (four units) holding this whole number
};

struct Window {
    uint8_t tag[kUnits];
    int32_t value[kUnits];
};

// What the check knows before an instruction: the bytes the call's items take above its header,
// the innermost with-record they lie on (a node of `Checker::m_floors`, -1 for none) and the
// constants on top.
struct State {
    int32_t depth;
    int32_t floor;
    Window window;
};

// Bytes the items above a popped selector take, and what that selector is.
struct Reference {
    int32_t pieces;   // index and selector bytes popped
    bool popped;      // the selector comes from the stack
    bool known;       // its value is known
    int32_t selector; // (known only) after the instance-id adjustment
};

int32_t Wrapped(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void Drop(Window& w, int32_t bytes) {
    const int32_t n = bytes / 4;
    for (int k = 0; k < kUnits; ++k) {
        const int64_t from = static_cast<int64_t>(k) + n;
        w.tag[k] = from < kUnits ? w.tag[from] : static_cast<uint8_t>(UNIT_UNKNOWN);
        w.value[k] = from < kUnits ? w.value[from] : 0;
    }
}

void Add(Window& w, int32_t bytes) {
    const int32_t n = bytes / 4;
    for (int k = kUnits - 1; k >= 0; --k) {
        const int64_t from = static_cast<int64_t>(k) - n;
        w.tag[k] = from >= 0 ? w.tag[from] : static_cast<uint8_t>(UNIT_UNKNOWN);
        w.value[k] = from >= 0 ? w.value[from] : 0;
    }
}

// The top `bytes` copied on top of themselves ("dup"). A known variable stays known only when
// all of it was copied.
void Duplicate(Window& w, int32_t bytes) {
    const Window old = w;
    Add(w, bytes);
    const int32_t n = bytes / 4;
    for (int k = 0; k < kUnits && k < n; ++k) {
        const bool whole = old.tag[k] != UNIT_NUMBER || k + 3 < n;
        w.tag[k] = whole ? old.tag[k] : static_cast<uint8_t>(UNIT_UNKNOWN);
        w.value[k] = old.value[k];
    }
}

// The top `top` bytes moved below the next `below` bytes (the swap forms of "dup" and "pop").
void Rotate(Window& w, int32_t top, int32_t below) {
    const Window old = w;
    const int32_t t = top / 4;
    const int32_t b = below / 4;
    for (int k = 0; k < kUnits; ++k) {
        const int64_t from = k < b ? static_cast<int64_t>(t) + k : (k < b + t ? k - b : k);
        // A known variable's units may now lie apart: only int32 units keep what is known.
        const bool keeps = from < kUnits && old.tag[from] == UNIT_INT32;
        w.tag[k] = static_cast<uint8_t>(keeps ? UNIT_INT32 : UNIT_UNKNOWN);
        w.value[k] = keeps ? old.value[from] : 0;
    }
}

bool Merge(Window& into, const Window& other) {
    bool changed = false;
    for (int k = 0; k < kUnits; ++k) {
        if (into.tag[k] == UNIT_UNKNOWN) continue;
        if (into.tag[k] != other.tag[k] || into.value[k] != other.value[k]) {
            into.tag[k] = UNIT_UNKNOWN;
            changed = true;
        }
    }
    return changed;
}

// The selector effects of the variable instructions (vm_variables.cpp, vm_pop.cpp):
// the items a selector takes below the reference's pieces, and what a delete form pushes.
int32_t TargetBytes(const Reference& r) {
    if (!r.known) return 0;
    if (r.selector == SELECTOR_STACK_TARGET) return kItem;
    if (r.selector == SELECTOR_STACK_MEMBER) return 2 * kItem;
    return 0;
}

int32_t DeleteResultBytes(const Reference& r) {
    if (!r.known) return 0;
    switch (r.selector) {
    case SELECTOR_LOCAL:
    case SELECTOR_GLOBAL_SCOPE:
    case SELECTOR_LOCAL_SCOPE:
    case SELECTOR_ARGUMENT_SCOPE:
        return 4;
    case SELECTOR_STACK_MEMBER:
        return kItem;
    default:
        return 0;
    }
}

// A value type a "pop" stores (its TakeValue); -1 for one it reports.
int32_t StoredValueBytes(uint32_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT32:
    case VMT_INT64:
    case VMT_BOOL:
    case VMT_VARIABLE:
    case VMT_STRING:
        return static_cast<int32_t>(VM_ItemWidth(type));
    default:
        return -1;
    }
}

bool IsBranchWord(uint32_t word) {
    switch (VM_OpcodeByte(word)) {
    case OP_B:
    case OP_BT:
    case OP_BF:
    case OP_PUSHENV:
        return true;
    case OP_POPENV:
        return ((word >> 16) & 0xFF) != 0xF0;
    default:
        return false;
    }
}

class Checker {
  public:
    Checker(const uint8_t* code, int32_t size, const int32_t* wordMap, int32_t count, uint8_t* forms,
            PredecodeFault* fault)
        : m_code(code), m_size(size), m_wordMap(wordMap), m_count(count), m_forms(forms), m_fault(fault),
          m_offsets(static_cast<size_t>(count)), m_leader(static_cast<size_t>(count), 0) {
        int32_t n = 0;
        for (int32_t at = 0; at < size;
             at += static_cast<int32_t>(VM_InstructionLength(Breakpoint_CodeWord(code + at))))
            m_offsets[static_cast<size_t>(n++)] = at;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t word = Word(i);
            if (!IsBranchWord(word)) continue;
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(m_offsets[i]), word);
            if (target < size) m_leader[static_cast<size_t>(m_wordMap[target / 4])] = 1;
        }
        FindTryHook();
    }

    bool Run(int32_t start, int32_t* greatestDepth) {
        if (start >= m_size) {
            *greatestDepth = 0;
            return true;
        }
        const int32_t first = m_wordMap[start / 4];
        m_leader[static_cast<size_t>(first)] = 1;
        // A try handler found inside code already walked as a straight run becomes a meeting
        // point of its own: the walk starts again with it.
        do {
            m_restart = false;
            m_states.clear();
            m_slot.assign(static_cast<size_t>(m_count), -1);
            m_walked.assign(static_cast<size_t>(m_count), 0);
            m_greatest = 0;
            for (int32_t i = 0; i < m_count; ++i)
                m_forms[i] = STACK_FORM_NONE;
            State initial{0, -1, {}};
            if (!Reach(start, initial)) return false;
            while (!m_work.empty() && !m_restart) {
                const int32_t leader = m_work.back();
                m_work.pop_back();
                if (!Walk(leader)) return false;
            }
            m_work.clear();
        } while (m_restart);
        *greatestDepth = m_greatest;
        return true;
    }

  private:
    uint32_t Word(int32_t i) const { return Breakpoint_CodeWord(m_code + m_offsets[static_cast<size_t>(i)]); }

    void FindTryHook() {
        for (int32_t i = 0; i < Function_GetCount(); ++i) {
            const BuiltinFunction* record = Function_GetRecord(i);
            if (record != nullptr && record->routine == F_TryHook) {
                m_tryHook = i;
                return;
            }
        }
    }

    bool Fail(PredecodeFault::Kind kind, int32_t offset) {
        if (m_fault != nullptr) *m_fault = PredecodeFault{kind, offset};
        return false;
    }

    int32_t FloorDepth(const State& s) const {
        return s.floor < 0 ? 0 : m_floors[static_cast<size_t>(s.floor)].depth;
    }

    // The with-record node for a record whose top lies at `depth` on top of `parent`; equal
    // chains get equal nodes, so that states compare by node.
    int32_t FloorNode(int32_t parent, int32_t depth) {
        const auto key = std::make_pair(parent, depth);
        if (auto found = m_floorIndex.find(key); found != m_floorIndex.end()) return found->second;
        m_floors.push_back(Floor{parent, depth});
        const auto node = static_cast<int32_t>(m_floors.size() - 1);
        m_floorIndex.emplace(key, node);
        return node;
    }

    // Takes `bytes` of items off the top; they must lie above the innermost with-record.
    bool Take(State& s, int32_t bytes) {
        if (bytes > s.depth - FloorDepth(s)) return Fail(PredecodeFault::STACK_SHORT, m_at);
        s.depth -= bytes;
        Drop(s.window, bytes);
        return true;
    }

    // Only reads `bytes` from the top.
    bool Needs(const State& s, int32_t bytes) {
        return bytes <= s.depth - FloorDepth(s) || Fail(PredecodeFault::STACK_SHORT, m_at);
    }

    bool Give(State& s, int32_t bytes) {
        if (static_cast<int64_t>(s.depth) + bytes > static_cast<int64_t>(VM_MAX_STACK_BYTES))
            return Fail(PredecodeFault::TOO_DEEP, m_at);
        s.depth += bytes;
        Add(s.window, bytes);
        if (s.depth > m_greatest) m_greatest = s.depth;
        return true;
    }

    void Known(State& s, uint8_t tag, int32_t value) {
        s.window.tag[0] = tag;
        s.window.value[0] = value;
    }

    // Another path arrives at byte `target` with `s`.
    bool Reach(int64_t target, const State& s) {
        if (target >= m_size) return true; // the end of the code: any stack may end it
        const int32_t index = m_wordMap[target / 4];
        int32_t& slot = m_slot[static_cast<size_t>(index)];
        if (slot < 0) {
            m_states.push_back(s);
            slot = static_cast<int32_t>(m_states.size() - 1);
            m_work.push_back(index);
            return true;
        }
        State& there = m_states[static_cast<size_t>(slot)];
        if (there.depth != s.depth || there.floor != s.floor)
            return Fail(PredecodeFault::DEPTHS_DIFFER, static_cast<int32_t>(target));
        if (Merge(there.window, s.window)) m_work.push_back(index);
        return true;
    }

    // Follows the code from a meeting point to the next one, or to where the path ends.
    bool Walk(int32_t index) {
        State s = m_states[static_cast<size_t>(m_slot[static_cast<size_t>(index)])];
        for (;;) {
            m_walked[static_cast<size_t>(index)] = 1;
            bool next = true;
            if (!Step(index, s, &next)) return false;
            if (!next || m_restart) return true;
            if (++index >= m_count) return true;
            if (m_leader[static_cast<size_t>(index)] != 0)
                return Reach(m_offsets[static_cast<size_t>(index)], s);
        }
    }

    Reference ReadReference(uint32_t word, const uint8_t* operand, const Window& w, int32_t above) const {
        Reference r{0, false, true, VM_Immediate(word)};
        if (!VM_HasOperand(word)) return r;
        const uint32_t bits = VM_ReadWord(operand);
        const bool noIndex = (bits & VARREF_NO_INDEX) != 0;
        const bool grow = noIndex && (bits & VARREF_FOR_WRITE) != 0;
        if (!noIndex || grow) r.pieces += 4;
        if ((bits & VARREF_SELECTOR_IN_WORD) == 0) {
            r.popped = true;
            const int32_t unit = (above + r.pieces) / 4;
            r.known = unit < kUnits && w.tag[unit] == UNIT_INT32;
            r.selector = r.known ? w.value[unit] : 0;
            r.pieces += 4;
        }
        if ((bits & VARREF_INSTANCE_ID) != 0)
            r.selector = Wrapped(static_cast<int64_t>(r.selector) + VARREF_INSTANCE_ID_BASE);
        return r;
    }

    void RecordSelector(int32_t index, const Reference& r) {
        if (r.popped) m_forms[index] = r.known ? STACK_FORM_KNOWN : STACK_FORM_UNKNOWN;
    }

    // "push.v", "pushv" of a variable: pieces and selector items off, the value on.
    bool PushVariable(int32_t index, uint32_t word, const uint8_t* operand, State& s) {
        const Reference r = ReadReference(word, operand, s.window, 0);
        RecordSelector(index, r);
        return Take(s, r.pieces + TargetBytes(r)) && Give(s, kItem);
    }

    bool Pop(int32_t index, uint32_t word, const uint8_t* operand, State& s, bool* next) {
        const uint32_t first = VM_FirstType(word);
        const uint32_t second = VM_SecondType(word);
        if (first == VMT_IMMEDIATE) {
            static constexpr int32_t kSizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            const int32_t size = kSizes[second];
            const int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
            const int32_t moved = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
            // A pointer moved down would bring back bytes of items already consumed.
            if (below < 0 || moved < 0) return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
            if (!Needs(s, size + below)) return false;
            Rotate(s.window, size, below);
            return Take(s, moved);
        }
        if (first != VMT_INT32 && first != VMT_VARIABLE) {
            *next = false; // "Instruction malformed"
            return true;
        }
        const int32_t value = StoredValueBytes(second);
        if (first == VMT_INT32) {
            const int32_t above = value < 0 ? static_cast<int32_t>(VM_ItemWidth(second)) : value;
            const Reference r = ReadReference(word, operand, s.window, above);
            RecordSelector(index, r);
            if (value < 0) {
                *next = false; // reported once the reference is read
                return Needs(s, above + r.pieces);
            }
            return Take(s, value + r.pieces + TargetBytes(r));
        }
        const Reference r = ReadReference(word, operand, s.window, 0);
        RecordSelector(index, r);
        if (!Take(s, r.pieces + TargetBytes(r))) return false;
        if (second == VMT_DELETE) return Give(s, DeleteResultBytes(r));
        if (second == VMT_UNDEFINED) return true; // the local-scope form stores nothing; others report
        if (value < 0) {
            *next = false;
            return true;
        }
        return Take(s, value);
    }

    bool Dup(uint32_t word, State& s) {
        const uint32_t type = VM_FirstType(word);
        const auto width = static_cast<int32_t>(VM_ItemWidth(type));
        if ((word & 0x8000u) != 0) {
            if (type != VMT_INT32 && type != VMT_VARIABLE) return true; // reported, nothing moves
            const int32_t top = width * static_cast<int32_t>(word & 0x7FF);
            const int32_t below = width * static_cast<int32_t>((word >> 11) & 0xF);
            if (!Needs(s, top + below)) return false;
            Rotate(s.window, top, below);
            return true;
        }
        if (width == 0) return true;
        const int32_t bytes = width * static_cast<int32_t>((word & 0x7FFF) + 1);
        if (!Needs(s, bytes)) return false;
        const Window before = s.window;
        if (!Give(s, bytes)) return false;
        s.window = before;
        Duplicate(s.window, bytes);
        return true;
    }

    bool Call(int32_t index, uint32_t word, const uint8_t* operand, State& s) {
        const int32_t count = static_cast<int32_t>(word & 0xFFFF);
        const auto function = static_cast<int32_t>(VM_ReadWord(operand));
        if (function == FUNCTION_SCRIPT_FROM_STACK && count == 0)
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        if (function != m_tryHook || m_tryHook < 0) return Take(s, kItem * count) && Give(s, kItem);
        // The hook's arguments are the catch and finally offsets; a handler resumes with the
        // thrown value where the call's result would stand.
        int32_t handlers[2] = {-1, -1};
        for (int32_t i = 0; i < count && i < 2; ++i) {
            const int unit = 4 * i;
            if (s.window.tag[unit] != UNIT_NUMBER) return Fail(PredecodeFault::TRY_HANDLER_UNKNOWN, m_at);
            handlers[i] = s.window.value[unit];
        }
        if (!Take(s, kItem * count) || !Give(s, kItem)) return false;
        m_forms[index] = STACK_FORM_TRY_HOOK;
        for (const int32_t handler : handlers) {
            if (handler == -1) continue;
            if (handler < 0 || handler >= m_size || handler % 4 != 0 || m_wordMap[handler / 4] < 0)
                return Fail(PredecodeFault::TRY_HANDLER_OUTSIDE, m_at);
            const int32_t target = m_wordMap[handler / 4];
            if (m_leader[static_cast<size_t>(target)] == 0) {
                m_leader[static_cast<size_t>(target)] = 1;
                if (m_walked[static_cast<size_t>(target)] != 0) {
                    m_restart = true;
                    return true;
                }
            }
            if (!Reach(handler, s)) return false;
        }
        return true;
    }

    bool PushEnv(int32_t index, uint32_t word, State& s) {
        if ((word & 0x800000u) != 0) {
            if (!Take(s, kItem)) return false;
        } else {
            const bool known = s.window.tag[0] == UNIT_INT32;
            const bool target = known && s.window.value[0] == SELECTOR_STACK_TARGET;
            m_forms[index] = known ? STACK_FORM_KNOWN : STACK_FORM_UNKNOWN;
            if (!Take(s, 4) || (target && !Take(s, kItem))) return false;
        }
        const int32_t parent = s.floor;
        if (!Give(s, kWithRecord)) return false;
        s.floor = FloorNode(parent, s.depth);
        return Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
    }

    bool PopEnv(uint32_t word, State& s) {
        if (s.floor < 0 || s.depth != FloorDepth(s)) return Fail(PredecodeFault::WITH_BLOCK_MISMATCH, m_at);
        if (((word >> 16) & 0xFF) != 0xF0 && !Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s))
            return false;
        s.floor = m_floors[static_cast<size_t>(s.floor)].parent;
        s.depth -= kWithRecord;
        Drop(s.window, kWithRecord);
        return true;
    }

    bool Break(uint32_t word, State& s, bool* next) {
        switch (VM_Immediate(word)) {
        case BREAK_CHKINDEX:
            return Needs(s, 4);
        case BREAK_PUSHAF:
        case BREAK_PUSHAC:
            return Take(s, 4 + kItem) && Give(s, kItem);
        case BREAK_POPAF:
            return Take(s, 4 + 2 * kItem);
        case BREAK_SETOWNER:
            return Take(s, 4);
        case BREAK_ISSTATICOK:
            return Give(s, 4);
        case BREAK_SETSTATIC:
        case BREAK_SAVEAREF:
        case BREAK_RESTOREAREF:
            return true;
        case BREAK_NULLISH:
            return Needs(s, kItem) && Give(s, 4);
        case BREAK_BREAKPOINT:
            // Only the debugger writes breakpoints, over code already checked.
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        default:
            *next = false; // "Unhandled break instruction"
            return true;
        }
    }

    // One instruction: `s` becomes the state after it; `next` is cleared where no path goes on
    // to the following instruction.
    bool Step(int32_t index, State& s, bool* next) {
        m_at = m_offsets[static_cast<size_t>(index)];
        const uint32_t word = Word(index);
        const uint8_t* operand = m_code + m_at + 4;
        const OpcodeInfo* info = VM_FindOpcode(VM_OpcodeByte(word));
        if (info == nullptr ||
            (info->firstType >= 0 && VM_FirstType(word) != static_cast<uint32_t>(info->firstType)))
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        const uint32_t first = VM_FirstType(word);
        switch (info->form) {
        case OpcodeForm::Operator:
        case OpcodeForm::Compare:
        case OpcodeForm::Unary: {
            const bool knownInt = s.window.tag[0] == UNIT_INT32;
            const int32_t value = s.window.value[0];
            const int32_t result = VM_OperatorResultWidth(word);
            // Even a form that always fails reads its operands first.
            if (!Take(s, VM_OperatorOperandBytes(word))) return false;
            if (result < 0) {
                *next = false;
                return true;
            }
            if (!Give(s, result)) return false;
            const bool toVariable = VM_OpcodeByte(word) == OP_CONV && VM_Subcode(word) == 0 &&
                                    first == VMT_INT32 && VM_SecondType(word) == VMT_VARIABLE;
            if (toVariable && knownInt) Known(s, UNIT_NUMBER, value);
            return true;
        }
        case OpcodeForm::Push:
            switch (first) {
            case VMT_IMMEDIATE:
                if (!Give(s, 4)) return false;
                Known(s, UNIT_INT32, VM_Immediate(word));
                return true;
            case VMT_VARIABLE:
                return PushVariable(index, word, operand, s);
            case VMT_INT32:
                if (!Give(s, 4)) return false;
                Known(s, UNIT_INT32, static_cast<int32_t>(VM_ReadWord(operand)));
                return true;
            default:
                return Give(s, first == VMT_DEBUG_STRING ? 8 : static_cast<int32_t>(VM_ItemWidth(first)));
            }
        case OpcodeForm::PushNoOperand:
            if (first == VMT_IMMEDIATE) {
                if (!Give(s, 4)) return false;
                Known(s, UNIT_INT32, VM_Immediate(word));
                return true;
            }
            return first == VMT_VARIABLE ? PushVariable(index, word, operand, s) : true;
        case OpcodeForm::PushImmediate:
            if (!Give(s, 4)) return false;
            Known(s, UNIT_INT32, VM_Immediate(word));
            return true;
        case OpcodeForm::PushVariable:
            if (VM_OperandSize(word) < 4) return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
            return Give(s, kItem);
        case OpcodeForm::Pop:
        case OpcodeForm::PopNoOperand:
            return Pop(index, word, operand, s, next);
        case OpcodeForm::Dup:
            return Dup(word, s);
        case OpcodeForm::CallIndex:
            return Call(index, word, operand, s);
        case OpcodeForm::CallValue:
            return Take(s, kItem * (static_cast<int32_t>(word & 0xFFFF) + 2)) && Give(s, kItem);
        case OpcodeForm::Return:
            *next = false;
            return Needs(s, static_cast<int32_t>(VM_ItemWidth(first)));
        case OpcodeForm::Exit:
            *next = false;
            return true;
        case OpcodeForm::Discard:
            return Take(s, static_cast<int32_t>(VM_ItemWidth(first)));
        case OpcodeForm::Branch:
            switch (VM_OpcodeByte(word)) {
            case OP_B:
                *next = false;
                return Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
            case OP_BT:
            case OP_BF:
                return Take(s, 4) && Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
            case OP_PUSHENV:
                return PushEnv(index, word, s);
            default:
                return PopEnv(word, s);
            }
        case OpcodeForm::Break:
            return Break(word, s, next);
        default:
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        }
    }

    struct Floor {
        int32_t parent;
        int32_t depth; // of the record's top
    };

    const uint8_t* m_code;
    int32_t m_size;
    const int32_t* m_wordMap;
    int32_t m_count;
    uint8_t* m_forms;
    PredecodeFault* m_fault;
    std::vector<int32_t> m_offsets; // per instruction, its byte offset
    std::vector<uint8_t> m_leader;  // per instruction: paths may meet there
    std::vector<int32_t> m_slot;    // per instruction: its state in m_states, -1 before any path reached it
    std::vector<uint8_t> m_walked;  // per instruction: a walk went through it
    std::vector<State> m_states;
    std::vector<int32_t> m_work; // meeting points whose state is new or changed
    std::vector<Floor> m_floors;
    std::map<std::pair<int32_t, int32_t>, int32_t> m_floorIndex;
    int32_t m_tryHook = -1;
    int32_t m_greatest = 0;
    int32_t m_at = 0;
    bool m_restart = false;
};

} // namespace

bool VM_CheckStack(const uint8_t* code, int32_t size, const int32_t* wordMap, int32_t count, int32_t start,
                   uint8_t* forms, int32_t* greatestDepth, PredecodeFault* fault) {
    Checker checker(code, size, wordMap, count, forms, fault);
    return checker.Run(start, greatestDepth);
}
