#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_variables.h"
#include "script/builtins/runtime_registrars.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/script_hooks.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "support/vm_fixture.h"

// The register loop against the handlers: each case's code runs with the register form switched
// on, and its outcome (result, or error message; branches counted and pumps, from every pump turn)
// is checked to be the word-by-word loop's; the loop is checked to have run it.

// (A namespace of its own: the unity build joins this file with others that name their helpers alike.)
namespace register_loop_test {
namespace {

struct Case {
    std::string name;
    std::string source; // the code's body
    const char* outcome;
    // At most this many ops ran by their handlers in the form's run (-1: any).
    int slowPaths;
};

// sum: 0 + 1 + ... + 99 by a loop (moves, a comparison and its branch, operations stored into
// locals, "b" back).
const char kSum[] = "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
                    "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
                    "top:\n"
                    "    push.l.v i\n    push.i 100\n    set.i.v lt\n    bf done\n"
                    "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n"
                    "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n"
                    "    b top\n"
                    "done:\n"
                    "    push.l.v s\n    ret.v\n";

// A loop's count step (`i += 1` and the test at the loop's top) and a remainder by a constant
// compared with one (`i % 3 == 0`), each one op; the rest of the body as the compiler writes
// `if (i % 3 == 0) s += i * 2; else s -= 1;`. BOUND is the test's right operand.
std::string CountLoop(const std::string& start, const std::string& bound, const std::string& step) {
    return "    " + start + "\n    pop.v.v local.i\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
           "top:\n"
           "    push.l.v i\n    " + bound + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v i\n    push.i.e 3\n    mod.i.v\n    push.i.e 0\n    set.i.v eq\n    bf other\n"
           "    push.l.v s\n    push.l.v i\n    push.i.e 2\n    mul.i.v\n    add.v.v\n    pop.v.v local.s\n"
           "    b next\n"
           "other:\n"
           "    push.l.v s\n    push.i.e 1\n    sub.i.v\n    pop.v.v local.s\n"
           "next:\n"
           "    push.l.v i\n    " + step + "\n    pop.v.v local.i\n"
           "    b top\n"
           "done:\n"
           "    push.l.v s\n    ret.v\n";
}

// A struct {x: X, y: Y} (their members in the other order where `yFirst`) into local NAME.
std::string NewStruct(const char* name, const char* x, const char* y, bool yFirst = false) {
    const std::string member = std::string("    push.i.e ");
    const std::string xs = member + x + "\n    conv.i.v\n    push.s \"x\"\n    conv.s.v\n";
    const std::string ys = member + y + "\n    conv.i.v\n    push.s \"y\"\n    conv.s.v\n";
    return (yFirst ? xs + ys : ys + xs) + "    call @@NewObject@@ 4\n    pop.v.v local." + name + "\n";
}

// Five rounds of BODY (its result in local s) by a count in local i, then s returned.
std::string BuiltinLoop(const std::string& body) {
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "top:\n    push.l.v i\n    push.i.e 5\n    set.i.v lt\n    bf done\n    " + body + "\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
           "done:\n    push.l.v s\n    ret.v\n";
}

std::vector<Case> Cases() {
    const std::string zero = "push.i.e 0\n    conv.i.v";
    return {
        {"count", CountLoop(zero, "push.i 50", "push.i.e 1\n    add.i.v"), "number 783", 2},
        // Counted down by a subtraction, the test's bound a local of its own; the bound a string
        // (the comparison's handler decides); a dividend with a fraction (no int32 remainder).
        {"count_down",
         "    push.i.e 30\n    conv.i.v\n    pop.v.v local.i\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.n\n"
         "top:\n    push.l.v i\n    push.l.v n\n    set.v.v gt\n    bf done\n"
         "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 3\n    sub.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 165", 2},
        // Counted down to a constant bound, and up to a bound a local holds (each count step's
        // kind by its comparison's right operand).
        {"count_down_to_constant",
         "    push.i.e 30\n    conv.i.v\n    pop.v.v local.i\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "top:\n    push.l.v i\n    push.i.e 0\n    set.i.v gt\n    bf done\n"
         "    push.l.v s\n    push.l.v i\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 3\n    sub.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 165", 2},
        {"count_to_local",
         "    push.i.e 12\n    conv.i.v\n    pop.v.v local.n\n" + CountLoop(zero, "push.l.v n", "push.i.e 1\n    add.i.v").replace(
             CountLoop(zero, "push.l.v n", "push.i.e 1\n    add.i.v").find("set.i.v lt"), 10, "set.v.v lt"),
         "number 28", 2},
        {"count_string_bound",
         "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.n\n" + CountLoop(zero, "push.l.v n", "push.i.e 1\n    add.i.v").replace(
             CountLoop(zero, "push.l.v n", "push.i.e 1\n    add.i.v").find("set.i.v lt"), 10, "set.v.v lt"),
         nullptr, -1},
        {"count_fraction", CountLoop("push.d 0.5\n    conv.d.v", "push.i 20", "push.i.e 1\n    add.i.v"), "number -20", -1},
        // The count reaching a bound that turns NaN in the body: the count's comparison is the handler's.
        {"count_nan_bound",
         "    push.i.e 5\n    conv.i.v\n    pop.v.v local.n\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
         "top:\n    push.l.v i\n    push.l.v n\n    set.v.v lt\n    bf done\n"
         "    push.d 0\n    conv.d.v\n    push.l.v n\n    push.d 1e308\n    mul.d.v\n    mul.v.v\n    pop.v.v local.n\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v i\n    ret.v\n",
         "number 1", -1},
        // `t = s - i * 2` as one op: over a local holding a string (the store's handler releases
        // it), of a string, of a string multiplied.
        {"operate_over_string",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.t\n    push.i.e 9\n    conv.i.v\n    pop.v.v local.s\n"
         "    push.i.e 2\n    conv.i.v\n    pop.v.v local.i\n"
         "    push.l.v s\n    push.l.v i\n    push.i.e 2\n    mul.i.v\n    sub.v.v\n    pop.v.v local.t\n"
         "    push.l.v t\n    ret.v\n",
         "number 5", -1},
        {"operate_of_string",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.i\n"
         "    push.l.v s\n    push.l.v i\n    push.i.e 2\n    mul.i.v\n    sub.v.v\n    pop.v.v local.t\n"
         "    push.l.v t\n    ret.v\n",
         nullptr, -1},
        {"operate_of_string_multiplied",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.i\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.s\n"
         "    push.l.v s\n    push.l.v i\n    push.i.e 2\n    mul.i.v\n    sub.v.v\n    pop.v.v local.t\n"
         "    push.l.v t\n    ret.v\n",
         nullptr, -1},
        // A remainder of a string by a constant, compared: the remainder's handler raises.
        {"mod_string_compared",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.i\n    push.l.v i\n    push.i.e 3\n    mod.i.v\n"
         "    push.i.e 0\n    set.i.v eq\n    bf no\n    push.i.e 1\n    conv.i.v\n    ret.v\n"
         "no:\n    push.i.e 2\n    conv.i.v\n    ret.v\n",
         nullptr, -1},
        // Calls whose innermost return is its handler's (a local holding a string): the returns
        // after it find their callers' ops again by their pcs.
        {"string_return", "    push.i.e 5\n    conv.i.v\n    call strdepth 1\n    ret.v\n", "string s", -1},
        // Calls made by the loop and by the call's handler (a string argument) one after another.
        {"mixed_calls",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "top:\n    push.l.v i\n    push.i.e 6\n    set.i.v lt\n    bf done\n"
         "    push.s \"a\"\n    conv.s.v\n    push.l.v i\n    call strdepth 1\n    call twoargs 2\n    popz.v\n"
         "    push.l.v s\n    push.l.v i\n    call fibrec 1\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 12", -1},
        {"sum", kSum, "number 4950", 2},
        // 100 - 3 * (7 - 0.5) with the right operand of each below the left (temporaries).
        {"nested",
         "    push.i.e 100\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    push.i.e 7\n    conv.i.v\n"
         "    push.d 0.5\n    sub.d.v\n    mul.v.v\n    sub.v.v\n    ret.v\n",
         "number 80.5", 1},
        // fib(15) by recursion: calls and returns through the loop.
        {"fib", "    push.i.e 15\n    conv.i.v\n    call fibrec 1\n    ret.v\n", "number 610", -1},
        // Members of structs of two shapes (x first, x second) updated by one callee's ops in turn;
        // a member the struct no longer has; a member holding a string; no struct; and the same
        // updates of a struct a local holds.
        {"member_shapes",
         NewStruct("a", "1", "2") + NewStruct("b", "5", "3", true) +
             "    push.i.e 1\n    conv.i.v\n    push.l.v a\n    call bump 2\n    pop.v.v local.s\n"
             "    push.i.e 2\n    conv.i.v\n    push.l.v b\n    call bump 2\n    push.l.v s\n    add.v.v\n    pop.v.v local.s\n"
             "    push.i.e 3\n    conv.i.v\n    push.l.v a\n    call bump 2\n    push.l.v s\n    add.v.v\n    pop.v.v local.s\n"
             "    push.i.e 4\n    conv.i.v\n    push.l.v b\n    call bump 2\n    push.l.v s\n    add.v.v\n    ret.v\n",
         "number 118", -1},
        {"member_removed",
         NewStruct("a", "1", "2") + "    push.i.e 1\n    conv.i.v\n    push.l.v a\n    call bump 2\n    popz.v\n"
             "    push.s \"x\"\n    conv.s.v\n    push.l.v a\n    call variable_struct_remove 2\n    popz.v\n"
             "    push.i.e 1\n    conv.i.v\n    push.l.v a\n    call bump 2\n    ret.v\n",
         nullptr, -1},
        {"member_string",
         NewStruct("a", "1", "2") + "    push.s \"t\"\n    conv.s.v\n    push.l.v a\n    call bump 2\n    ret.v\n",
         nullptr, -1},
        {"member_no_struct", "    push.i.e 1\n    conv.i.v\n    push.i.e 4\n    conv.i.v\n    call bump 2\n    ret.v\n",
         nullptr, -1},
        {"member_local",
         NewStruct("p", "1", "2") + "    push.i.e 5\n    conv.i.v\n    pop.v.v local.v\n"
             "    push.l.v p\n    push.v target.x\n    push.l.v v\n    sub.v.v\n    push.l.v p\n    pop.v.v target.x\n"
             "    push.l.v p\n    push.v target.y\n    push.l.v p\n    push.v target.x\n    mul.v.v\n"
             "    push.l.v p\n    pop.v.v target.y\n"
             "    push.l.v p\n    push.v target.y\n    ret.v\n",
         "number -8", 2},
        // Calls of one argument an operation of two locals works out right before each: a product
        // of numbers, then a join of two strings (the operation's handler, the call its own op).
        {"operated_arguments",
         "    push.i.e 6\n    conv.i.v\n    pop.v.v local.a\n    push.i.e 7\n    conv.i.v\n    pop.v.v local.b\n"
         "    push.l.v a\n    push.l.v b\n    mul.v.v\n    call echo 1\n    pop.v.v local.s\n"
         "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.a\n    push.s \"y\"\n    conv.s.v\n    pop.v.v local.b\n"
         "    push.l.v a\n    push.l.v b\n    add.v.v\n    call echo 1\n    call string_length 1\n"
         "    push.l.v s\n    add.v.v\n    ret.v\n",
         "number 44", -1},
        // Remainders by constants of dividends at and past int32's ends, of -0 (1 / -0 is -inf)
        // and by -1, which no int32 remainder is taken by; in a loop, of negative dividends.
        {"remainder_of_int32_min",
         "    push.d -2147483648\n    conv.d.v\n    pop.v.v local.i\n    push.l.v i\n    push.i.e 3\n    mod.i.v\n    ret.v\n",
         "number -2", -1},
        {"remainder_past_int32",
         "    push.d 2147483648\n    conv.d.v\n    pop.v.v local.i\n    push.l.v i\n    push.i.e 7\n    mod.i.v\n    ret.v\n",
         "number 2", -1},
        {"remainder_by_minus_one",
         "    push.d -2147483648\n    conv.d.v\n    pop.v.v local.i\n    push.l.v i\n    push.i.e -1\n    mod.i.v\n"
         "    pop.v.v local.r\n    push.l.v r\n    ret.v\n",
         "number -0", -1},
        {"remainder_of_negative_zero",
         "    push.d -0.0\n    conv.d.v\n    pop.v.v local.i\n    push.i.e 1\n    conv.i.v\n    push.l.v i\n"
         "    push.i.e 3\n    mod.i.v\n    div.v.v\n    ret.v\n",
         "number -inf", -1},
        {"remainders_of_negatives",
         "    push.i.e -7\n    conv.i.v\n    pop.v.v local.i\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "top:\n    push.l.v i\n    push.i.e 7\n    set.i.v lt\n    bf done\n"
         "    push.l.v s\n    push.l.v i\n    push.i.e 3\n    mod.i.v\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number -1", -1},
        {"remainders_by_minus_one",
         "    push.i.e -7\n    conv.i.v\n    pop.v.v local.i\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "top:\n    push.l.v i\n    push.i.e 7\n    set.i.v lt\n    bf done\n"
         "    push.l.v s\n    push.l.v i\n    push.i.e -1\n    mod.i.v\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 0", -1},
        // Errors in the middle of an op's instructions, which its handlers raise where they stand.
        {"mod_zero",
         "    push.i.e 7\n    conv.i.v\n    pop.v.v local.i\n    push.l.v i\n    push.i.e 0\n    mod.i.v\n    ret.v\n",
         nullptr, -1},
        {"string_sub",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n    push.l.v s\n    push.i.e 1\n    sub.i.v\n    ret.v\n",
         nullptr, -1},
        {"unset", "    push.l.v never\n    push.i.e 1\n    add.i.v\n    ret.v\n", nullptr, -1},
        // A string moved between locals and returned (a reference: the handlers' way).
        {"string_move",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n    push.l.v s\n    pop.v.v local.t\n"
         "    push.l.v t\n    ret.v\n",
         "string ab", -1},
        // An argument the call was not given, and one that is no number.
        {"missing_argument", "    push.i.e 2\n    conv.i.v\n    call twoargs 1\n    ret.v\n", nullptr, -1},
        {"string_argument", "    push.s \"x\"\n    conv.s.v\n    push.i.e 2\n    conv.i.v\n    call twoargs 2\n    ret.v\n",
         nullptr, -1},
        // Calls whose arguments the ops right before them move in (numbers: plain calls), of a
        // callee keeping a local in a slot and of one with no argument.
        {"plain_slot_calls",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
         "top:\n    push.l.v i\n    push.i 10\n    set.i.v lt\n    bf done\n"
         "    push.i.e 2\n    conv.i.v\n    push.l.v i\n    push.l.v s\n    call slotsum 3\n    pop.v.v local.s\n"
         "    push.l.v s\n    call zeroargs 0\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 95", -1},
        // A call whose moves' values are not all numbers, each in another of its three places: a
        // string (its handler's call), an unset local (the handler raises), an int64 and a bool
        // (values the loop's call takes, of which the callee's handlers make what they make).
        {"moved_string_first",
         "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v c\n    push.l.v a\n    push.l.v a\n    call slotsum 3\n    ret.v\n",
         nullptr, -1},
        {"moved_strings_joined",
         "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.a\n    push.s \"y\"\n    conv.s.v\n    pop.v.v local.b\n"
         "    push.s \"z\"\n    conv.s.v\n    pop.v.v local.c\n"
         "    push.l.v c\n    push.l.v b\n    push.l.v a\n    call join3 3\n    push.l.v a\n    add.v.v\n    ret.v\n",
         "string xyzx", -1},
        {"moved_unset_middle",
         "    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v a\n    push.l.v never\n    push.l.v a\n    call slotsum 3\n    ret.v\n",
         nullptr, -1},
        {"moved_int64_last",
         "    push.l 5000000000\n    conv.l.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v a\n    push.l.v a\n    push.l.v c\n    call slotsum 3\n    ret.v\n",
         "number 5000000000", -1},
        {"moved_bool_middle",
         "    push.b true\n    conv.b.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v a\n    push.l.v c\n    push.l.v a\n    call slotsum 3\n    ret.v\n",
         "number 1", -1},
        // The same callee (a + b stored into its local, then that less c returned, as one op),
        // its third argument an int64: the return's operand is not the fused op's.
        {"moved_int64_returned",
         "    push.l 5000000000\n    conv.l.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v c\n    push.l.v a\n    push.l.v a\n    call slotsum 3\n    ret.v\n",
         "number -4999999996", -1},
        // Calls in a loop of callees that store an operation into a local and return that local's
        // operation with another operand: (a - 3) * b, its store's right operand a constant;
        // (a + b) - u, its return's a local (its form that takes its arguments refused); a + b - c
        // stored over a string the local holds (its store's handler releases it).
        {"stored_returned",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.i.e 2\n    conv.i.v\n"
         "    push.l.v s\n    call storek 2\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.l.v s\n    call storelocal 2\n    pop.v.v local.s\n"
         "    push.i.e 1\n    conv.i.v\n    push.l.v i\n    push.l.v s\n    call storeoverstring 3\n    pop.v.v local.s"),
         "number -191", -1},
        // Calls in a loop of callees that return an operation of an operation's temporary and
        // another operand: a + b - c; a * 4 + b, the inner right operand a constant; (a - b) * u,
        // the outer one a local (the form that takes its arguments refused).
        {"temp_returned",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.i.e 2\n    conv.i.v\n"
         "    push.l.v i\n    push.l.v s\n    call sum3 3\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.l.v s\n    call sum3k 2\n    pop.v.v local.s\n"
         "    push.i.e 2\n    conv.i.v\n    push.l.v s\n    call sum3local 2\n    pop.v.v local.s"),
         "number -86940", -1},
        // a + b - c of a string c (its handlers', the temporary written for them) and of an int64.
        {"temp_returned_string",
         "    push.s \"x\"\n    conv.s.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v c\n    push.l.v a\n    push.l.v a\n    call sum3 3\n    ret.v\n",
         nullptr, -1},
        {"temp_returned_int64",
         "    push.l 5000000000\n    conv.l.v\n    pop.v.v local.c\n    push.i.e 2\n    conv.i.v\n    pop.v.v local.a\n"
         "    push.l.v c\n    push.l.v a\n    push.l.v a\n    call sum3 3\n    ret.v\n",
         "number -4999999996", -1},
        // A plain call whose callee's local holds a string when it returns.
        {"plain_call_string_local",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
         "top:\n    push.l.v i\n    push.i 5\n    set.i.v lt\n    bf done\n"
         "    push.l.v s\n    push.l.v i\n    call strlocal 1\n    add.v.v\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 10", -1},
        // A string the caller's local shares with the callee's argument and local: no plain call.
        {"shared_string_argument",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.t\n    push.i.e 1\n    conv.i.v\n    push.l.v t\n"
         "    call keeparg 1\n    pop.v.v local.u\n    push.l.v t\n    call keeparg 1\n    ret.v\n",
         "string ab", -1},
        // A callee that writes its argument (a string into it) is called as ever, twice.
        {"argument_written",
         "    push.i.e 4\n    conv.i.v\n    pop.v.v local.i\n    push.l.v i\n    call writesarg 1\n"
         "    push.l.v i\n    call writesarg 1\n    add.v.v\n    ret.v\n",
         "number 2", -1},
        // An error three plain calls deep.
        {"nested_plain_error", "    push.i.e 6\n    conv.i.v\n    pop.v.v local.i\n    push.l.v i\n    call nestederr 1\n    ret.v\n",
         nullptr, -1},
        // A callee's operation returned as it is made (one op with its "ret"): of two strings
        // (the operation's handler joins them, the "ret" is its own), of numbers stored into a local
        // that holds a string (the store's handler releases it), of numbers into one that holds one.
        {"operation_returned_strings",
         "    push.s \"y\"\n    conv.s.v\n    push.s \"x\"\n    conv.s.v\n    call twoargs 2\n    ret.v\n", "string xy", -1},
        {"result_over_string",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n    push.i.e 2\n    conv.i.v\n    push.i.e 1\n"
         "    conv.i.v\n    call twoargs 2\n    pop.v.v local.s\n    push.l.v s\n    ret.v\n",
         "number 3", -1},
        {"result_over_number",
         "    push.i.e 5\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 2\n    conv.i.v\n    push.l.v s\n"
         "    call twoargs 2\n    pop.v.v local.s\n    push.l.v s\n    ret.v\n",
         "number 7", -1},
        // Plain slot calls nested deeper than the return points the loop keeps, each callee's
        // locals holding numbers, then the same depth whose innermost local holds a string.
        {"deep_slot_calls", "    push.i 150\n    conv.i.v\n    pop.v.v local.i\n    push.l.v i\n    call deep 1\n    ret.v\n",
         "number 150", -1},
        {"deep_string_local",
         "    push.i 100\n    conv.i.v\n    pop.v.v local.i\n    push.l.v i\n    call deepstr 1\n    ret.v\n",
         "string z", -1},
        // Plain slot calls of a callee whose element write moves its locals into their object,
        // which its return frees.
        {"locals_into_object",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
         "top:\n    push.l.v i\n    push.i 4\n    set.i.v lt\n    bf done\n"
         "    push.l.v i\n    push.l.v s\n    call objlocal 2\n    pop.v.v local.s\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v s\n    ret.v\n",
         "number 34", -1},
        // A caller whose element write moved its locals into their object calls a callee with
        // locals and one without: neither may be a slot call, each is the handler's.
        {"caller_locals_object",
         "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
         "    push.i.e 2\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    push.i.e 4\n    conv.i.v\n"
         "    call slotsum 3\n    pop.v.v local.s\n    push.i.e 2\n    conv.i.v\n    push.i.e 1\n    conv.i.v\n"
         "    call twoargs 2\n    push.l.v s\n    add.v.v\n    ret.v\n",
         "number 8", -1},
        // Built-in calls in a loop, by the loop's own op for them: one giving a number, one a
        // string, one that raises (its message and position the handler's) in the loop's third
        // round, one given more arguments than it takes (its handler reads the first). (Each call
        // by its handler's slow path would be five more slow paths a run.)
        {"builtin_number",
         "    push.s \"abc\"\n    conv.s.v\n    pop.v.v local.t\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v s\n    push.l.v t\n"
         "    call string_length 1\n    add.v.v\n    pop.v.v local.s"), "number 15", 4},
        {"builtin_string",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n" + BuiltinLoop("push.i.e 2\n    conv.i.v\n"
         "    push.l.v s\n    call string_repeat 2\n    pop.v.v local.s"), "string abababababababababababababababababababababababababababababababab", -1},
        {"builtin_raises",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v i\n    push.i.e 2\n    set.i.v eq\n"
         "    bf fine\n    call test_fail 0\n    popz.v\nfine:\n    push.l.v s\n    push.i.e 1\n    add.i.v\n    pop.v.v local.s"),
         nullptr, -1},
        {"builtin_wrong_count",
         "    push.s \"abc\"\n    conv.s.v\n    pop.v.v local.t\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" +
         BuiltinLoop("push.l.v t\n    push.l.v t\n    call string_length 2\n    pop.v.v local.s"), "number 3", -1},
        // Callees that open a try block and return from inside it, called in a loop: their
        // returns are the handler's, which closes the block, though their calls are this loop's.
        {"try_in_callee",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v s\n    push.l.v i\n"
         "    call tryret 1\n    add.v.v\n    push.l.v i\n    call tryretlocal 1\n    add.v.v\n    pop.v.v local.s"),
         "number 40", -1},
        // Calls in a loop of a callee that runs in its caller's state, given a string it does not
        // return (its return releases it) and a number.
        {"short_call_string_argument",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v s\n    push.l.v i\n"
         "    push.s \"ab\"\n    conv.s.v\n    call shortnext 2\n    add.v.v\n    pop.v.v local.s"),
         "number 15", -1},
        // Calls in a loop whose arguments, all numbers, the ops before them move in, of callees
        // whose first op reads only arguments (and a constant): a subtraction into a temporary, a
        // product by a constant, a product stored into a local, a difference with a constant stored
        // into one, a comparison of two arguments and its branch. (A call whose callee is not
        // prepared yet is the handler's: at most one a callee.)
        {"first_ops_of_arguments",
         "    push.i.e 1\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop(
         "push.l.v i\n    push.l.v s\n    call argsub 2\n    pop.v.v local.s\n"
         "    push.l.v s\n    call argmulk 1\n    pop.v.v local.s\n"
         "    push.i.e 2\n    conv.i.v\n    push.l.v s\n    call argmulstore 2\n    pop.v.v local.s\n"
         "    push.l.v s\n    call argsubstorek 1\n    pop.v.v local.s\n"
         "    push.l.v s\n    push.l.v i\n    call argless 2\n    push.l.v s\n    add.v.v\n    pop.v.v local.s"),
         "number 10581", 5},
        // Calls in a loop of callees that run in their caller's state, each result stored into the
        // same local: a number returned over the string of the round before (the store's handler
        // releases it), an int64 over the number, a string (a built-in's result) over the int64,
        // an int64 over the string.
        {"returned_over_string",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v i\n    call echo 1\n"
         "    pop.v.v local.s\n    push.l 3\n    conv.l.v\n    call echo 1\n    pop.v.v local.s\n"
         "    push.s \"ab\"\n    conv.s.v\n    call twice 1\n    pop.v.v local.s\n    push.l 4\n    conv.l.v\n"
         "    call echo 1\n    pop.v.v local.s"),
         "int64 4", -1},
        // Calls in a loop of four arguments' moves, more than the moves written out take: each
        // argument in its own place, (s - i) * 3 - 1.
        {"four_moved",
         "    push.i.e 1\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 3\n    conv.i.v\n    pop.v.v local.c\n" +
             BuiltinLoop("push.i.e 1\n    conv.i.v\n    push.l.v c\n    push.l.v i\n    push.l.v s\n"
                         "    call fourmix 4\n    pop.v.v local.s"),
         "number -52", -1},
        // Calls in a loop of a callee returning its arguments' product as it is made.
        {"product_returned",
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v s\n    push.i.e 3\n    conv.i.v\n"
         "    push.l.v i\n    call product 2\n    add.v.v\n    pop.v.v local.s"),
         "number 30", -1},
        // Plain slot calls in a loop of a callee returning a number constant, stored into a local
        // that holds a string in the first round and the number after.
        {"constant_returned_over_string",
         "    push.s \"ab\"\n    conv.s.v\n    pop.v.v local.s\n" + BuiltinLoop("push.l.v i\n    call constret 1\n"
         "    pop.v.v local.s"),
         "number 9", -1},
        // Plain slot calls in a loop of a callee returning a number constant, stored into a local
        // that holds an int64 each time (set again after each store), and of one returning the
        // sum its local keeps, stored into a local that holds a bool: a store the return leaves to
        // the store's op, its result where the stack holds it.
        {"returned_over_int64",
         "    push.l 5\n    conv.l.v\n    pop.v.v local.s\n    push.i.e 1\n    conv.i.b\n    conv.b.v\n"
         "    pop.v.v local.t\n" + BuiltinLoop("push.l.v i\n    call constret 1\n    pop.v.v local.s\n"
         "    push.l 6\n    conv.l.v\n    pop.v.v local.s\n    push.i.e 2\n    conv.i.v\n    push.l.v i\n"
         "    push.l.v i\n    call slotsum 3\n    pop.v.v local.t\n    push.l.v t\n    conv.v.b\n    conv.b.v\n"
         "    pop.v.v local.t\n"
         "    push.l.v i\n    call constret 1\n    pop.v.v local.s"),
         "number 9", -1},
        // A comparison with NaN (0 * inf), which the handler decides.
        {"nan",
         "    push.d 0\n    conv.d.v\n    push.d 1e308\n    push.d 1e308\n    mul.d.d\n    conv.d.v\n    mul.v.v\n"
         "    pop.v.v local.n\n    push.l.v n\n    push.l.v n\n    set.v.v eq\n    bt yes\n    push.i.e 1\n"
         "    conv.i.v\n    ret.v\nyes:\n    push.i.e 2\n    conv.i.v\n    ret.v\n",
         "number 1", -1},
        // NaN (0 * inf) plus a constant compared with one, by each comparison (the op of both
        // at once leaves it to the comparison's handler), each taken adding its bit.
        {"nan_operated_compared",
         "    push.d 0\n    conv.d.v\n    push.d 1e308\n    push.d 1e308\n    mul.d.d\n    conv.d.v\n    mul.v.v\n"
         "    pop.v.v local.n\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n"
         "    push.l.v n\n    push.i.e 1\n    add.i.v\n    push.i.e 3\n    set.i.v lt\n    bf a\n"
         "    push.l.v s\n    push.i.e 1\n    add.i.v\n    pop.v.v local.s\n"
         "a:\n    push.l.v n\n    push.i.e 2\n    mul.i.v\n    push.i.e 0\n    set.i.v ne\n    bf b\n"
         "    push.l.v s\n    push.i.e 2\n    add.i.v\n    pop.v.v local.s\n"
         "b:\n    push.l.v n\n    push.i.e 1\n    sub.i.v\n    push.i.e 3\n    set.i.v ge\n    bt c\n"
         "    push.l.v s\n    push.i.e 4\n    add.i.v\n    pop.v.v local.s\n"
         "c:\n    push.l.v s\n    ret.v\n",
         "number 4", -1},
    };
}

