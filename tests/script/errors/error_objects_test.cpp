#include <gtest/gtest.h>

#include <string>

#include "script/calls/code_execute.h"
#include "script/calls/variable_names.h"
#include "script/errors/error_objects.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/model_errors.h"
#include "script/structs/object_model.h"
#include "support/vm_fixture.h"

namespace {

// A member as the test sees it: its description, then its attribute bits.
std::string Member(CVObjectBase* object, const char* name) {
    const int32_t id = Variable_FindId(name);
    const RValue* slot = id >= 0 ? Object_OwnSlot(object, id) : nullptr;
    if (slot == nullptr) return "(none)";
    return Describe(*slot) + " / " + std::to_string(slot->flags & 7);
}

// The five constructors build the same object for their kinds: class "Error", the kind's prototype
// slot (null in this engine) as prototype, the message from the first argument (its text when it
// is no string, empty without one), the kind's name and the call stack as strings that cannot be
// enumerated, deleted or written; and in member 0 an object whose "constructor" is the error.
TEST(ErrorObjects, TheConstructorsBuildErrorObjectsOfTheirKinds) {
    const struct {
        BuiltinFn construct;
        const char* name;
    } kinds[] = {
        {RangeError_Construct, "RangeError"},         {ReferenceError_Construct, "ReferenceError"},
        {SyntaxError_Construct, "SyntaxError"},       {TypeError_Construct, "TypeError"},
        {URIError_Construct, "URIError"},
    };
    struct {
        std::vector<RValue> arguments;
        const char* message;
    } calls[] = {
        {{String("bad value")}, "string bad value"},
        {{Number(3)}, "string 3"},
        {{}, "string "},
    };
    for (const auto& kind : kinds) {
        for (auto& call : calls) {
            SCOPED_TRACE(std::string(kind.name) + " " + call.message);
            RValue result = Number(1); // the result slot's old content is let go
            std::vector<RValue>& arguments = call.arguments;
            kind.construct(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
            ASSERT_EQ(RValue_Kind(&result), KIND_OBJECT);
            CVObjectBase* error = result.obj;
            EXPECT_TRUE(IsErrorObject(result));
            EXPECT_STREQ(error->m_className, "Error");
            EXPECT_EQ(error->m_prototype, nullptr) << "the kinds' prototype slots stay empty";
            EXPECT_EQ(Member(error, "message"), std::string(call.message) + " / 0");
            EXPECT_EQ(Member(error, "name"), std::string("string ") + kind.name + " / 0");
            EXPECT_EQ(Member(error, "callstack"), "string  / 0") << "no script runs";
            const RValue* holder = Object_OwnSlot(error, 0);
            ASSERT_NE(holder, nullptr);
            ASSERT_EQ(RValue_Kind(holder), KIND_OBJECT);
            EXPECT_EQ(holder->flags & 7, uint32_t{ATTR_CONFIGURABLE | ATTR_WRITABLE});
            RValue constructor{};
            RValue_InitUndefined(&constructor);
            JS_Get(holder->obj, &constructor, "constructor");
            ASSERT_EQ(RValue_Kind(&constructor), KIND_OBJECT);
            EXPECT_EQ(constructor.obj, error);
            EXPECT_EQ(constructor.flags & 7, uint32_t{ATTR_CONFIGURABLE | ATTR_WRITABLE});
        }
    }
    for (auto& call : calls)
        for (RValue& argument : call.arguments) RValue_SetUndefined(&argument);
}

TEST(ErrorObjects, TheGivenPrototypeIsTheErrorsPrototype) {
    CVObjectBase* prototype = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue message = String("with a prototype");
    RValue error{};
    RValue_InitUndefined(&error);
    MakeErrorObject("TypeError", prototype, &error, 1, &message);
    ASSERT_EQ(RValue_Kind(&error), KIND_OBJECT);
    EXPECT_EQ(error.obj->m_prototype, prototype);
    EXPECT_EQ(Member(error.obj, "message"), "string with a prototype / 0");
    RValue_SetUndefined(&message);
}

// Reference errors of the interpreter and of the built-ins are error objects thrown as script
// exceptions: a script catch receives the object; without one the error is reported with its kind,
// its message and the call stack it was made with; and while errors are captured a reference error
// nobody catches only marks the pending error, and the code goes on.
const char kReferenceErrors[] =
    // caught_pop: try { popz of an unset value } catch (e) { return e; }
    "code vtl_Script_caught_pop {\n"
    " push.i.e -1\n conv.i.v\n push.i.e 44\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
    " call test_method 0\n popz.v\n exit\n"                                                // 28-40
    " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"     // 44-
    // caught_new: try { new of nothing } catch (e) { return e; }
    "code vtl_Script_caught_new {\n"
    " push.i.e -1\n conv.i.v\n push.i.e 44\n conv.i.v\n call @@try_hook@@ 2\n popz.v\n" // 0-24
    " call @@new@@ 0\n popz.v\n exit\n"                                                    // 28-40
    " call @@try_unhook@@ 0\n popz.v\n call @@finish_catch@@ 0\n popz.v\n ret.v\n}\n"     // 44-
    // lone_pop: popz of an unset value, then the number 5
    "code vtl_Script_lone_pop {\n call test_method 0\n popz.v\n push.i.e 5\n conv.i.v\n ret.v\n}\n"
    "scripts {\n caught_pop vtl_Script_caught_pop\n caught_new vtl_Script_caught_new\n"
    " lone_pop vtl_Script_lone_pop\n}\n";

class ReferenceErrors : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.ScriptCode("caught_pop");
        g_testMethod = RawValue(KIND_UNSET, 0);
    }
    void TearDown() override { RValue_InitUndefined(&g_testMethod); }

