#pragma once

#include <cstdint>

class DebugReply;
class DebugRequest;
struct RValue;

// Watches (command 10) and breakpoint conditions: code the debugger compiled, sent as
//   a name (u32 n, n bytes); the bytecode (u32 n, n bytes);
//   variable groups (u32 count; each a name, u32 sites, per site u32 kind and u32 offset): the
//     variable's id (`Variable_FindByKind`) replaces the low 27 bits of the word at offset + 4;
//   function groups (u32 count; each a name, u32 sites, per site u32 offset): the function's index
//     (`Function_Find`, -1 for none) is the word at offset + 4 for a condition, at offset for a watch;
//   strings (u32 count; each u32 n, n bytes): the code's own string table (first type 7 pushes);
//   string sites (u32 count; each u32 offset): the word at offset - 4 becomes 0xC0070000.
// The patches go on a fresh copy of the bytecode. Every patch must write a whole word inside the
// bytecode on a 4-byte boundary, and the patched code must pass the checks package code passes
// before it runs (its instructions and string indexes, the stack check along every path); code
// that fails any of them is not run. It runs word by word as "watch" in the current activation's
// self, other and locals (none without running code), with stepping off and errors captured, and
// its "ret" value is the result.

// One expression read from the request and run. False when it could not be read, was refused or
// raised an error: the result is then the string "Unable to evaluate". The result is a new
// reference either way.
bool Debug_EvaluateExpression(DebugRequest& request, bool condition, RValue* result);
// A breakpoint's condition over its bytes.
bool Debug_EvaluateConditionBytes(const uint8_t* bytes, int32_t length, RValue* result);
// Command 10: u32 n, then n of {u32 watch id, expression}; the reply gives n, then each id and its
// value. The count is cut to the watches the request holds.
void Debug_AnswerWatches(DebugRequest& request, DebugReply& reply);