std::string PackageText(const std::vector<Case>& cases) {
    // (The built-ins the cases call, named in their code.)
    int32_t index;
    if (!Function_Find("string_length", &index)) RegisterMathFunctions();
    if (!Function_Find("variable_struct_remove", &index)) Function_Add("variable_struct_remove", F_VariableStructRemove, 2);
    std::string text = ScriptsPackageText(cases, [](const Case& c) {
        return "code vtl_Script_" + c.name + " locals=4 {\n" + c.source + "}\n";
    });
    // The callees, before the script table.
    const std::string callees =
        "code vtl_Script_fibrec arguments=1 {\n"
        "    push.v argscope.0\n    push.i 2\n    set.i.v lt\n    bf rec\n    push.v argscope.0\n    ret.v\n"
        "rec:\n"
        "    push.v argscope.0\n    push.i.e 1\n    sub.i.v\n    call fibrec 1\n"
        "    push.v argscope.0\n    push.i.e 2\n    sub.i.v\n    call fibrec 1\n    add.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_strdepth arguments=1 locals=1 {\n"
        "    push.v argscope.0\n    push.i.e 1\n    set.i.v lt\n    bf deeper\n"
        "    push.s \"s\"\n    conv.s.v\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "deeper:\n"
        "    push.v argscope.0\n    push.i.e 1\n    sub.i.v\n    call strdepth 1\n    ret.v\n"
        "}\n"
        "code vtl_Script_twoargs arguments=2 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_slotsum arguments=3 locals=1 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n    pop.v.v local.t\n"
        "    push.l.v t\n    push.v argscope.2\n    sub.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_zeroargs locals=1 {\n"
        "    push.i.e 7\n    conv.i.v\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "}\n"
        "code vtl_Script_strlocal arguments=1 locals=1 {\n"
        "    push.s \"q\"\n    conv.s.v\n    pop.v.v local.t\n    push.v argscope.0\n    ret.v\n"
        "}\n"
        "code vtl_Script_keeparg arguments=1 locals=1 {\n"
        "    push.v argscope.0\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "}\n"
        "code vtl_Script_writesarg arguments=1 locals=1 {\n"
        "    push.s \"w\"\n    conv.s.v\n    pop.v.v argscope.0\n    push.i.e 1\n    conv.i.v\n    pop.v.v local.t\n"
        "    push.l.v t\n    ret.v\n"
        "}\n"
        // (Its second argument and 1.)
        "code vtl_Script_shortnext arguments=2 flags=4 {\n"
        "    push.v argscope.1\n    push.i.e 1\n    add.i.v\n    ret.v\n"
        "}\n"
        // (Its argument and 1, inside a try block it opened; its catch is never reached.)
        "code vtl_Script_tryret arguments=1 flags=4 {\n"
        "    push.i.e -1\n    conv.i.v\n    push.i.e 48\n    conv.i.v\n    call @@try_hook@@ 2\n    popz.v\n"
        "    push.v argscope.0\n    push.i.e 1\n    add.i.v\n    ret.v\n"
        "    call @@try_unhook@@ 0\n    popz.v\n    call @@finish_catch@@ 0\n    popz.v\n    ret.v\n"
        "}\n"
        // (The same, its argument and 3 through a local.)
        "code vtl_Script_tryretlocal arguments=1 locals=1 {\n"
        "    push.i.e -1\n    conv.i.v\n    push.i.e 64\n    conv.i.v\n    call @@try_hook@@ 2\n    popz.v\n"
        "    push.v argscope.0\n    push.i.e 3\n    add.i.v\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "    call @@try_unhook@@ 0\n    popz.v\n    call @@finish_catch@@ 0\n    popz.v\n    ret.v\n"
        "}\n"
        // (The callees of temp_returned.)
        "code vtl_Script_sum3 arguments=3 flags=4 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n    push.v argscope.2\n    sub.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_sum3k arguments=2 flags=4 {\n"
        "    push.v argscope.0\n    push.i.e 4\n    mul.i.v\n    push.v argscope.1\n    add.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_sum3local arguments=2 locals=1 {\n"
        "    push.v argscope.1\n    pop.v.v local.u\n    push.v argscope.0\n    push.v argscope.1\n    sub.v.v\n"
        "    push.l.v u\n    mul.v.v\n    ret.v\n"
        "}\n"
        // (The callees of stored_returned.)
        "code vtl_Script_storek arguments=2 locals=1 {\n"
        "    push.v argscope.0\n    push.i.e 3\n    sub.i.v\n    pop.v.v local.t\n"
        "    push.l.v t\n    push.v argscope.1\n    mul.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_storelocal arguments=2 locals=2 {\n"
        "    push.v argscope.1\n    pop.v.v local.u\n    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n"
        "    pop.v.v local.t\n    push.l.v t\n    push.l.v u\n    sub.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_storeoverstring arguments=3 locals=1 {\n"
        "    push.s \"q\"\n    conv.s.v\n    pop.v.v local.t\n    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n"
        "    pop.v.v local.t\n    push.l.v t\n    push.v argscope.2\n    sub.v.v\n    ret.v\n"
        "}\n"
        // (Its arguments' product.)
        "code vtl_Script_product arguments=2 flags=4 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    mul.v.v\n    ret.v\n"
        "}\n"
        // (Its argument, as it is.)
        "code vtl_Script_echo arguments=1 flags=4 {\n"
        "    push.v argscope.0\n    ret.v\n"
        "}\n"
        // (Its argument twice over, by a built-in's call.)
        "code vtl_Script_twice arguments=1 flags=4 {\n"
        "    push.i.e 2\n    conv.i.v\n    push.v argscope.0\n    call string_repeat 2\n    ret.v\n"
        "}\n"
        // (9, its argument kept in a local first.)
        "code vtl_Script_constret arguments=1 locals=1 {\n"
        "    push.v argscope.0\n    pop.v.v local.t\n    push.i.e 9\n    conv.i.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_join3 arguments=3 locals=1 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n    pop.v.v local.t\n"
        "    push.l.v t\n    push.v argscope.2\n    add.v.v\n    ret.v\n"
        "}\n"
        // (Its argument less one, moved in from a local: a plain call of itself, down to 3.)
        "code vtl_Script_nestederr arguments=1 locals=2 {\n"
        "    push.v argscope.0\n    pop.v.v local.t\n    push.l.v t\n    push.i.e 3\n    set.i.v gt\n    bt deeper\n"
        "    push.s \"x\"\n    conv.s.v\n    push.l.v t\n    sub.v.v\n    ret.v\n"
        "deeper:\n"
        "    push.l.v t\n    push.i.e 1\n    sub.i.v\n    pop.v.v local.u\n    push.l.v u\n    call nestederr 1\n    ret.v\n"
        "}\n"
        // (Its arguments' sum and 7, after an element write into its local.)
        "code vtl_Script_objlocal arguments=2 locals=2 {\n"
        "    push.i.e 7\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
        "    push.v argscope.0\n    push.v argscope.1\n    add.v.v\n    pop.v.v local.t\n"
        "    push.l.v t\n    push.i.e 7\n    add.i.v\n    ret.v\n"
        "}\n"
        // (Its argument less one, by a plain call of itself from a local, plus one; 0 at 0.)
        "code vtl_Script_deep arguments=1 locals=2 {\n"
        "    push.v argscope.0\n    pop.v.v local.t\n    push.l.v t\n    push.i.e 1\n    set.i.v lt\n    bf deeper\n"
        "    push.i.e 0\n    conv.i.v\n    ret.v\n"
        "deeper:\n"
        "    push.l.v t\n    push.i.e 1\n    sub.i.v\n    pop.v.v local.u\n    push.l.v u\n    call deep 1\n"
        "    push.l.v t\n    push.i.e 0\n    mul.i.v\n    add.v.v\n    push.i.e 1\n    add.i.v\n    ret.v\n"
        "}\n"
        // (The same shape returning the string its innermost call keeps in a local.)
        "code vtl_Script_deepstr arguments=1 locals=2 {\n"
        "    push.v argscope.0\n    pop.v.v local.t\n    push.l.v t\n    push.i.e 1\n    set.i.v lt\n    bf deeper\n"
        "    push.s \"z\"\n    conv.s.v\n    pop.v.v local.u\n    push.l.v u\n    ret.v\n"
        "deeper:\n"
        "    push.l.v t\n    push.i.e 1\n    sub.i.v\n    pop.v.v local.u\n    push.l.v u\n    call deepstr 1\n    ret.v\n"
        "}\n"
        // (The callees of first_ops_of_arguments: a - b + 1, a * 3 - 1, a * b, a - 2, a < b.)
        "code vtl_Script_argsub arguments=2 flags=4 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    sub.v.v\n    push.i.e 1\n    add.i.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_argmulk arguments=1 flags=4 {\n"
        "    push.v argscope.0\n    push.i.e 3\n    mul.i.v\n    push.i.e 1\n    sub.i.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_argmulstore arguments=2 locals=1 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    mul.v.v\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "}\n"
        "code vtl_Script_argsubstorek arguments=1 locals=1 {\n"
        "    push.v argscope.0\n    push.i.e 2\n    sub.i.v\n    pop.v.v local.t\n    push.l.v t\n    ret.v\n"
        "}\n"
        "code vtl_Script_argless arguments=2 flags=4 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    set.v.v lt\n    bf no\n    push.i.e 1\n    conv.i.v\n    ret.v\n"
        "no:\n    push.i.e 0\n    conv.i.v\n    ret.v\n"
        "}\n"
        // (p.x = p.x + v; p.y = p.y + p.x; p.x = p.x * 2; p.y = p.y - 0.5, then p.x + p.y, over the
        // struct its first argument holds.)
        "code vtl_Script_bump arguments=2 flags=4 {\n"
        "    push.v argscope.0\n    push.v target.x\n    push.v argscope.1\n    add.v.v\n"
        "    push.v argscope.0\n    pop.v.v target.x\n"
        "    push.v argscope.0\n    push.v target.y\n    push.v argscope.0\n    push.v target.x\n    add.v.v\n"
        "    push.v argscope.0\n    pop.v.v target.y\n"
        "    push.v argscope.0\n    push.v target.x\n    push.i.e 2\n    mul.i.v\n    push.v argscope.0\n    pop.v.v target.x\n"
        "    push.v argscope.0\n    push.v target.y\n    push.d 0.5\n    conv.d.v\n    sub.v.v\n"
        "    push.v argscope.0\n    pop.v.v target.y\n"
        "    push.v argscope.0\n    push.v target.x\n    push.v argscope.0\n    push.v target.y\n    add.v.v\n    ret.v\n"
        "}\n"
        "code vtl_Script_fourmix arguments=4 flags=4 {\n"
        "    push.v argscope.0\n    push.v argscope.1\n    sub.v.v\n    push.v argscope.2\n    mul.v.v\n"
        "    push.v argscope.3\n    sub.v.v\n    ret.v\n"
        "}\n";
    const size_t scripts = text.find("scripts {\n");
    text.insert(scripts, callees);
    text.insert(text.find("scripts {\n") + 10,
                " fibrec vtl_Script_fibrec\n twoargs vtl_Script_twoargs\n strdepth vtl_Script_strdepth\n"
                " slotsum vtl_Script_slotsum\n zeroargs vtl_Script_zeroargs\n strlocal vtl_Script_strlocal\n"
                " keeparg vtl_Script_keeparg\n writesarg vtl_Script_writesarg\n nestederr vtl_Script_nestederr\n"
                " deep vtl_Script_deep\n deepstr vtl_Script_deepstr\n objlocal vtl_Script_objlocal\n"
                " join3 vtl_Script_join3\n tryret vtl_Script_tryret\n tryretlocal vtl_Script_tryretlocal\n"
                " shortnext vtl_Script_shortnext\n argsub vtl_Script_argsub\n argmulk vtl_Script_argmulk\n"
                " argmulstore vtl_Script_argmulstore\n argsubstorek vtl_Script_argsubstorek\n argless vtl_Script_argless\n"
                " echo vtl_Script_echo\n product vtl_Script_product\n twice vtl_Script_twice\n constret vtl_Script_constret\n"
                " storek vtl_Script_storek\n storelocal vtl_Script_storelocal\n storeoverstring vtl_Script_storeoverstring\n"
                " sum3 vtl_Script_sum3\n sum3k vtl_Script_sum3k\n sum3local vtl_Script_sum3local\n"
                " fourmix vtl_Script_fourmix\n bump vtl_Script_bump\n");
    return text;
}