    RValue Run(const char* script) {
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, m_package.ScriptCode(script), &result, false);
        return result;
    }

    LoadedPackage m_package{kReferenceErrors};
};

TEST_F(ReferenceErrors, AScriptCatchReceivesTheErrorObject) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"caught_pop", "string DoPopNull : Could not find variable / 0"},
        {"caught_new", "string Trying to find a constructor which does not exist / 0"},
    };
    const InterpreterState before = CaptureInterpreterState();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        RValue caught = Run(c.script);
        ASSERT_TRUE(IsErrorObject(caught)) << Describe(caught);
        EXPECT_EQ(Member(caught.obj, "name"), "string ReferenceError / 0");
        EXPECT_EQ(Member(caught.obj, "message"), c.message);
        EXPECT_EQ(Member(caught.obj, "callstack"), std::string("string vtl_Script_") + c.script + ":-1\n / 0");
        EXPECT_FALSE(Exception_IsPending());
        // The error object lives on as the caught value; nothing of the interpreter does.
        InterpreterState after = CaptureInterpreterState();
        after.liveObjects = before.liveObjects;
        EXPECT_EQ(after, before);
    }
}

TEST_F(ReferenceErrors, UncaughtItIsReportedWithItsKindMessageAndCallStack) {
    EXPECT_EQ(RaisedMessage([&] { Run("lone_pop"); }),
              "Unable to find a handler for exception ReferenceError: DoPopNull : Could not find variable\n"
              "vtl_Script_lone_pop:-1\n\n");
    EXPECT_FALSE(Exception_IsPending());
}

TEST_F(ReferenceErrors, WhileErrorsAreCapturedTheCodeGoesOn) {
    ErrorCaptureScope capture;
    RValue result = Run("lone_pop");
    EXPECT_TRUE(capture.Failed());
    EXPECT_EQ(Describe(result), "number 5");
    EXPECT_FALSE(Exception_IsPending());
}

// The model's own throws name their kinds.
TEST(ModelErrors, EachThrowNamesItsKind) {
    const struct {
        void (*raise)(const char*);
        const char* kind;
    } throws[] = {
        {ThrowReferenceError, "ReferenceError"},
        {ThrowRangeError, "RangeError"},
        {ThrowSyntaxError, "SyntaxError"},
    };
    for (const auto& t : throws) {
        EXPECT_EQ(RaisedMessage([&] { t.raise("out of reach"); }),
                  std::string("Unable to find a handler for exception ") + t.kind + ": out of reach\n\n");
    }
    EXPECT_EQ(RaisedMessage(ThrowUnimplemented), UncaughtReferenceError("unimplemented function"));
}

} // namespace
