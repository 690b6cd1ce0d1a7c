#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "script/calls/code_entry.h"
#include "script/package/package_data.h"
#include "script/vm/variable_reference.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register/register_program.h"
#include "script/vm/vm_buffer.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

// The translation of stack code into the register form: what each op names, where its stack code
// resumes, and that every instruction of real codes is accounted for at the depth the stack check
// found for it.

// (A namespace of its own: the unity build joins this file with others that name their helpers alike.)
namespace register_program_test {
namespace {

using Texts = std::vector<std::string>;

std::string Operand(const RegisterOperand& o) {
    char text[48];
    switch (o.kind) {
    case REG_OPERAND_TEMP:
        std::snprintf(text, sizeof text, "T%d", o.index);
        break;
    case REG_OPERAND_LOCAL:
        std::snprintf(text, sizeof text, "L%d", o.index);
        break;
    case REG_OPERAND_ARGUMENT:
        std::snprintf(text, sizeof text, "A%d", o.index);
        break;
    case REG_OPERAND_INT32:
        std::snprintf(text, sizeof text, "i%g", o.constant);
        break;
    case REG_OPERAND_DOUBLE:
        std::snprintf(text, sizeof text, "d%g", o.constant);
        break;
    case REG_OPERAND_NUMBER:
        std::snprintf(text, sizeof text, "n%g", o.constant);
        break;
    default:
        return "-";
    }
    return text;
}

// One line per op: "set T4 = L0 i100 @32<24 d0": the op, its result and operands, its pc, the pc
// it resumes the stack code at and the stack's bytes there; a branch names its target op.
Texts Listing(const RegisterProgram& program) {
    static const char* const kNames[] = {"move", "add", "sub", "mul", "mod", "set", "store", "add.store",
                                         "sub.store", "mul.store", "mod.store", "set.bt", "set.bf", "b", "bt",
                                         "bf", "call", "ret", "exit", "end", "handler", "member"};
    static_assert(sizeof kNames / sizeof kNames[0] == REG_OP_KIND_COUNT);
    Texts lines;
    for (const RegisterOp& op : program.ops) {
        std::string line = kNames[op.kind];
        if (op.kind == REG_MEMBER_UPDATE) {
            // "member .7 = L0 op L1.9": the member of the struct the first operand names, and the
            // right operand, a member of the struct the second names where it is one.
            static const char* const kOperators[] = {"+", "-", "*"};
            const uint8_t opcode = VM_OpcodeByte(op.operation);
            line += " ." + std::to_string(op.destinationId) + " = " + Operand(op.a) + " " +
                    kOperators[opcode == OP_ADD ? 0 : opcode == OP_SUB ? 1 : 2] + " " + Operand(op.b) +
                    (op.target >= 0 ? "." + std::to_string(op.target) : "") + " @" + std::to_string(op.pc) + "<" +
                    std::to_string(op.resumePc) + " d" + std::to_string(op.depth);
            lines.push_back(line);
            continue;
        }
        if (op.kind >= REG_STORE && op.kind <= REG_MOD_STORE) line += " L" + std::to_string(op.destination) + " =";
        else if (op.kind <= REG_SET || op.kind == REG_CALL_SCRIPT) line += " T" + std::to_string(op.destination) + " =";
        if (op.a.kind != REG_OPERAND_NONE) line += " " + Operand(op.a);
        if (op.b.kind != REG_OPERAND_NONE) line += " " + Operand(op.b);
        if (op.target >= 0) line += " ->" + std::to_string(op.target);
        line += " @" + std::to_string(op.pc) + "<" + std::to_string(op.resumePc) + " d" + std::to_string(op.depth);
        lines.push_back(line);
    }
    return lines;
}

struct Translated {
    RegisterRefusal refusal;
    RegisterProgram program;
};

Translated Translate(CCode* code) {
    Translated t{};
    EXPECT_TRUE(VM_PrepareCode(code->m_bytecode, code->m_startOffset));
    t.refusal = VM_TranslateRegisterProgram(code->m_bytecode, code->m_startOffset, &t.program);
    return t;
}

// count: s = 0 + 1 + ... + 99 by a loop on i. pick(a, b): arguments, a double constant, a nested
// expression whose outer operand lies below the inner one's, and a call.
const char kSource[] = "code vtl_Script_count locals=2 {\n"
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"               // @0 4 8
                       "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"               // @16 20 24
                       "top:\n"
                       "    push.l.v i\n    push.i 100\n    set.i.v lt\n    bf done\n"      // @32 40 48 52
                       "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n" // @56 64 72 76
                       "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n" // @84 92 96 100
                       "    b top\n"                                                        // @108
                       "done:\n"
                       "    push.l.v s\n    ret.v\n" // @112 120
                       "}\n"
                       "code vtl_Script_pick arguments=2 locals=1 {\n"
                       "    push.v argscope.0\n    push.v argscope.1\n    push.d 0.5\n" // @0 8 16
                       "    mul.d.v\n    add.v.v\n    pop.v.v local.r\n"                   // @28 32 36
                       "    push.l.v r\n    push.i.e 2\n    conv.i.v\n    call count 2\n" // @44 52 56 60
                       "    push.l.v r\n    push.v argscope.0\n    call test_record 2\n    popz.v\n" // @68 76 84 92
                       "    exit\n"
                       "}\n"
                       "scripts {\n count vtl_Script_count\n pick vtl_Script_pick\n}\n";

TEST(RegisterProgram, NamesLocalsConstantsAndTemporariesAsTheOperandsOfThreeAddressOps) {
    LoadedPackage package(kSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Translated count = Translate(package.ScriptCode("count"));
    ASSERT_EQ(count.refusal, RegisterRefusal::NONE);
    // The constants' pushes and conversions are the stores' operands, resuming at the push; the
    // comparison's operands are pushes right before it, and the branch on its result is the same
    // op, as are an addition and the store of its sum; a join gets its op index; the return names
    // the local it returns.
    const Texts expected = {
        "store L0 = n0 @8<0 d0",
        "store L1 = n0 @24<16 d0",
        "set.bf L0 i100 ->6 @52<32 d0",
        "add.store L1 = L1 L0 @76<56 d0",
        "add.store L0 = L0 i1 @100<84 d0",
        "b ->2 @108<108 d0",
        "ret L1 @120<112 d0",
    };
    EXPECT_EQ(Listing(count.program), expected);
    EXPECT_EQ(count.program.entry, 0);
}

TEST(RegisterProgram, WritesThePendingPushesBelowAnOpsOperandsFirstAndBeforeEveryCallAndHandler) {
    LoadedPackage package(kSource);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Translated pick = Translate(package.ScriptCode("pick"));
    ASSERT_EQ(pick.refusal, RegisterRefusal::NONE);
    const Texts lines = Listing(pick.program);
    ASSERT_GE(lines.size(), 7u) << ::testing::PrintToString(lines);
    // a0 lies below the multiplication's operands: it is written before it, which then resumes at
    // its own first push (a1), the stack holding a0 below.
    EXPECT_EQ(lines[0], "move T16 = A0 @0<0 d0");
    EXPECT_EQ(lines[1], "mul T32 = A1 d0.5 @28<8 d16");
    EXPECT_EQ(lines[2], "add.store L0 = T16 T32 @36<32 d32");
    // A call's arguments exist on the stack before it; its result is a temporary.
    EXPECT_EQ(lines[3], "move T16 = L0 @44<44 d0");
    EXPECT_EQ(lines[4], "move T32 = n2 @56<52 d16");
    EXPECT_EQ(lines[5], "call T16 = @60<60 d32");
}

// A member of the struct a local or an argument holds, updated by an add, a sub or a mul of a local,
// an argument, a constant (int32 or double, converted or not) or another such member and stored
// back into itself, is one op standing for the whole run; a store into another member or another
// struct, and a remainder, are not.
TEST(RegisterProgram, AMemberUpdatedInPlaceIsOneOp) {
    LoadedPackage package(
        "code vtl_Script_main arguments=2 locals=2 {\n"
        "    push.l.v p\n    push.v target.x\n    push.l.v q\n    push.v target.y\n    add.v.v\n"   // @0 8 16 24 32
        "    push.l.v p\n    pop.v.v target.x\n"                                                   // @36 44
        "    push.v argscope.0\n    push.v target.x\n    push.v argscope.1\n    sub.v.v\n"          // @52 60 68 76
        "    push.v argscope.0\n    pop.v.v target.x\n"                                            // @80 88
        "    push.l.v p\n    push.v target.y\n    push.i.e 3\n    mul.i.v\n"                       // @96 104 112 116
        "    push.l.v p\n    pop.v.v target.y\n"                                                   // @120 128
        "    push.l.v p\n    push.v target.y\n    push.d 0.5\n    conv.d.v\n    add.v.v\n"      // @136 144 152 164 168
        "    push.l.v p\n    pop.v.v target.y\n"                                                   // @172 180
        // Stored into another member, into another struct, a remainder: apart.
        "    push.l.v p\n    push.v target.x\n    push.l.v q\n    add.v.v\n    push.l.v p\n    pop.v.v target.y\n"
        "    push.l.v p\n    push.v target.x\n    push.l.v q\n    add.v.v\n    push.l.v q\n    pop.v.v target.x\n"
        "    push.l.v p\n    push.v target.x\n    push.i.e 3\n    mod.i.v\n    push.l.v p\n    pop.v.v target.x\n"
        "    exit\n"
        "}\nscripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Translated t = Translate(package.ScriptCode("main"));
    ASSERT_EQ(t.refusal, RegisterRefusal::NONE);
    const Texts lines = Listing(t.program);
    ASSERT_GE(lines.size(), 5u) << ::testing::PrintToString(lines);
    const auto x = static_cast<int32_t>(VM_ReadWord(package.ScriptCode("main")->m_bytecode->m_data + 12) & VARREF_ID_MASK);
    const auto y = static_cast<int32_t>(VM_ReadWord(package.ScriptCode("main")->m_bytecode->m_data + 28) & VARREF_ID_MASK);
    const std::string X = "." + std::to_string(x);
    const std::string Y = "." + std::to_string(y);
    EXPECT_EQ(lines[0], "member " + X + " = L0 + L1" + Y + " @44<0 d0");
    EXPECT_EQ(lines[1], "member " + X + " = A0 - A1 @88<52 d0");
    EXPECT_EQ(lines[2], "member " + Y + " = L0 * i3 @128<96 d0");
    EXPECT_EQ(lines[3], "member " + Y + " = L0 + n0.5 @180<136 d0");
    const auto members = std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("member", 0) == 0; });
    EXPECT_EQ(members, 4) << ::testing::PrintToString(lines);
}

// Where paths join between an operation and the store of its result, the two stay apart: the
// other path brings its own value to the store.
TEST(RegisterProgram, KeepsAnOperationApartFromAStoreThatAJoinPrecedes) {
    LoadedPackage package("code vtl_Script_main locals=1 {\n"
                          "    push.l.v a\n    push.i.e 1\n    set.i.v eq\n    bt other\n" // @0 8 12 16
                          "    push.l.v a\n    push.i.e 2\n    add.i.v\n"                  // @20 28 32
                          "join:\n    pop.v.v local.a\n    exit\n"                          // @36 44
                          "other:\n    push.l.v a\n    b join\n"                            // @48 56
                          "}\nscripts {\n main vtl_Script_main\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    Translated t = Translate(package.ScriptCode("main"));
    ASSERT_EQ(t.refusal, RegisterRefusal::NONE);
    const Texts expected = {
        "set.bt L0 i1 ->4 @16<0 d0",
        "add T16 = L0 i2 @32<20 d0",
        "store L0 = T16 @36<36 d16",
        "exit @44<44 d0",
        "move T16 = L0 @48<48 d0",
        "b ->2 @56<56 d16",
    };
    EXPECT_EQ(Listing(t.program), expected);
}

// A code is left to the stack loop where its depth is not static or an instruction's stack effect
// is not fixed by its word.
TEST(RegisterProgram, RefusesWithBlocksTryBlocksAndSelectorsTakenFromTheStack) {
    struct Case {
        const char* what;
        std::string body;
        RegisterRefusal refusal;
        int32_t at;
    };
    const Case cases[] = {
        {"a with-block", "push.i.e -1\npushenv end\nbody:\nend:\npopenv body\nexit\n", RegisterRefusal::WITH_BLOCK, 4},
        {"a try block",
         "push.i.e -1\nconv.i.v\npush.i.e -1\nconv.i.v\ncall @@try_hook@@ 2\npopz.v\nexit\n",
         RegisterRefusal::TRY_BLOCK, 16},
        {"a selector popped from the stack", "call test_counter 0\nconv.v.i\npush.v stack.hp\npopz.v\nexit\n",
         RegisterRefusal::UNKNOWN_EFFECT, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPackage package("code vtl_Script_main {\n" + c.body + "}\nscripts {\n main vtl_Script_main\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        Translated t = Translate(package.ScriptCode("main"));
        EXPECT_EQ(t.refusal, c.refusal) << VM_RegisterRefusalText(t.refusal);
        EXPECT_EQ(t.program.refusedAt, c.at);
        EXPECT_TRUE(t.program.ops.empty());
    }
}

// What a package's codes come to: every code of every fixture package of tests/packages/ is
// prepared and translated. A translated code accounts for each instruction a path reaches (an op's
// operand, a move, an op of its own or its handler) and for no other; every op's depth is the
// stack check's at the instruction it resumes at; every branch lands on the first op of its
// target's instruction. The codes left to the stack loop are listed with the reason.
struct Tally {
    int codes = 0;
    int translated = 0;
    int handlerOps = 0;
    int ops = 0;
    std::map<std::string, int> refused;
};

void CheckCode(const std::string& where, CCode* code, Tally* tally) {
    VMBuffer* buffer = code->m_bytecode;
    if (buffer == nullptr || !VM_PrepareCode(buffer, code->m_startOffset)) return;
    ++tally->codes;
    RegisterProgram program;
    const RegisterRefusal refusal = VM_TranslateRegisterProgram(buffer, code->m_startOffset, &program);
    ASSERT_NE(refusal, RegisterRefusal::DEPTH_DISAGREES) << where << " at " << program.refusedAt;
    ASSERT_NE(refusal, RegisterRefusal::NOT_CHECKED) << where;
    if (refusal != RegisterRefusal::NONE) {
        ++tally->refused[VM_RegisterRefusalText(refusal)];
        std::printf("  not translated: %s (%s at %d)\n", where.c_str(), VM_RegisterRefusalText(refusal),
                    program.refusedAt);
        return;
    }
    ++tally->translated;
    const VMStackLayouts* layouts = buffer->m_stackLayouts;
    const auto count = static_cast<int32_t>(program.roleOf.size());
    ASSERT_EQ(count, layouts->instructions) << where;
    // The stack check's depth before an instruction.
    auto depthAt = [&](int32_t run) {
        int32_t bytes = 0;
        for (VMItemWalk walk(layouts, run); !walk.Done(); walk.Next())
            bytes += walk.Kind() == ITEM_NUMBER4 ? 4 : walk.Kind() == ITEM_VALUE ? 16 : 8;
        return bytes;
    };
    for (int32_t i = 0; i < count; ++i) {
        const bool reached = VM_StackBefore(layouts, i) >= 0;
        const int32_t op = program.opOf[static_cast<size_t>(i)];
        EXPECT_EQ(program.roleOf[static_cast<size_t>(i)] != REG_ROLE_UNREACHED, reached) << where << " instruction " << i;
        EXPECT_EQ(op >= 0 && op < static_cast<int32_t>(program.ops.size()), reached) << where << " instruction " << i;
    }
    for (size_t k = 0; k < program.ops.size(); ++k) {
        const RegisterOp& op = program.ops[k];
        tally->ops += 1;
        tally->handlerOps += op.kind == REG_HANDLER;
        const int32_t expected = op.resumeInstruction < count ? depthAt(VM_StackBefore(layouts, op.resumeInstruction))
                                                             : depthAt(layouts->end);
        EXPECT_EQ(op.depth, expected) << where << " op " << k;
        EXPECT_LE(op.resumeInstruction, op.instruction) << where << " op " << k;
        // A local is named by its slot, its id and the word that names it, which agree.
        for (const RegisterOperand* local : {&op.a, &op.b}) {
            if (local->kind != REG_OPERAND_LOCAL) continue;
            EXPECT_EQ(buffer->m_localSlotAt[local->word], local->index) << where << " op " << k;
            EXPECT_EQ(buffer->m_localIds[local->index], local->id) << where << " op " << k;
        }
        if (op.kind >= REG_STORE && op.kind <= REG_MOD_STORE) {
            EXPECT_EQ(buffer->m_localSlotAt[op.destinationWord], op.destination) << where << " op " << k;
            EXPECT_EQ(buffer->m_localIds[op.destination], op.destinationId) << where << " op " << k;
        }
        if (op.kind == REG_BRANCH || op.kind == REG_BRANCH_TRUE || op.kind == REG_BRANCH_FALSE ||
            op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE) {
            ASSERT_GE(op.target, 0) << where << " op " << k;
            const RegisterOp& there = program.ops[static_cast<size_t>(op.target)];
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(op.pc), op.word);
            EXPECT_EQ(there.resumePc, target) << where << " op " << k;
            if (target < buffer->m_size) {
                EXPECT_EQ(program.opAt[static_cast<size_t>(buffer->m_wordMap[target / 4])], op.target);
            }
        }
    }
}

// The programs the register loop is to run first: every instruction of their codes is an op of
// its own or an operand of one, but for the call of a built-in and the discard of its result.
TEST(RegisterProgram, TheBenchmarksCallsAndLoopsBecomeOpsWithoutHandlers) {
    RegisterFixtureBuiltins();
    for (const char* name : {"fib", "loop", "calls", "calls_locals"}) {
        SCOPED_TRACE(name);
        LoadedPackage package(ReadSource(std::string("bench/programs/") + name + ".kpk"));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        int32_t handlers = 0;
        for (uint32_t i = 0; i < g_Package.codeCount; ++i) {
            CCode code(static_cast<int32_t>(i), 0);
            Translated t = Translate(&code);
            ASSERT_EQ(t.refusal, RegisterRefusal::NONE) << code.m_name;
            for (const RegisterOp& op : t.program.ops) {
                if (op.kind != REG_HANDLER) continue;
                ++handlers;
                const uint8_t opcode = VM_OpcodeByte(op.word);
                EXPECT_TRUE(opcode == OP_CALL || opcode == OP_POPZ) << code.m_name << " at " << op.pc;
            }
        }
        EXPECT_EQ(handlers, 2) << "show_debug_message's call and the discard of its result alone";
    }
}

TEST(RegisterProgram, AccountsForEveryInstructionOfTheFixturePackagesAtTheStackChecksDepths) {
    RegisterFixtureBuiltins();
    const std::vector<std::string> sources = PackageSourcesIn("tests/packages");
    ASSERT_GE(sources.size(), 80u);
    Tally tally;
    int packages = 0;
    for (const std::string& name : sources) {
        LoadedPackage package(ReadSource("tests/packages/" + name));
        if (!package.Loaded()) continue;
        ++packages;
        std::vector<CCode*> codes;
        for (uint32_t i = 0; i < g_Package.codeCount; ++i) codes.push_back(new CCode(static_cast<int32_t>(i), 0));
        for (CCode* code : codes) {
            CheckCode(name + " " + (code->m_name != nullptr ? code->m_name : "?"), code, &tally);
            delete code;
        }
    }
    std::printf("  %d packages, %d codes: %d translated (%d ops, %d by their handlers)\n", packages, tally.codes,
                tally.translated, tally.ops, tally.handlerOps);
    for (const auto& [why, n] : tally.refused) std::printf("  %d not translated: %s\n", n, why.c_str());
    EXPECT_GE(packages, 80);
    EXPECT_GT(tally.translated, tally.codes * 9 / 10);
}

} // namespace
} // namespace register_program_test