TEST(RegisterLoop, EveryCaseGivesWhatTheHandlersGiveFromEveryPumpTurn) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegisterLoopCounts before = ExpectRegisterLoopOutcome(package, c.name, c.outcome);
        const RegisterLoopCounts after = VM_RegisterLoopCounts();
        // (Three fast runs from the pump turns; the handler runs do not enter the loop.)
        if (c.slowPaths >= 0) {
            EXPECT_LE(after.slowPaths - before.slowPaths, static_cast<uint64_t>(3 * c.slowPaths));
        }
    }
}

// The loop's count step, the remainder compared with a constant and `s += i * 2` are each one op
// of their own.
TEST(RegisterLoop, ACountStepARemainderComparedAndAnOperationOfAProductAreOneOpEach) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // (Each count step's kind by its operation and by its comparison's right operand, a constant or not.)
    const std::tuple<const char*, const char*, uint8_t> counts[] = {
        {"count", "number 783", REG_LOOP_COUNT_ADD_BOUND_K},
        {"count_down", "number 165", REG_LOOP_COUNT_SUB},
        {"count_down_to_constant", "number 165", REG_LOOP_COUNT_SUB_BOUND_K},
        {"count_to_local", "number 28", REG_LOOP_COUNT_ADD}};
    for (const auto& [name, outcome, kind] : counts) {
        SCOPED_TRACE(name);
        // (A code gets its program as it is first prepared to run.)
        EXPECT_EQ(ScriptOutcome(package, name), outcome);
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        ASSERT_NE(program, nullptr);
        std::vector<uint8_t> kinds;
        for (const RegisterLoopOp& op : program->ops) kinds.push_back(op.kind);
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end());
        if (std::string(name) == "count") {
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), REG_LOOP_MOD_COMPARE), kinds.end());
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), REG_LOOP_MOVE_OPERATE), kinds.end());
        }
    }
}

