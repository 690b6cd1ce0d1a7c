// Releasing the operand stacks that an error leaves behind. The layout of each level's items is
// found by following the level's code from its start: a forward walk over the instructions that
// keeps, for each one, the items on the stack before it. Paths that meet must agree; an
// instruction whose effect the walk cannot tell exactly makes everything after it unknown
// ("poisoned"), so a hostile package gets no release at all rather than a wrong one.
#include "script/vm/vm_stack_release.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "script/code_entry.h"
#include "script/ref_string.h"
#include "script/value.h"
#include "script/vm/instruction.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_stack.h"

namespace {

// The walk gives up on code whose stack would pass this many items, or that costs more work than
// this: neither is compiled code.
constexpr size_t kMaxItems = 4096;
constexpr int64_t kWorkBudget = int64_t{1} << 22;

enum class Kind : uint8_t {
    Plain,    // numbers, bools, and copies of values that own nothing (4, 8 or 16 bytes)
    Variable, // an RValue that owns its reference
    String,   // a RefString record the item owns
    Env,      // a with-block record (24, 32 or 40 bytes; its top word tells which)
};

struct Item {
    Kind kind;
    uint8_t width;   // 0 for Env
    bool known;      // an int32 whose value the code fixes
    int32_t constant;
    bool SameShape(const Item& other) const { return kind == other.kind && width == other.width; }
};

using Layout = std::vector<Item>; // bottom item first

Item PlainItem(uint8_t width) { return Item{Kind::Plain, width, false, 0}; }
Item ConstantItem(int32_t value) { return Item{Kind::Plain, 4, true, value}; }
Item VariableItem() { return Item{Kind::Variable, 16, false, 0}; }
Item StringItem() { return Item{Kind::String, 8, false, 0}; }
Item EnvItem() { return Item{Kind::Env, 0, false, 0}; }

// The item a type code pushes.
std::optional<Item> ItemOf(uint32_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        return PlainItem(8);
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
        return PlainItem(4);
    case VMT_VARIABLE:
        return VariableItem();
    case VMT_STRING:
        return StringItem();
    default:
        return std::nullopt;
    }
}

struct Next {
    int32_t pc;
    Layout layout;
};

// One instruction applied to the layout before it. `consumed` items came off the top and
// `consumedBytes` is their width (the failing instruction's own operands, which its handler owns).
class Step {
public:
    Step(Layout layout) : m_layout(std::move(layout)) {}

    bool Pop(uint32_t type) {
        const std::optional<Item> expected = ItemOf(type);
        if (!expected || m_layout.empty()) return Fail();
        const Item& top = m_layout.back();
        // A plain item of the same width may stand in: a copy made by a dup of another type.
        const bool fits = top.SameShape(*expected) || (top.kind == Kind::Plain && top.width == expected->width);
        if (!fits) return Fail();
        Take(top.width);
        return true;
    }
    // An int32 and, when the code fixes it, its value.
    bool PopInt32(std::optional<int32_t>* value) {
        if (m_layout.empty()) return Fail();
        const Item top = m_layout.back();
        if (!Pop(VMT_INT32)) return false;
        *value = top.known ? std::optional<int32_t>(top.constant) : std::nullopt;
        return true;
    }
    bool PopEnv() {
        if (m_layout.empty() || m_layout.back().kind != Kind::Env) return Fail();
        m_layout.pop_back();
        ++m_consumed;
        m_consumedBytes = -1;
        return true;
    }
    bool Push(const Item& item) {
        if (m_layout.size() >= kMaxItems) return Fail();
        m_layout.push_back(item);
        return true;
    }
    // The top items that make exactly `bytes` bytes; -1 when the bytes end inside an item or meet a
    // with-block record.
    int32_t ItemsIn(size_t bytes) const {
        size_t sum = 0;
        int32_t count = 0;
        for (auto it = m_layout.rbegin(); it != m_layout.rend() && sum < bytes; ++it, ++count) {
            if (it->kind == Kind::Env) return -1;
            sum += it->width;
        }
        return sum == bytes ? count : -1;
    }
    // Marks the top `count` items as the instruction's operands without taking them off.
    void Touch(int32_t count, size_t bytes) {
        m_consumed = count;
        m_consumedBytes = static_cast<int64_t>(bytes);
    }

