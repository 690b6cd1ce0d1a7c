#include "script/vm/register/register_program.h"

#include "script/values/value.h"
#include "script/vm/breakpoints.h"
#include "script/vm/register_steps.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/operator_results.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

namespace {

constexpr int32_t kValueWidth = static_cast<int32_t>(sizeof(RValue));

// The bytes an item of a kind takes; -1 for a with-block's record, whose size its top word says.
int32_t ItemWidth(uint8_t kind) {
    switch (kind) {
    case ITEM_NUMBER4:
        return 4;
    case ITEM_NUMBER8:
    case ITEM_STRING:
        return 8;
    case ITEM_VALUE:
        return kValueWidth;
    case ITEM_NONE:
        return 0;
    default:
        return -1;
    }
}

// The bytes an operand of a declared type takes on the stack; -1 for a type the ops do not take.
int32_t TypeWidth(uint32_t type) {
    switch (type) {
    case VMT_INT32:
        return 4;
    case VMT_DOUBLE:
        return 8;
    case VMT_VARIABLE:
        return kValueWidth;
    default:
        return -1;
    }
}

// A push not yet written: the operand it names, where its item would lie, and the instructions
// it stands for (a constant's push, and the conversion into a variable after it).
struct Pending {
    RegisterOperand operand;
    int32_t depthBefore;
    int32_t first; // instructions
    int32_t last;
};

class Translator {
  public:
    Translator(const VMBuffer* buffer, RegisterProgram* program)
        : m_buffer(buffer), m_layouts(buffer->m_stackLayouts), m_program(program) {}

    RegisterRefusal Run(int32_t start) {
        if (m_layouts == nullptr || m_buffer->m_wordMap == nullptr || start < 0 || start >= m_buffer->m_size ||
            m_buffer->m_wordMap[start / 4] < 0)
            return RegisterRefusal::NOT_CHECKED;
        const int32_t count = m_layouts->instructions;
        m_offsets.reserve(static_cast<size_t>(count) + 1);
        for (int32_t at = 0; at < m_buffer->m_size;
             at += static_cast<int32_t>(VM_InstructionLength(Breakpoint_CodeWord(m_buffer->m_data + at))))
            m_offsets.push_back(at);
        if (static_cast<int32_t>(m_offsets.size()) != count) return RegisterRefusal::NOT_CHECKED;
        m_offsets.push_back(m_buffer->m_size);
        m_runDepth.assign(static_cast<size_t>(m_layouts->runCount), kUnknown);
        m_program->ops.clear();
        m_program->roleOf.assign(static_cast<size_t>(count), REG_ROLE_UNREACHED);
        m_program->opOf.assign(static_cast<size_t>(count), -1);
        m_program->opAt.assign(static_cast<size_t>(count), -1);
        m_program->refusedAt = -1;
        m_marksChains = VM_RegisterMarksChains(m_buffer, count);

        // Paths meet at the code's start and at every branch's target.
        std::vector<uint8_t>& leader = m_leader;
        leader.assign(static_cast<size_t>(count), 0);
        leader[static_cast<size_t>(m_buffer->m_wordMap[start / 4])] = 1;
        for (int32_t i = 0; i < count; ++i) {
            if (VM_StackBefore(m_layouts, i) < 0) continue;
            const uint32_t word = CodeWord(i);
            const uint8_t opcode = VM_OpcodeByte(word);
            if (m_buffer->m_stackForms != nullptr) {
                if (m_buffer->m_stackForms[i] == STACK_FORM_UNKNOWN) return Refuse(RegisterRefusal::UNKNOWN_EFFECT, i);
                if (m_buffer->m_stackForms[i] == STACK_FORM_TRY_HOOK) return Refuse(RegisterRefusal::TRY_BLOCK, i);
            }
            if (opcode == OP_PUSHENV || opcode == OP_POPENV) return Refuse(RegisterRefusal::WITH_BLOCK, i);
            if (opcode != OP_B && opcode != OP_BT && opcode != OP_BF) continue;
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(m_offsets[static_cast<size_t>(i)]), word);
            if (target < m_buffer->m_size) leader[static_cast<size_t>(m_buffer->m_wordMap[target / 4])] = 1;
        }

