/*
 * Evaluates code the debugger compiled, for watches and breakpoint conditions. ReadExpression
 * reads the request into an Expression and patches its variable, function and string sites,
 * PrepareWatch checks the result and turns it into a temporary CCode, and Run executes that in the
 * current frame's context. The ok flag of Expression carries a refusal from any patch to the end
 * of reading, so a bad request is read on but not run. EvaluationScope saves the interpreter state
 * the run disturbs and restores it on every way out.
 */
#include "debugger/inspect/debug_expression.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_packets.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/package/string_table.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/bytecode/bytecode_check.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"

namespace {

constexpr char kUnable[] = "Unable to evaluate";
// The low 27 bits of a variable word hold the id; the five bits above them belong to the
// instruction and must survive patching.
constexpr uint32_t kVariableIdBits = 0x07FFFFFFu;
constexpr uint32_t kDebugStringPush = 0xC0070000u;
// The fewest bytes a watch takes in command 10: its id, then the counts of an empty expression.
constexpr int32_t kLeastWatchBytes = 4 * 7;

// A name or a text as the debugger sends it: up to its first zero.
std::string ReadText(DebugRequest& request) {
    const std::vector<uint8_t> bytes = request.Bytes(request.U32());
    if (bytes.empty()) return {};
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // The length is bounded by the bytes received, since the text need not contain a zero.
    return std::string(text, strnlen(text, bytes.size()));
}

// The expression as read and patched.
struct Expression {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
    // Once false it stays false: WordAt only ever ands into it, so later reads give 0 and later
    // writes do nothing.
    bool ok = true;