// A call whose arguments the ops right before it move in runs with them as one op, in the
// caller's program and in a callee's calling itself; an error in the innermost of such calls
// leaves nothing held.
TEST(RegisterLoop, TheMovesOfACallsArgumentsRunWithItAndItsErrorLeavesNothingHeld) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "plain_slot_calls"), "number 95");
    const InterpreterState before = CaptureInterpreterState();
    EXPECT_EQ(ScriptOutcome(package, "nested_plain_error").rfind("error: ", 0), 0u);
    EXPECT_EQ(CaptureInterpreterState(), before);
    // (Calls whose moved values are not all numbers: each ran first, by the outcomes' test too.)
    for (const char* name : {"moved_string_first", "moved_strings_joined", "moved_unset_middle", "moved_int64_last",
                             "moved_bool_middle"})
        ScriptOutcome(package, name);
    for (const char* name : {"plain_slot_calls", "nestederr", "moved_string_first", "moved_strings_joined", "moved_unset_middle",
                             "moved_int64_last", "moved_bool_middle"}) {
        SCOPED_TRACE(name);
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        ASSERT_NE(program, nullptr);
        const auto fused = std::count_if(program->ops.begin(), program->ops.end(),
                                         [](const RegisterLoopOp& op) { return op.kind == REG_LOOP_CALL_ARGUMENTS; });
        EXPECT_EQ(fused, 1);
    }
}