    bool Fail() {
        m_ok = false;
        return false;
    }
    bool Ok() const { return m_ok; }
    Layout& Items() { return m_layout; }
    int32_t Consumed() const { return m_consumed; }
    int64_t ConsumedBytes() const { return m_consumedBytes; }

private:
    void Take(uint8_t width) {
        m_layout.pop_back();
        ++m_consumed;
        if (m_consumedBytes >= 0) m_consumedBytes += width;
    }

    Layout m_layout;
    int32_t m_consumed = 0;
    int64_t m_consumedBytes = 0;
    bool m_ok = true;
};

// The operands of a variable reference: the index, then the selector when the stack holds it, then
// the values that selectors -9 (a target) and -10 (a container and its key) take.
bool PopReference(Step& step, uint32_t word, const uint8_t* operand, int32_t* selector) {
    if (!VM_HasOperand(word)) {
        *selector = VM_Immediate(word);
    } else {
        const uint32_t bits = VM_ReadWord(operand);
        const bool noIndex = (bits & VARREF_NO_INDEX) != 0;
        const bool grow = noIndex && (bits & VARREF_FOR_WRITE) != 0;
        if ((!noIndex || grow) && !step.Pop(VMT_INT32)) return false;
        if ((bits & VARREF_SELECTOR_IN_WORD) != 0) {
            *selector = VM_Immediate(word);
        } else {
            std::optional<int32_t> value;
            if (!step.PopInt32(&value)) return false;
            if (!value) return step.Fail();
            *selector = *value;
        }
        if ((bits & VARREF_INSTANCE_ID) != 0) *selector += VARREF_INSTANCE_ID_BASE;
    }
    const int32_t targets = *selector == SELECTOR_STACK_TARGET ? 1 : *selector == SELECTOR_STACK_MEMBER ? 2 : 0;
    for (int32_t i = 0; i < targets; ++i)
        if (!step.Pop(VMT_VARIABLE)) return false;
    return true;
}

// The result item of a typed operator whose operands are not variables, when it is certain.
std::optional<Item> OperatorResult(uint32_t slot, uint32_t left, uint32_t right) {
    const auto numeric = [](uint32_t type) { return type == VMT_DOUBLE || type == VMT_INT32 || type == VMT_INT64; };
    if (slot == (OP_ADD & 0x1F) && left == VMT_STRING && right == VMT_STRING) return StringItem();
    const bool arithmetic = slot == (OP_ADD & 0x1F) || slot == (OP_SUB & 0x1F) || slot == (OP_MUL & 0x1F) ||
                            slot == (OP_DIV & 0x1F) || slot == (OP_MOD & 0x1F);
    if (!arithmetic || !numeric(left) || !numeric(right)) return std::nullopt;
    // Doubles win, then int64s (the numeric pair rule of every one of these).
    if (left == VMT_DOUBLE || right == VMT_DOUBLE) return PlainItem(8);
    if (left == VMT_INT64 || right == VMT_INT64) return PlainItem(8);
    return PlainItem(4);
}