    // The byte offset of a whole word inside the code, on a 4-byte boundary; false (and the
    // expression refused) otherwise. The offset is counted in 64 bits: no site can wrap.
    bool WordAt(int64_t offset) {
        // With 12 bytes of code, offset 8 passes (8 + 4 = 12), while 12 runs past the end, 6 is
        // off the boundary and -4 is negative.
        ok = ok && offset >= 0 && offset % 4 == 0 && offset + 4 <= static_cast<int64_t>(code.size());
        return ok;
    }
    void Write(int64_t offset, uint32_t word) {
        if (WordAt(offset)) VM_WriteWord(code.data() + offset, word);
    }
    uint32_t Read(int64_t offset) { return WordAt(offset) ? VM_ReadWord(code.data() + offset) : 0; }
};

// Reads the parts in the order they are sent and keeps going after a refusal. That matters to
// Debug_AnswerWatches, where the next watch begins at the position this one leaves behind.
void ReadExpression(DebugRequest& request, bool condition, Expression* expression) {
    ReadText(request); // the name (the code runs as "watch")
    const uint32_t length = request.U32();
    expression->code = request.Bytes(length);
    // The size is compared with the announced length so that a request shorter than it claims is
    // refused. Empty code and code that is not whole words are refused too.
    expression->ok = expression->code.size() == length && length > 0 && length % 4 == 0;

    const uint32_t variables = request.U32();
    // The Remaining test in this loop and the ones below stops a huge count from spinning on once
    // the request is used up.
    for (uint32_t group = 0; group < variables && request.Remaining() > 0; ++group) {
        const std::string name = ReadText(request);
        const uint32_t sites = request.U32();
        for (uint32_t site = 0; site < sites && request.Remaining() > 0; ++site) {
            const auto kind = static_cast<int32_t>(request.U32());
            // Widened before adding: an offset of 0xFFFFFFFF becomes 0x100000003 and is refused,
            // where 32-bit arithmetic would wrap to 3.
            const int64_t at = static_cast<int64_t>(request.U32()) + 4;
            const auto id = static_cast<uint32_t>(Variable_FindByKind(name.c_str(), kind));
            // Only the id bits are replaced: a word of 0xA8000000 with id 0x12 becomes 0xA8000012.
            expression->Write(at, (expression->Read(at) & ~kVariableIdBits) | (id & kVariableIdBits));
        }
    }
    const uint32_t functions = request.U32();
    for (uint32_t group = 0; group < functions && request.Remaining() > 0; ++group) {
        const std::string name = ReadText(request);
        int32_t index = -1;
        // An unknown name does not refuse the expression here; its sites receive 0xFFFFFFFF and
        // the bytecode check that follows sees the patched word.
        if (!Function_Find(name.c_str(), &index)) index = -1;
        const uint32_t sites = request.U32();
        for (uint32_t site = 0; site < sites && request.Remaining() > 0; ++site) {
            const int64_t at = static_cast<int64_t>(request.U32()) + (condition ? 4 : 0);
            expression->Write(at, static_cast<uint32_t>(index));
        }
    }
    const uint32_t strings = request.U32();
    for (uint32_t i = 0; i < strings && request.Remaining() > 0; ++i) expression->strings.push_back(ReadText(request));
    // Fewer strings than announced would leave string indexes in the code without a text, so the
    // expression is refused.
    if (expression->strings.size() != strings) expression->ok = false;
    const uint32_t stringSites = request.U32();
    for (uint32_t site = 0; site < stringSites && request.Remaining() > 0; ++site) {
        // An offset below 4 turns negative here and is refused by WordAt.
        expression->Write(static_cast<int64_t>(request.U32()) - 4, kDebugStringPush);
    }
}

// The code "watch" of the patched bytes, prepared as package code is; null, with nothing run,
// when it fails a check.
CCode* PrepareWatch(const Expression& expression) {
    BytecodeFault fault;
    const auto length = static_cast<uint32_t>(expression.code.size());
    // The expression's own string count is passed beside the package's, because its string pushes
    // index a different table.
    if (!VM_CheckBytecode(expression.code.data(), length, Strings_Count(), &fault,
                          static_cast<uint32_t>(expression.strings.size()))) {
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(MEMORY_ALLOC(length));
    // The code gets its own copy of the bytes, so preparing it leaves the Expression unchanged.
    std::memcpy(bytes, expression.code.data(), length);
    auto* code = new CCode(-1, 0);
    code->m_name = "watch";
    code->m_bytecode = new VMBuffer(bytes, static_cast<int32_t>(length));
    if (!VM_PrepareCode(code->m_bytecode, 0)) {
        delete code;
        return nullptr;
    }
    return code;
}

// What the evaluation changes of the interpreter and puts back: no step and no stop request while
// it runs, the word loop, and the expression's strings.
class EvaluationScope {
public:
    // The initialisers copy the interpreter's state before the body changes it. The text pointers
    // lead into expression.strings, so the expression must outlive this scope and its strings must
    // not change meanwhile.
    explicit EvaluationScope(const Expression& expression)
        : m_mode(g_VM.DebugStepMode), m_line(g_VM.DebugStepLine), m_code(g_VM.DebugStepCode),
          m_depth(g_VM.DebugStepDepth), m_pause(g_VM.DebugPauseRequested), m_strings(g_VM.ExpressionStrings),
          m_stringCount(g_VM.ExpressionStringCount), m_frame(g_VM.CurrentVMFrame) {
        for (const std::string& text : expression.strings) m_texts.push_back(text.c_str());
        VM_DebugBeginStep(kStepNone);
        VM_DebugRequestPause(false);
        g_VM.ExpressionStrings = m_texts.data();
        g_VM.ExpressionStringCount = static_cast<int32_t>(m_texts.size());
    }
    ~EvaluationScope() {
        g_VM.ExpressionStrings = m_strings;
        g_VM.ExpressionStringCount = m_stringCount;
        // Restored explicitly because an exception can leave the evaluation before its frames are
        // popped in the ordinary way.
        g_VM.CurrentVMFrame = m_frame;
        VM_DebugRequestPause(m_pause);
        // The mode is set first and the saved line, code and depth after it, so that these stand
        // whatever VM_DebugBeginStep stores. A negative mode is not passed back; kStepNone from
        // the constructor then remains.
        if (m_mode >= 0) {
            VM_DebugBeginStep(m_mode);
            g_VM.DebugStepLine = m_line;
            g_VM.DebugStepCode = m_code;
            g_VM.DebugStepDepth = m_depth;
        }
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

private:
    int32_t m_mode;
    int32_t m_line;
    const CCode* m_code;
    int32_t m_depth;
    bool m_pause;
    const char* const* m_strings;
    int32_t m_stringCount;
    VMFrame* m_frame;
    std::vector<const char*> m_texts;
    // Declared last, so it begins after the state above is saved and ends after the destructor's
    // body has restored it.
    WordLoopScope m_words;
};

// Runs the code with the paused frame's self, other and locals, or with nulls when no frame is
// current. The frame is read before the scope opens, and both exception types are caught here so
// that neither reaches the debugger's caller.
bool Run(CCode* code, const Expression& expression, RValue* result) {
    VMFrame* frame = g_VM.CurrentVMFrame;
    CVObjectBase* self = frame != nullptr ? frame->self : nullptr;
    CVObjectBase* other = frame != nullptr ? frame->other : nullptr;
    CVObjectBase* locals = frame != nullptr ? VM_FrameLocals(frame) : nullptr;
    EvaluationScope scope(expression);
    ErrorCaptureScope capture;
    try {
        VM_Execute(code, self, other, result, locals, 0, nullptr);
    } catch (const CVVTLException&) {
        return false;
    } catch (const VMUnwind&) {
        return false;
    }
    // Returning normally is not enough: the capture must also have recorded no error.
    return !capture.Failed();
}

} // namespace

bool Debug_EvaluateExpression(DebugRequest& request, bool condition, RValue* result) {
    RValue_InitUndefined(result);
    Expression expression;
    ReadExpression(request, condition, &expression);
    CCode* code = expression.ok ? PrepareWatch(expression) : nullptr;
    // Run is reached only with prepared code, and the temporary code is deleted whether it
    // succeeded or not; deleting null does nothing.
    const bool evaluated = code != nullptr && Run(code, expression, result);
    delete code;
    // Replaces whatever a failed run may have left in the result, so the caller has a value to
    // release on both paths.
    if (!evaluated) RValue_SetString(result, kUnable);
    return evaluated;
}

bool Debug_EvaluateConditionBytes(const uint8_t* bytes, int32_t length, RValue* result) {
    // A request's payload starts after its 16-byte header.
    std::vector<uint8_t> record(16, 0);
    // Null or empty input leaves just the zeroed header, so the request has no payload and the
    // expression is refused for having no code.
    if (bytes != nullptr && length > 0) record.insert(record.end(), bytes, bytes + length);
    DebugRequest request(record.data(), static_cast<int32_t>(record.size()));
    return Debug_EvaluateExpression(request, true, result);
}

void Debug_AnswerWatches(DebugRequest& request, DebugReply& reply) {
    const uint32_t asked = request.U32();
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t count = 0;
    // The seven words are the watch id, the name length, the code length and the counts of
    // variables, functions, strings and string sites. Fewer than 28 bytes left cannot hold a
    // watch, so the loop ends and the patched count tells how many were answered.
    for (; count < asked && request.Remaining() >= kLeastWatchBytes; ++count) {
        reply.U32(request.U32());
        RValue value;
        // The result is initialised inside the call, and a failure is still written as its text,
        // so each id in the reply is followed by a value.
        Debug_EvaluateExpression(request, false, &value);
        Debug_WriteValue(reply, &value);
        // The value is a new reference, released here before the next watch.
        RValue_SetUndefined(&value);
    }
    reply.PatchU32(countAt, count);
}