// An add, sub or mul into the only argument of the call right after it runs with the call as one
// op (fib's n - 1 and n - 2; a product of locals), which makes the call of a number. Where the
// operation cannot be taken (a join of strings) the call runs as its own op, with the handlers'
// outcome (the cases' test).
TEST(RegisterLoop, AnOperationIntoACallsOnlyArgumentRunsWithTheCall) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "fib"), "number 610");
    EXPECT_EQ(ScriptOutcome(package, "operated_arguments"), "number 44");
    const auto kinds = [&](const char* name) {
        std::vector<uint8_t> found;
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        EXPECT_NE(program, nullptr) << name;
        if (program == nullptr) return found;
        for (const RegisterLoopOp& op : program->ops)
            if (op.kind >= REG_LOOP_ADD_CALL && op.kind <= REG_LOOP_MUL_CALL_K) found.push_back(op.kind);
        return found;
    };
    EXPECT_EQ(kinds("fibrec"), (std::vector<uint8_t>{REG_LOOP_SUB_CALL_K, REG_LOOP_SUB_CALL_K}));
    EXPECT_EQ(kinds("operated_arguments"), (std::vector<uint8_t>{REG_LOOP_MUL_CALL, REG_LOOP_ADD_CALL}));
}

// A member of the struct a local or an argument holds, updated in place by an add, a sub or a mul,
// is one op of the loop's own; its struct's member found again where the struct is another (another
// map), and the instructions' way where the member is gone, holds no number or there is no struct
// (the cases' test gives the handlers' outcome for each).
TEST(RegisterLoop, AMemberUpdatedInPlaceIsOneOpOfTheLoop) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "member_shapes"), "number 118");
    EXPECT_EQ(ScriptOutcome(package, "member_local"), "number -8");
    const auto kinds = [&](const char* name) {
        std::vector<uint8_t> found;
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        EXPECT_NE(program, nullptr) << name;
        if (program == nullptr) return found;
        for (const RegisterLoopOp& op : program->ops)
            if (op.kind >= REG_LOOP_MEMBER_ADD && op.kind <= REG_LOOP_MEMBER_MUL)
                found.push_back(static_cast<uint8_t>(op.kind | (op.sub & REG_LOOP_RIGHT_MEMBER)));
        return found;
    };
    EXPECT_EQ(kinds("bump"), (std::vector<uint8_t>{REG_LOOP_MEMBER_ADD, REG_LOOP_MEMBER_ADD | REG_LOOP_RIGHT_MEMBER,
                                                   REG_LOOP_MEMBER_MUL, REG_LOOP_MEMBER_SUB}));
    EXPECT_EQ(kinds("member_local"), (std::vector<uint8_t>{REG_LOOP_MEMBER_SUB, REG_LOOP_MEMBER_MUL | REG_LOOP_RIGHT_MEMBER}));
    // (bump's first op found its member in the last call's struct: its cache holds b's map's entries.)
    const RegisterLoopProgram* bump = package.ScriptCode("bump")->m_bytecode->m_registerProgram;
    ASSERT_NE(bump, nullptr);
    ASSERT_FALSE(bump->members.empty());
    EXPECT_NE(bump->members[0].left.entries, nullptr);
}