        bool flows = false; // the instruction before goes on to this one
        for (int32_t i = 0; i < count; ++i) {
            const int32_t before = VM_StackBefore(m_layouts, i);
            if (before < 0) {
                if (flows) return Refuse(RegisterRefusal::DEPTH_DISAGREES, i);
                continue;
            }
            const int32_t depth = Depth(before);
            if (depth < 0) return Refuse(RegisterRefusal::WITH_BLOCK, i);
            if (flows && m_known && Total() != depth) return Refuse(RegisterRefusal::DEPTH_DISAGREES, i);
            if (!flows && !m_pending.empty()) return Refuse(RegisterRefusal::DEPTH_DISAGREES, i);
            if (leader[static_cast<size_t>(i)] != 0) {
                Flush();
                m_program->opAt[static_cast<size_t>(i)] = static_cast<int32_t>(m_program->ops.size());
            }
            if (!flows || !m_known) m_real = depth - PendingBytes();
            m_known = true;
            m_depth = depth;
            m_fused = 0;
            if (MemberUpdate(i)) {
                i += m_fused;
                continue;
            }
            StepMark(i);
            if (!Translate(i, &flows)) return Refuse(RegisterRefusal::DEPTH_DISAGREES, i);
            i += m_fused;
        }
        if (flows || m_layouts->end >= 0) {
            const int32_t end = m_layouts->end >= 0 ? Depth(m_layouts->end) : -1;
            if (end < 0 || (flows && m_known && Total() != end)) return Refuse(RegisterRefusal::DEPTH_DISAGREES, count - 1);
            Flush();
            m_endOp = static_cast<int32_t>(m_program->ops.size());
            Emit(REG_END, count, m_buffer->m_size);
        }
        for (const Branch& branch : m_branches) {
            const int32_t target = branch.instruction < count ? m_program->opAt[static_cast<size_t>(branch.instruction)]
                                                              : m_endOp;
            if (target < 0) return Refuse(RegisterRefusal::DEPTH_DISAGREES, m_program->ops[static_cast<size_t>(branch.op)].instruction);
            m_program->ops[static_cast<size_t>(branch.op)].target = target;
        }
        m_program->entry = m_program->opAt[static_cast<size_t>(m_buffer->m_wordMap[start / 4])];
        return RegisterRefusal::NONE;
    }

  private:
    static constexpr int32_t kUnknown = -2;

    struct Branch {
        int32_t op;
        int32_t instruction; // the target's, or the instruction count for the code's end
    };

    uint32_t Word(int32_t i) const { return VM_ReadWord(m_buffer->m_data + m_offsets[static_cast<size_t>(i)]); }
    uint32_t CodeWord(int32_t i) const { return Breakpoint_CodeWord(m_buffer->m_data + m_offsets[static_cast<size_t>(i)]); }
    const uint8_t* Operand(int32_t i) const { return m_buffer->m_data + m_offsets[static_cast<size_t>(i)] + 4; }
    int32_t Pc(int32_t i) const { return m_offsets[static_cast<size_t>(i)]; }
    int32_t LocalId(int32_t i) const { return static_cast<int32_t>(VM_ReadWord(Operand(i)) & VARREF_ID_MASK); }

    RegisterRefusal Refuse(RegisterRefusal why, int32_t i) {
        m_program->refusedAt = i < static_cast<int32_t>(m_offsets.size()) ? Pc(i) : m_buffer->m_size;
        m_program->ops.clear();
        return why;
    }

    // The bytes of the stack of run `run`; -1 when a with-block's record lies in it.
    int32_t Depth(int32_t run) {
        int32_t& known = m_runDepth[static_cast<size_t>(run)];
        if (known != kUnknown) return known;
        if (run == 0) return known = 0;
        const VMStackRun& r = m_layouts->runs[run];
        const int32_t width = ItemWidth(r.kind);
        const int32_t below = Depth(r.below);
        known = width < 0 || below < 0 ? -1 : below + width * r.count;
        return known;
    }

    int32_t PendingBytes() const {
        int32_t bytes = 0;
        for (const Pending& p : m_pending) bytes += p.operand.width;
        return bytes;
    }
    int32_t Total() const { return m_real + PendingBytes(); }

    RegisterOp& Emit(uint8_t kind, int32_t i, int32_t pc) {
        RegisterOp op;
        op.kind = kind;
        op.word = i < static_cast<int32_t>(m_offsets.size()) - 1 ? Word(i) : 0;
        op.pc = pc;
        op.instruction = i;
        op.resumePc = pc;
        op.resumeInstruction = i;
        op.depth = m_real;
        m_program->ops.push_back(op);
        return m_program->ops.back();
    }

