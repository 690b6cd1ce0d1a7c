#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/builtins/runtime_registrars.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/gc/global_object.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

// Structs as compiled code builds them: literals, constructors called with `new` and their static
// variables, and what typeof, instanceof and the text of functions say about them.

namespace {

using Texts = std::vector<std::string>;

std::string PushIndex(int value) { return "push.i " + std::to_string(value) + "\nconv.i.v\n"; }
std::string PushText(const char* text) { return std::string("push.s \"") + text + "\"\nconv.s.v\n"; }

// `new Name(arguments...)` of script n: the arguments (last first), then the constructor's index.
std::string New(int script, std::vector<int> arguments) {
    std::string code;
    for (auto i = arguments.rbegin(); i != arguments.rend(); ++i) code += PushNumber(*i);
    return code + PushIndex(100000 + script) + "call @@NewVTLObject@@ " + std::to_string(arguments.size() + 1) + "\n";
}

// Point(u, v) initialises its statics once; Point3(u, v, w) : Point(u, v) inherits them.
const std::string kShapes =
    "code vtl_Script_Point arguments=2 {\n"
    "    isstaticok\n    bt ready\n" + PushText("statics of Point") + Record(1) + PushNumber(7) +
    "    pop.v.v static.origin\n    setstatic\n"
    "ready:\n    push.v argscope.0\n    pop.v.v self.u\n    push.v argscope.1\n    pop.v.v self.v\n"
    "    exit\n}\n"
    "code vtl_Script_plain {\n" + PushNumber(1) + "    pop.v.v self.touched\n    exit\n}\n"
    "code vtl_Script_Point3 arguments=3 {\n"
    "    push.v argscope.1\n    push.v argscope.0\n    call vtl_Script_Point 2\n    popz.v\n" +
    PushIndex(100000) + "    call @@CopyStatic@@ 1\n    popz.v\n"
    "    isstaticok\n    bt ready3\n" + PushText("statics of Point3") + Record(1) + PushNumber(3) +
    "    pop.v.v static.dimensions\n    setstatic\n"
    "ready3:\n    push.v argscope.2\n    pop.v.v self.w\n    exit\n}\n"
    "code vtl_Script____struct___4 {\n" + PushNumber(1) + "    pop.v.v self.a\n    exit\n}\n";

const char kShapeScripts[] =
    "    vtl_Script_Point vtl_Script_Point constructor\n"   // 0
    "    plain vtl_Script_plain\n"                          // 1
    "    vtl_Script_Point3 vtl_Script_Point3 constructor\n" // 2
    "    main vtl_Script_main\n"                            // 3
    "    vtl_Script____struct___4 vtl_Script____struct___4 constructor\n";

LoadedPackage* Shapes(const std::string& main) {
    return new LoadedPackage(kShapes + "code vtl_Script_main locals=4 {\n" + main + "}\n" + "scripts {\n" +
                             kShapeScripts + "}\n");
}

RValue RunMain(LoadedPackage& package, const char* script) {
    g_records.clear();
    RValue result{};
    RValue_InitUndefined(&result);
    Code_Execute(nullptr, nullptr, package.ScriptCode(script), &result, false);
    return result;
}

std::string ConstructedMember(CVObjectBase* object, const char* name) {
    RValue value{};
    JS_GetValue(object, &value, name);
    std::string text = Describe(value);
    RValue_SetUndefined(&value);
    return text;
}

CScriptRef* GlobalFunction(const char* name) {
    const RValue* slot = Object_OwnSlot(GlobalObject, Variable_FindId(name));
    if (slot == nullptr) return nullptr;
    const RValue value = *slot;
    if (value.kind != KIND_OBJECT || value.obj == nullptr || value.obj->m_kind != OBJECT_KIND_METHOD) return nullptr;
    return static_cast<CScriptRef*>(value.obj);
}

TEST(Constructors, NewRunsTheConstructorOnANewStructAndItsStaticsOnce) {
    std::unique_ptr<LoadedPackage> package(Shapes(New(0, {1, 2}) + "pop.v.v local.a\n" + New(0, {3, 4}) +
                                                  "pop.v.v local.b\n" + New(2, {5, 6, 7}) + "pop.v.v local.c\n" +
                                                  New(2, {8, 9, 10}) + "pop.v.v local.d\n"
                                                  "push.v local.d\npush.v local.c\npush.v local.b\npush.v local.a\n"
                                                  "call @@NewVTLArray@@ 4\nret.v\n"));
    ASSERT_TRUE(package->Loaded()) << package->Errors();
    RValue shapes = RunMain(*package, "main");
    ASSERT_EQ(shapes.kind, KIND_ARRAY);
    ASSERT_EQ(shapes.arr->m_length, 4);
    ASSERT_EQ(g_records.size(), 2u) << "each constructor's statics are initialised once";
    EXPECT_EQ(g_records[0].arguments, Texts{"string statics of Point"});
    EXPECT_EQ(g_records[1].arguments, Texts{"string statics of Point3"});

    CVObjectBase* a = shapes.arr->m_items[0].obj;
    CVObjectBase* b = shapes.arr->m_items[1].obj;
    CVObjectBase* c = shapes.arr->m_items[2].obj;
    CVObjectBase* d = shapes.arr->m_items[3].obj;
    EXPECT_EQ(ConstructedMember(a, "u") + ", " + ConstructedMember(a, "v"), "number 1, number 2");
    EXPECT_EQ(ConstructedMember(b, "u") + ", " + ConstructedMember(b, "v"), "number 3, number 4");
    EXPECT_EQ(ConstructedMember(c, "u") + ", " + ConstructedMember(c, "w"), "number 5, number 7");
    EXPECT_EQ(ConstructedMember(d, "v") + ", " + ConstructedMember(d, "w"), "number 9, number 10");
    EXPECT_STREQ(a->m_className, "vtl_Script_Point");
    EXPECT_STREQ(c->m_className, "vtl_Script_Point3");

    // Instances share their constructor's static object as prototype; the child's holds the
    // parent's statics, copied once, beside its own.
    CVObjectBase* pointStatics = CCode_GetStaticObject(package->ScriptCode("vtl_Script_Point"));
    CVObjectBase* point3Statics = CCode_GetStaticObject(package->ScriptCode("vtl_Script_Point3"));
    EXPECT_EQ(a->m_prototype, pointStatics);
    EXPECT_EQ(b->m_prototype, pointStatics);
    EXPECT_EQ(c->m_prototype, point3Statics);
    EXPECT_EQ(d->m_prototype, point3Statics);
    EXPECT_EQ(ConstructedMember(a, "origin"), "number 7");
    EXPECT_EQ(ConstructedMember(c, "origin"), "number 7");
    EXPECT_EQ(ConstructedMember(c, "dimensions"), "number 3");
    EXPECT_FALSE(JS_HasProperty(pointStatics, "dimensions"));

    // The constructors are kept in the global object under their short names, as function values
    // that no construction has bound to anything.
    CScriptRef* point = GlobalFunction("Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_staticObject, pointStatics);
    EXPECT_EQ(point->m_boundSelf.kind, KIND_UNSET);
    EXPECT_EQ(point->m_boundSelf.obj, nullptr);
    ASSERT_NE(GlobalFunction("Point3"), nullptr);
    RValue_SetUndefined(&shapes);
}

// A constructor given as a function value bound to a struct still builds a new struct: the
// function runs with it as self, and the bound struct and the function value are left alone.
TEST(Constructors, ABoundConstructorBuildsANewStructAndStaysBound) {
    std::unique_ptr<LoadedPackage> package(Shapes("call test_method 0\ncall @@NewVTLObject@@ 1\nret.v\n"));
    ASSERT_TRUE(package->Loaded()) << package->Errors();
    package->ScriptCode("vtl_Script_Point");
    CVObjectBase* bound = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE, bound));
    RValue made = RunMain(*package, "main");
    ASSERT_EQ(made.kind, KIND_OBJECT);
    EXPECT_NE(made.obj, bound);
    EXPECT_TRUE(made.obj->HasMember("u")) << "the constructor ran on the new struct";
    EXPECT_FALSE(bound->HasMember("u"));
    auto* function = static_cast<CScriptRef*>(g_testMethod.obj);
    EXPECT_EQ(function->m_boundSelf.obj, bound);