// A call whose arguments, all numbers, the ops before it move in enters its callee's first op,
// where that reads only arguments (and a constant), at the form that takes them without a test of
// their kinds (a store's where the call pushed the callee's locals); a remainder keeps its own, and
// so does an op that reads a local or a temporary.
TEST(RegisterLoop, ACallOfNumbersEntersAFirstOpOfArgumentsAtItsFormThatTakesThem) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "first_ops_of_arguments"), "number 10581");
    const RegisterLoopProgram* caller = package.ScriptCode("first_ops_of_arguments")->m_bytecode->m_registerProgram;
    ASSERT_NE(caller, nullptr);
    std::vector<uint8_t> firstKinds;
    for (const RegisterCallSite& site : caller->calls) {
        if (site.program == nullptr) continue;
        firstKinds.push_back(site.firstKind);
        EXPECT_EQ(site.firstKind, RegisterArgumentsTakenKind(*site.program->firstOp, site.way == VM_QUICK_CALL_SLOT_LOCALS));
    }
    const auto taken = [](RegisterLoopKind kind) {
        return static_cast<uint8_t>(REG_LOOP_KIND_COUNT + (kind - REG_LOOP_ADD));
    };
    EXPECT_EQ(firstKinds, (std::vector<uint8_t>{taken(REG_LOOP_SUB), taken(REG_LOOP_MUL_K), taken(REG_LOOP_MUL_STORE),
                                                taken(REG_LOOP_SUB_STORE_K), taken(REG_LOOP_COMPARE_BRANCH)}));

    RegisterLoopOp first{};
    first.kind = REG_LOOP_MOD_K;
    first.aKind = REG_LOOP_PLACE_ARGUMENT;
    first.sub = REG_LOOP_READS_ARGUMENT;
    EXPECT_EQ(RegisterArgumentsTakenKind(first, true), REG_LOOP_MOD_K);
    first.kind = REG_LOOP_ADD;
    first.bKind = REG_LOOP_PLACE_LOCAL;
    EXPECT_EQ(RegisterArgumentsTakenKind(first, true), REG_LOOP_ADD);
    first.bKind = REG_LOOP_PLACE_ARGUMENT;
    EXPECT_EQ(RegisterArgumentsTakenKind(first, false), taken(REG_LOOP_ADD));
    // (A store's form only where the call pushed the callee's locals.)
    first.kind = REG_LOOP_SUB_STORE;
    EXPECT_EQ(RegisterArgumentsTakenKind(first, false), REG_LOOP_SUB_STORE);
    EXPECT_EQ(RegisterArgumentsTakenKind(first, true), taken(REG_LOOP_SUB_STORE));
    first.kind = REG_LOOP_ADD_K;
    first.aKind = REG_LOOP_PLACE_TEMP;
    EXPECT_EQ(RegisterArgumentsTakenKind(first, true), REG_LOOP_ADD_K);
}