    void Account(int32_t first, int32_t last, uint8_t role) {
        const auto op = static_cast<int32_t>(m_program->ops.size()) - 1;
        for (int32_t k = first; k <= last; ++k) {
            m_program->roleOf[static_cast<size_t>(k)] = role;
            m_program->opOf[static_cast<size_t>(k)] = op;
        }
    }

    // Writes the pending pushes to their temporaries, bottom first, each by a move that runs its
    // own instructions wherever it cannot name its value.
    void Flush(size_t keep = 0) {
        const size_t writes = m_pending.size() - keep;
        for (size_t k = 0; k < writes; ++k) {
            const Pending& p = m_pending[k];
            RegisterOp& op = Emit(REG_MOVE, p.last, Pc(p.last));
            op.resumePc = Pc(p.first);
            op.resumeInstruction = p.first;
            op.depth = p.depthBefore;
            op.a = p.operand;
            op.destination = p.depthBefore + p.operand.width;
            Account(p.first, p.last, REG_ROLE_MOVED);
            m_real = p.depthBefore + p.operand.width;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(writes));
    }

    void Push(int32_t i, uint8_t kind, int32_t width, int32_t index, double constant) {
        Pending p;
        p.operand.kind = kind;
        p.operand.width = static_cast<uint8_t>(width);
        p.operand.index = index;
        p.operand.constant = constant;
        p.depthBefore = Total();
        p.first = i;
        p.last = i;
        m_pending.push_back(p);
    }

    // An op's operands, top first, of the widths its word declares: the pending pushes that stand
    // right before it (every other pending push is written first), else temporaries of the real
    // stack. The op resumes the stack code at the first of the pushes it names.
    bool Take(int32_t i, const int32_t* widths, int32_t n, RegisterOperand* operands, RegisterOp* resume) {
        const size_t named = m_pending.size() < static_cast<size_t>(n) ? m_pending.size() : static_cast<size_t>(n);
        Flush(named);
        resume->resumePc = Pc(i);
        resume->resumeInstruction = i;
        resume->depth = m_real;
        for (int32_t k = 0; k < n; ++k) {
            if (!m_pending.empty()) {
                const Pending p = m_pending.back();
                m_pending.pop_back();
                if (p.operand.width != widths[k]) return false;
                operands[k] = p.operand;
                resume->resumePc = Pc(p.first);
                resume->resumeInstruction = p.first;
                resume->depth = p.depthBefore;
                m_program->roleOf[static_cast<size_t>(p.first)] = REG_ROLE_OPERAND;
                m_program->roleOf[static_cast<size_t>(p.last)] = REG_ROLE_OPERAND;
                m_program->opOf[static_cast<size_t>(p.first)] = static_cast<int32_t>(m_program->ops.size());
                m_program->opOf[static_cast<size_t>(p.last)] = static_cast<int32_t>(m_program->ops.size());
                continue;
            }
            if (widths[k] < 0 || m_real < widths[k]) return false;
            operands[k].kind = REG_OPERAND_TEMP;
            operands[k].width = static_cast<uint8_t>(widths[k]);
            operands[k].index = m_real;
            m_real -= widths[k];
        }
        if (resume->resumeInstruction == i) resume->depth = m_depth;
        return true;
    }

    RegisterOp& EmitTaken(uint8_t kind, int32_t i, const RegisterOp& resume) {
        RegisterOp& op = Emit(kind, i, Pc(i));
        op.resumePc = resume.resumePc;
        op.resumeInstruction = resume.resumeInstruction;
        op.depth = resume.depth;
        Account(i, i, REG_ROLE_OP);
        return op;
    }

