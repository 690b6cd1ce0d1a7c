#include "script/vm/bytecode/stack_check.h"

#include <unordered_map>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/errors/script_exceptions.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/opcode_table.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/operator_results.h"
#include "script/vm/variable_reference.h"

namespace {

// The bytes each kind of item takes (stack_layouts.h); a with-block's record at most.
constexpr int32_t kWidths[] = {0, 4, 8, 16, 8, 40};

using ItemKind = VMItemKind;

// The kind an instruction reads or pushes for a declared type; ITEM_NONE for the types with no item.
ItemKind KindOf(uint32_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        return ITEM_NUMBER8;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return ITEM_NUMBER4;
    case VMT_VARIABLE:
        return ITEM_VALUE;
    case VMT_STRING:
        return ITEM_STRING;
    default:
        return ITEM_NONE;
    }
}

ItemKind KindOf(OperatorLeaves leaves) {
    switch (leaves) {
    case OperatorLeaves::Number4:
        return ITEM_NUMBER4;
    case OperatorLeaves::Number8:
        return ITEM_NUMBER8;
    case OperatorLeaves::String:
        return ITEM_STRING;
    case OperatorLeaves::Value:
        return ITEM_VALUE;
    default:
        return ITEM_NONE;
    }
}

// The constants known for the top 32 bytes, in 4-byte units from the top: deep enough for a
// selector under a 16-byte value and an index, and for the try hook's two offsets.
constexpr int kUnits = 8;

enum UnitTag : uint8_t {
    UNIT_UNKNOWN,
    UNIT_INT32,  // the unit is an int32 item of this value
    UNIT_NUMBER, // the unit starts a variable item holding this whole number
};

struct Window {
    uint8_t tag[kUnits];
    int32_t value[kUnits];
};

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