// An operation into the stack's only item and its "ret" are one op, in callees with and without
// locals; the fused call's moves name their values by place.
TEST(RegisterLoop, AnOperationReturnedIsOneOpWithItsReturn) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "plain_slot_calls"), "number 95");
    EXPECT_EQ(ScriptOutcome(package, "result_over_number"), "number 7");
    EXPECT_EQ(ScriptOutcome(package, "product_returned"), "number 30");
    // (Each operation by its own kind: a sub, an add, a mul.)
    const std::pair<const char*, uint8_t> callees[] = {{"slotsum", REG_LOOP_OPERATE_RETURN_SUB},
                                                       {"twoargs", REG_LOOP_OPERATE_RETURN},
                                                       {"product", REG_LOOP_OPERATE_RETURN_MUL}};
    for (const auto& [name, kind] : callees) {
        SCOPED_TRACE(name);
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        ASSERT_NE(program, nullptr);
        const auto fused = std::count_if(program->ops.begin(), program->ops.end(),
                                         [kind = kind](const RegisterLoopOp& op) { return op.kind == kind; });
        EXPECT_EQ(fused, 1);
    }
    const RegisterLoopProgram* caller = package.ScriptCode("plain_slot_calls")->m_bytecode->m_registerProgram;
    ASSERT_NE(caller, nullptr);
    const auto head = std::find_if(caller->ops.begin(), caller->ops.end(),
                                   [](const RegisterLoopOp& op) { return op.kind == REG_LOOP_CALL_ARGUMENTS; });
    ASSERT_NE(head, caller->ops.end());
    EXPECT_EQ(head->target, 3);
    // (2, i and s: a constant, then two locals.)
    EXPECT_EQ(head[0].bKind, REG_LOOP_PLACE_CONSTANT);
    EXPECT_EQ(head[1].bKind, REG_LOOP_PLACE_LOCAL);
    EXPECT_EQ(head[2].bKind, REG_LOOP_PLACE_LOCAL);
    // The call's result stored into s is the op after the call, marked as the stack's top's
    // store, which the return makes.
    const RegisterLoopOp* call = &*head + head->target;
    ASSERT_EQ(call[1].kind, REG_STORE);
    EXPECT_EQ(call[1].sub, REG_LOOP_STORES_TOP);
    EXPECT_EQ(call[1].a, call[1].depth);
}

// An operation stored into a local, or into a temporary, and the operation returned after it that
// reads that local or temporary are one op, whose form that takes its arguments a call of numbers
// enters where the return's other operand is an argument or a constant; the op returned keeps its
// own kind.
TEST(RegisterLoop, AnOperationAndTheOperationReturnedOfItsResultAreOneOp) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "plain_slot_calls"), "number 95");
    EXPECT_EQ(ScriptOutcome(package, "stored_returned"), "number -191");
    EXPECT_EQ(ScriptOutcome(package, "temp_returned"), "number -86940");
    const std::pair<const char*, uint8_t> callees[] = {{"slotsum", REG_LOOP_ADD_STORE_RETURN},
                                                       {"storek", REG_LOOP_SUB_STORE_RETURN},
                                                       {"storelocal", REG_LOOP_ADD_STORE_RETURN},
                                                       {"storeoverstring", REG_LOOP_ADD_STORE_RETURN},
                                                       {"sum3", REG_LOOP_ADD_TEMP_RETURN},
                                                       {"sum3k", REG_LOOP_MUL_TEMP_RETURN},
                                                       {"sum3local", REG_LOOP_SUB_TEMP_RETURN}};
    for (const auto& [name, kind] : callees) {
        SCOPED_TRACE(name);
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        ASSERT_NE(program, nullptr);
        const auto fused = std::find_if(program->ops.begin(), program->ops.end(),
                                        [kind = kind](const RegisterLoopOp& op) { return op.kind == kind; });
        ASSERT_NE(fused, program->ops.end());
        ASSERT_NE(fused + 1, program->ops.end());
        EXPECT_TRUE(fused[1].kind == REG_LOOP_OPERATE_RETURN || fused[1].kind == REG_LOOP_OPERATE_RETURN_SUB ||
                    fused[1].kind == REG_LOOP_OPERATE_RETURN_MUL);
    }
    // (The sites' kinds, in the order of the calls: slotsum's; storek's, storelocal's and
    // storeoverstring's, whose first ops are a store's of an argument and of a string.)
    std::vector<uint8_t> firstKinds;
    // (And sum3's and sum3k's; sum3local's first op is a store's.)
    for (const char* caller : {"plain_slot_calls", "stored_returned", "temp_returned"}) {
        for (const RegisterCallSite& site : package.ScriptCode(caller)->m_bytecode->m_registerProgram->calls) {
            const uint8_t kind = site.program != nullptr ? site.program->firstOp->kind : 0;
            if ((kind < REG_LOOP_ADD_STORE_RETURN || kind > REG_LOOP_MUL_STORE_RETURN) &&
                (kind < REG_LOOP_ADD_TEMP_RETURN || kind > REG_LOOP_MUL_TEMP_RETURN))
                continue;
            firstKinds.push_back(site.firstKind);
        }
    }
    EXPECT_EQ(firstKinds, (std::vector<uint8_t>{REG_LOOP_STORE_RETURN_TAKEN, REG_LOOP_STORE_RETURN_TAKEN + 1,
                                                REG_LOOP_TEMP_RETURN_TAKEN, REG_LOOP_TEMP_RETURN_TAKEN + 2}));

    // (Refused: a return of a local's operation; a store where the call pushes no locals.)
    std::vector<RegisterLoopOp> ops(2);
    ops[0].kind = REG_LOOP_ADD_STORE_RETURN;
    ops[0].aKind = REG_LOOP_PLACE_ARGUMENT;
    ops[0].bKind = REG_LOOP_PLACE_CONSTANT;
    ops[0].sub = REG_LOOP_READS_ARGUMENT;
    ops[1].kind = REG_LOOP_OPERATE_RETURN_SUB;
    ops[1].aKind = REG_LOOP_PLACE_LOCAL;
    ops[1].bKind = REG_LOOP_PLACE_ARGUMENT;
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], true), REG_LOOP_STORE_RETURN_TAKEN);
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], false), REG_LOOP_ADD_STORE_RETURN);
    ops[1].bKind = REG_LOOP_PLACE_LOCAL;
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], true), REG_LOOP_ADD_STORE_RETURN);
    ops[1].bKind = REG_LOOP_PLACE_CONSTANT;
    ops[0].bKind = REG_LOOP_PLACE_TEMP;
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], true), REG_LOOP_ADD_STORE_RETURN);
    // (An operation into a temporary's form needs no locals pushed.)
    ops[0].kind = REG_LOOP_SUB_TEMP_RETURN;
    ops[0].bKind = REG_LOOP_PLACE_ARGUMENT;
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], false), REG_LOOP_TEMP_RETURN_TAKEN + 1);
    ops[1].bKind = REG_LOOP_PLACE_TEMP;
    EXPECT_EQ(RegisterArgumentsTakenKind(ops[0], false), REG_LOOP_SUB_TEMP_RETURN);
}

