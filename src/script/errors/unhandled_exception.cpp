#include "script/errors/unhandled_exception.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/run/fatal_exit.h"
#include "foundation/run/run_state.h"
#include "script/builtins/argument_readers.h"
#include "script/calls/call_method.h"
#include "script/errors/error_stream_console.h"
#include "script/errors/exception_object.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/errors/show_error.h"
#include "script/gc/global_object.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"
#include "script/values/value_text.h"

namespace {

constexpr char kRule[] = "############################################################################################";
static_assert(sizeof kRule - 1 == 92, "the rule is 92 characters");

// A member's text when it holds a string, else the empty text.
void AppendStringMember(TErrStreamConsole* out, const RValue& value) {
    if (RValue_Kind(&value) == KIND_STRING) out->Append(ArgGetString(&value, 0));
}

void Compose(TErrStreamConsole* out, const RValue& value) {
    if (!IsExceptionStruct(value)) {
        ScopedTextBuffer text(64);
        RValue_ToText(text.Get(), &value);
        out->Append(text->start);
        out->Append("\n");
        return;
    }
    RValue member;
    RValue_InitUndefined(&member);
    out->Append(kRule);
    out->Append("\n");
    JS_GetValue(value.obj, &member, "longMessage");
    AppendStringMember(out, member);
    RValue_SetUndefined(&member);
    // A message raised outside any running code (a code entry refused as it is prepared) has no
    // "at" line to end it: the rule still starts a line of its own.
    if (!out->EndsWithLineBreak()) out->Append("\n");
    out->Append(kRule);
    out->Append("\n");
    JS_GetValue(value.obj, &member, "stacktrace");
    if (RValue_Kind(&member) == KIND_ARRAY && member.arr != nullptr) {
        for (int32_t i = 0; i < member.arr->m_length; ++i) {
            AppendStringMember(out, member.arr->m_items[i]);
            out->Append("\n");
        }
    }
    RValue_SetUndefined(&member);
}

} // namespace

int32_t UnhandledException_Handle(const CVVTLException& exception) {
    if (exception.IgnoredByDebugger()) return 0;
    RValue handler;
    RValue_InitUndefined(&handler);
    RValue_Assign(&handler, &Exception_UnhandledHandler());
    if (JS_IsCallable(&handler)) {
        RValue result;
        RValue_InitUndefined(&result);
        result.real = 1.0;
        result.kind = KIND_NUMBER;
        RValue argument;
        RValue_InitUndefined(&argument);
        RValue_Assign(&argument, &exception.Value());
        RValue* arguments[1] = {&argument};
        int32_t code = 1;
        try {
            Call_Method(GlobalObject, GlobalObject, &result, 1, &handler, arguments);
            code = RValue_ToInt32(&result);
        } catch (const CVVTLException&) {
            // The game's handler failed in its turn: the game still ends, with the default code.
        } catch (const VMUnwind&) {
        }
        // The handler runs once: what comes after is shown nowhere.
        ErrorCaptureFlag = true;
        RValue_SetUndefined(&argument);
        RValue_SetUndefined(&result);
        RValue_SetUndefined(&handler);
        return code;
    }
    RValue_SetUndefined(&handler);
    TErrStreamConsole text;
    if (RValue_Kind(&exception.Value()) == KIND_UNDEFINED) {
        // An error raised without a struct (engine code outside any script): its message.
        text.Append(kRule);
        text.Append("\n");
        text.Append(exception.Message());
        text.Append("\n");
        text.Append(kRule);
        text.Append("\n");
    } else {
        Compose(&text, exception.Value());
    }
    ShowError(text.Text(), true);
    return 1;
}

void HandleUnhandledException(const CVVTLException& exception) {
    if (exception.IgnoredByDebugger()) return;
    const int32_t code = UnhandledException_Handle(exception);
    g_Run.ExitCode = code;
    Process_FatalExit(code);
}