    // A branch carries the stack as it stands to its target, which the stack check found there.
    bool BranchTo(int32_t i, uint32_t word) {
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(Pc(i)), word);
        const int32_t instruction = target < m_buffer->m_size ? m_buffer->m_wordMap[target / 4] : m_layouts->instructions;
        const int32_t there = instruction < m_layouts->instructions ? VM_StackBefore(m_layouts, instruction) : m_layouts->end;
        if (there < 0 || Depth(there) != Total()) return false;
        m_branches.push_back(Branch{static_cast<int32_t>(m_program->ops.size()) - 1, instruction});
        return true;
    }

    // The instruction's own handler, on the real stack with every pending push written.
    void Handler(int32_t i, bool* flows) {
        Flush();
        Emit(REG_HANDLER, i, Pc(i));
        Account(i, i, REG_ROLE_HANDLER);
        // What it leaves the stack check knows; the next instruction's depth is taken from there,
        // and whether a path goes on to it.
        m_known = false;
        *flows = i + 1 < m_layouts->instructions ? VM_StackBefore(m_layouts, i + 1) >= 0 : m_layouts->end >= 0;
    }

    bool Translate(int32_t i, bool* flows) {
        const uint32_t word = Word(i);
        const uint8_t* operand = Operand(i);
        const uint8_t form = VM_ChooseFastOp(word, operand);
        *flows = true;
        if (Append(i)) return true;
        if (const uint8_t pair = PairForm(i, word, form); pair != FAST_NONE) {
            Pair(i, pair, flows);
            return true;
        }
        switch (form) {
        case FAST_PUSH_LOCAL: {
            const int32_t slot = m_buffer->m_localSlotAt != nullptr ? m_buffer->m_localSlotAt[(Pc(i) + 4) >> 2] : -1;
            if (slot < 0) break;
            Push(i, REG_OPERAND_LOCAL, kValueWidth, slot, 0);
            m_pending.back().operand.id = LocalId(i);
            m_pending.back().operand.word = (Pc(i) + 4) >> 2;
            return true;
        }
        case FAST_PUSH_ARGUMENT:
            Push(i, REG_OPERAND_ARGUMENT, kValueWidth, static_cast<int32_t>(VM_ReadWord(operand) & 0xFF), 0);
            return true;
        case FAST_PUSH_INT32:
            Push(i, REG_OPERAND_INT32, 4, 0, VM_Immediate(word));
            return true;
        case FAST_PUSH_INT32_OPERAND:
            Push(i, REG_OPERAND_INT32, 4, 0, static_cast<int32_t>(VM_ReadWord(operand)));
            return true;
        case FAST_PUSH_DOUBLE:
            Push(i, REG_OPERAND_DOUBLE, 8, 0, VM_Load<double>(operand));
            return true;
        case FAST_CONV_INT32:
            if (Fold(i, REG_OPERAND_INT32)) return true;
            break;
        case FAST_ADD:
        case FAST_SUB:
        case FAST_MUL:
        case FAST_MOD:
        case FAST_SET:
            return Operation(i, word, form);
        case FAST_POP_LOCAL: {
            const int32_t slot = m_buffer->m_localSlotAt != nullptr ? m_buffer->m_localSlotAt[(Pc(i) + 4) >> 2] : -1;
            if (slot < 0) break;
            const int32_t widths[1] = {kValueWidth};
            RegisterOperand value;
            RegisterOp resume;
            if (!Take(i, widths, 1, &value, &resume)) return false;
            RegisterOp& op = EmitTaken(REG_STORE, i, resume);
            op.a = value;
            op.destination = slot;
            op.destinationId = LocalId(i);
            op.destinationWord = (Pc(i) + 4) >> 2;
            return true;
        }
        case FAST_BRANCH:
            Flush();
            Emit(REG_BRANCH, i, Pc(i));
            Account(i, i, REG_ROLE_OP);
            *flows = false;
            return BranchTo(i, word);
        case FAST_BRANCH_TRUE:
        case FAST_BRANCH_FALSE: {
            const int32_t widths[1] = {4};
            RegisterOperand condition;
            RegisterOp resume;
            if (!Take(i, widths, 1, &condition, &resume)) return false;
            Flush();
            RegisterOp& op = EmitTaken(form == FAST_BRANCH_TRUE ? REG_BRANCH_TRUE : REG_BRANCH_FALSE, i, resume);
            op.a = condition;
            return BranchTo(i, word);
        }
        case FAST_CALL_SCRIPT: {
            Flush();
            const int32_t arguments = static_cast<int32_t>(word & 0xFFFF);
            RegisterOp& op = Emit(REG_CALL_SCRIPT, i, Pc(i));
            Account(i, i, REG_ROLE_OP);
            if (m_real < kValueWidth * arguments) return false;
            m_real += kValueWidth * (1 - arguments);
            op.destination = m_real;
            return true;
        }
        case FAST_RETURN: {
            // The value returned is named where it lives, a local's or an argument's pushed right before.
            const int32_t widths[1] = {kValueWidth};
            RegisterOperand value;
            RegisterOp resume;
            if (!Take(i, widths, 1, &value, &resume)) return false;
            RegisterOp& op = EmitTaken(REG_RETURN, i, resume);
            op.a = value;
            *flows = false;
            return true;
        }
        case FAST_EXIT:
            Flush();
            Emit(REG_EXIT, i, Pc(i));
            Account(i, i, REG_ROLE_OP);
            *flows = false;
            return true;
        default:
            break;
        }
        // A double constant turned into a variable, and an operation of a variable and a double.
        if (VM_OpcodeByte(word) == OP_CONV && !VM_HasOperand(word) && VM_Subcode(word) == 0 &&
            VM_FirstType(word) == VMT_DOUBLE && VM_SecondType(word) == VMT_VARIABLE && Fold(i, REG_OPERAND_DOUBLE))
            return true;
        if (const uint8_t doubleForm = VM_DoubleOperationForm(word); doubleForm != FAST_NONE)
            return Operation(i, word, doubleForm);
        Handler(i, flows);
        return true;
    }

    // Where the fast loop runs a step of its own from instruction `i` (a chain of steps of slots, an
    // element's or a member's step, an update of self's, a self field's comparison and its branch),
    // an op marked by that form comes first, every pending push written: a chain's runs the chain
    // where it lies and goes on where the chain stops; the register loop runs self's steps by ops
    // of its own; any other step's hands the code to the fast loop, which runs the step whole. The ops after it stand for the
    // instructions as ever (a branch to `i` finds the marked op first), and accounting is theirs.
    void StepMark(int32_t i) {
        const uint8_t form = m_buffer->m_fastOps != nullptr ? m_buffer->m_fastOps[i] : static_cast<uint8_t>(FAST_NONE);
        const bool marked = VM_RegisterStepMark(form) ? form != FAST_STEP_CHAIN || m_marksChains
                                                      : form == FAST_SELF_FIELD_BRANCH && SelfFieldBranchApart(i);
        if (!marked) return;
        Flush();
        RegisterOp& op = Emit(REG_HANDLER, i, Pc(i));
        op.operation = form;
    }

    // A string constant appended to a local (`s = s + "ab"`: the local's push, the constant's, the
    // join and the store, FAST_STRING_APPEND_STEP) as one op, every pending push written, where no
    // path joins inside: it stands for the four instructions, the stack as it was before them.
    bool Append(int32_t i) {
        if (m_buffer->m_fastOps == nullptr || m_buffer->m_fastOps[i] != FAST_STRING_APPEND_STEP ||
            m_buffer->m_registerSteps == nullptr || m_buffer->m_registerSteps[i].span != 4 ||
            i + 3 >= m_layouts->instructions)
            return false;
        for (int32_t k = i + 1; k <= i + 3; ++k)
            if (m_leader[static_cast<size_t>(k)] != 0) return false;
        Flush();
        RegisterOp& op = Emit(REG_HANDLER, i + 3, Pc(i + 3));
        op.resumePc = Pc(i);
        op.resumeInstruction = i;
        op.operation = FAST_STRING_APPEND_STEP;
        Account(i, i + 3, REG_ROLE_HANDLER);
        m_fused = 3;
        return true;
    }

    // The struct a member access's first two instructions from `i` name: a local's push (the local
    // in its slot) or an argument's, and the member's read (`handler` DoPushTargetMember) or write
    // (DoPopTargetMember) after it.
    bool StructPush(int32_t i, VMHandler handler, RegisterOperand* holder) const {
        if (i + 1 >= m_layouts->instructions || m_buffer->m_handlers == nullptr || m_buffer->m_handlers[i + 1] != handler ||
            Word(i + 1) >= 0xFF000000u)
            return false;
        return Variable(i, holder);
    }

    // A local's push (the local in its slot) or an argument's at `i`, as the operand it names.
    bool Variable(int32_t i, RegisterOperand* value) const {
        const uint32_t word = Word(i);
        if (word >= 0xFF000000u) return false;
        const uint8_t form = VM_ChooseFastOp(word, Operand(i));
        *value = RegisterOperand{};
        value->width = static_cast<uint8_t>(kValueWidth);
        if (form == FAST_PUSH_ARGUMENT) {
            value->kind = REG_OPERAND_ARGUMENT;
            value->index = static_cast<int32_t>(VM_ReadWord(Operand(i)) & 0xFF);
            return true;
        }
        const int32_t slot = m_buffer->m_localSlotAt != nullptr ? m_buffer->m_localSlotAt[(Pc(i) + 4) >> 2] : -1;
        if (form != FAST_PUSH_LOCAL || slot < 0) return false;
        value->kind = REG_OPERAND_LOCAL;
        value->index = slot;
        value->id = LocalId(i);
        value->word = (Pc(i) + 4) >> 2;
        return true;
    }

    // The value the instructions from `i` push as a member update's right operand: a local's or an
    // argument's, or a constant's, int32 or double, converted into a variable or not; `next` the
    // instruction after them.
    bool RightValue(int32_t i, RegisterOperand* value, int32_t* next) const {
        if (Variable(i, value)) {
            *next = i + 1;
            return true;
        }
        const uint32_t word = Word(i);
        if (word >= 0xFF000000u) return false;
        *value = RegisterOperand{};
        const uint8_t form = VM_ChooseFastOp(word, Operand(i));
        switch (form) {
        case FAST_PUSH_INT32:
            value->constant = VM_Immediate(word);
            break;
        case FAST_PUSH_INT32_OPERAND:
            value->constant = static_cast<int32_t>(VM_ReadWord(Operand(i)));
            break;
        case FAST_PUSH_DOUBLE:
            value->constant = VM_Load<double>(Operand(i));
            break;
        default:
            return false;
        }
        const bool whole = form != FAST_PUSH_DOUBLE;
        value->kind = whole ? REG_OPERAND_INT32 : REG_OPERAND_DOUBLE;
        value->width = whole ? 4 : 8;
        *next = i + 1;
        if (i + 1 >= m_layouts->instructions || m_leader[static_cast<size_t>(i) + 1] != 0) return true;
        const uint32_t conv = Word(i + 1);
        const bool converted =
            whole ? conv < 0xFF000000u && VM_ChooseFastOp(conv, Operand(i + 1)) == FAST_CONV_INT32
                  : VM_OpcodeByte(conv) == OP_CONV && !VM_HasOperand(conv) && VM_Subcode(conv) == 0 &&
                        VM_FirstType(conv) == VMT_DOUBLE && VM_SecondType(conv) == VMT_VARIABLE;
        if (converted) {
            value->kind = REG_OPERAND_NUMBER;
            value->width = static_cast<uint8_t>(kValueWidth);
            *next = i + 2;
        }
        return true;
    }

    // A member of the struct a local or an argument holds updated in place from `i`
    // (REG_MEMBER_UPDATE): the struct's push and the member's read, the right operand (a value, or
    // another member's read), an add, a sub or a mul, and the same struct's push and the same
    // member's write, where no path joins inside, as one op, every pending push written first. (A
    // loop's chain of steps of slots that starts at `i` keeps its step: the chain is the loop's.)
    bool MemberUpdate(int32_t i) {
        if (m_buffer->m_fastOps != nullptr && m_buffer->m_fastOps[i] == FAST_STEP_CHAIN && m_marksChains) return false;
        RegisterOperand holder;
        if (!StructPush(i, DoPushTargetMember, &holder)) return false;
        const auto member = [&](int32_t k) { return static_cast<int32_t>(VM_ReadWord(Operand(k)) & VARREF_ID_MASK); };
        RegisterOperand right;
        int32_t rightMember = -1;
        int32_t k = i + 2;
        if (StructPush(k, DoPushTargetMember, &right)) {
            rightMember = member(k + 1);
            k += 2;
        } else if (!RightValue(k, &right, &k)) {
            return false;
        }
        const int32_t store = k + 1;
        if (store + 1 >= m_layouts->instructions) return false;
        const uint32_t word = Word(k);
        if (word >= 0xFF000000u) return false;
        uint8_t form = VM_ChooseFastOp(word, Operand(k));
        if (form == FAST_NONE) form = VM_DoubleOperationForm(word);
        if ((form != FAST_ADD && form != FAST_SUB && form != FAST_MUL) || TypeWidth(VM_FirstType(word)) != right.width ||
            VM_SecondType(word) != VMT_VARIABLE || VM_OperatorResultWidth(word) != kValueWidth)
            return false;
        RegisterOperand stored;
        if (!StructPush(store, DoPopTargetMember, &stored) || stored.kind != holder.kind || stored.index != holder.index ||
            member(store + 1) != member(i + 1))
            return false;
        for (int32_t j = i + 1; j <= store + 1; ++j)
            if (m_leader[static_cast<size_t>(j)] != 0 || VM_StackBefore(m_layouts, j) < 0) return false;
        Flush();
        RegisterOp& op = Emit(REG_MEMBER_UPDATE, store + 1, Pc(store + 1));
        op.resumePc = Pc(i);
        op.resumeInstruction = i;
        op.operation = word;
        op.a = holder;
        op.b = right;
        op.destinationId = member(i + 1);
        op.target = rightMember;
        Account(i, store + 1, REG_ROLE_HANDLER);
        m_fused = store + 1 - i;
        return true;
    }

    // Whether a self field's comparison with a constant and its branch (FAST_SELF_FIELD_BRANCH)
    // from instruction `i` is translated as the field's push, the constant pending and the
    // comparison fused with its branch, which its mark names as its own: no path joins inside it.
    bool SelfFieldBranchApart(int32_t i) const {
        if (i + 3 >= m_layouts->instructions) return false;
        for (int32_t k = i + 1; k <= i + 3; ++k)
            if (m_leader[static_cast<size_t>(k)] != 0) return false;
        return true;
    }

    // The form the fast loop runs a local's push and the instruction after it in as one (a member
    // of the struct it holds read or written, its number converted into an int32 index), where the
    // push right before is a local's still pending and no path joins between the two; else none.
    uint8_t PairForm(int32_t i, uint32_t word, uint8_t form) const {
        if (m_pending.empty() || m_pending.back().last != i - 1 || m_pending.back().operand.kind != REG_OPERAND_LOCAL ||
            m_leader[static_cast<size_t>(i)] != 0 || word >= 0xFF000000u)
            return FAST_NONE;
        if (form == FAST_CONV_NUMBER_INT32) return FAST_LOCAL_INT32;
        const VMHandler handler = m_buffer->m_handlers != nullptr ? m_buffer->m_handlers[i] : nullptr;
        if (handler == DoPushTargetMember) return FAST_LOCAL_MEMBER_PUSH;
        if (handler == DoPopTargetMember) return FAST_LOCAL_MEMBER_POP;
        return FAST_NONE;
    }

    // The pair as one op on the real stack, in the pair's form (`operation`), every other pending
    // push written first; what it leaves the stack check knows, as after a handler.
    void Pair(int32_t i, uint8_t pair, bool* flows) {
        const Pending push = m_pending.back();
        m_pending.pop_back();
        Flush();
        RegisterOp& op = Emit(REG_HANDLER, i, Pc(i));
        op.resumePc = Pc(push.first);
        op.resumeInstruction = push.first;
        op.depth = m_real;
        op.operation = pair;
        Account(push.first, i, REG_ROLE_HANDLER);
        m_known = false;
        *flows = i + 1 < m_layouts->instructions ? VM_StackBefore(m_layouts, i + 1) >= 0 : m_layouts->end >= 0;
    }

    // A constant's conversion into a variable right after its push: the push names the number.
    bool Fold(int32_t i, uint8_t from) {
        if (m_pending.empty() || m_pending.back().operand.kind != from || m_pending.back().last != i - 1) return false;
        Pending& p = m_pending.back();
        p.operand.kind = REG_OPERAND_NUMBER;
        p.operand.width = static_cast<uint8_t>(kValueWidth);
        p.last = i;
        return true;
    }

    bool Operation(int32_t i, uint32_t word, uint8_t form) {
        const int32_t widths[2] = {TypeWidth(VM_FirstType(word)), kValueWidth};
        const int32_t result = VM_OperatorResultWidth(word);
        if (widths[0] < 0 || result < 0) return false;
        RegisterOperand operands[2];
        RegisterOp resume;
        if (!Take(i, widths, 2, operands, &resume)) return false;
        static constexpr uint8_t kKinds[] = {REG_ADD, REG_SUB, REG_MUL, REG_MOD, REG_SET};
        RegisterOp& op = EmitTaken(kKinds[form - FAST_ADD], i, resume);
        op.a = operands[1];
        op.b = operands[0];
        m_real += result;
        op.destination = m_real;
        op.operation = word;
        return Fuse(i);
    }

    // An operation whose result the next instruction stores into a local, or a comparison whose
    // result the next one branches on, is one op with it: the result goes to the local, or decides
    // the branch, with no temporary between. Not where a path joins between the two.
    bool Fuse(int32_t i) {
        const int32_t next = i + 1;
        if (next >= m_layouts->instructions || m_leader[static_cast<size_t>(next)] != 0) return true;
        RegisterOp& op = m_program->ops.back();
        const uint32_t word = Word(next);
        const uint8_t form = VM_ChooseFastOp(word, Operand(next));
        const int32_t slot = m_buffer->m_localSlotAt != nullptr ? m_buffer->m_localSlotAt[(Pc(next) + 4) >> 2] : -1;
        const int32_t result = VM_OperatorResultWidth(op.operation);
        if (op.kind != REG_SET && form == FAST_POP_LOCAL && slot >= 0 && result == kValueWidth) {
            op.kind = static_cast<uint8_t>(op.kind + (REG_ADD_STORE - REG_ADD));
        } else if (op.kind == REG_SET && (form == FAST_BRANCH_TRUE || form == FAST_BRANCH_FALSE) && result == 4) {
            op.kind = form == FAST_BRANCH_TRUE ? REG_SET_BRANCH_TRUE : REG_SET_BRANCH_FALSE;
        } else {
            return true;
        }
        op.destination = -1;
        op.word = word;
        op.pc = Pc(next);
        op.instruction = next;
        m_program->roleOf[static_cast<size_t>(next)] = REG_ROLE_OP;
        m_program->opOf[static_cast<size_t>(next)] = static_cast<int32_t>(m_program->ops.size()) - 1;
        m_fused = 1;
        if (op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE) {
            m_real -= 4;
            return BranchTo(next, word);
        }
        m_real -= kValueWidth;
        op.destination = slot;
        op.destinationId = LocalId(next);
        op.destinationWord = (Pc(next) + 4) >> 2;
        return true;
    }

    const VMBuffer* m_buffer;
    const VMStackLayouts* m_layouts;
    RegisterProgram* m_program;
    std::vector<int32_t> m_offsets; // per instruction, then the code's size
    std::vector<int32_t> m_runDepth;
    std::vector<Pending> m_pending;
    std::vector<Branch> m_branches;
    std::vector<uint8_t> m_leader; // per instruction: paths meet there
    int32_t m_fused = 0;           // instructions after the one translated that its op took too
    bool m_marksChains = false;    // (VM_RegisterMarksChains)
    int32_t m_real = 0;  // the bytes of the real stack (the pending pushes above it)
    int32_t m_depth = 0; // the stack check's depth before the instruction being translated
    bool m_known = true; // m_real follows from the instructions before (not after a handler)
    int32_t m_endOp = -1;
};

} // namespace

