#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/values/ref_string.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/opcode_table.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/operator_results.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// A package whose script "main" runs `body`, with more codes and their script lines.
std::string CheckedMain(const std::string& body, const std::string& codes = "", const std::string& scripts = "") {
    // Unchecked: the cases are what the interpreter's own check must refuse.
    return "code vtl_Script_main checks=off {\n" + body + "}\n" + codes + "scripts {\n main vtl_Script_main\n" +
           scripts + "}\n";
}

// Runs script `name` of the package; the runtime error it raised, or "(no error)".
std::string RunChecked(LoadedPackage& package, const char* name = "main") {
    RValue result{};
    RValue_InitUndefined(&result);
    CCode* code = package.ScriptCode(name);
    std::string message = RaisedMessage([&] { Code_Execute(nullptr, nullptr, code, &result, false); });
    RValue_SetUndefined(&result);
    return message;
}

// Each source in tests/packages/hostile/stack/ is code that, run unchecked, reads or writes past
// the items of its call; a comment gives the refusal it must meet:
//   # expect-run: TEXT   running its script "main" raises TEXT before any of it runs
// Every one prints "ran" first, so that anything running shows on the error console.
TEST(HostileStackPackages, AreRefusedBeforeAnyOfTheirCodeRuns) {
    const std::string folder = SourcePath("tests/packages/hostile/stack");
    const std::vector<std::string> files = PackageSourcesIn("tests/packages/hostile/stack");
    ASSERT_GE(files.size(), 4u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(folder + "/" + file);
        std::stringstream source;
        source << in.rdbuf();
        const std::string text = source.str();
        const std::string key = "# expect-run: ";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        const std::string expected = text.substr(at + key.size(), text.find('\n', at) - at - key.size());

        LoadedPackage package(text);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("main");
        package.Fixture().Consoles().Clear();
        const InterpreterState before = CaptureInterpreterState();
        EXPECT_EQ(RunChecked(package), expected);
        EXPECT_EQ(package.Fixture().Consoles().Error().find("ran"), std::string::npos)
            << "some of the code ran";
        EXPECT_EQ(CaptureInterpreterState(), before);
        EXPECT_LT(package.ScriptCode("main")->m_bytecode->m_stackDepth, 0) << "the code is not marked ready";
    }
}

