/*
 * Sends a value's text to the debug messages and to the error console. The built-in finds the text
 * and its byte count, straight from a string's record or through a scratch buffer for other kinds,
 * and one helper does the output.
 */
#include "script/builtins/builtins_misc.h"

#include "foundation/debug_messages.h"
#include "foundation/text/console.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

namespace {

constexpr size_t kLineBytes = 1024;
constexpr size_t kPieceBytes = 1023;

void PrintDebugText(const char* text, size_t length) {
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "%s", text);
    if (length <= kLineBytes) {
        ErrorConsole->Output("%s\n", text);
        return;
    }
    // Dividing length - 1 keeps the last piece from being empty: 2046 bytes give one piece here
    // and 1023 bytes for the final line, 2047 give two and 1.
    const size_t pieces = (length - 1) / kPieceBytes;
    for (size_t i = 0; i < pieces; ++i) {
        ErrorConsole->Output("%.*s", static_cast<int>(kPieceBytes), text + i * kPieceBytes);
    }
    ErrorConsole->Output("%s\n", text + pieces * kPieceBytes);
}

} // namespace

// Without an argument the routine form's undefined is printed.
BUILTIN(F_ShowDebugMessage, 1) {
    const RValue* value = &args[0];
    if (RValue_Kind(value) == KIND_STRING) {
        const RefString* record = value->str;
        if (record == nullptr || record->text == nullptr) {
            PrintDebugText("", 0);
        } else {
            PrintDebugText(record->text, static_cast<size_t>(record->length));
        }
        return;
    }
    ScopedTextBuffer text(256);
    RValue_ToText(text.Get(), value);
    PrintDebugText(text->start, static_cast<size_t>(text->cursor - text->start));
}

