/*
 * Describes instruction words for code that prints or assembles them. One table holds each
 * opcode's byte, mnemonic and form, and a 256-entry index built from it on first use answers
 * lookups by byte. A caller finds the entry, takes the number of type suffixes from its form and
 * turns each type code into text; break subcodes have names of their own.
 */
#include "script/vm/bytecode/opcode_table.h"

// Rows may stand in any order, since lookups go through the index, but each byte must appear once:
// a later duplicate would replace the earlier one there. Both call opcodes share a mnemonic, so
// only the byte or the required first type tells them apart.
const OpcodeInfo VM_Opcodes[] = {
    {OP_POPV, "popv", OpcodeForm::PopNoOperand, -1},
    {OP_CONV, "conv", OpcodeForm::Operator, -1},
    {OP_MUL, "mul", OpcodeForm::Operator, -1},
    {OP_DIV, "div", OpcodeForm::Operator, -1},
    {OP_REM, "rem", OpcodeForm::Operator, -1},
    {OP_MOD, "mod", OpcodeForm::Operator, -1},
    {OP_ADD, "add", OpcodeForm::Operator, -1},
    {OP_SUB, "sub", OpcodeForm::Operator, -1},
    {OP_AND, "and", OpcodeForm::Operator, -1},
    {OP_OR, "or", OpcodeForm::Operator, -1},
    {OP_XOR, "xor", OpcodeForm::Operator, -1},
    {OP_NEG, "neg", OpcodeForm::Unary, -1},
    {OP_NOT, "not", OpcodeForm::Unary, -1},
    {OP_SHL, "shl", OpcodeForm::Operator, -1},
    {OP_SHR, "shr", OpcodeForm::Operator, -1},
    {OP_SET, "set", OpcodeForm::Compare, -1},
    {OP_POP, "pop", OpcodeForm::Pop, -1},
    {OP_PUSHV, "pushv", OpcodeForm::PushNoOperand, -1},
    {OP_PUSH_IMMEDIATE, "push.i", OpcodeForm::PushImmediate, -1},
    {OP_DUP, "dup", OpcodeForm::Dup, -1},
    {OP_CALL_VALUE, "call", OpcodeForm::CallValue, VMT_VARIABLE},
    {OP_CALL, "call", OpcodeForm::CallIndex, VMT_INT32},
    {OP_RET, "ret", OpcodeForm::Return, -1},
    {OP_EXIT, "exit", OpcodeForm::Exit, -1},
    {OP_POPZ, "popz", OpcodeForm::Discard, -1},
    {OP_B, "b", OpcodeForm::Branch, -1},
    {OP_BT, "bt", OpcodeForm::Branch, -1},
    {OP_BF, "bf", OpcodeForm::Branch, -1},
    {OP_PUSHENV, "pushenv", OpcodeForm::Branch, -1},
    {OP_POPENV, "popenv", OpcodeForm::Branch, -1},
    {OP_PUSH, "push", OpcodeForm::Push, -1},
    {OP_PUSH_LOCAL, "push.l", OpcodeForm::PushVariable, -1},
    {OP_PUSH_GLOBAL, "push.g", OpcodeForm::PushVariable, -1},
    {OP_PUSH_BUILTIN, "push.b", OpcodeForm::PushVariable, -1},
    {OP_BREAK, "break", OpcodeForm::Break, -1},
};
const size_t VM_OpcodeCount = sizeof(VM_Opcodes) / sizeof(VM_Opcodes[0]);

namespace {

// Opcode byte -> index + 1 into VM_Opcodes, 0 for none; built once from the table.
struct OpcodeIndex {
    // Storing index + 1 lets zero mean "no entry"; a uint8_t has room for 255 rows.
    uint8_t entry[256] = {};
    OpcodeIndex() {
        for (size_t i = 0; i < VM_OpcodeCount; ++i) entry[VM_Opcodes[i].byte] = static_cast<uint8_t>(i + 1);
    }
};

const OpcodeIndex& Index() {
    // Built on the first call; C++ makes this initialization happen once even when threads race.
    static const OpcodeIndex index;
    return index;
}

} // namespace

const OpcodeInfo* VM_FindOpcode(uint8_t byte) {
    // The whole byte is the key, not the dispatch slot: 0x05 finds popv and 0x45 finds pop, though
    // both have slot 5. Byte 0x07 reads 2 here and so gives row 1, conv.
    uint8_t e = Index().entry[byte];
    return e == 0 ? nullptr : &VM_Opcodes[e - 1];
}

const char* VM_OpcodeName(uint8_t byte) {
    const OpcodeInfo* info = VM_FindOpcode(byte);
    return info == nullptr ? "unknown" : info->mnemonic;
}

int VM_TypeFieldCount(OpcodeForm form) {
    switch (form) {
    case OpcodeForm::Operator:
    case OpcodeForm::Compare:
    case OpcodeForm::Pop:
    case OpcodeForm::PopNoOperand:
        return 2;
    case OpcodeForm::Exit:
    case OpcodeForm::Branch:
        return 0;
    // Every remaining form shows its first type only, including push, dup, both calls and break.
    default:
        return 1;
    }
}

const char* VM_TypeSuffix(uint32_t type) {
    static const char* const suffixes[16] = {".d", ".f", ".i", ".l",    ".b",    ".v",    ".s",    ".ds",
                                             ".~", ".u", nullptr, nullptr, nullptr, nullptr, nullptr, ".e"};
    // Codes 10 to 14 also give null, so a caller must test the result before printing it.
    return type < 16 ? suffixes[type] : nullptr;
}

const char* VM_BreakName(int16_t subcode) {
    switch (subcode) {
    case BREAK_BREAKPOINT:
    // Subcodes 0 and -10 share this name, so the text alone cannot be turned back into a subcode.
    case BREAK_NULLISH:
        return "break";
    case BREAK_CHKINDEX:
        return "chkindex";
    case BREAK_PUSHAF:
        return "pushaf";
    case BREAK_POPAF:
        return "popaf";
    case BREAK_PUSHAC:
        return "pushac";
    case BREAK_SETOWNER:
        return "setowner";
    case BREAK_ISSTATICOK:
        return "isstaticok";
    case BREAK_SETSTATIC:
        return "setstatic";
    case BREAK_SAVEAREF:
        return "savearef";
    case BREAK_RESTOREAREF:
        return "restorearef";
    default:
        return nullptr;
    }
}
