#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/assembler.h"
#include "packbuilder/code_writer.h"

namespace packbuilder {

class Package;

// The checks the engine makes of code at load or before it runs, made while the package is built
// so that a mistake is named with its code entry and source line instead of surfacing when the
// game is played. A code entry written with `checks=off` (a package damaged on purpose) is left
// as it stands.

// Every function the code calls by name is a script, an extension function, a built-in of the
// package's format or one the playing program registers (Package::ProgramFunctions, or the
// running function table of a program that builds and plays in one process); the load
// otherwise ends with "Unable to find function". Only where the package has a FUNC chunk, which
// is what resolves the names at load. A built-in called with an argument count it does not take
// (its registered count, or the forms its routine reads where that count is a placeholder) gets
// a warning: the engine hands the routine what the call pushed.
bool CheckCodeCalls(const Package& package, const CodeEntry& entry, const AssembledCode& code, std::string* error,
                    std::vector<std::string>* warnings);

// Along every path from `start`, each instruction finds the stack items it takes, of the kinds it
// takes them as: the interpreter's own check, which otherwise refuses the code when it first
// runs. `code` is in the current numbering.
bool CheckCodeStack(const CodeEntry& entry, const AssembledCode& code, uint32_t start, std::string* error);

} // namespace packbuilder