// Applies the instruction at `at`. Its successors and their layouts go to `next`; false when what
// the instruction leaves is not certain (its successors are then poisoned).
bool Apply(const uint8_t* code, int32_t size, int32_t at, Step& step, std::vector<Next>* next) {
    const uint32_t word = VM_ReadWord(code + at);
    const uint8_t* operand = code + at + 4;
    const auto length = static_cast<int32_t>(VM_InstructionLength(word));
    const int32_t following = at + length;
    const int64_t target = VM_BranchTarget(static_cast<uint32_t>(at), word);
    const uint32_t first = VM_FirstType(word);
    const uint32_t second = VM_SecondType(word);
    const uint32_t slot = VM_Slot(word);
    auto fallThrough = [&] { next->push_back(Next{following, step.Items()}); };
    auto branch = [&](const Layout& layout) {
        if (target < 0 || target > size) return step.Fail();
        next->push_back(Next{static_cast<int32_t>(target), layout});
        return true;
    };

    switch (slot) {
    case OP_PUSH & 0x1F: {
        if (first == VMT_IMMEDIATE) {
            if (!step.Push(ConstantItem(VM_Immediate(word)))) return false;
        } else if (first == VMT_VARIABLE) {
            int32_t selector;
            if (!PopReference(step, word, operand, &selector) || !step.Push(VariableItem())) return false;
        } else if (VM_HasOperand(word)) {
            if (first == VMT_INT32) {
                if (!step.Push(ConstantItem(static_cast<int32_t>(VM_ReadWord(operand))))) return false;
            } else if (first == VMT_DEBUG_STRING) {
                if (!step.Push(StringItem())) return false;
            } else if (const std::optional<Item> item = ItemOf(first)) {
                if (!step.Push(*item)) return false;
            }
        }
        break;
    }
    case OP_PUSH_LOCAL & 0x1F:
    case OP_PUSH_GLOBAL & 0x1F:
    case OP_PUSH_BUILTIN & 0x1F:
        if (!step.Push(VariableItem())) return false;
        break;
    case OP_PUSH_IMMEDIATE & 0x1F:
        if (!step.Push(ConstantItem(VM_Immediate(word)))) return false;
        break;
    case OP_POP & 0x1F: {
        if (first == VMT_IMMEDIATE) {
            // The swap form: the top item goes below the next bytes, then the pointer moves on.
            const std::optional<Item> moved = ItemOf(second);
            const size_t size = moved ? moved->width : 0;
            const int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
            const int32_t drop = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
            const int32_t top = step.ItemsIn(size);
            const int32_t all = below >= 0 ? step.ItemsIn(size + static_cast<size_t>(below)) : -1;
            if (top < 0 || all < 0 || drop < 0) return step.Fail();
            step.Touch(all, size + static_cast<size_t>(below));
            Layout& items = step.Items();
            std::rotate(items.end() - all, items.end() - top, items.end());
            const int32_t dropped = step.ItemsIn(static_cast<size_t>(drop));
            if (dropped < 0) return step.Fail();
            items.resize(items.size() - static_cast<size_t>(dropped));
            break;
        }
        int32_t selector;
        if (first == VMT_VARIABLE && second == VMT_VARIABLE && VM_HasOperand(word) &&
            VM_Immediate(word) == SELECTOR_LOCAL) {
            // The fast loop stores such a pop with a handler of its own, which takes the index only
            // without the grow flag and reads no selector from the stack: where the two would
            // differ nothing is certain.
            const uint32_t bits = VM_ReadWord(operand);
            const bool noIndex = (bits & VARREF_NO_INDEX) != 0;
            if ((bits & VARREF_SELECTOR_IN_WORD) == 0 || (noIndex && (bits & VARREF_FOR_WRITE) != 0))
                return step.Fail();
        }
        if (first == VMT_INT32) {
            if (!step.Pop(second) || !PopReference(step, word, operand, &selector)) return false;
        } else if (first == VMT_VARIABLE) {
            if (!PopReference(step, word, operand, &selector)) return false;
            // A delete pushes what only the run knows.
            if (second == VMT_DELETE) return step.Fail();
            if (!(second == VMT_UNDEFINED && selector == SELECTOR_LOCAL_SCOPE) && !step.Pop(second)) return false;
        } else {
            return step.Fail();
        }
        break;
    }
    case OP_DUP & 0x1F: {
        const std::optional<Item> item = ItemOf(first);
        const size_t width = item ? item->width : 0;
        if ((word & 0x8000u) != 0) {
            if (first != VMT_INT32 && first != VMT_VARIABLE) return step.Fail();
            const size_t moved = width * (word & 0x7FF);
            const size_t over = width * ((word >> 11) & 0xF);
            const int32_t top = step.ItemsIn(moved);
            const int32_t all = step.ItemsIn(moved + over);
            if (top < 0 || all < 0) return step.Fail();
            step.Touch(all, moved + over);
            Layout& items = step.Items();
            std::rotate(items.end() - all, items.end() - top, items.end());
            break;
        }
        if (width == 0) break;
        const size_t bytes = width * ((word & 0x7FFF) + 1);
        const int32_t count = step.ItemsIn(bytes);
        if (count < 0) return step.Fail();
        step.Touch(count, bytes);
        Layout copies(step.Items().end() - count, step.Items().end());
        for (Item& copy : copies) {
            // Variables and strings duplicated as such take a reference of their own; anything
            // duplicated as another type is a bare copy that owns nothing.
            if (first == VMT_VARIABLE || first == VMT_STRING) {
                if (!copy.SameShape(*item)) return step.Fail();
            } else {
                copy = PlainItem(copy.width);
            }
        }
        for (const Item& copy : copies)
            if (!step.Push(copy)) return false;
        break;
    }
    case OP_CONV & 0x1F: {
        if ((VM_Subcode(word) & 3) != 0) return step.Fail();
        const std::optional<Item> to = ItemOf(second);
        if (!to || !step.Pop(first) || !step.Push(*to)) return step.Fail();
        break;
    }
    case OP_MUL & 0x1F:
    case OP_DIV & 0x1F:
    case OP_REM & 0x1F:
    case OP_MOD & 0x1F:
    case OP_ADD & 0x1F:
    case OP_SUB & 0x1F:
    case OP_AND & 0x1F:
    case OP_OR & 0x1F:
    case OP_XOR & 0x1F:
    case OP_SHL & 0x1F:
    case OP_SHR & 0x1F: {
        if (VM_Subcode(word) != 0 || !step.Pop(first) || !step.Pop(second)) return step.Fail();
        if (first == VMT_VARIABLE || second == VMT_VARIABLE) {
            if (!step.Push(VariableItem())) return false;
            break;
        }
        const std::optional<Item> result = OperatorResult(slot, second, first);
        if (!result || !step.Push(*result)) return step.Fail();
        break;
    }
    case OP_NEG & 0x1F:
    case OP_NOT & 0x1F: {
        const std::optional<Item> item = ItemOf(first);
        if (VM_Subcode(word) != 0 || !item || item->kind == Kind::String || !step.Pop(first) || !step.Push(*item))
            return step.Fail();
        break;
    }
    case OP_SET & 0x1F:
        if (VM_Subcode(word) > CMP_GREATER || !step.Pop(first) || !step.Pop(second) || !step.Push(PlainItem(4)))
            return step.Fail();
        break;
    case OP_B & 0x1F:
        return branch(step.Items());
    case OP_BT & 0x1F:
    case OP_BF & 0x1F:
        if (!step.Pop(VMT_BOOL) || !branch(step.Items())) return false;
        break;
    case OP_CALL & 0x1F: {
        int32_t count = static_cast<uint16_t>(word & 0xFFFF);
        if (first == VMT_VARIABLE) {
            count += 2; // the function and self values
        } else if (first != VMT_INT32 || !VM_HasOperand(word)) {
            return step.Fail();
        }
        for (int32_t i = 0; i < count; ++i)
            if (!step.Pop(VMT_VARIABLE)) return false;
        if (!step.Push(VariableItem())) return false;
        break;
    }
    case OP_PUSHENV & 0x1F: {
        if ((word & 0x800000u) != 0) {
            if (!step.Pop(VMT_VARIABLE)) return false;
        } else {
            std::optional<int32_t> targetSelector;
            if (!step.PopInt32(&targetSelector)) return false;
            if (!targetSelector) return step.Fail();
            if (*targetSelector == SELECTOR_STACK_TARGET && !step.Pop(VMT_VARIABLE)) return false;
        }
        if (!step.Push(EnvItem()) || !branch(step.Items())) return false;
        break;
    }
    case OP_POPENV & 0x1F: {
        const bool leaving = ((word >> 16) & 0xFF) == 0xF0;
        if (step.Items().empty() || step.Items().back().kind != Kind::Env) return step.Fail();
        if (!leaving && !branch(step.Items())) return false;
        step.PopEnv();
        break;
    }
    case OP_RET & 0x1F:
        // The item the call returns, when the word names one; nothing follows in this level.
        if (ItemOf(first)) step.Pop(first);
        return true;
    case OP_EXIT & 0x1F:
        return true;
    default: // popz, and the break family through it
        if (word >= 0xFF000000u) {
            std::optional<int32_t> ignored;
            switch (static_cast<int16_t>(word & 0xFFFF)) {
            case BREAK_CHKINDEX: {
                const Item index = step.Items().empty() ? PlainItem(0) : step.Items().back();
                if (!step.Pop(VMT_INT32) || !step.Push(index)) return false;
                break;
            }
            case BREAK_PUSHAF:
            case BREAK_PUSHAC:
                if (!step.Pop(VMT_INT32) || !step.Pop(VMT_VARIABLE) || !step.Push(VariableItem())) return false;
                break;
            case BREAK_POPAF:
                if (!step.Pop(VMT_INT32) || !step.Pop(VMT_VARIABLE) || !step.Pop(VMT_VARIABLE)) return false;
                break;
            case BREAK_SETOWNER:
                if (!step.PopInt32(&ignored)) return false;
                break;
            case BREAK_ISSTATICOK:
                if (!step.Push(PlainItem(4))) return false;
                break;
            case BREAK_SETSTATIC:
            case BREAK_SAVEAREF:
            case BREAK_RESTOREAREF:
                break;
            case BREAK_NULLISH:
                if (!step.Pop(VMT_VARIABLE) || !step.Push(VariableItem()) || !step.Push(PlainItem(4))) return false;
                break;
            default: // a breakpoint stands for an instruction the walk cannot see
                return step.Fail();
            }
        } else if (ItemOf(first) && !step.Pop(first)) {
            return false;
        }
        break;
    }
    if (following < size) fallThrough();
    return true;
}

