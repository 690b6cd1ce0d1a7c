#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Watches and breakpoint conditions as a debugger compiles them, for the tests' debugger: the
// code is written in the engine's own mnemonics and assembled by the package builder's assembler.
// Every variable it names becomes a site the engine patches with the variable's id (kind 0, a
// user or built-in name), every function it calls a site of the function's index (the call's
// operand: the instruction's offset for a condition, the operand's own for a watch, as the engine
// reads them), and `push.ds N` pushes text N of `strings`, the expression's own table (each such
// push is also a site whose word the engine writes).
namespace debugclient {

struct ExpressionSource {
    std::string code;
    std::vector<std::string> strings;
    bool condition = false;
};

// The expression's bytes as the engine reads them; false with the assembler's reason in `error`.
bool CompileExpression(const ExpressionSource& source, std::vector<uint8_t>* bytes, std::string* error);

// What a hostile debugger might send instead, to check that the engine refuses it. Each one is
// `CompileExpression`'s output with one part changed.
struct ExpressionPatch {
    uint32_t variableSiteOffset = 0; // added to every variable site's offset
    uint32_t stringSites = 0;        // extra string sites at this offset (past the end when large)
    uint32_t stringSiteOffset = 0;
};
bool CompileExpressionWith(const ExpressionSource& source, const ExpressionPatch& patch, std::vector<uint8_t>* bytes,
                           std::string* error);

} // namespace debugclient