// The top `bytes` copied on top of themselves ("dup"): what was known of them is known of the copy.
void Duplicate(Window& w, int32_t bytes) {
    const Window old = w;
    Add(w, bytes);
    for (int k = 0; k < kUnits && k < bytes / 4; ++k) {
        w.tag[k] = old.tag[k];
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
        // A variable's units move together, but its first unit may now lie past the window's end.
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

// The stack an instruction finds: a node of the check's item list (its top run of items of one
// kind), and the constants on top.
struct State {
    int32_t top;
    Window window;
};

// Bytes the items above a popped selector take, and what that selector is.
struct Reference {
    int32_t pieces;   // index and selector items popped (int32 each)
    bool popped;      // the selector comes from the stack
    bool known;       // its value is known
    int32_t selector; // (known only) after the instance-id adjustment
};

int32_t Wrapped(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The selector effects of the variable instructions (vm_variables.cpp, vm_pop.cpp): the values
// a selector takes below the reference's pieces, and what a delete form pushes.
int32_t TargetValues(const Reference& r) {
    if (!r.known) return 0;
    if (r.selector == SELECTOR_STACK_TARGET) return 1;
    if (r.selector == SELECTOR_STACK_MEMBER) return 2;
    return 0;
}

ItemKind DeletePushes(const Reference& r) {
    if (!r.known) return ITEM_NONE;
    switch (r.selector) {
    case SELECTOR_LOCAL:
    case SELECTOR_GLOBAL_SCOPE:
    case SELECTOR_LOCAL_SCOPE:
    case SELECTOR_ARGUMENT_SCOPE:
        return ITEM_NUMBER4;
    case SELECTOR_STACK_MEMBER:
        return ITEM_VALUE;
    default:
        return ITEM_NONE;
    }
}

// Whether a "pop" stores a value of this type (its TakeValue); it reports the others.
bool Stores(uint32_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT32:
    case VMT_INT64:
    case VMT_BOOL:
    case VMT_VARIABLE:
    case VMT_STRING:
        return true;
    default:
        return false;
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

// No code a compiler writes comes near: past this many nodes the check gives up on a code.
constexpr size_t kMostNodes = 1u << 20;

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
            const int64_t target =
                VM_BranchTarget(static_cast<uint32_t>(m_offsets[static_cast<size_t>(i)]), word);
            if (target < size) m_leader[static_cast<size_t>(m_wordMap[target / 4])] = 1;
        }
        for (int32_t i = 0; i < Function_GetCount() && m_tryHook < 0; ++i) {
            const BuiltinFunction* record = Function_GetRecord(i);
            if (record != nullptr && record->routine == F_TryHook) m_tryHook = i;
        }
        m_nodes.push_back(Node{0, ITEM_NONE, 0, 0});
    }

    bool Run(int32_t start, int32_t* greatestDepth) {
        *greatestDepth = 0;
        if (start >= m_size) return true;
        m_leader[static_cast<size_t>(m_wordMap[start / 4])] = 1;
        // A try handler found inside code already walked as a straight run becomes a meeting
        // point of its own: the walk starts again with it.
        do {
            m_restart = false;
            m_states.clear();
            m_work.clear();
            m_slot.assign(static_cast<size_t>(m_count), -1);
            m_walked.assign(static_cast<size_t>(m_count), 0);
            m_before.assign(static_cast<size_t>(m_count), -1);
            m_kept.assign(static_cast<size_t>(m_count), -1);
            m_end = -1;
            for (int32_t i = 0; i < m_count; ++i)
                m_forms[i] = STACK_FORM_NONE;
            if (!Reach(start, State{0, {}})) return false;
            while (!m_work.empty() && !m_restart) {
                const int32_t leader = m_work.back();
                m_work.pop_back();
                if (!Walk(leader)) return false;
            }
        } while (m_restart);
        *greatestDepth = static_cast<int32_t>(m_greatest);
        return true;
    }

    // The stacks the walk found (stack_layouts.h).
    VMStackLayouts* Layouts() const {
        std::vector<VMStackRun> runs;
        runs.reserve(m_nodes.size());
        for (const Node& node : m_nodes) runs.push_back(VMStackRun{node.below, node.count, node.kind});
        return VM_MakeStackLayouts(runs, m_before, m_kept, m_end);
    }

  private:
    // A run of `count` items of one kind on top of `below`; equal stacks are one node.
    struct Node {
        int32_t below;
        uint8_t kind;
        int32_t count;
        int64_t depth; // bytes of the whole stack, this run included
    };

    uint32_t Word(int32_t i) const { return Breakpoint_CodeWord(m_code + m_offsets[static_cast<size_t>(i)]); }

    bool Fail(PredecodeFault::Kind kind, int32_t offset) {
        if (m_fault != nullptr) *m_fault = PredecodeFault{kind, offset};
        return false;
    }

    const Node& At(int32_t node) const { return m_nodes[static_cast<size_t>(node)]; }

    // The node of `count` items of `kind` on `below`, made when new.
    bool Intern(int32_t below, uint8_t kind, int32_t count, int32_t* node) {
        if (count == 0) {
            *node = below;
            return true;
        }
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(below)) << 32) |
                             (static_cast<uint64_t>(kind) << 29) | static_cast<uint64_t>(count);
        if (const auto found = m_index.find(key); found != m_index.end()) {
            *node = found->second;
            return true;
        }
        const Node& base = At(below);
        const int64_t depth = base.depth + static_cast<int64_t>(kWidths[kind]) * count;
        if (depth > static_cast<int64_t>(VM_MAX_STACK_BYTES)) return Fail(PredecodeFault::TOO_DEEP, m_at);
        if (m_nodes.size() >= kMostNodes) return Fail(PredecodeFault::TOO_INTRICATE, m_at);
        m_nodes.push_back(Node{below, kind, count, depth});
        *node = static_cast<int32_t>(m_nodes.size() - 1);
        m_index.emplace(key, *node);
        if (depth > m_greatest) m_greatest = depth;
        return true;
    }

    bool Push(State& s, uint8_t kind, int32_t count = 1) {
        if (kind == ITEM_NONE || count == 0) return true;
        const Node& top = At(s.top);
        const bool extends = top.kind == kind;
        if (!Intern(extends ? top.below : s.top, kind, extends ? top.count + count : count, &s.top))
            return false;
        Add(s.window, kWidths[kind] * count);
        return true;
    }

    // `count` items of `kind` on top, none of them a with-record that is not asked for.
    bool Has(const State& s, uint8_t kind, int32_t count = 1) {
        if (kind == ITEM_NONE || count == 0) return true;
        const Node& top = At(s.top);
        if (top.kind == ITEM_NONE || (top.kind == ITEM_WITH && kind != ITEM_WITH)) {
            return Fail(kind == ITEM_WITH ? PredecodeFault::WITH_BLOCK_MISMATCH : PredecodeFault::STACK_SHORT,
                        m_at);
        }
        if (top.kind != kind) {
            return Fail(kind == ITEM_WITH ? PredecodeFault::WITH_BLOCK_MISMATCH
                                          : PredecodeFault::ITEM_MISMATCH,
                        m_at);
        }
        if (top.count < count) {
            // Fewer of them than asked: what lies below is another kind or nothing at all.
            const Node& below = At(top.below);
            return Fail(below.kind == ITEM_NONE || below.kind == ITEM_WITH ? PredecodeFault::STACK_SHORT
                                                                           : PredecodeFault::ITEM_MISMATCH,
                        m_at);
        }
        return true;
    }

    bool Pop(State& s, uint8_t kind, int32_t count = 1) {
        if (kind == ITEM_NONE || count == 0) return true;
        if (!Has(s, kind, count)) return false;
        const Node& top = At(s.top);
        if (!Intern(top.below, kind, top.count - count, &s.top)) return false;
        Drop(s.window, kWidths[kind] * count);
        if (At(s.top).depth < At(m_low).depth) m_low = s.top;
        return true;
    }

    // Takes whole items, whatever their kinds, that make up exactly `bytes` (above the
    // innermost with-record), top first.
    bool PopBytes(State& s, int32_t bytes, std::vector<uint8_t>* items) {
        while (bytes > 0) {
            const Node& top = At(s.top);
            if (top.kind == ITEM_NONE || top.kind == ITEM_WITH)
                return Fail(PredecodeFault::STACK_SHORT, m_at);
            if (kWidths[top.kind] > bytes) return Fail(PredecodeFault::ITEM_MISMATCH, m_at);
            const uint8_t kind = top.kind;
            if (!Pop(s, kind)) return false;
            if (items != nullptr) items->push_back(kind);
            bytes -= kWidths[kind];
        }
        return true;
    }

    void Known(State& s, uint8_t tag, int32_t value) {
        s.window.tag[0] = tag;
        s.window.value[0] = value;
    }

    // A path runs off the end of the code: every one must end with the same items, which a call
    // that ends there releases.
    bool End(const State& s) {
        if (m_end < 0) m_end = s.top;
        return m_end == s.top || Fail(PredecodeFault::DEPTHS_DIFFER, m_size);
    }

    // Another path arrives at byte `target` with `s`.
    bool Reach(int64_t target, const State& s) {
        if (target >= m_size) return End(s);
        const int32_t index = m_wordMap[target / 4];
        int32_t& slot = m_slot[static_cast<size_t>(index)];
        if (slot < 0) {
            m_states.push_back(s);
            slot = static_cast<int32_t>(m_states.size() - 1);
            m_work.push_back(index);
            return true;
        }
        State& there = m_states[static_cast<size_t>(slot)];
        if (there.top != s.top) return Fail(PredecodeFault::DEPTHS_DIFFER, static_cast<int32_t>(target));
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
            if (++index >= m_count) return End(s);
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
        if (!noIndex || grow) ++r.pieces;
        if ((bits & VARREF_SELECTOR_IN_WORD) == 0) {
            r.popped = true;
            const int32_t unit = above / 4 + r.pieces;
            r.known = unit < kUnits && w.tag[unit] == UNIT_INT32;
            r.selector = r.known ? w.value[unit] : 0;
            ++r.pieces;
        }
        if ((bits & VARREF_INSTANCE_ID) != 0)
            r.selector = Wrapped(static_cast<int64_t>(r.selector) + VARREF_INSTANCE_ID_BASE);
        return r;
    }

    void RecordSelector(int32_t index, const Reference& r) {
        if (r.popped) m_forms[index] = r.known ? STACK_FORM_KNOWN : STACK_FORM_UNKNOWN;
    }

    // "push.v", "pushv" of a variable: the reference's pieces and the selector's values off, the
    // variable's value on.
    bool PushVariable(int32_t index, uint32_t word, const uint8_t* operand, State& s) {
        const Reference r = ReadReference(word, operand, s.window, 0);
        RecordSelector(index, r);
        return Pop(s, ITEM_NUMBER4, r.pieces) && Pop(s, ITEM_VALUE, TargetValues(r)) && Push(s, ITEM_VALUE);
    }

    bool PopVariable(int32_t index, uint32_t word, const uint8_t* operand, State& s, bool* next) {
        const uint32_t first = VM_FirstType(word);
        const uint32_t second = VM_SecondType(word);
        if (first == VMT_IMMEDIATE) return Swap(word, s);
        if (first != VMT_INT32 && first != VMT_VARIABLE) {
            *next = false; // "Instruction malformed"
            return true;
        }
        const uint8_t value = KindOf(second);
        if (first == VMT_INT32) {
            // The value on top, then the reference's pieces.
            if (!Stores(second)) {
                *next = false; // reported
                return true;
            }
            const Reference r = ReadReference(word, operand, s.window, kWidths[value]);
            RecordSelector(index, r);
            return Pop(s, value) && Pop(s, ITEM_NUMBER4, r.pieces) && Pop(s, ITEM_VALUE, TargetValues(r));
        }
        const Reference r = ReadReference(word, operand, s.window, 0);
        RecordSelector(index, r);
        if (!Pop(s, ITEM_NUMBER4, r.pieces) || !Pop(s, ITEM_VALUE, TargetValues(r))) return false;
        if (second == VMT_DELETE) return Push(s, DeletePushes(r));
        if (second == VMT_UNDEFINED) return true; // the local-scope form stores nothing; others report
        if (!Stores(second)) {
            *next = false;
            return true;
        }
        return Pop(s, value);
    }

    // The swap form of "pop": the top item moves below the next `below` bytes of items, then the
    // pointer moves up by `moved` bytes (items dropped as they are).
    bool Swap(uint32_t word, State& s) {
        static constexpr int32_t kSizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        const int32_t size = kSizes[VM_SecondType(word)];
        const int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
        const int32_t moved = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
        // A pointer moved down would bring back bytes of items already consumed.
        if (below < 0 || moved < 0) return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        if (size > 0) {
            const Window before = s.window;
            std::vector<uint8_t> top;
            std::vector<uint8_t> under;
            if (!PopBytes(s, size, &top) || !PopBytes(s, below, &under)) return false;
            if (top.size() != 1) return Fail(PredecodeFault::ITEM_MISMATCH, m_at);
            if (!Push(s, top[0])) return false;
            for (size_t i = under.size(); i-- > 0;) {
                if (!Push(s, under[i])) return false;
            }
            s.window = before;
            Rotate(s.window, size, below);
        }
        return PopBytes(s, moved, nullptr);
    }

    bool Dup(int32_t index, uint32_t word, State& s) {
        const uint32_t type = VM_FirstType(word);
        const uint8_t kind = KindOf(type);
        if ((word & 0x8000u) != 0) {
            if (type != VMT_INT32 && type != VMT_VARIABLE) return true; // reported, nothing moves
            const auto top = static_cast<int32_t>(word & 0x7FF);
            const auto below = static_cast<int32_t>((word >> 11) & 0xF);
            // Items of one kind moved among themselves: the kinds stay as they were.
            if (!Has(s, kind, top + below)) return false;
            Rotate(s.window, kWidths[kind] * top, kWidths[kind] * below);
            return true;
        }
        if (kind == ITEM_NONE) return true;
        const auto count = static_cast<int32_t>((word & 0x7FFF) + 1);
        const Window before = s.window;
        const Node& top = At(s.top);
        if (top.kind == kind && top.count >= count) {
            if (!Push(s, kind, count)) return false;
        } else {
            // A compiler copies a variable reference's instance and index (numbers of their own)
            // under a wider type: the bytes are copied as they stand when they are whole items,
            // all numbers. A copy of a variable or a string would own nothing, so those must be
            // copied as what they are.
            std::vector<uint8_t> items;
            if (!PopBytes(s, kWidths[kind] * count, &items)) return false;
            for (const uint8_t item : items)
                if (item != ITEM_NUMBER4 && item != ITEM_NUMBER8) return Fail(PredecodeFault::ITEM_MISMATCH, m_at);
            for (int copy = 0; copy < 2; ++copy)
                for (size_t i = items.size(); i-- > 0;)
                    if (!Push(s, items[i])) return false;
            m_forms[index] = STACK_FORM_PLAIN_COPY;
        }
        s.window = before;
        Duplicate(s.window, kWidths[kind] * count);
        return true;
    }

    bool Call(int32_t index, uint32_t word, const uint8_t* operand, State& s) {
        const auto count = static_cast<int32_t>(word & 0xFFFF);
        const auto function = static_cast<int32_t>(VM_ReadWord(operand));
        if (function == FUNCTION_SCRIPT_FROM_STACK && count == 0)
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        if (m_tryHook < 0 || function != m_tryHook) return Pop(s, ITEM_VALUE, count) && Push(s, ITEM_VALUE);
        // The hook's arguments are the catch and finally offsets; a handler resumes with the
        // thrown value where the call's result would stand.
        int32_t handlers[2] = {-1, -1};
        for (int32_t i = 0; i < count && i < 2; ++i) {
            const int unit = 4 * i;
            if (s.window.tag[unit] != UNIT_NUMBER) return Fail(PredecodeFault::TRY_HANDLER_UNKNOWN, m_at);
            handlers[i] = s.window.value[unit];
        }
        if (!Pop(s, ITEM_VALUE, count) || !Push(s, ITEM_VALUE)) return false;
        m_forms[index] = STACK_FORM_TRY_HOOK;
        for (const int32_t handler : handlers) {
            if (handler == -1) continue;
            if (handler < 0 || handler >= m_size || handler % 4 != 0 || m_wordMap[handler / 4] < 0)
                return Fail(PredecodeFault::TRY_HANDLER_OUTSIDE, m_at);
            const auto target = static_cast<size_t>(m_wordMap[handler / 4]);
            if (m_leader[target] == 0) {
                m_leader[target] = 1;
                if (m_walked[target] != 0) {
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
            if (!Pop(s, ITEM_VALUE)) return false;
        } else {
            const bool known = s.window.tag[0] == UNIT_INT32;
            const bool target = known && s.window.value[0] == SELECTOR_STACK_TARGET;
            m_forms[index] = known ? STACK_FORM_KNOWN : STACK_FORM_UNKNOWN;
            if (!Pop(s, ITEM_NUMBER4) || (target && !Pop(s, ITEM_VALUE))) return false;
        }
        return Push(s, ITEM_WITH) && Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
    }

    bool PopEnv(uint32_t word, State& s) {
        if (!Has(s, ITEM_WITH)) return false;
        if (((word >> 16) & 0xFF) != 0xF0 && !Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s))
            return false;
        return Pop(s, ITEM_WITH);
    }

    bool Break(uint32_t word, State& s, bool* next) {
        switch (VM_Immediate(word)) {
        case BREAK_CHKINDEX:
            return Has(s, ITEM_NUMBER4);
        case BREAK_PUSHAF:
        case BREAK_PUSHAC:
            return Pop(s, ITEM_NUMBER4) && Pop(s, ITEM_VALUE) && Push(s, ITEM_VALUE);
        case BREAK_POPAF:
            return Pop(s, ITEM_NUMBER4) && Pop(s, ITEM_VALUE, 2);
        case BREAK_SETOWNER:
            return Pop(s, ITEM_NUMBER4);
        case BREAK_ISSTATICOK:
            return Push(s, ITEM_NUMBER4);
        case BREAK_SETSTATIC:
        case BREAK_SAVEAREF:
        case BREAK_RESTOREAREF:
            return true;
        case BREAK_NULLISH:
            return Has(s, ITEM_VALUE) && Push(s, ITEM_NUMBER4);
        case BREAK_BREAKPOINT:
            // Only the debugger writes breakpoints, over code already checked.
            return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
        default:
            *next = false; // "Unhandled break instruction"
            return true;
        }
    }

    bool Operator(uint32_t word, State& s, bool* next) {
        const uint8_t opcode = VM_OpcodeByte(word);
        const bool unary = opcode == OP_CONV || opcode == OP_NEG || opcode == OP_NOT;
        const bool knownInt = s.window.tag[0] == UNIT_INT32;
        const int32_t value = s.window.value[0];
        // Even a form that always fails reads its operands first.
        if (!Pop(s, KindOf(VM_FirstType(word))) || (!unary && !Pop(s, KindOf(VM_SecondType(word)))))
            return false;
        const ItemKind result = KindOf(VM_OperatorLeaves(word));
        if (result == ITEM_NONE) {
            *next = false;
            return true;
        }
        if (!Push(s, result)) return false;
        const bool toVariable = opcode == OP_CONV && VM_Subcode(word) == 0 &&
                                VM_FirstType(word) == VMT_INT32 && VM_SecondType(word) == VMT_VARIABLE;
        if (toVariable && knownInt) Known(s, UNIT_NUMBER, value);
        return true;
    }

    // One instruction: `s` becomes the stack after it; `next` is cleared where no path goes on
    // to the following instruction. What it found and what it left alone of it are kept.
    bool Step(int32_t index, State& s, bool* next) {
        const int32_t before = s.top;
        m_low = s.top;
        if (!Apply(index, s, next)) return false;
        m_before[static_cast<size_t>(index)] = before;
        m_kept[static_cast<size_t>(index)] = m_low;
        return true;
    }

    bool Apply(int32_t index, State& s, bool* next) {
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
        case OpcodeForm::Unary:
            return Operator(word, s, next);
        case OpcodeForm::Push:
            switch (first) {
            case VMT_IMMEDIATE:
                if (!Push(s, ITEM_NUMBER4)) return false;
                Known(s, UNIT_INT32, VM_Immediate(word));
                return true;
            case VMT_VARIABLE:
                return PushVariable(index, word, operand, s);
            case VMT_INT32:
                if (!Push(s, ITEM_NUMBER4)) return false;
                Known(s, UNIT_INT32, static_cast<int32_t>(VM_ReadWord(operand)));
                return true;
            case VMT_DEBUG_STRING:
                return Push(s, ITEM_STRING);
            default:
                return Push(s, KindOf(first));
            }
        case OpcodeForm::PushNoOperand:
            if (first == VMT_IMMEDIATE) {
                if (!Push(s, ITEM_NUMBER4)) return false;
                Known(s, UNIT_INT32, VM_Immediate(word));
                return true;
            }
            return first == VMT_VARIABLE ? PushVariable(index, word, operand, s) : true;
        case OpcodeForm::PushImmediate:
            if (!Push(s, ITEM_NUMBER4)) return false;
            Known(s, UNIT_INT32, VM_Immediate(word));
            return true;
        case OpcodeForm::PushVariable:
            if (VM_OperandSize(word) < 4) return Fail(PredecodeFault::NOT_AN_INSTRUCTION, m_at);
            return Push(s, ITEM_VALUE);
        case OpcodeForm::Pop:
        case OpcodeForm::PopNoOperand:
            return PopVariable(index, word, operand, s, next);
        case OpcodeForm::Dup:
            return Dup(index, word, s);
        case OpcodeForm::CallIndex:
            return Call(index, word, operand, s);
        case OpcodeForm::CallValue:
            return Pop(s, ITEM_VALUE, static_cast<int32_t>(word & 0xFFFF) + 2) && Push(s, ITEM_VALUE);
        case OpcodeForm::Return:
            *next = false;
            return Has(s, KindOf(first));
        case OpcodeForm::Exit:
            *next = false;
            return true;
        case OpcodeForm::Discard:
            return Pop(s, KindOf(first));
        case OpcodeForm::Branch:
            switch (VM_OpcodeByte(word)) {
            case OP_B:
                *next = false;
                return Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
            case OP_BT:
            case OP_BF:
                return Pop(s, ITEM_NUMBER4) && Reach(VM_BranchTarget(static_cast<uint32_t>(m_at), word), s);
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

    const uint8_t* m_code;
    int32_t m_size;
    const int32_t* m_wordMap;
    int32_t m_count;
    uint8_t* m_forms;
    PredecodeFault* m_fault;
    std::vector<int32_t> m_offsets; // per instruction, its byte offset
    std::vector<uint8_t> m_leader;  // per instruction: paths may meet there
    std::vector<int32_t> m_slot;    // per instruction: its state in m_states, -1 before a path reached it
    std::vector<uint8_t> m_walked;  // per instruction: a walk went through it
    std::vector<State> m_states;
    std::vector<int32_t> m_before; // per instruction: the node before it, -1 before a path reached it
    std::vector<int32_t> m_kept;   // per instruction: the deepest node it popped down to
    int32_t m_end = -1;            // the node every path ends the code with
    int32_t m_low = 0;
    std::vector<int32_t> m_work; // meeting points whose state is new or changed
    std::vector<Node> m_nodes;   // node 0: the empty stack
    std::unordered_map<uint64_t, int32_t> m_index;
    int32_t m_tryHook = -1;
    int64_t m_greatest = 0;
    int32_t m_at = 0;
    bool m_restart = false;
};

} // namespace

bool VM_CheckStack(const uint8_t* code, int32_t size, const int32_t* wordMap, int32_t count, int32_t start,
                   uint8_t* forms, int32_t* greatestDepth, VMStackLayouts** layouts, PredecodeFault* fault) {
    Checker checker(code, size, wordMap, count, forms, fault);
    if (!checker.Run(start, greatestDepth)) return false;
    if (layouts != nullptr) *layouts = checker.Layouts();
    return true;
}