// The layouts before the instructions of one code, as far as they are certain.
class CodeLayouts {
public:
    CodeLayouts(const VMBuffer* buffer, int32_t start) : m_code(buffer->m_data), m_size(buffer->m_size) {
        m_before.resize(static_cast<size_t>(m_size / 4) + 1);
        m_poisoned.resize(m_before.size(), false);
        if (start < 0 || start >= m_size || start % 4 != 0) return;
        m_before[static_cast<size_t>(start / 4)] = Layout{};
        Walk(start);
    }

    // The layout before the instruction at `pc`, or null when it is not certain.
    const Layout* Before(int32_t pc) const {
        if (!m_complete || pc < 0 || pc >= m_size || pc % 4 != 0) return nullptr;
        const size_t at = static_cast<size_t>(pc / 4);
        return m_before[at] && !m_poisoned[at] ? &*m_before[at] : nullptr;
    }

    // The instruction that ends where `pc` begins.
    int32_t InstructionBefore(int32_t pc) const {
        for (int32_t at = 0; at < m_size;) {
            const auto length = static_cast<int32_t>(VM_InstructionLength(VM_ReadWord(m_code + at)));
            if (at + length == pc) return at;
            at += length;
        }
        return -1;
    }

    const uint8_t* Code() const { return m_code; }
    int32_t Size() const { return m_size; }

private:
    void Walk(int32_t start) {
        std::vector<int32_t> work{start};
        int64_t spent = 0;
        while (!work.empty()) {
            const int32_t at = work.back();
            work.pop_back();
            const size_t index = static_cast<size_t>(at / 4);
            if (at + 4 > m_size || VM_InstructionLength(VM_ReadWord(m_code + at)) > static_cast<uint32_t>(m_size - at))
                return; // the pre-decoder refuses such code; nothing is certain
            spent += static_cast<int64_t>(m_before[index]->size()) + 1;
            if (spent > kWorkBudget) return;
            Step step(*m_before[index]);
            std::vector<Next> next;
            const bool certain = Apply(m_code, m_size, at, step, &next) && step.Ok();
            if (!certain) {
                PoisonFrom(at, &work);
                continue;
            }
            for (Next& n : next) Arrive(n, m_poisoned[index], &work);
        }
        m_complete = true;
    }

