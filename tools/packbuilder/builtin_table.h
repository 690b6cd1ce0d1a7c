#pragma once

#include <cstdint>
#include <string>

namespace packbuilder {

// What the engine's built-in table says of a name, for the checks the builder makes of calls.
// The table is tests/game/builtin_order.golden, which the engine's registration is tested
// against, built into the builder; so the builder knows every built-in a package of either
// format finds at load without registering (and running the side effects of) the families.
struct BuiltinSignature {
    bool found = false;
    int32_t argumentCount = -1; // as registered; -1: any number
    // The argument counts a call may pass without a warning: the registered count, or the forms
    // the routine reads where the registered count is only a placeholder (see builtin_table.cpp).
    int32_t leastArguments = 0;
    int32_t mostArguments = INT32_MAX;
    bool Accepts(int32_t arguments) const { return arguments >= leastArguments && arguments <= mostArguments; }
};

// The first built-in of that name a package of the newer or older format finds (rows left out
// in Steam mode count: the builder does not know the mode a game will run in).
BuiltinSignature Builtin_Lookup(const std::string& name, bool newerFormat);

// What the reference of the built-ins (docs/builtins/) gives for a name: its forms with the
// arguments' names ("draw_text(x, y, text)", optional ones in brackets) and its page; empty forms
// for a name it lists without them (the names of other platforms), nullptr for one it does not
// list. Read from the reference's text at the first call, which only a warning makes.
struct BuiltinReference {
    std::string forms;
    std::string page;
};
const BuiltinReference* Builtin_Reference(const std::string& name);

} // namespace packbuilder
