/*
 * Assembles short texts into bytecode and compares the words, labels, recorded names and error
 * messages with values worked out by hand. The table of cases covers the current encoding and must
 * have an entry for each opcode the VM knows. The last two tests produce the older numbering and
 * send it through the loader's rewrite, so that assembler and loader are held to the same mapping.
 * AssembleOk serves the tests that expect success; those that expect errors call the assembler
 * directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "packbuilder/assembler.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/old_numbering.h"
#include "script/vm/bytecode/opcode_table.h"

namespace {

using packbuilder::AssembledCode;
using packbuilder::AssemblerOptions;

// Up to three bytes left over at the end are dropped, so a test that cares about the exact size
// has to check it separately.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) words.push_back(VM_ReadWord(bytes.data() + i));
    return words;
}

AssembledCode AssembleOk(const std::string& text, bool older = false) {
    AssemblerOptions options;
    options.olderNumbering = older;
    // A string's index is simply its length, so "four" becomes operand 4 without a real string
    // table.
    options.internString = [](std::string_view s) { return static_cast<uint32_t>(s.size()); };
    AssembledCode code;
    std::string error;
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    // After a failure the caller still gets the code as it stands.
    EXPECT_TRUE(packbuilder::Assemble(text, 1, options, &code, &error)) << text << ": " << error;
    return code;
}

// The top byte of a word is the opcode, then come two type nibbles with the second type first,
// then 16 low bits. So conv.i.v is 0x07520000: opcode 07, v as 5, i as 2. An operand follows in
// words of its own, low word first: the double 1.5 is 0x00000000, 0x3FF80000.
struct Case {
    const char* source;
    std::vector<uint32_t> words; // the instruction word and its operand, as words
};

// One line per opcode of the table and per edge of its encoding.
const Case kCases[] = {
    {"popv.v.v self", {0x0555FFFF}},
    {"conv.i.v", {0x07520000}},
    {"conv.v.b 1", {0x07450100}},
    {"mul.i.i", {0x08220000}},
    {"div.d.d", {0x09000000}},
    {"rem.i.i", {0x0A220000}},
    {"mod.v.v", {0x0B550000}},
    {"add.v.v 1", {0x0C550100}},
    {"sub.i.v", {0x0D520000}},
    {"and.b.b", {0x0E440000}},
    {"or.b.b 15", {0x0F440F00}},
    {"xor.i.i", {0x10220000}},
    {"neg.d", {0x11000000}},
    {"not.b 1", {0x12040100}},
    {"shl.i.i", {0x13220000}},
    {"shr.i.i unsigned", {0x14228000}},
    {"set.i.i ne", {0x15220400}},
    {"set.v.v strict_ne", {0x15550F00}},
    {"set.d.d 9", {0x15000900}},
    {"pop.v.v global.score", {0x4555FFFB, 0xA0000000}},
    {"pop.e.v 0x0404", {0x455F0404}},
    {"pushv.v other", {0x8005FFFE}},
    {"push.i.e -3", {0x840FFFFD}},
    {"push.i.e 32767", {0x840F7FFF}},
    {"dup.v 1", {0x86050001}},
    {"dup.i swap 2 1", {0x86028802}},
    {"call.v 2", {0x99050002}},
    {"call show_debug_message 1", {0xD9020001, 0}},
    {"call.i 100003 0", {0xD9020000, 100003}},
    {"ret.v", {0x9C050000}},
    {"exit", {0x9D000000}},
    {"popz.v", {0x9E050000}},
    {"b 0", {0xB6000000}},
    {"bt -1", {0xB77FFFFF}},
    {"bf 4194303", {0xB83FFFFF}},
    {"b -4194304", {0xB6400000}},
    {"pushenv struct 3", {0xBA800003}},
    {"pushenv -1", {0xBA7FFFFF}},
    {"popenv leave", {0xBBF00000}},
    {"popenv -2", {0xBB7FFFFE}},
    {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
    {"push.f 2", {0xC0010000, 0x40000000}},
    {"push.i 100000", {0xC0020000, 100000}},
    {"push.l -1", {0xC0030000, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"push.b true", {0xC0040000, 1}},
    {"push.s 7", {0xC0060000, 7}},
    {"push.s \"four\"", {0xC0060000, 4}},
    {"push.ds 2", {0xC0070000, 2}},
    {"push.e 5", {0xC00F0005}},
    {"push.u", {0xC0090000}},
    {"push.v self.100123", {0xC005FFFF, 0xA0000000 | 100123}},
    {"push.v self.x index", {0xC005FFFF, 0x20000000}},
    {"push.v self.x write", {0xC005FFFF, 0x30000000}},
    {"push.v self.x grow", {0xC005FFFF, 0xB0000000}},
    {"push.v 12.x", {0xC005000C, 0xA0000000}},
    {"push.v 100005.x", {0xC0050005, 0xE0000000}},
    {"push.v target.x", {0xC005FFF7, 0xA0000000}},
    {"push.v -10.x", {0xC005FFF6, 0xA0000000}},
    {"push.v static.x", {0xC005FFF0, 0xA0000000}},
    {"pop.v.v stack.x", {0x45550000, 0x80000000}},
    {"push.l.v i", {0xC105FFF9, 0xA0000000}},
    {"push.g.v global.x", {0xC205FFFB, 0xA0000000}},
    {"push.b.v 5", {0xC305FFFA, 0xA0000005}},
    {"break.e -10", {0xFF0FFFF6}},
    {"break", {0xFF0F0000}},
    {"chkindex", {0xFF0FFFFF}},
    {"setowner.e", {0xFF0FFFFB}},
    {"restorearef", {0xFF0FFFF7}},
    {"break.i 0 7", {0xFF020000, 7}},
    {".word 0xFFFF0000", {0xFFFF0000}},
};

TEST(Assembler, EncodesEveryOpcodeAndItsEdges) {
    std::set<uint8_t> seen;
    for (const Case& c : kCases) {
        AssembledCode code = AssembleOk(c.source);
        EXPECT_EQ(Words(code.bytes), c.words) << c.source;
        // Words drops a trailing partial word, so the size is compared as well.
        EXPECT_EQ(code.bytes.size(), 4 * c.words.size()) << c.source;
        // Without this an empty result would be read past its end.
        if (!code.bytes.empty()) {
            uint32_t word = VM_ReadWord(code.bytes.data());
            // The VM finds the length from the first word alone; it has to agree with what the
            // assembler wrote, or decoding would run out of step with the code.
            EXPECT_EQ(VM_InstructionLength(word), code.bytes.size()) << c.source;
            seen.insert(VM_OpcodeByte(word));
        }
    }
    // An opcode added to the table without a case above fails here.
    for (size_t i = 0; i < VM_OpcodeCount; ++i) {
        EXPECT_TRUE(seen.count(VM_Opcodes[i].byte)) << "no case for " << VM_Opcodes[i].mnemonic;
    }
}

TEST(Assembler, LabelsGiveBranchOffsetsInWords) {
    AssembledCode code = AssembleOk("top:\n"
                                    "    push.d 1        # 12 bytes\n"
                                    "    bt top\n"
                                    "    b done\n"
                                    "    push.e 1\n"
                                    "done: exit\n"
                                    "here: b here\n");
    // In words, push.d takes 0 to 2, bt is 3, b is 4, push.e is 5, exit is 6 and the last b is 7.
    // Offsets count from the branch itself: bt goes 3 - 3 = 0, b goes 4 + 2 = 6. Labels are kept
    // in bytes, so done is 6 * 4 = 24.
    std::vector<uint32_t> words = Words(code.bytes);
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[3], 0xB77FFFFDu); // back 3 words to top
    EXPECT_EQ(words[4], 0xB6000002u); // over push.e to done
    EXPECT_EQ(words[7], 0xB6000000u);
    EXPECT_EQ(code.labels.at("top"), 0u);
    EXPECT_EQ(code.labels.at("done"), 24u);
    EXPECT_EQ(VM_BranchTarget(12, words[3]), 0);
}

TEST(Assembler, RecordsTheNamesItReferences) {
    AssembledCode code = AssembleOk("push.i.e 1\n"
                                    "pop.v.i global.score\n"
                                    "call show_debug_message 1\n"
                                    "push.v stack.hp\n"
                                    "push.l.v 100001\n");
    // Five instructions give three references, because push.i.e has no name and 100001 is given as
    // a number. The offset is that of the instruction, in bytes: 4 for the pop, 12 for the call,
    // 20 for the push. Selector -5 is global.
    ASSERT_EQ(code.references.size(), 3u);
    EXPECT_EQ(code.references[0].kind, packbuilder::CodeOccurrence::VARIABLE);
    EXPECT_EQ(code.references[0].name, "score");
    EXPECT_EQ(code.references[0].selector, -5);
    EXPECT_EQ(code.references[0].at, 4u);
    EXPECT_EQ(code.references[1].kind, packbuilder::CodeOccurrence::FUNCTION);
    EXPECT_EQ(code.references[1].name, "show_debug_message");
    EXPECT_EQ(code.references[1].opcode, OP_CALL);
    EXPECT_EQ(code.references[1].at, 12u);
    EXPECT_EQ(code.references[2].name, "hp");
    EXPECT_EQ(code.references[2].at, 20u);
}

TEST(Assembler, ReportsErrorsWithTheirLine) {
    // The messages are matched as parts of the full text. Some inputs sit just past a limit, as
    // 4194304 does for a branch, whose largest offset is 4194303.
    const std::pair<const char*, const char*> cases[] = {
        {"exit\npush.q 1", "line 2: unknown instruction push.q"},
        {"b nowhere", "line 1: no label nowhere"},
        {"a:\na:", "line 2: the label a is defined twice"},
        {"push.l.d i", "operand is 4"},
        {"push.i.e 40000", "from -32768 to 32767"},
        {"exit 5", "unexpected 5"},
        {"push.v x", "needs an instance selector"},
        {"push.v 200000.x", "does not fit the word"},
        {"push.v nobody.x", "unknown instance selector nobody"},
        {"b 4194304", "does not fit 23 bits"},
        {"set.i.i", "expected a comparison kind"},
        {"push.v self.x index write", "not two"},
        {"call 5", "the argument count"},
        {"push.i.q 1", "unknown instruction"},
        {"popv.v.v stack", "does not fit bits 15-0"},
        {"push.s \"unterminated", "no closing quote"},
    };
    for (auto [source, message] : cases) {
        AssembledCode code;
        std::string error;
        AssemblerOptions options;
        // Given so that no case here can fail for want of a string table; that error is tested on
        // its own below.
        options.internString = [](std::string_view) { return 0u; };
        EXPECT_FALSE(packbuilder::Assemble(source, 1, options, &code, &error)) << source;
        EXPECT_NE(error.find(message), std::string::npos) << source << " -> " << error;
    }
    AssembledCode code;
    std::string error;
    EXPECT_FALSE(packbuilder::Assemble("push.s \"text\"", 1, AssemblerOptions{}, &code, &error));
    EXPECT_NE(error.find("no string table"), std::string::npos) << error;
}

TEST(Assembler, OlderNumberingComesBackAsTheCurrentOneAfterTheLoadersRewrite) {
    const char* program = "push.e 1\n"
                          "push.e 2\n"
                          "set.i.i lt\n"
                          "bf end\n"
                          "pop.v.i self.x\n"
                          "dup.i 0\n"
                          "popz.i\n"
                          "set.d.d gt\n"
                          "end: ret.v\n"
                          "exit\n";
    AssembledCode current = AssembleOk(program);
    AssembledCode older = AssembleOk(program, true);
    // A copy taken before the rewrite, which changes older.bytes in place. self.x takes a second
    // word, so popz is word 7, ret word 9 and exit word 10.
    std::vector<uint32_t> olderWords = Words(older.bytes);
    EXPECT_EQ(olderWords[2], 0x11220000u); // one opcode per comparison
    EXPECT_EQ(olderWords[3] >> 24, 0xB9u);
    // The byte 0x9D is ret here but exit in the current numbering. The bytes alone do not tell
    // which numbering they use, so the rewrite must be given older code.
    EXPECT_EQ(olderWords[9] >> 24, 0x9Du); // ret
    EXPECT_EQ(olderWords[10] >> 24, 0x9Eu); // exit

    ASSERT_TRUE(VM_RemapOldBytecode(older.bytes.data(), static_cast<uint32_t>(older.bytes.size()), nullptr));
    std::vector<uint32_t> expected = Words(current.bytes);
    expected[7] = 0x9F020000; // older code discards through the slot popz shares with break
    EXPECT_EQ(Words(older.bytes), expected);

    // The short pushes and comparison kind 14 cannot be written in the older numbering and have to
    // be refused, not turned into something else.
    for (const char* source : {"push.i.e 1", "push.l.v x", "push.g.v global.x", "push.b.v 1", "set.v.v 14"}) {
        AssemblerOptions options;
        options.olderNumbering = true;
        AssembledCode code;
        std::string error;
        EXPECT_FALSE(packbuilder::Assemble(source, 1, options, &code, &error)) << source;
        EXPECT_NE(error.find("has no form in the older numbering"), std::string::npos) << error;
    }
}

TEST(Assembler, EveryOpcodeWithAnOlderFormRoundTripsThroughTheRemap) {
    for (size_t i = 0; i < VM_OpcodeCount; ++i) {
        uint8_t byte = VM_Opcodes[i].byte;
        // For OP_SET the low bits hold the comparison kind, so it gets a valid one, 3; the other
        // opcodes carry a value that just has to survive the trip.
        uint32_t word = VM_MakeWord(byte, 2, 5, byte == OP_SET ? 0x0300 : 0x0012);
        uint32_t older = 0;
        std::string why;
        if (!packbuilder::ToOlderNumbering(word, &older, &why)) {
            // These four pushes are the only opcodes allowed to lack an older form; a refusal of
            // another one is a failure.
            EXPECT_TRUE(byte == OP_PUSH_LOCAL || byte == OP_PUSH_GLOBAL || byte == OP_PUSH_BUILTIN ||
                        byte == OP_PUSH_IMMEDIATE)
                << VM_Opcodes[i].mnemonic << ": " << why;
            continue;
        }
        uint32_t back = VM_RemapOldWord(older);
        if (byte == OP_POPZ) {
            // Setting this bit turns opcode 0x9E into 0x9F, the slot the loader gives to an older
            // popz.
            EXPECT_EQ(back, word | 0x01000000u);
        } else {
            EXPECT_EQ(back, word) << VM_Opcodes[i].mnemonic;
        }
    }
}

} // namespace