    // Everything the instruction at `at` can lead to is uncertain.
    void PoisonFrom(int32_t at, std::vector<int32_t>* work) {
        const uint32_t word = VM_ReadWord(m_code + at);
        const uint32_t slot = VM_Slot(word);
        const bool leavingEnv = slot == (OP_POPENV & 0x1F) && ((word >> 16) & 0xFF) == 0xF0;
        const bool branches = slot == (OP_B & 0x1F) || slot == (OP_BT & 0x1F) || slot == (OP_BF & 0x1F) ||
                              slot == (OP_PUSHENV & 0x1F) || (slot == (OP_POPENV & 0x1F) && !leavingEnv);
        const bool ends = slot == (OP_B & 0x1F) || slot == (OP_RET & 0x1F) || slot == (OP_EXIT & 0x1F);
        if (!ends) Mark(at + static_cast<int32_t>(VM_InstructionLength(word)), work);
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(at), word);
        if (branches && target >= 0 && target < m_size) Mark(static_cast<int32_t>(target), work);
    }

    void Mark(int32_t pc, std::vector<int32_t>* work) {
        if (pc < 0 || pc >= m_size || pc % 4 != 0) return;
        const size_t index = static_cast<size_t>(pc / 4);
        if (m_poisoned[index]) return;
        m_poisoned[index] = true;
        if (!m_before[index]) m_before[index] = Layout{};
        work->push_back(pc);
    }

    void Arrive(Next& next, bool fromPoisoned, std::vector<int32_t>* work) {
        if (next.pc < 0 || next.pc >= m_size || next.pc % 4 != 0) return;
        const size_t index = static_cast<size_t>(next.pc / 4);
        if (fromPoisoned) return Mark(next.pc, work);
        std::optional<Layout>& before = m_before[index];
        if (!before) {
            before = std::move(next.layout);
            work->push_back(next.pc);
            return;
        }
        if (m_poisoned[index]) return;
        Layout& known = *before;
        bool same = known.size() == next.layout.size();
        bool changed = false;
        for (size_t i = 0; same && i < known.size(); ++i) {
            same = known[i].SameShape(next.layout[i]);
            // Paths that push different constants leave an int32 the code does not fix.
            if (same && known[i].known && (!next.layout[i].known || next.layout[i].constant != known[i].constant)) {
                known[i].known = false;
                changed = true;
            }
        }
        if (!same) return Mark(next.pc, work);
        if (changed) work->push_back(next.pc);
    }

    const uint8_t* m_code;
    int32_t m_size;
    std::vector<std::optional<Layout>> m_before;
    std::vector<bool> m_poisoned;
    bool m_complete = false;
};