// The table's entry `callee` names the code of the script `as`.
void NameCalleeAs(const char* as) {
    const CScript* other = Script_GetScript(Script_Find(as));
    auto* script = new CScript(other->m_name);
    script->m_codeId = other->m_codeId;
    script->m_code = new CCode(other->m_codeId, 0);
    Script_SetEntry(Script_Find("callee"), script, "callee");
}

// A call op finds out its callee once and again after anything that may change it, for a callee of
// no locals (a short call) and one with a local (a slot call with locals): the callee's pre-decoded
// arrays going, the table naming a script of the other way (no locals, a local), the callee's code
// with no program of its own (prepared while the form was off: the fast loop runs it). Each change
// comes after the loop's runs that made the call, and the run after it is the handlers'.
TEST(RegisterLoop, ACallOpFindsItsCalleeAgainAfterItChanges) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    struct Change {
        const char* name;
        void (*apply)(LoadedPackage& package);
        const char* expected;
    };
    const Change changes[] = {
        {"the callee's pre-decoded arrays go",
         [](LoadedPackage& package) { package.ScriptCode("callee")->m_bytecode->ReleasePredecoded(); }, "number 4"},
        {"the table names a script of no locals", [](LoadedPackage&) { NameCalleeAs("short"); }, "number 3"},
        {"the table names a script with a local", [](LoadedPackage&) { NameCalleeAs("slot"); }, "number 2"},
        {"the callee's code has no program",
         [](LoadedPackage& package) {
             VMBuffer* buffer = package.ScriptCode("callee")->m_bytecode;
             buffer->ReleasePredecoded();
             VM_SetRegisterForm(false);
             EXPECT_TRUE(VM_PrepareCode(buffer, 0));
             VM_SetRegisterForm(true);
             EXPECT_EQ(buffer->m_registerProgram, nullptr);
         },
         "number 4"},
    };
    const char* const callees[] = {
        "arguments=1 flags=4 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n ret.v\n}\n",
        "arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 1\n sub.i.v\n pop.v.v local.t\n push.l.v t\n ret.v\n}\n",
    };
    for (const char* callee : callees) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + ", " + callee);
            LoadedPackage package(
                std::string("code vtl_Script_callee ") + callee +
                "code vtl_Script_short arguments=1 flags=4 {\n push.v argscope.0\n push.i.e 2\n sub.i.v\n ret.v\n}\n"
                "code vtl_Script_slot arguments=1 locals=1 {\n push.v argscope.0\n push.i.e 3\n sub.i.v\n"
                " pop.v.v local.t\n push.l.v t\n ret.v\n}\n"
                "code vtl_Script_main locals=1 {\n" + PushNumber(5) + " pop.v.v local.m\n push.l.v m\n call callee 1\n"
                " ret.v\n}\n" +
                "scripts {\n callee vtl_Script_callee\n short vtl_Script_short\n slot vtl_Script_slot\n"
                " main vtl_Script_main\n}\n");
            ASSERT_TRUE(package.Loaded()) << package.Errors();
            package.ScriptCode("callee");
            const InterpreterState before = CaptureInterpreterState();
            // (The first run prepares the callee, the second's call finds it out.)
            for (int run = 0; run < 2; ++run) EXPECT_EQ(FastOutcome(package, "main"), "number 4");
            ASSERT_NE(package.ScriptCode("main")->m_bytecode->m_registerProgram, nullptr);
            const RegisterLoopCounts ran = VM_RegisterLoopCounts();
            change.apply(package);
            EXPECT_EQ(FastOutcome(package, "main"), change.expected);
            EXPECT_EQ(FastOutcome(package, "main"), change.expected);
            EXPECT_GT(VM_RegisterLoopCounts().entries, ran.entries) << "the register loop ran the caller";
            EXPECT_EQ(CaptureInterpreterState(), before);
        }
    }
}

// The form off builds no program: the fast loop runs every code as it stands.
TEST(RegisterLoop, TheSwitchOffBuildsNoProgram) {
    RegisterTestBuiltins();
    const bool was = VM_RegisterFormOn();
    VM_SetRegisterForm(false);
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const RegisterLoopCounts before = VM_RegisterLoopCounts();
    EXPECT_EQ(FastOutcome(package, "sum"), "number 4950");
    EXPECT_EQ(package.ScriptCode("sum")->m_bytecode->m_registerProgram, nullptr);
    EXPECT_EQ(VM_RegisterLoopCounts().entries, before.entries);
    VM_SetRegisterForm(was);
}

int g_pauses = 0;
bool CountPause() {
    ++g_pauses;
    return false;
}

// A breakpoint armed on an instruction that an op takes as its operand, after the program is
// built: the program is built again with the breakpoint's word read raw (a handler op), so the
// breakpoint is hit at every turn of the loop; taken out, the op is whole again.
TEST(RegisterLoop, ABreakpointSetWhileAProgramExistsIsHit) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    EXPECT_EQ(ScriptOutcome(package, "sum"), "number 4950");
    VMBuffer* buffer = package.ScriptCode("sum")->m_bytecode;
    ASSERT_NE(buffer->m_registerProgram, nullptr);
    // "push.l.v s" of the loop's body, at 56 (the second operand of "add.v.v").
    uint8_t* address = buffer->m_data + 56;
    ASSERT_EQ(VM_OpcodeByte(VM_ReadWord(address)), OP_PUSH_LOCAL);
    BreakpointDebugger hooks{nullptr, CountPause, nullptr};
    const BreakpointDebugger* saved = ScriptHooks_Get().breakpoints;
    ScriptHooks_SetBreakpointDebugger(&hooks);
    VM_SetDebugInterface(true);
    ASSERT_TRUE(Breakpoint_Set(address, 0, nullptr));
    Breakpoints_Arm();
    g_pauses = 0;
    EXPECT_EQ(ScriptOutcome(package, "sum"), "number 4950");
    EXPECT_EQ(g_pauses, 100);
    Breakpoint_Remove(address);
    g_pauses = 0;
    EXPECT_EQ(ScriptOutcome(package, "sum"), "number 4950");
    EXPECT_EQ(g_pauses, 0);
    VM_SetDebugInterface(false);
    ScriptHooks_SetBreakpointDebugger(saved);
}

} // namespace
} // namespace register_loop_test
