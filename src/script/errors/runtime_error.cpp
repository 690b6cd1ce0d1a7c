/*
 * Turns a printf-style report into a raised script error. The report is formatted into a fixed
 * buffer; unless errors are being captured, the composer then reads the current frame, walks the
 * call stack, packs the short and long texts into the exception struct and throws it inside the
 * native exception. Two global flags decide whether a report raises or leaves a mark and returns.
 * Reference errors take another way out, as a script exception.
 */
#include "script/errors/runtime_error.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/calls/instance_seam.h"
#include "script/debug/call_stack.h"
#include "script/debug/debug_info.h"
#include "script/errors/error_stream_console.h"
#include "script/errors/exception_object.h"
#include "script/errors/script_exceptions.h"
#include "script/script_hooks.h"
#include "script/structs/model_errors.h"
#include "script/vm/calls/vm_frame.h"

bool ErrorCaptureFlag = false;
bool ErrorPendingFlag = false;

namespace {

constexpr char kObjectEventPrefix[] = "vtl_Object";

// The code entry of an object event ends in the event subtype, which error texts show as the
// action number: the run of digits at the end of the name (0 when there is none).
bool ActionFromName(const char* name, int32_t* action) {
    // The -1 leaves the terminator out, making this a prefix test. A matching name that ends in
    // "_12" sets the action to 12; when the prefix does not match, `action` keeps the caller's
    // value.
    if (name == nullptr || std::strncmp(name, kObjectEventPrefix, sizeof kObjectEventPrefix - 1) != 0) return false;
    const char* end = name + std::strlen(name);
    const char* digits = end;
    while (digits > name && std::isdigit(static_cast<unsigned char>(digits[-1]))) --digits;
    *action = digits < end ? static_cast<int32_t>(std::strtol(digits, nullptr, 10)) : 0;
    return true;
}

// One level's position: the name a "#line" marker gives (else the code's own), its line and the
// text of that line. `named` is a copy to free.
struct Position {
    char* named = nullptr;
    const char* name = nullptr;
    int32_t line = -1;
    char lineText[256] = ""; // a copy: the source-line buffer is shared
    // Set as soon as the code has a debug-info buffer, even if no entry or line is found; the line
    // then prints as -1.
    bool debug = false;

    Position(const char* codeName, const VMBuffer* debugInfo, int32_t pc, const char* source) : name(codeName) {
        if (debugInfo == nullptr) return;
        debug = true;
        const DebugInfoEntry* entry = DebugInfo_FindEntry(debugInfo, pc);
        line = DebugInfo_GetLine(entry, source, &named);
        // From here on `name` may point into `named`, so the result of Name() must not be used
        // after the Position is gone.
        if (named != nullptr) name = named;
        // The position of the failing code stays in use while the stack walk builds further ones,
        // and each of those overwrites the shared buffer.
        std::snprintf(lineText, sizeof lineText, "%s", DebugInfo_GetLineText(entry, source));
    }
    ~Position() { MemoryManager_Free(named); }
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;
    const char* Name() const { return name != nullptr ? name : ""; }
};

// Has no destructor on purpose of ownership: the strings pass to MakeExceptionObject, which frees
// each one, and BuildRuntimeError frees the array.
struct StackLines {
    char** lines = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Add(const char* text) {
        if (count == capacity) {
            // Grows 0, 8, 16, 32 and so on; the first growth reallocates from a null pointer.
            capacity = capacity == 0 ? 8 : capacity * 2;
            lines = static_cast<char**>(MEMORY_REALLOC(lines, sizeof(char*) * static_cast<size_t>(capacity)));
        }
        lines[count++] = String_Duplicate(text);
    }
};

void AddStackLine(const CallStackLevel& level, void* context) {
    auto* lines = static_cast<StackLines*>(context);
    const Position position(level.name, level.debugInfo, level.pc, level.source);
    TErrStreamConsole line;
    // A level without a call header prints its line even without debug info, then as -1, and never
    // shows source text.
    if (level.header == nullptr) line.Output("%s (line %d)", position.Name(), position.line);
    else if (position.debug) line.Output("%s (line %d) - %s", position.Name(), position.line, position.lineText);
    else line.Output("%s", position.Name());
    lines->Add(line.Text());
}

} // namespace