// The bytes a with-block record takes, from its top word: a list marker, a next instance or none.
int32_t EnvWidth(const uint8_t* top) {
    const auto word = VM_Load<int64_t>(top);
    return word == -1 ? 40 : word == 0 ? 24 : 32;
}

// Walks `items` from the top of the level's region (`top`) to its bottom, first checking that they
// fill it exactly, then releasing what they own.
bool ReleaseItems(const Layout& items, uint8_t* top, const uint8_t* bottom) {
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t* at = top;
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (bottom - at < 8) return false;
            const int32_t width = it->kind == Kind::Env ? EnvWidth(at) : it->width;
            if (bottom - at < width) return false;
            if (pass == 1) {
                if (it->kind == Kind::Variable) {
                    RValue value = VM_Load<RValue>(at);
                    if (RValue_HoldsReference(value.kind)) RValue_Free(&value);
                } else if (it->kind == Kind::String) {
                    if (auto* record = VM_Load<RefString*>(at); record != nullptr) RefString_Release(record);
                }
            }
            at += width;
        }
        if (at != bottom) return false;
    }
    return true;
}

// One level: the items before the instruction at `pc` that it did not take as its operands.
void ReleaseLevel(const CCode* code, int32_t pc, bool failing, uint8_t* top, const uint8_t* bottom) {
    if (code == nullptr || code->m_bytecode == nullptr || top == nullptr || top > bottom) return;
    const CodeLayouts layouts(code->m_bytecode, code->m_startOffset);
    if (!failing) pc = layouts.InstructionBefore(pc);
    const Layout* before = layouts.Before(pc);
    if (before == nullptr) return;
    Step step(*before);
    std::vector<Next> next;
    Apply(layouts.Code(), layouts.Size(), pc, step, &next);
    if (step.ConsumedBytes() < 0 || step.Consumed() > static_cast<int32_t>(before->size())) return;
    const Layout below(before->begin(), before->end() - step.Consumed());
    // A failing instruction's operands lie at the top of the region; a pending call's are gone.
    uint8_t* from = failing ? top + step.ConsumedBytes() : top;
    if (from > bottom) return;
    ReleaseItems(below, from, bottom);
}

} // namespace

void VM_ReleaseOperands(VMFrame* frame) {
    if (frame->header == nullptr) return;
    uint8_t* top = frame->failedStack;
    // A stack that grew during the failing instruction moved: the pointer names the old block.
    if (top != nullptr && (top < frame->chunk || top > frame->chunk + frame->chunkSize)) top = nullptr;
    const CCode* code = frame->code;
    int32_t pc = frame->currentPc;
    bool failing = true;
    int32_t calleeCount = frame->argumentCount;
    VMCallHeader* bottom = frame->header;
    for (;;) {
        if (bottom->marker != VM_CALL_HEADER_MARKER) return;
        ReleaseLevel(code, pc, failing, top, reinterpret_cast<const uint8_t*>(bottom));
        if (bottom->buffer == nullptr || bottom->callerHeaderPosition == -1) return;
        // The caller's items lie above the call's arguments.
        top = reinterpret_cast<uint8_t*>(bottom) + sizeof(VMCallHeader) + sizeof(RValue) * static_cast<size_t>(calleeCount) +
              static_cast<size_t>(bottom->alignmentShift);
        code = bottom->code;
        pc = bottom->pc;
        failing = false;
        calleeCount = bottom->argumentCount;
        bottom = reinterpret_cast<VMCallHeader*>(VMFrame_AtPosition(frame, bottom->callerHeaderPosition));
    }
}
