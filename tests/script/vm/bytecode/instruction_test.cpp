#include <gtest/gtest.h>

#include <vector>

#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/old_numbering.h"
#include "script/vm/bytecode/opcode_table.h"

namespace {

TEST(InstructionWord, LengthFollowsOperandFlagAndFirstType) {
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_PUSH, VMT_DOUBLE, 0, 0)), 12u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_PUSH, VMT_INT64, 0, 0)), 12u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_PUSH, VMT_STRING, 0, 0)), 8u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_PUSH, VMT_IMMEDIATE, 0, 0)), 4u);
    // push.i carries its value in the word whatever its type says.
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_PUSH_IMMEDIATE, VMT_DOUBLE, 0, 0)), 4u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_BREAK, VMT_IMMEDIATE, 0, 0xFFFF)), 4u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_BREAK, VMT_INT32, 0, 0)), 8u);
    EXPECT_EQ(VM_InstructionLength(VM_MakeWord(OP_CALL, VMT_INT32, 0, 2)), 8u);
}

TEST(InstructionWord, FieldsAndBranchOffsets) {
    uint32_t word = 0x15520300; // set, second type 5, first type 2, kind 3
    EXPECT_EQ(VM_Slot(word), 21u);
    EXPECT_EQ(VM_FirstType(word), 2u);
    EXPECT_EQ(VM_SecondType(word), 5u);
    EXPECT_EQ(VM_Subcode(word), 3u);
    EXPECT_EQ(VM_Immediate(0x840FFFFBu), -5);

    EXPECT_EQ(VM_BranchOffset(0xB67FFFFFu), -1); // the word just before the branch
    EXPECT_EQ(VM_BranchTarget(40, 0xB67FFFFFu), 36);
    EXPECT_EQ(VM_BranchOffset(0xB6400000u), VM_BRANCH_MIN);
    EXPECT_EQ(VM_BranchOffset(0xB63FFFFFu), VM_BRANCH_MAX);
    EXPECT_EQ(VM_BranchOffset(0xBAFFFFFFu), -1); // bit 23 (pushenv's struct form) is not offset
    EXPECT_EQ(VM_WithBranchOffset(0xBA800000u, -1), 0xBAFFFFFFu);
    EXPECT_FALSE(VM_BranchOffsetFits(VM_BRANCH_MAX + 1));
    EXPECT_FALSE(VM_BranchOffsetFits(VM_BRANCH_MIN - 1));
}

TEST(OpcodeTable, NamesSlotsAndUnknownBytes) {
    EXPECT_STREQ(VM_OpcodeName(0xC0), "push");
    EXPECT_STREQ(VM_OpcodeName(0x84), "push.i");
    EXPECT_STREQ(VM_OpcodeName(0x99), "call");
    EXPECT_STREQ(VM_OpcodeName(0xD9), "call");
    EXPECT_STREQ(VM_OpcodeName(0x9F), "unknown");
    EXPECT_STREQ(VM_OpcodeName(0x00), "unknown");
    EXPECT_EQ(VM_OpcodeCount, 35u);
    for (size_t i = 0; i < VM_OpcodeCount; ++i) {
        EXPECT_EQ(VM_FindOpcode(VM_Opcodes[i].byte), &VM_Opcodes[i]) << VM_Opcodes[i].mnemonic;
        // The operand flag is a bit of the opcode byte itself.
        bool hasOperand = (VM_Opcodes[i].byte & 0x40) != 0;
        OpcodeForm f = VM_Opcodes[i].form;
        bool formHasOperand = f == OpcodeForm::Push || f == OpcodeForm::PushVariable || f == OpcodeForm::Pop ||
                              f == OpcodeForm::CallIndex || f == OpcodeForm::Break;
        EXPECT_EQ(hasOperand, formHasOperand) << VM_Opcodes[i].mnemonic;
    }
    // popz and break share one handler slot pair: 30 and 31.
    EXPECT_EQ(VM_Slot(0x9E000000u), 30u);
    EXPECT_EQ(VM_Slot(0xFF000000u), 31u);
    EXPECT_STREQ(VM_BreakName(-1), "chkindex");
    EXPECT_STREQ(VM_BreakName(-9), "restorearef");
    EXPECT_STREQ(VM_BreakName(-10), "break");
    EXPECT_STREQ(VM_BreakName(0), "break");
    EXPECT_EQ(VM_BreakName(-11), nullptr);
    EXPECT_STREQ(VM_TypeSuffix(7), ".ds");
    EXPECT_STREQ(VM_TypeSuffix(15), ".e");
    EXPECT_EQ(VM_TypeSuffix(12), nullptr);
}

TEST(OldNumbering, RemapTableAndComparisons) {
    const uint8_t expected[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                  20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(VM_OldSlotRemap[i], expected[i]) << "old slot " << i;

    EXPECT_EQ(VM_RemapOldWord(0x14220000u), 0x15220400u); // not equal: kind 4 in bits 15-8
    EXPECT_EQ(VM_RemapOldWord(0x11550000u), 0x15550100u); // less
    EXPECT_EQ(VM_RemapOldWord(0x16000000u), 0x15000600u); // greater
    EXPECT_EQ(VM_RemapOldWord(0xB7000003u), 0xB6000003u); // b, offset kept
    EXPECT_EQ(VM_RemapOldWord(0x9D050000u), 0x9C050000u); // ret
    EXPECT_EQ(VM_RemapOldWord(0xC0020000u), 0xC0020000u); // push is where it was
    EXPECT_EQ(VM_RemapOldWord(0x41520000u), 0x45520000u); // pop keeps bits 31-29 of its byte
    EXPECT_EQ(VM_RemapOldWord(0xFFFF0000u), 0xFFFF0000u);
}

TEST(OldNumbering, WholeCodeSkipsOperandsAndLeavesDamagedCodeAlone) {
    // push.d 1.0 (operand words look like opcodes), an old comparison, old b.
    std::vector<uint32_t> words = {0xC0000000u, 0x14000000u, 0x11000000u, 0x14220000u, 0xB77FFFFFu};
    std::vector<uint8_t> code(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) VM_WriteWord(code.data() + 4 * i, words[i]);
    ASSERT_TRUE(VM_RemapOldBytecode(code.data(), static_cast<uint32_t>(code.size()), nullptr));
    EXPECT_EQ(VM_ReadWord(code.data() + 0), 0xC0000000u);
    EXPECT_EQ(VM_ReadWord(code.data() + 4), 0x14000000u); // operand, untouched
    EXPECT_EQ(VM_ReadWord(code.data() + 8), 0x11000000u);
    EXPECT_EQ(VM_ReadWord(code.data() + 12), 0x15220400u);
    EXPECT_EQ(VM_ReadWord(code.data() + 16), 0xB67FFFFFu);

    // The last instruction's operand runs past the length: nothing is rewritten.
    std::vector<uint8_t> damaged(12);
    VM_WriteWord(damaged.data(), 0x14000000u);
    VM_WriteWord(damaged.data() + 4, 0xC0000000u);
    uint32_t bad = 0;
    EXPECT_FALSE(VM_RemapOldBytecode(damaged.data(), 12, &bad));
    EXPECT_EQ(bad, 4u);
    EXPECT_EQ(VM_ReadWord(damaged.data()), 0x14000000u);
    // A length that is not a whole number of words.
    EXPECT_FALSE(VM_RemapOldBytecode(damaged.data(), 6, &bad));
    EXPECT_EQ(bad, 4u);
}

} // namespace
