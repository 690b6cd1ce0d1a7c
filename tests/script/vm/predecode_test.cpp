#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"
#include "support/vm_fixture.h"

namespace {

std::string Code(const std::string& name, const std::string& body, const std::string& options = "") {
    return "code " + name + " " + options + " {\n" + body + "}\n";
}

// The handler array of a code, up to and including its null end.
std::vector<VMHandler> Handlers(CCode* code) {
    std::vector<VMHandler> handlers;
    const VMHandler* at = code->m_bytecode->m_handlers;
    do {
        handlers.push_back(*at);
    } while (*at++ != nullptr);
    return handlers;
}

TEST(Predecode, OneInstructionWithAnOperandAndItsWordMap) {
    LoadedPackage package(Code("vtl_Script_a", "push.d 1.5\n") + "scripts {\n a vtl_Script_a\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* code = package.ScriptCode("a");
    ASSERT_EQ(code->m_bytecode->m_size, 12);
    ASSERT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
    EXPECT_EQ(Handlers(code), (std::vector<VMHandler>{DoPush, nullptr}));
    const int32_t* map = code->m_bytecode->m_wordMap;
    EXPECT_EQ(std::vector<int32_t>(map, map + 4), (std::vector<int32_t>{0, -1, -1, 0}));
}

// A string constant's push makes its string on its first run and every later run shares it; the
// string outlives its code while a value holds it.
TEST(Predecode, AStringConstantsRunsShareOneString) {
    RValue first{};
    RValue second{};
    RValue_InitUndefined(&first);
    RValue_InitUndefined(&second);
    {
        LoadedPackage package(Code("vtl_Script_a", "push.s \"ab\"\nconv.s.v\nret.v\n") +
                              "scripts {\n a vtl_Script_a\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        CCode* code = package.ScriptCode("a");
        Code_Execute(nullptr, nullptr, code, &first, false);
        Code_Execute(nullptr, nullptr, code, &second, false);
        ASSERT_EQ(RValue_Kind(&first), KIND_STRING);
        ASSERT_EQ(RValue_Kind(&second), KIND_STRING);
        EXPECT_EQ(first.str, second.str);
        EXPECT_EQ(first.str->refCount, 3) << "the two results and the code's own";
        EXPECT_STREQ(first.str->text, "ab");
    }
    EXPECT_EQ(first.str->refCount, 2) << "the code let its reference go";
    EXPECT_STREQ(RValue_GetText(&second), "ab");
    RValue_SetUndefined(&first);
    RValue_SetUndefined(&second);
}

// A growing write into a local pops an index the direct store does not take: it keeps the
// generic "pop", so that both loops take the same items.
TEST(Predecode, TheFrequentFormsGetTheirOwnHandlers) {
    LoadedPackage package(Code("vtl_Script_a", "call.i 499999 0\n"
                                               "call.i 100000 0\n"
                                               "call.i 7 0\n"
                                               "call.i -3 0\n"
                                               "call.i 500001 0\n"
                                               "call.v 0\n"
                                               "conv.i.v\n"
                                               "conv.i.v 1\n"
                                               "conv.d.v\n"
                                               "pop.v.v local.x\n"
                                               "pop.v.v self.x\n"
                                               "pop.v.v local.x grow\n"
                                               "push.v self.x\n"
                                               "push.v other.x\n"
                                               "pop.v.v other.x\n"
                                               "push.v global.x\n"
                                               "push.v global.x index\n"
                                               "exit\n", "checks=off") +
                          "scripts {\n a vtl_Script_a\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* code = package.ScriptCode("a");
    ASSERT_TRUE(VM_PredecodeBuffer(code->m_bytecode));
    EXPECT_EQ(Handlers(code),
              (std::vector<VMHandler>{DoCall, VM_CallScriptDirect, VM_CallBuiltin, VM_CallBuiltin, DoCall, DoCall,
                                      DoConvInt32ToVariable, DoConv, DoConv, DoPopToLocal, DoPopSelf, DoPop, DoPushSelf,
                                      DoPush, DoPop, DoPushGlobalVariable, DoPush, DoExit, nullptr}));
}

// A function nested in another code shares its bytecode, and with it the pre-decoded arrays. They
// live while any code of that bytecode lives, whichever goes first.
TEST(Predecode, CodesOfOneBytecodeShareTheArraysUntilTheLastLetsGo) {
    const std::string source = Code("vtl_Script_outer", "push.i.e 1\n"
                                                        "conv.i.v\n"
                                                        "call test_record 1\n"
                                                        "popz.v\n"
                                                        "exit\n"
                                                        "inner:\n"
                                                        "push.i.e 2\n"
                                                        "conv.i.v\n"
                                                        "call test_record 1\n"
                                                        "popz.v\n"
                                                        "exit\n") +
                               "code vtl_Script_inner shares=vtl_Script_outer start=inner {}\n"
                               "scripts {\n outer vtl_Script_outer\n inner vtl_Script_inner\n}\n";
    LoadedPackage package(source);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const int32_t cached = VM_PredecodeCacheCount();
    auto* first = new CCode(package.ScriptCode("outer")->m_codeIndex, 0);
    auto* second = new CCode(package.ScriptCode("inner")->m_codeIndex, 0);
    ASSERT_EQ(first->m_bytecode->m_data, second->m_bytecode->m_data);
    ASSERT_TRUE(VM_PredecodeBuffer(first->m_bytecode));
    ASSERT_TRUE(VM_PredecodeBuffer(second->m_bytecode));
    EXPECT_EQ(first->m_bytecode->m_handlers, second->m_bytecode->m_handlers);
    EXPECT_EQ(first->m_bytecode->m_wordMap, second->m_bytecode->m_wordMap);
    EXPECT_EQ(VM_PredecodeCacheCount(), cached + 1);

    // The code that built the arrays goes first; the other still runs on them.
    delete first;
    EXPECT_EQ(VM_PredecodeCacheCount(), cached + 1);
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, second, &result, false);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number 2"});
    delete second;
    EXPECT_EQ(VM_PredecodeCacheCount(), cached);

    // With every holder gone a new buffer at that address builds its arrays afresh.
    CCode again(package.ScriptCode("outer")->m_codeIndex, 0);
    ASSERT_TRUE(VM_PredecodeBuffer(again.m_bytecode));
    EXPECT_EQ(VM_PredecodeCacheCount(), cached + 1);
}

// A bytecode keeps its arguments (VMBuffer::m_keepsArguments) where no instruction may write one
// of the running call's own: reads, stores elsewhere and calls of scripts by index leave them; a
// store into the argument scope, an argument or a built-in variable, a read that starts an
// element write of an argument, a store whose scope the stack names and a call of a built-in or
// of a value (which may run code that takes the call's arguments as its own) may not.
TEST(Predecode, ABytecodeKeepsItsArgumentsWhereNoInstructionMayWriteOne) {
    struct Case {
        const char* name;
        const char* body;
        bool keeps;
    };
    const Case cases[] = {
        {"reads", "push.v argscope.0\npush.v argscope.1\nadd.v.v\nret.v\n", true},
        {"stores elsewhere and a script call",
         "push.v argscope.0\npop.v.v local.t\npush.l.v t\npop.v.v self.x\npush.l.v t\npop.v.v global.g\n"
         "push.l.v t\npop.v.v 100004.hp\npush.l.v t\ncall b 1\nret.v\n",
         true},
        {"an element read of an argument", "push.i.e 0\npush.v argscope.0 index\nret.v\n", true},
        {"a store into the argument scope", "push.i.e 1\nconv.i.v\npop.v.v argscope.0\nexit\n", false},
        {"a store into an argument", "push.i.e 1\nconv.i.v\npop.v.v argument.0\nexit\n", false},
        // (A built-in variable's id, below 10000: the arguments' setters are among them.)
        {"a store into a built-in variable", "push.i.e 1\nconv.i.v\npop.v.v builtin.100\nexit\n", false},
        {"a store into a variable of self by the built-in scope", "push.i.e 1\nconv.i.v\npop.v.v builtin.hp\nexit\n", true},
        {"a read for an element write", "push.i.e 0\npush.v argscope.0 write\npopz.v\nexit\n", false},
        {"a store whose scope the stack names", "push.i.e 1\nconv.i.v\npush.i.e -13\npop.v.v stack.0\nexit\n", false},
        {"a built-in's call", "push.v argscope.0\ncall test_record 1\nret.v\n", false},
        {"a value's call", "push.i.e 1\nconv.i.v\npush.i.e 1\nconv.i.v\ncall.v 0\nret.v\n", false},
    };
    for (const Case& c : cases) {
        LoadedPackage package(Code("vtl_Script_a", c.body, "arguments=2") + Code("vtl_Script_b", "exit\n", "arguments=1") +
                              "scripts {\n a vtl_Script_a\n b vtl_Script_b\n}\n");
        ASSERT_TRUE(package.Loaded()) << c.name << ": " << package.Errors();
        VMBuffer* buffer = package.ScriptCode("a")->m_bytecode;
        ASSERT_TRUE(VM_PredecodeBuffer(buffer)) << c.name;
        EXPECT_EQ(buffer->m_keepsArguments, c.keeps) << c.name;
    }
}

// Bytecode that would send the loop outside its code, or into an operand, is refused before any
// of it runs; a branch to the very end of the code is the ordinary way out.
TEST(Predecode, BranchesOutsideTheCodeFailBeforeAnythingRuns) {
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"b 100\n", "Damaged code in vtl_Script_bad: the branch at 12 leads outside the code"},
        {"b -4\n", "Damaged code in vtl_Script_bad: the branch at 12 leads outside the code"},
        {"push.d 1.0\npopz.d\nb -3\n",
         "Damaged code in vtl_Script_bad: the branch at 28 leads into the middle of an instruction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LoadedPackage package(Code("vtl_Script_bad", std::string("call test_record 0\npopz.v\n") + c.body, "checks=off") +
                              "scripts {\n bad vtl_Script_bad\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        CCode* code = package.ScriptCode("bad");
        g_records.clear();
        RValue result{};
        RValue_InitUndefined(&result);
        EXPECT_EQ(RaisedMessage([&] { Code_Execute(nullptr, nullptr, code, &result, false); }), c.error);
        EXPECT_TRUE(g_records.empty()) << "nothing of the code ran";
        EXPECT_EQ(code->m_bytecode->m_handlers, nullptr);
    }

    LoadedPackage ending(Code("vtl_Script_ok", "push.b true\nbt end\npush.b false\nbt end\nend:\n") +
                         "scripts {\n ok vtl_Script_ok\n}\n");
    RValue result{};
    RValue_InitUndefined(&result);
    EXPECT_EQ(RaisedMessage([&] { Code_Execute(nullptr, nullptr, ending.ScriptCode("ok"), &result, false); }),
              "(no error)");
}

TEST(Predecode, DirectBuffersAreCheckedToo) {
    // An instruction whose operand runs past the end, and a shared address with another length.
    uint8_t bytes[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0};
    bytes[3] = 0xC0; // push.d: 12 bytes, but the buffer ends after 8
    VMBuffer cut(bytes, 8);
    PredecodeFault fault;
    EXPECT_FALSE(VM_PredecodeBuffer(&cut, &fault));
    EXPECT_EQ(fault.kind, PredecodeFault::INSTRUCTION_OVERRUNS);
    cut.m_data = nullptr;

    VMBuffer whole(bytes, 12);
    ASSERT_TRUE(VM_PredecodeBuffer(&whole));
    VMBuffer shorter(bytes, 4);
    EXPECT_FALSE(VM_PredecodeBuffer(&shorter, &fault));
    EXPECT_EQ(fault.kind, PredecodeFault::SHARED_LENGTH_DIFFERS);
    whole.ReleasePredecoded();
    whole.m_data = nullptr;
    shorter.m_data = nullptr;
}

TEST(VMWriteBuffer, AppendsGrowTheStorageByDoubling) {
    VMWriteBuffer buffer(8);
    buffer.AppendWord(0x11223344);
    const uint32_t words[3] = {1, 2, 3};
    buffer.AppendWords(words, 3);
    EXPECT_EQ(buffer.m_size, 16);
    EXPECT_EQ(buffer.Written(), 16);
    buffer.AppendDouble(1.5);
    buffer.AppendBool(0x101);
    EXPECT_EQ(buffer.m_size, 32);
    EXPECT_EQ(buffer.Written(), 28);
    EXPECT_EQ(VM_ReadWord(buffer.m_data + 24), 1u) << "a bool is the value's low byte";
    double value;
    std::memcpy(&value, buffer.m_data + 16, 8);
    EXPECT_EQ(value, 1.5);
}

} // namespace
