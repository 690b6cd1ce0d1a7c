#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/vm/bytecode/bytecode_check.h"
#include "script/vm/bytecode/instruction.h"

namespace {

// Code of whole instructions, written word by word.
struct Code {
    std::vector<uint8_t> bytes;
    Code& Word(uint32_t word) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &word, 4);
        return *this;
    }
    Code& Nops(int count) {
        for (int i = 0; i < count; ++i) Word(VM_MakeWord(OP_CONV, VMT_DOUBLE, VMT_INT32, 0));
        return *this;
    }
    Code& PushDouble() { return Word(VM_MakeWord(OP_PUSH, VMT_DOUBLE, 0, 0)).Word(0).Word(0x40000000u); }
    Code& PushString(uint32_t index) { return Word(VM_MakeWord(OP_PUSH, VMT_STRING, 0, 0)).Word(index); }
    Code& PushDebugString(uint32_t index) { return Word(VM_MakeWord(OP_PUSH, VMT_DEBUG_STRING, 0, 0)).Word(index); }
};

BytecodeFault Check(const std::vector<uint8_t>& bytes, uint32_t length, uint32_t strings = 4,
                    uint32_t debugStrings = UINT32_MAX) {
    BytecodeFault fault;
    const bool passed = VM_CheckBytecode(bytes.data(), length, strings, &fault, debugStrings);
    EXPECT_EQ(passed, fault.kind == BytecodeFault::NONE);
    return fault;
}

// The last instruction is a 12-byte push after `before` one-word instructions: every cut inside it
// overruns at its offset, whether the walk is still in the body or already in the last 12 bytes.
TEST(BytecodeCheck, ACutInsideTheLastInstructionOverrunsAtItsOffset) {
    for (int before = 0; before <= 5; ++before) {
        Code code;
        code.Nops(before).PushDouble();
        const uint32_t whole = static_cast<uint32_t>(code.bytes.size());
        const uint32_t last = whole - 12;
        EXPECT_EQ(Check(code.bytes, whole).kind, BytecodeFault::NONE) << before;
        for (uint32_t cut = 1; cut < 12; ++cut) {
            const BytecodeFault fault = Check(code.bytes, whole - cut);
            EXPECT_EQ(fault.kind, BytecodeFault::INSTRUCTION_OVERRUNS)
                << before << " nops, " << cut << " bytes cut";
            EXPECT_EQ(fault.offset, last) << before << " nops, " << cut << " bytes cut";
        }
    }
}

// Bytes after the last whole instruction that cannot hold a word overrun where they start.
TEST(BytecodeCheck, TrailingBytesShorterThanAWordOverrun) {
    for (uint32_t extra = 1; extra < 4; ++extra) {
        Code code;
        code.PushDouble().Nops(1);
        const uint32_t whole = static_cast<uint32_t>(code.bytes.size());
        code.bytes.resize(whole + extra, 0);
        const BytecodeFault fault = Check(code.bytes, whole + extra);
        EXPECT_EQ(fault.kind, BytecodeFault::INSTRUCTION_OVERRUNS) << extra;
        EXPECT_EQ(fault.offset, whole) << extra;
    }
}

// String pushes name an entry of the table they read; the index is checked wherever the push stands.
TEST(BytecodeCheck, StringPushesNameAnEntryOfTheirTable) {
    struct Case {
        const char* what;
        bool debug;
        uint32_t index;
        uint32_t debugStrings;
        bool passes;
    };
    const Case cases[] = {
        {"the last string", false, 3, UINT32_MAX, true},
        {"one past the strings", false, 4, UINT32_MAX, false},
        {"far past the strings", false, 0xFFFFFFFFu, UINT32_MAX, false},
        {"a debugger string with no table of its own", true, 1000, UINT32_MAX, true},
        {"the last debugger string", true, 1, 2, true},
        {"one past the debugger strings", true, 2, 2, false},
    };
    for (const Case& c : cases) {
        // Once in the body and once as the very last instruction.
        for (const bool atTheEnd : {false, true}) {
            Code code;
            code.Nops(1);
            c.debug ? code.PushDebugString(c.index) : code.PushString(c.index);
            if (!atTheEnd) code.PushDouble().Nops(3);
            const BytecodeFault fault =
                Check(code.bytes, static_cast<uint32_t>(code.bytes.size()), 4, c.debugStrings);
            EXPECT_EQ(fault.kind, c.passes ? BytecodeFault::NONE : BytecodeFault::STRING_INDEX)
                << c.what << (atTheEnd ? " at the end" : " in the body");
            if (!c.passes) {
                EXPECT_EQ(fault.offset, 4u) << c.what;
                EXPECT_EQ(fault.stringIndex, c.index) << c.what;
            }
        }
    }
}

// Only a push reads its operand as a string index: another slot with a string operand, or a string
// type without the operand flag, is not checked against the table.
TEST(BytecodeCheck, OnlyPushesReadAStringIndex) {
    Code popString;
    popString.Word(VM_MakeWord(OP_POP, VMT_STRING, VMT_STRING, 0) | VM_OPERAND_FLAG).Word(999);
    EXPECT_EQ(Check(popString.bytes, 8, 1).kind, BytecodeFault::NONE);

    Code noOperand;
    noOperand.Word(VM_MakeWord(OP_PUSH, VMT_STRING, 0, 0) & ~VM_OPERAND_FLAG).Word(VM_MakeWord(OP_PUSH, VMT_STRING, 0, 0)).Word(0);
    const BytecodeFault fault = Check(noOperand.bytes, 12, 1);
    EXPECT_EQ(fault.kind, BytecodeFault::NONE) << "the first word is four bytes, the second a push of string 0";
}

} // namespace