void BuildRuntimeError(const char* message) {
    if (message == nullptr) message = "";
    const VMFrame* frame = g_VM.CurrentVMFrame;
    // The fallback action number, replaced below when the code's name is that of an object event.
    int32_t action = Instances().currentAction() + 1;
    RValue value;
    {
        const CCode* code = frame != nullptr ? frame->code : nullptr;
        const Position here(VM_CodeName(code), VM_CodeDebugInfo(code), frame != nullptr ? frame->currentPc : 0,
                            VM_CodeSource(code));
        // Without debug info the struct's "line" member is 0, not the -1 that the position starts
        // with.
        const int32_t line = here.debug ? here.line : 0;
        ActionFromName(here.name, &action);

        StackLines stack;
        VM_WalkCallStack(AddStackLine, &stack);

        static char head[32768];
        Instances().formatErrorHead(head, sizeof head, message, action);
        TErrStreamConsole longMessage;
        // Appended rather than formatted: the head holds the message, where a percent sign must
        // stay literal, and it can be up to 32 KB, which the 16 KB scratch buffer would cut.
        longMessage.Append(head);
        if (frame != nullptr) {
            if (here.debug) longMessage.Output("\n at %s (line %d) - %s\n", here.Name(), here.line, here.lineText);
            else longMessage.Output("\nat %s\n", here.Name());
        }
        const char* script = frame != nullptr ? here.Name() : "unknown";
        value = MakeExceptionObject(message, longMessage.Text(), script, line, stack.lines, stack.count);
        // The strings themselves were already freed while the struct was made, so only the array
        // is left.
        MemoryManager_Free(stack.lines);
        // An error no script catches stops the game for a connected debugger, in the failing
        // instruction, instead of ending it.
        const BreakpointDebugger* debugger = ScriptHooks_Get().breakpoints;
        // The order matters: the debugger pauses only after the search has found no usable try
        // handler. If it answers false, the error is raised in the ordinary way below.
        if (debugger != nullptr && debugger->pauseOnError != nullptr && !FindTryHandler() &&
            debugger->pauseOnError(longMessage.Text())) {
            CVVTLException error(message, value);
            RValue_SetUndefined(&value);
            error.SetIgnoredByDebugger();
            throw error;
        }
    }
    throw CVVTLException(message, value);
}

namespace {

// Formats the report into 1024 bytes (longer texts are cut to 1023); false while errors are being
// captured, when only the pending-error flag is set and nothing is to be raised.
bool FormatReport(char* text, const char* format, va_list arguments) {
    // Tested before any formatting, so on false `text` is left unwritten and the caller must not
    // read it.
    if (ErrorCaptureFlag) {
        ErrorPendingFlag = true;
        return false;
    }
    std::vsnprintf(text, CVVTLException::kMessageBytes, format, arguments);
    return true;
}

} // namespace

// The three entries format their arguments the same way; the list is ended before the raise.
#define KESTLE_REPORT(format)                                                                                          \
    do {                                                                                                               \
        char text[CVVTLException::kMessageBytes];                                                                      \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        const bool raise = FormatReport(text, format, arguments);                                                      \
        va_end(arguments);                                                                                             \
        if (raise) BuildRuntimeError(text);                                                                            \
    } while (false)

void ReportRuntimeError(const char* format, ...) {
    // A macro, because va_start has to stand in the variadic function itself. The raise leaves by
    // a throw, so a va_end placed after it would not be reached.
    KESTLE_REPORT(format);
}

void ReportRuntimeErrorList(const char* format, va_list arguments) {
    char text[CVVTLException::kMessageBytes];
    if (FormatReport(text, format, arguments)) BuildRuntimeError(text);
}

void ReportRuntimeErrorInFrame(VMFrame* frame, const char* format, ...) {
    ErrorPendingFlag = true;
    if (ErrorCaptureFlag && frame != nullptr) {
        // Done only under capture. Otherwise the frame stays as it is, since the raise still reads
        // its position and its pending calls to compose the text and look for a handler.
        frame->pc = VMFrame_CodeSize(frame);
        // The pending calls are moved, not dropped: with 1 captured and 2 nested, the frame ends
        // with 3 and 0.
        frame->capturedCalls += frame->nestedCalls;
        frame->nestedCalls = 0;
    }
    KESTLE_REPORT(format);
}

void ReportReferenceError(const char* format, ...) {
    char text[CVVTLException::kMessageBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Unlike the other reports, this does not test the capture flag first, so a script handler
    // gets its chance even while errors are captured.
    ThrowReferenceError(text);
}

CVVTLException::CVVTLException(const char* message) {
    std::snprintf(m_message, sizeof m_message, "%s", message != nullptr ? message : "");
    RValue_InitUndefined(&m_value);
}

// Delegating first leaves m_value undefined, so the assignment never works on uninitialized
// storage.
CVVTLException::CVVTLException(const char* message, const RValue& value) : CVVTLException(message) {
    RValue_Assign(&m_value, &value);
}

CVVTLException::CVVTLException(const CVVTLException& other) : CVVTLException(other.m_message, other.m_value) {
    // The delegated constructor knows nothing of this flag and leaves it false, so a copied
    // exception would otherwise lose the debugger's answer.
    m_ignoredByDebugger = other.m_ignoredByDebugger;
}

CVVTLException& CVVTLException::operator=(const CVVTLException& other) {
    // Guards the memcpy, whose source and destination must not overlap.
    if (this != &other) {
        std::memcpy(m_message, other.m_message, sizeof m_message);
        RValue_Assign(&m_value, &other.m_value);
        m_ignoredByDebugger = other.m_ignoredByDebugger;
    }
    return *this;
}

CVVTLException::~CVVTLException() { RValue_SetUndefined(&m_value); }