    RValue_InitUndefined(&g_testMethod);

    // A script that is no constructor is refused, by name.
    package.reset(); // one package at a time: loading one frees the scripts of the last
    std::unique_ptr<LoadedPackage> plain(Shapes(PushIndex(100001) + "call @@NewVTLObject@@ 1\nret.v\n"));
    EXPECT_EQ(RaisedMessage([&] { RunMain(*plain, "main"); }), "target function for 'new' must be a constructor");
    EXPECT_NE(GlobalFunction("plain"), nullptr) << "a name without the script prefix is kept whole";
}

// The constructor's function value is kept under the script's name without the "vtl_Script_" prefix
// of names made from script functions; a name without it, short or long, is kept whole.
TEST(Constructors, TheGlobalNameLeavesOutOnlyTheScriptPrefix) {
    const struct {
        const char* scriptName;
        const char* globalName;
        const char* notName; // a name the constructor must not be kept under
    } cases[] = {
        {"vtl_Script_Ripple", "Ripple", "vtl_Script_Ripple"},
        {"_effect_ripple", "_effect_ripple", "ple"},
        {"Wave", "Wave", "ave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scriptName);
        LoadedPackage package("code vtl_Script_made {\n" + PushNumber(1) + "    pop.v.v self.made\n    exit\n}\n" +
                              "code vtl_Script_main {\n" + New(0, {}) + "ret.v\n}\n" + "scripts {\n    " +
                              c.scriptName + " vtl_Script_made constructor\n    main vtl_Script_main\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        RValue made = RunMain(package, "main");
        ASSERT_EQ(made.kind, KIND_OBJECT);
        EXPECT_TRUE(made.obj->HasMember("made"));
        EXPECT_NE(GlobalFunction(c.globalName), nullptr);
        EXPECT_EQ(GlobalFunction(c.notName), nullptr);
        RValue_SetUndefined(&made);
    }
}

TEST(StructLiterals, PairsAndAnonymousConstructors) {
    std::unique_ptr<LoadedPackage> package(Shapes(
        PushNumber(2) + PushText("b") + PushNumber(1) + PushText("a") + "call @@NewObject@@ 4\n" +
        "pop.v.v local.s\npush.v local.s\npush.v target.b\npush.v local.s\npush.v target.a\n"
        "push.v local.s\ncall @@typeof@@ 1\n" + Record(3) + New(4, {}) + "dup.v 0\ncall show_debug_message 1\npopz.v\n"
        "ret.v\n"));
    ASSERT_TRUE(package->Loaded()) << package->Errors();
    RValue made = RunMain(*package, "main");
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, (Texts{"string object", "number 1", "number 2"}));
    ASSERT_EQ(made.kind, KIND_OBJECT);
    EXPECT_STREQ(made.obj->m_className, "vtl_Script____struct___4");
    EXPECT_NE(package->Errors().find("{ a : 1 }"), std::string::npos) << package->Errors();
}

TEST(FunctionValues, TypeOfInstanceOfAndTheirTexts) {
    std::unique_ptr<LoadedPackage> package(Shapes(
        New(0, {1, 2}) + "pop.v.v local.p\n" +
        // what typeof says
        "push.v local.p\ncall @@typeof@@ 1\npush.v global.Point\ncall @@typeof@@ 1\n"
        "push.v global.test_record\ncall @@typeof@@ 1\n" + PushNumber(3) + "call @@typeof@@ 1\n"
        "call @@Null@@ 0\ncall @@typeof@@ 1\n" +
        // the texts of a script's function value, of a struct it built and of a built-in's
        "push.v global.Point\npush.v global.Point\npush.v target.toString\ncall.v 0\n"
        "push.v local.p\npush.v local.p\npush.v target.toString\ncall.v 0\n"
        "push.v global.test_record\npush.v global.test_record\npush.v target.toString\ncall.v 0\n" +
        Record(8) +
        // one function value per constructor, made once
        "push.v global.Point\n" + New(0, {3, 4}) + "popz.v\npush.v global.Point\nret.v\n"));
    ASSERT_TRUE(package->Loaded()) << package->Errors();
    package->Prepare(); // the function prototype, which gives native functions their "toString"
    RValue point = RunMain(*package, "main");
    ASSERT_EQ(g_records.size(), 2u);
    const Texts& texts = g_records[1].arguments;
    ASSERT_EQ(texts.size(), 8u);
    // Recorded last pushed first.
    EXPECT_EQ(Texts(texts.rbegin(), texts.rbegin() + 5),
              (Texts{"string object", "string function", "string function", "string number", "string object"}));
    EXPECT_EQ(texts[2], "string function vtl_Script_Point");
    EXPECT_TRUE(texts[1] == "string { u : 1, v : 2 }" || texts[1] == "string { v : 2, u : 1 }") << texts[1];
    EXPECT_EQ(texts[0], "string function") << "a native function has no name";
    EXPECT_EQ(point.obj, GlobalFunction("Point"));

    // The static object prints as a struct of its own members (its own "toString" among them), not
    // as a function.
    ASSERT_EQ(point.kind, KIND_OBJECT);
    CVObjectBase* statics = static_cast<CScriptRef*>(point.obj)->m_staticObject;
    RValue toString{};
    JS_GetValue(statics, &toString, "toString");
    RValue text{};
    RValue_InitUndefined(&text);
    CallIfScriptRef(statics, &text, &toString, 0, nullptr);
    const std::string printed = RValue_GetText(&text) != nullptr ? RValue_GetText(&text) : "";
    EXPECT_EQ(printed.rfind("{ ", 0), 0u) << printed;
    EXPECT_NE(printed.find("origin : 7"), std::string::npos) << printed;
    EXPECT_NE(printed.find("toString : function"), std::string::npos) << printed;
    RValue_SetUndefined(&text);
    RValue_SetUndefined(&toString);
}

// A built-in called through a function value runs under its own name, which its argument check
// and the argument readers quote, as when code calls it by name: whether the value is read from
// the built-in's global name, made by method() or from its function index.
TEST(FunctionValues, ABuiltinCalledAsAValueNamesItselfInItsErrors) {
    int32_t length = -1;
    if (!Function_Find("string_length", &length)) RegisterMathFunctions();
    ASSERT_TRUE(Function_Find("string_length", &length));
    std::unique_ptr<LoadedPackage> package(Shapes("push.v global.string_length\npush.v global.string_length\n"
                                                  "call.v 0\nret.v\n"));
    ASSERT_TRUE(package->Loaded()) << package->Errors();
    EXPECT_EQ(RaisedMessage([&] { RunMain(*package, "main"); }), "string_length :: takes 1 argument");

    TestValue byMethod;
    byMethod.value = CallBuiltin("method", {RawValue(KIND_UNDEFINED, 0), Number(length)});
    TestValue byIndex;
    ASSERT_TRUE(Method_FromFunctionIndex(&byIndex.value, length, nullptr));
    for (const TestValue* function : {&byMethod, &byIndex}) {
        ASSERT_EQ(RValue_Kind(&function->value), KIND_OBJECT);
        auto* callee = static_cast<CScriptRef*>(function->value.obj);
        RValue result{};
        RValue_InitUndefined(&result);
        EXPECT_EQ(RaisedMessage([&] { Call_ScriptRef(nullptr, nullptr, &result, callee, 0, nullptr); }),
                  "string_length :: takes 1 argument");
        RValue text = String("text");
        EXPECT_EQ(RaisedMessage([&] { Call_ScriptRef(nullptr, nullptr, &result, callee, 1, &text); }), "(no error)");
        EXPECT_EQ(Describe(result), "number 4");
        RValue_SetUndefined(&text);
        RValue_SetUndefined(&result);
    }
}

TEST(FunctionValues, InstanceOfAndNewOfWhatCannotAnswer) {
    const struct {
        const char* script;
        const char* code;
        const char* message;
    } cases[] = {
        // a script's function value has no instanceof test
        {"method", "call @@NewObject@@ 0\npush.v global.Point\ncall @@instanceof@@ 2\n",
         "Trying to find instances of something which isn't a function (1)"},
        // a built-in's function object has one, but no prototype for its instances
        {"builtin", "call @@NewObject@@ 0\npush.v global.test_record\ncall @@instanceof@@ 2\n",
         "Left-hand side of instanceof is not an object"},
        {"struct", "call @@NewObject@@ 0\ncall @@NewObject@@ 0\ncall @@instanceof@@ 2\n",
         "Trying to find instances of something which isn't a function (2)"},
        {"newbuiltin", "push.v global.test_record\ncall @@new@@ 1\n",
         "Trying to construct something that does not have a constructor"},
        {"newnumber", "push.i.e 50\nconv.i.v\ncall @@NewVTLObject@@ 1\n",
         "Trying to construct something that isn't a function"},
    };
    std::string source = kShapes + "code vtl_Script_main {\n" + New(0, {1, 2}) + "popz.v\n}\n";
    std::string scripts = std::string("scripts {\n") + kShapeScripts;
    for (const auto& c : cases) {
        source += std::string("code vtl_Script_") + c.script + " {\n" + c.code + "popz.v\n}\n";
        scripts += std::string("    ") + c.script + " vtl_Script_" + c.script + "\n";
    }
    LoadedPackage package(source + scripts + "}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    RunMain(package, "main");
    for (const auto& c : cases) EXPECT_EQ(RaisedMessage([&] { RunMain(package, c.script); }), c.message) << c.code;
}

} // namespace

namespace {

std::vector<std::string> g_constructorAccessorCalls;

void CountingGetter(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    g_constructorAccessorCalls.push_back(std::string("get ") + (self != nullptr && self->m_className ? self->m_className : "?"));
    RValue_SetReal(result, 42);
}

void RecordingConstructorSetter(RValue*, CVObjectBase* self, CVObjectBase*, int32_t count, RValue* arguments) {
    g_constructorAccessorCalls.push_back(std::string("set ") + (self != nullptr && self->m_className ? self->m_className : "?") +
                              " " + (count > 0 ? Describe(arguments[0]) : "none"));
}

// Accessor members run their functions where compiled code reaches them by key and along the scope
// chain; "Array" objects answer keyed reads with their elements.
TEST(AccessorMembers, KeyedWritesAndTheScopeChainRunTheirFunctions) {
    LoadedPackage package(
        "code vtl_Script_main {\n" + PushNumber(5) + PushText("p") + "call test_method 0\npop.v.v member.p\n"
        "push.v globalscope.acc\n" + PushNumber(6) + "pop.v.v globalscope.acc\n" + Record(1) +
        "}\n"
        "code vtl_Script_elements {\n" + PushNumber(1) + "call test_method 0\npush.v member.p\n" + PushNumber(7) +
        "call test_method 0\npush.v member.p\n" + Record(2) + "}\n"
        "scripts {\n    main vtl_Script_main\n    elements vtl_Script_elements\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("main");
    RValue pair = ObjectValue(CreateAccessorFromNatives(CountingGetter, RecordingConstructorSetter));
    RValue structValue{};
    CVObjectBase* holder = JS_NewPlainObject(&structValue);
    pair.flags = ATTR_ENUMERABLE | ATTR_CONFIGURABLE;
    JS_DefineOwnProperty(holder, "p", &pair, false);
    GlobalObject->m_className = "global";
    GlobalObject->SetMemberValue("acc", &pair, ATTR_ENUMERABLE | ATTR_CONFIGURABLE);
    g_testMethod = structValue;
    g_constructorAccessorCalls.clear();
    RunMain(package, "main");
    EXPECT_EQ(g_constructorAccessorCalls, (Texts{"set Object number 5", "get global", "set global number 6"}));
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].arguments, Texts{"number 42"});

    CVObjectBase* array = JS_NewPlainObject(&g_testMethod);
    array->m_className = "Array";
    RValue text = String("second");
    JS_ArrayPut(array, &text, "1");
    RunMain(package, "elements");
    EXPECT_EQ(g_records[0].arguments, (Texts{"undefined", "string second"})) << "element 7 is past the end";
    RValue_SetUndefined(&text);
    RValue_InitUndefined(&g_testMethod);
    GlobalObject->m_className = nullptr;
}

} // namespace

namespace {

// A script whose code asks for an "Arguments" object gets one for a call from native code; the
// call balances the temporary roots it pushed and leaves the caller's arguments as the code left
// them.
TEST(FunctionCalls, AScriptThatWantsAnArgumentsObject) {
    LoadedPackage package("code vtl_Script_wants arguments=2 flags=1 {\n" + Record(0) + PushNumber(8) +
                          "pop.v.v argscope.0\n}\nscripts {\n    wants vtl_Script_wants\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_NE(package.ScriptCode("wants")->m_flags & CODE_ARGUMENTS_OBJECT, 0u);
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, FUNCTION_SCRIPT_BASE, nullptr));
    RValue argument = Number(3);
    RValue result{};
    RValue_InitUndefined(&result);
    const int32_t roots = GC_RootCount();
    g_records.clear();
    EXPECT_EQ(Call_ScriptRef(nullptr, nullptr, &result, static_cast<CScriptRef*>(method.obj), 1, &argument), 0);
    EXPECT_EQ(GC_RootCount(), roots);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].callArguments, (Texts{"number 3", "undefined"}));
    EXPECT_EQ(Describe(argument), "number 8");
}

} // namespace