bool VM_RegisterMarksChains(const VMBuffer* buffer, int32_t count) {
    if (buffer->m_fastOps == nullptr || buffer->m_registerSteps == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t form =
            buffer->m_fastOps[i] == FAST_STEP_CHAIN ? buffer->m_registerSteps[i].slotForm : buffer->m_fastOps[i];
        if (form != FAST_STEP_CHAIN && form != FAST_MEMBER_STEP && VM_RegisterStepMark(form)) return true;
    }
    return false;
}

bool VM_RegisterStepMark(uint8_t form) {
    switch (form) {
    case FAST_STEP_CHAIN:
    case FAST_MEMBER_STEP:
    case FAST_ELEMENT_READ_STEP:
    case FAST_ELEMENT_WRITE_STEP:
    case FAST_ELEMENT_UPDATE_STEP:
    case FAST_SELF_FIELD_STEP:
    case FAST_SELF_VARIABLE_STEP:
        return true;
    default:
        return false;
    }
}

RegisterRefusal VM_TranslateRegisterProgram(const VMBuffer* buffer, int32_t start, RegisterProgram* program) {
    if (buffer == nullptr) return RegisterRefusal::NOT_CHECKED;
    Translator translator(buffer, program);
    return translator.Run(start);
}

const char* VM_RegisterRefusalText(RegisterRefusal refusal) {
    switch (refusal) {
    case RegisterRefusal::NONE:
        return "";
    case RegisterRefusal::NOT_CHECKED:
        return "not checked";
    case RegisterRefusal::WITH_BLOCK:
        return "with-block";
    case RegisterRefusal::TRY_BLOCK:
        return "try block";
    case RegisterRefusal::UNKNOWN_EFFECT:
        return "stack effect not fixed";
    case RegisterRefusal::DEPTH_DISAGREES:
        return "depth disagrees";
    }
    return "";
}