// The holes one instruction at a time: each code would read or write past its call's items (or
// its with-block's record, or resume a try block somewhere unchecked) and is refused whole.
TEST(StackCheck, RefusesEveryPathThatWouldReachPastTheItems) {
    struct Case {
        const char* what;
        std::string body;
        const char* fault;
    };
    const std::string tryHook = "call @@try_hook@@ 2\npopz.v\n";
    const Case cases[] = {
        {"a return of a value that is not there", "ret.v\n",
         "the instruction at 0 takes more from the stack than it holds"},
        {"a script call claiming two arguments for one",
         "push.i.e 1\nconv.i.v\ncall helper 2\npopz.v\nexit\n",
         "the instruction at 8 takes more from the stack than it holds"},
        {"a method call short of its function and self",
         "call test_method 0\ncall test_method 0\ncall.v 1\nexit\n",
         "the instruction at 16 takes more from the stack than it holds"},
        {"a comparison with one operand", "push.i.e 1\nset.i.i eq\nexit\n",
         "the instruction at 4 takes more from the stack than it holds"},

        {"an element read without its container", "push.i.e 0\npushaf\nexit\n",
         "the instruction at 4 takes more from the stack than it holds"},
        {"an int32 converted as a variable", "push.i.e 1\nconv.v.i\nexit\n",
         "the instruction at 4 reads an item of the stack as another kind than it is"},
        {"a double read as a string", "push.d 1.0\nconv.s.v\nexit\n",
         "the instruction at 12 reads an item of the stack as another kind than it is"},
        {"a variable discarded as doubles", "call test_method 0\npopz.d\npopz.d\nexit\n",
         "the instruction at 8 reads an item of the stack as another kind than it is"},
        {"a variable duplicated as int32 items", "call test_method 0\ndup.i 3\nexit\n",
         "the instruction at 8 reads an item of the stack as another kind than it is"},
        {"int32 items duplicated past a string", "push.s \"a\"\npush.i.e 1\ndup.l 0\nexit\n",
         "the instruction at 12 reads an item of the stack as another kind than it is"},
        {"a swap into the middle of a variable", "call test_method 0\npush.i.e 1\npop.e.i 2\nexit\n",
         "the instruction at 12 reads an item of the stack as another kind than it is"},
        {"a string handed to a call as its argument", "push.s \"a\"\ncall test_record 1\nexit\n",
         "the instruction at 8 reads an item of the stack as another kind than it is"},
        {"a discard of the with-block's record",
         "push.i.e -1\npushenv end\nbody:\npopz.v\nend:\npopenv body\nexit\n",
         "the instruction at 8 takes more from the stack than it holds"},
        {"a return of the with-block's record", "push.i.e -1\npushenv end\nret.v\nend:\npopenv leave\nexit\n",
         "the instruction at 8 takes more from the stack than it holds"},
        {"a popenv without a with-block", "popenv leave\nexit\n",
         "the popenv at 0 does not find its with-block's record on top of the stack"},
        {"a popenv under an item of the body",
         "push.i.e -1\npushenv end\npush.i.e 3\npopenv leave\npopz.i\nexit\nend:\npopenv leave\nexit\n",
         "the popenv at 12 does not find its with-block's record on top of the stack"},
        {"a swap that moves the pointer down", "push.i.e 1\npop.e.v 0xFF00\nexit\n",
         "the instruction at 4 is not one the interpreter runs"},
        {"an opcode byte outside the table", ".word 0x2C220000\nexit\n",
         "the instruction at 0 is not one the interpreter runs"},
        {"a call by index of the wrong type", ".word 0xD9550000\n.word 7\nexit\n",
         "the instruction at 0 is not one the interpreter runs"},
        {"a local push without its reference", ".word 0xC1080000\nexit\n",
         "the instruction at 0 is not one the interpreter runs"},
        {"a script index call with no index", "call.i 499999 0\nexit\n",
         "the instruction at 0 is not one the interpreter runs"},
        {"a breakpoint word in the package", "break 0\nexit\n",
         "the instruction at 0 is not one the interpreter runs"},
        {"a try hook with computed handlers",
         "call test_counter 0\ncall test_counter 0\n" + tryHook + "exit\n",
         "the try block at 16 does not name its handlers by constants"},
        {"a try hook with a handler past the code",
         "push.i.e -1\nconv.i.v\npush.i.e 400\nconv.i.v\n" + tryHook + "exit\n",
         "the try block at 16 names a handler that is not an instruction of the code"},
        {"a try hook with a handler inside an operand",
         "push.i.e -1\nconv.i.v\npush.i.e 20\nconv.i.v\n" + tryHook + "exit\n",
         "the try block at 16 names a handler that is not an instruction of the code"},
        {"paths that end the code with different items, which its end could not release",
         "call test_countdown 0\nconv.v.b\nbt done\ncall test_method 0\ndone:\n",
         "paths meet at 24 with different stacks"},
        {"a catch that ordinary code reaches with another stack",
         "push.i.e -1\nconv.i.v\npush.i.e 28\nconv.i.v\n" + tryHook + "call test_record 0\npopz.v\nexit\n",
         "paths meet at 28 with different stacks"},
        {"items past any script's stack",
         "push.i.e 1\nconv.i.v\n" +
             [] {
                 // 512 KB of items by doubling, then 512 KB more a step: the 128th step passes 64 MB.
                 std::string dups;
                 for (int i = 0; i < 15; ++i)
                     dups += "dup.v " + std::to_string((1 << i) - 1) + "\n";
                 for (int i = 0; i < 128; ++i)
                     dups += "dup.v 32767\n";
                 return dups;
             }() +
             "exit\n",
         "at 576 its stack would grow past what a script may use"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedPackage package(
            CheckedMain(c.body, "code vtl_Script_helper arguments=1 {\n exit\n}\n", " helper vtl_Script_helper\n"));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("main");
        g_records.clear();
        const InterpreterState before = CaptureInterpreterState();
        EXPECT_EQ(RunChecked(package), std::string("Damaged code in vtl_Script_main: ") + c.fault);
        EXPECT_TRUE(g_records.empty());
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
}

// 1 + (1 + (... + 1)) 2500 deep: 40,000 bytes of items, more than a first chunk holds. The room is
// made before the code runs, for an activation and for a script call alike.
TEST(StackCheck, ADeepExpressionGetsItsRoomBeforeItRuns) {
    std::string deep;
    for (int i = 0; i < 2500; ++i)
        deep += "push.i.e 1\nconv.i.v\n";
    for (int i = 0; i < 2499; ++i)
        deep += "add.v.v\n";
    LoadedPackage package(
        CheckedMain("call test_counter 0\ncall test_counter 0\ncall deep 0\ncall test_record 3\npopz.v\nexit\n",
             "code vtl_Script_deep {\n" + deep + "ret.v\n}\n", " deep vtl_Script_deep\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    const InterpreterState before = CaptureInterpreterState();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, package.ScriptCode("deep"), &result, false);
    EXPECT_EQ(Describe(result), "number 2500");
    EXPECT_EQ(package.ScriptCode("deep")->m_bytecode->m_stackDepth, 2500 * 16);
    EXPECT_EQ(CaptureInterpreterState(), before);

    g_records.clear();
    g_countdown = 9;
    EXPECT_EQ(RunChecked(package), "(no error)");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (Texts{"number 2500", "number 9", "number 9"}));
    EXPECT_EQ(CaptureInterpreterState(), before);
}

// An activation's result is the variable its code returns: what a code leaves on the stack
// otherwise may be of any kind, and two doubles left there are not taken for a string value.
TEST(StackCheck, OnlyAReturnedVariableIsTheActivationsResult) {
    struct Case {
        const char* body;
        const char* result;
    };
    const Case cases[] = {
        {"push.i.e 4\nconv.i.v\nret.v\n", "number 4"},
        {"push.i.e 4\nconv.i.v\nexit\n", "number 9"},
        {"push.i.e 4\nconv.i.v\n", "number 9"},
        {"push.i.e 4\nret.i\n", "number 9"},
        {"push.d 2.121995791e-314\npush.d 2261634.5098039214\nexit\n", "number 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LoadedPackage package(CheckedMain(c.body));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.ScriptCode("main");
        const InterpreterState before = CaptureInterpreterState();
        RValue result = Number(9);
        Code_Execute(nullptr, nullptr, package.ScriptCode("main"), &result, false);
        EXPECT_EQ(Describe(result), c.result);
        RValue_SetUndefined(&result);
        EXPECT_EQ(CaptureInterpreterState(), before);
    }
}

// The bytes the running call's items take as a built-in called from its code begins.
void StackDepth(RValue* result, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    *result =
        Number(static_cast<double>(reinterpret_cast<uint8_t*>(g_VM.CurrentVMFrame->header) - VM_NativeCallStack));
}

// An error report that comes back (errors being captured) leaves the items as the check counts
// them: a "popaf" whose target is no element still consumes its index, target and value.
TEST(StackCheck, AReportThatComesBackLeavesTheItemsTheCheckCounted) {
    int32_t index = -1;
    if (!Function_Find("test_stack_depth", &index)) Function_Add("test_stack_depth", StackDepth, 0);
    LoadedPackage package(CheckedMain("push.i.e 7\nconv.i.v\npush.i.e 5\nconv.i.v\npush.i.e 0\npopaf\n"
                               "call test_stack_depth 0\ncall test_record 1\npopz.v\nexit\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    g_records.clear();
    {
        ErrorCaptureScope capture;
        EXPECT_EQ(RunChecked(package), "(no error)");
        EXPECT_TRUE(capture.Failed());
    }
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 0"});
}

// A selector the code pushes as a constant is read as that constant says; the same value coming
// from anywhere else names nothing, and takes no item it did not push.
class PoppedSelectors : public ::testing::Test {
  protected:
    void SetUp() override {
        RValue_SetUndefined(&g_testMethod);
        g_records.clear();
    }
    void TearDown() override { RValue_SetUndefined(&g_testMethod); }

    // The struct "test_method" gives, made once the package is loaded: the end of a package
    // collects whatever no root holds, so a struct made before it would be gone, and its record
    // in use by another object (the next package's global object, say), when the code wrote it.
    static void MakeMethodStruct() {
        g_testMethod = ObjectValue(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    }

    // Sets the struct's hp to 5 and the local t to `selector`.
    static std::string Prepare(int selector) {
        return "push.i.e 5\nconv.i.v\npush.s \"hp\"\nconv.s.v\ncall test_method 0\npop.v.v member.hp\n"
               "push.i.e " +
               std::to_string(selector) + "\nconv.i.v\npop.v.v local.t\n";
    }
};

TEST_F(PoppedSelectors, ConstantStackSelectorsReadTheirItems) {
    LoadedPackage package(CheckedMain(Prepare(0) +
                               "call test_method 0\npush.i.e -9\npush.v stack.hp\n"
                               "push.s \"hp\"\nconv.s.v\ncall test_method 0\npush.i.e -10\npush.v stack.hp\n"
                               "call test_record 2\npopz.v\nexit\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    MakeMethodStruct();
    EXPECT_EQ(RunChecked(package), "(no error)");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (Texts{"number 5", "number 5"}));
}

TEST_F(PoppedSelectors, AComputedStackSelectorNamesNothing) {
    for (int selector : {-9, -10}) {
        SCOPED_TRACE(selector);
        LoadedPackage package(CheckedMain(Prepare(selector) +
                                   "call test_method 0\npush.v local.t\nconv.v.i\n"
                                   "push.v stack.hp\ncall test_record 1\npopz.v\nexit\n"));
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        MakeMethodStruct();
        EXPECT_EQ(RunChecked(package),
                  "Variable references invalid object (" + std::to_string(selector) + ").hp");
        EXPECT_TRUE(g_records.empty());
    }
}

// "with (t)" where t holds -9: no value lies below the selector, so none is taken and the body
// does not run; the struct below stays where it was.
TEST_F(PoppedSelectors, AComputedWithTargetOfMinusNineVisitsNothing) {
    LoadedPackage package(CheckedMain(Prepare(-9) +
                               "call test_method 0\npush.v local.t\nconv.v.i\npushenv end\nbody:\n"
                               "call test_record 0\npopz.v\nend:\npopenv body\n"
                               "call test_record 1\npopz.v\nexit\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    MakeMethodStruct();
    EXPECT_EQ(RunChecked(package), "(no error)");
    ASSERT_EQ(g_records.size(), 1u) << "the body did not run";
    EXPECT_EQ(g_records[0].arguments, Texts{"object"});
}

// A delete through a popped local selector pushes its bool when the selector was a constant, and
// nothing when it was computed.
TEST_F(PoppedSelectors, ADeleteLeavesItsResultOnlyForAConstantSelector) {
    LoadedPackage package(CheckedMain(Prepare(-7) + "push.i.e -7\npop.v.~ stack.t\nconv.b.v\n"
                                             "push.v local.t\nconv.v.i\npop.v.~ stack.t\n"
                                             "call test_record 1\npopz.v\nexit\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    MakeMethodStruct();
    EXPECT_EQ(RunChecked(package), "(no error)");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, Texts{"bool 0"});
}

// Two codes of one bytecode that read the same instruction otherwise cannot both run: its handler
// asks one shared record. The outer code pushes -9 as a constant; the inner one computes it.
TEST(StackCheck, CodesSharingBytecodeMustReadItAlike) {
    LoadedPackage package("code vtl_Script_outer {\n"
                          "    call test_method 0\n"
                          "    push.i.e -9\n"
                          "    b join\n"
                          "inner:\n"
                          "    call test_method 0\n"
                          "    call test_counter 0\n"
                          "    conv.v.i\n"
                          "join:\n"
                          "    push.v stack.hp\n"
                          "    popz.v\n"
                          "    exit\n"
                          "}\n"
                          "code vtl_Script_inner shares=vtl_Script_outer start=inner {}\n"
                          "scripts {\n outer vtl_Script_outer\n inner vtl_Script_inner\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    CCode* outer = package.ScriptCode("outer");
    CCode* inner = package.ScriptCode("inner");
    EXPECT_TRUE(VM_PrepareCode(outer->m_bytecode, outer->m_startOffset));
    PredecodeFault fault;
    EXPECT_FALSE(VM_PrepareCode(inner->m_bytecode, inner->m_startOffset, &fault));
    EXPECT_EQ(fault.kind, PredecodeFault::FORMS_DIFFER);
    EXPECT_EQ(fault.offset, 36);
    EXPECT_EQ(inner->m_bytecode->m_stackDepth, -1);
}

// The try hook's handlers resume code with the stack as the hook found it: only a call the check
// followed opens a record, not the hook reached as a method value.
TEST(StackCheck, TheTryHookOpensRecordsOnlyForCallsTheCheckFollowed) {
    int32_t hook = -1;
    RegisterFixtureBuiltins();
    ASSERT_TRUE(Function_Find("@@try_hook@@", &hook));
    // The method value is its own self.
    LoadedPackage package(CheckedMain("push.i.e 0\nconv.i.v\npush.i.e 0\nconv.i.v\ncall test_method 0\n"
                               "call test_method 0\ncall.v 2\npopz.v\nexit\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, hook, nullptr));
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(RunChecked(package), "@@try_hook@@ :: called from outside a try block's own code");
    EXPECT_EQ(CaptureInterpreterState(), before);
    RValue_SetUndefined(&g_testMethod);
}

// One operand item: a variable holds a number, an int32, an int64 or a string (`held`).
struct OperandItem {
    uint32_t type;
    int held;
};

// Pushes the item; a string it makes is noted, with a reference of the test's own, so that the
// test can see whether the handler released the item's.
uint8_t* PushOperand(uint8_t* stack, const OperandItem& item, std::vector<RefString*>* strings) {
    const auto text = [&] {
        RefString* string = RefString_Create("2");
        ++string->refCount;
        strings->push_back(string);
        return string;
    };
    stack -= VM_ItemWidth(item.type);
    switch (item.type) {
    case VMT_DOUBLE:
        VM_Store(stack, 6.0);
        break;
    case VMT_FLOAT:
        VM_Store(stack, 2.0f);
        break;
    case VMT_INT32:
        VM_Store<int32_t>(stack, 3);
        break;
    case VMT_INT64:
        VM_Store<int64_t>(stack, 4);
        break;
    case VMT_BOOL:
        VM_Store<int32_t>(stack, 1);
        break;
    case VMT_STRING:
        VM_Store(stack, text());
        break;
    case VMT_VARIABLE: {
        RValue value{};
        value.flags = 0;
        switch (item.held) {
        case 0:
            value.real = 5.0;
            value.kind = KIND_NUMBER;
            break;
        case 1:
            value.i64 = 3;
            value.kind = KIND_INT32;
            break;
        case 2:
            value.i64 = 4;
            value.kind = KIND_INT64;
            break;
        default:
            value.str = text();
            value.kind = KIND_STRING;
            break;
        }
        VM_Store(stack, value);
        break;
    }
    default:
        break;
    }
    return stack;
}

// The width an operator's result takes, as the check counts it, against what each handler does
// for every declared type pair and form, with every kind of value a variable operand may hold: a
// form the check lets go on must complete with some of them, each leaving that width; a form it
// ends the path at must fail with all of them.
TEST(OperatorResults, EveryHandlerLeavesWhatTheCheckCounts) {
    struct Form {
        uint8_t opcode;
        std::vector<uint32_t> subcodes;
        bool unary;
    };
    const Form forms[] = {
        {OP_CONV, {0, 1, 2}, true}, {OP_NEG, {0, 1, 2}, true}, {OP_NOT, {0, 1, 2}, true},
        {OP_ADD, {0, 1, 2}, false}, {OP_SUB, {0, 1}, false},   {OP_MUL, {0, 1}, false},
        {OP_DIV, {0, 1}, false},    {OP_MOD, {0, 1}, false},   {OP_REM, {0}, false},
        {OP_AND, {0, 1}, false},    {OP_OR, {0, 1}, false},    {OP_XOR, {0, 1}, false},
        {OP_SHL, {0, 1}, false},    {OP_SHR, {0, 1}, false},   {OP_SET, {1, 3, 7, 12, 14}, false},
    };
    const uint32_t types[] = {VMT_DOUBLE, VMT_FLOAT,    VMT_INT32,  VMT_INT64,
                              VMT_BOOL,   VMT_VARIABLE, VMT_STRING, VMT_UNDEFINED};
    int checked = 0;
    for (const Form& form : forms) {
        for (uint32_t subcode : form.subcodes) {
            for (uint32_t first : types) {
                for (uint32_t second : types) {
                    const uint32_t word =
                        VM_MakeWord(form.opcode, first, second, static_cast<uint16_t>(subcode << 8));
                    SCOPED_TRACE(std::string(VM_OpcodeName(form.opcode)) + " " + std::to_string(first) + "." +
                                 std::to_string(second) + " subcode " + std::to_string(subcode));
                    const int32_t predicted = VM_OperatorResultWidth(word);
                    const bool rightHeld = first == VMT_VARIABLE;
                    const bool leftHeld = !form.unary && second == VMT_VARIABLE;
                    int completed = 0;
                    for (int right = 0; right < (rightHeld ? 4 : 1); ++right) {
                        for (int left = 0; left < (leftHeld ? 4 : 1); ++left) {
                            alignas(16) uint8_t memory[256] = {};
                            uint8_t* end = memory + sizeof memory;
                            std::vector<RefString*> strings;
                            uint8_t* stack = end;
                            if (!form.unary) stack = PushOperand(stack, {second, left}, &strings);
                            stack = PushOperand(stack, {first, right}, &strings);
                            ASSERT_EQ(end - stack, VM_OperatorOperandBytes(word));
                            VMFrame frame{};
                            frame.stackLimit = memory;
                            bool failed = false;
                            uint8_t* result = nullptr;
                            try {
                                result = VM_ChooseHandler(word, nullptr)(word, stack, nullptr, &frame);
                            } catch (const CVVTLException&) {
                                failed = true;
                            }
                            if (!failed) {
                                ++completed;
                                EXPECT_EQ(end - result, predicted);
                                if (end - result == 16) VM_ReleaseVariable(result);
                                // A string the check did not count would leak (and show under the sanitizer);
                                // a number it took for a string would not be a record.
                                const bool textResult = VM_OperatorLeaves(word) == OperatorLeaves::String;
                                if (textResult) {
                                    auto* text = VM_Load<RefString*>(result);
                                    ASSERT_NE(text, nullptr);
                                    EXPECT_GE(text->refCount, 1);
                                    RefString_Release(text);
                                }
                            }
                            for (RefString* text : strings) {
                                if (!failed) {
                                    EXPECT_EQ(text->refCount, 1) << "the operand was released";
                                }
                                while (text->refCount > 1)
                                    RefString_Release(text);
                                RefString_Release(text);
                            }
                            ++checked;
                        }
                    }
                    if (predicted < 0) {
                        EXPECT_EQ(completed, 0)
                            << "the check ends the path here: the handler must not complete";
                    } else {
                        EXPECT_GT(completed, 0) << "the check counts a result of " << predicted << " bytes";
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 2000);
}

} // namespace
