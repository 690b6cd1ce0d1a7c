#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "script/builtins/builtin_functions.h"
#include "script/builtins/runtime_registrars.h"
#include "script/calls/code_entry.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/fallback_count.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"
#include "support/vm_fixture.h"

// Codes with instructions that the register loop runs by their own fast forms on the real stack
// (element reads and writes, members of a local's struct read and written, string joins, numbers
// converted into an int32 index): each runs with the register form on, and its outcome (result or
// error; branches counted and pumps, from every pump turn) is checked to be the word-by-word
// loop's; the code is checked to have a program that the loop ran, and the misses (an index out
// of range, a string where a number was, a number where a string was, an element or member
// holding a reference, a member the struct lacks, a local holding no array or struct) to give the
// handlers' outcome. The loops' chains of steps of slots run from the register loop's marks, a
// fill that grows its array among them (a first write past the end leaving a gap: the handler's);
// loops of string appends and of string_length calls on a local run whole in the register loop,
// by its ops for them.

// (A namespace of its own: the unity build joins this file with others that name their helpers alike.)
namespace register_forms_test {
namespace {

struct Case {
    std::string name;
    std::string source; // the code's body
    const char* outcome; // null: an error
};

// a = [5, 7, 9] by writes of constant indexes (the last two past the end: appended), then
// `middle`, then a[0] + a[k] * 10 with k = `index`, read as `k + 0` converted into an int32 (no
// local's index step); that is the outcome.
std::string Elements(const std::string& index, const std::string& middle = "") {
    return "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n"
           "    push.i.e 5\n    conv.i.v\n    push.i.e 0\n    pop.v.v local.a index\n"
           "    push.i.e 7\n    conv.i.v\n    push.i.e 1\n    pop.v.v local.a index\n"
           "    push.i.e 9\n    conv.i.v\n    push.i.e 2\n    pop.v.v local.a index\n" + middle +
           "    " + index + "\n    pop.v.v local.k\n"
           "    push.i.e 0\n    push.v local.a index\n"
           "    push.l.v k\n    push.i.e 0\n    add.i.v\n    conv.v.i\n    push.v local.a index\n"
           "    push.i.e 10\n    mul.i.v\n    add.v.v\n    ret.v\n";
}

// t = t + "ab" joined into another local (u) and moved back, `count` times; the outcome is t.
std::string Joins(const std::string& first, int count) {
    return first + "    pop.v.v local.t\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.k\n"
           "top:\n    push.l.v k\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v t\n    push.s \"ab\"\n    add.s.v\n    pop.v.v local.u\n"
           "    push.l.v u\n    pop.v.v local.t\n"
           "    push.l.v k\n    push.i.e 1\n    add.i.v\n    pop.v.v local.k\n    b top\n"
           "done:\n    push.l.v t\n    ret.v\n";
}

// p = {x: 3, y: 4} (`y` as given), then `middle`, then p.x * 10 + p.y read member by member, each
// read one op with the push of p; that is the outcome.
std::string Members(const std::string& y, const std::string& middle = "") {
    return "    " + y + "\n    push.s \"y\"\n    conv.s.v\n    push.i.e 3\n    conv.i.v\n"
           "    push.s \"x\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local.p\n" + middle +
           "    push.l.v p\n    push.v target.x\n    push.i.e 10\n    mul.i.v\n"
           "    push.l.v p\n    push.v target.y\n    add.v.v\n    ret.v\n";
}

// a = [0, 1, ... size - 1] (its last element written first, then the rest in range by a loop of
// element writes from a local), `middle`, then s = the sum of a[0] ... a[count - 1] by a loop of
// element reads into s; that is the outcome. Both loops are chains of steps of slots.
std::string ElementLoops(int size, int count, const std::string& middle = "") {
    const std::string last = std::to_string(size - 1);
    return "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n"
           "    push.i.e " + last + "\n    conv.i.v\n    push.i.e " + last + "\n    pop.v.v local.a index\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "fill:\n    push.l.v i\n    push.i.e " + last + "\n    set.i.v lt\n    bf filled\n"
           "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
           "filled:\n" + middle +
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "sum:\n    push.l.v i\n    push.i.e " + std::to_string(count) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b sum\n"
           "done:\n    push.l.v s\n    ret.v\n";
}

// ElementLoops(4, 4) then, `rounds` times, a[i] += i for i in 0 ... 3 (the index copied, the
// element read with one copy and written with the other), `middle` before the updates; the
// outcome is the sum of the elements after.
std::string ElementUpdates(int rounds, const std::string& middle = "") {
    std::string updates = middle +
                          "    push.i.e 0\n    conv.i.v\n    pop.v.v local.r\n"
                          "rounds:\n    push.l.v r\n    push.i.e " + std::to_string(rounds) + "\n    set.i.v lt\n    bf summing\n"
                          "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
                          "update:\n    push.l.v i\n    push.i.e 4\n    set.i.v lt\n    bf updated\n"
                          "    push.l.v i\n    conv.v.i\n    dup.i 0\n    push.v local.a index\n    push.l.v i\n"
                          "    add.v.v\n    pop.i.v local.a index\n"
                          "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b update\n"
                          "updated:\n    push.l.v r\n    push.i.e 1\n    add.i.v\n    pop.v.v local.r\n    b rounds\n"
                          "summing:\n";
    return ElementLoops(4, 4, updates);
}

// p = {x: 0, y: `y`}, `middle`, then `rounds` times p.x = p.x + 1; p.y = p.y + p.x (member
// updates, a chain of steps of slots); the outcome is p.y.
std::string MemberUpdates(const std::string& y, int rounds, const std::string& middle = "") {
    return "    " + y + "\n    push.s \"y\"\n    conv.s.v\n    push.i.e 0\n    conv.i.v\n"
           "    push.s \"x\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local.p\n" + middle +
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
           "top:\n    push.l.v i\n    push.i.e " + std::to_string(rounds) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"
           "    push.l.v p\n    push.v target.y\n    push.l.v p\n    push.v target.x\n    add.v.v\n"
           "    push.l.v p\n    pop.v.v target.y\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
           "done:\n    push.l.v p\n    push.v target.y\n    ret.v\n";
}

// a = [] filled by a[i] = i for i in `start` ... size - 1 (appends: the array grows as its room
// runs out; a first write past the end leaves a gap its handler fills), then s = the sum of
// a[start] ... a[size - 1]; that is the outcome. Both loops are chains of steps of slots.
std::string FillLoops(int size, int start = 0) {
    const std::string first = "    push.i.e " + std::to_string(start) + "\n    conv.i.v\n    pop.v.v local.i\n";
    return "    call @@NewVTLArray@@ 0\n    pop.v.v local.a\n" + first +
           "fill:\n    push.l.v i\n    push.i.e " + std::to_string(size) + "\n    set.i.v lt\n    bf filled\n"
           "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b fill\n"
           "filled:\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" + first +
           "sum:\n    push.l.v i\n    push.i.e " + std::to_string(size) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v s\n    push.l.v i\n    conv.v.i\n    push.v local.a index\n    add.v.v\n    pop.v.v local.s\n"
           "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b sum\n"
           "done:\n    push.l.v s\n    ret.v\n";
}

// t = `first`, `before` (t's other holders made there), then `count` times t = t + "ab" (a string
// append) and n = n + 2 (in a chain of steps of slots with the loop's count and test), `middle`
// after them; the outcome is what `result` pushes (t by default).
std::string Appends(const std::string& first, int count, const std::string& middle = "",
                    const std::string& before = "", const std::string& result = "    push.l.v t\n") {
    return first + "    pop.v.v local.t\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.k\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.n\n" + before +
           "top:\n    push.l.v k\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v t\n    push.s \"ab\"\n    add.s.v\n    pop.v.v local.t\n"
           "    push.l.v n\n    push.i.e 2\n    add.i.v\n    pop.v.v local.n\n" + middle +
           "    push.l.v k\n    push.i.e 1\n    add.i.v\n    pop.v.v local.k\n    b top\n"
           "done:\n" + result + "    ret.v\n";
}

// The strings program's round: t = t + "ab", then string_length(t) compared with `limit` and, at
// or past it, added to n and t emptied; `count` rounds; the outcome is n + string_length(t).
std::string LengthRounds(const std::string& first, int count, int limit, const std::string& middle = "") {
    return first + "    pop.v.v local.t\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.k\n"
           "    push.i.e 0\n    conv.i.v\n    pop.v.v local.n\n"
           "top:\n    push.l.v k\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf done\n"
           "    push.l.v t\n    push.s \"ab\"\n    add.s.v\n    pop.v.v local.t\n" + middle +
           "    push.l.v t\n    call string_length 1\n    push.i.e " + std::to_string(limit) + "\n    set.i.v ge\n    bf next\n"
           "    push.l.v n\n    push.l.v t\n    call string_length 1\n    add.v.v\n    pop.v.v local.n\n"
           "    push.s \"\"\n    conv.s.v\n    pop.v.v local.t\n"
           "next:\n    push.l.v k\n    push.i.e 1\n    add.i.v\n    pop.v.v local.k\n    b top\n"
           "done:\n    push.l.v n\n    push.l.v t\n    call string_length 1\n    add.v.v\n    ret.v\n";
}

std::vector<Case> Cases() {
    const std::string text = "    push.s \"x\"\n    conv.s.v\n";
    const std::string two = "push.i.e 2\n    conv.i.v";
    return {
        {"elements", Elements(two), "number 95"},
        // A fraction index, read as its whole part.
        {"element_fraction", Elements("push.d 1.75\n    conv.d.v"), "number 75"},
        // A read past the end and before the start: the read's handler raises.
        {"element_out_of_range", Elements("push.i.e 3\n    conv.i.v"), nullptr},
        {"element_negative", Elements("push.i.e -1\n    conv.i.v"), nullptr},
        // An element holding a string (a reference: the read's handler), then multiplied: its error.
        {"element_string", Elements(two, text + "    push.i.e 2\n    pop.v.v local.a index\n"), nullptr},
        // A write past the next element: the write's handler fills the gap.
        {"element_gap", Elements(two, "    push.i.e 1\n    conv.i.v\n    push.i.e 6\n    pop.v.v local.a index\n"),
         "number 95"},
        // The local holding a number, not an array: the element read's handler.
        {"element_of_number",
         "    push.i.e 4\n    conv.i.v\n    pop.v.v local.a\n    push.i.e 0\n    push.v local.a index\n    ret.v\n",
         nullptr},
        // An index converted from a string: the conversion's handler raises.
        {"index_string", Elements("push.s \"x\"\n    conv.s.v"), nullptr},
        {"members", Members("push.i.e 4\n    conv.i.v"), "number 34"},
        // Written from a local by one op with the push of p, in a loop of writes and reads.
        {"member_writes",
         Members("push.i.e 4\n    conv.i.v",
                 "    push.i.e 0\n    conv.i.v\n    pop.v.v local.k\n"
                 "top:\n    push.l.v k\n    push.i.e 5\n    set.i.v lt\n    bf done\n"
                 "    push.l.v k\n    push.l.v p\n    pop.v.v target.x\n"
                 "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    pop.v.v local.k\n    b top\n"
                 "done:\n"),
         "number 44"},
        // A member holding a string (a reference: the read's handler), then added to a number: its error.
        {"member_string", Members("push.s \"four\"\n    conv.s.v"), nullptr},
        // A member the struct lacks: the read's handler raises.
        {"member_undefined", Members("push.i.e 4\n    conv.i.v", "    push.l.v p\n    push.v target.z\n    popz.v\n"), nullptr},
        // A string written into a member (the write's handler), read back and added: its error.
        {"member_string_written", Members("push.i.e 4\n    conv.i.v", text + "    push.l.v p\n    pop.v.v target.y\n"),
         nullptr},
        // The local holding a number, not a struct: the read's handler raises.
        {"member_of_number", "    push.i.e 4\n    conv.i.v\n    pop.v.v local.p\n    push.l.v p\n    push.v target.x\n    ret.v\n",
         nullptr},
        {"element_loops", ElementLoops(10, 10), "number 45"},
        // A read one past the end: the chain stops there, the read's handler raises.
        {"element_loop_past_end", ElementLoops(10, 11), nullptr},
        // An element holding a string: the chain stops there, the add's handler raises.
        {"element_loop_string", ElementLoops(10, 10, text + "    push.i.e 4\n    pop.v.v local.a index\n"), nullptr},
        // An element holding a fraction: taken as any number.
        {"element_loop_fraction",
         ElementLoops(10, 10, "    push.d 0.5\n    conv.d.v\n    push.i.e 4\n    pop.v.v local.a index\n"),
         "number 41.5"},
        // The array replaced by a number before the sum: its first read's handler raises.
        {"element_loop_of_number", ElementLoops(10, 10, "    push.i.e 4\n    conv.i.v\n    pop.v.v local.a\n"), nullptr},
        // Writes past the end in the fill (the chain stops at a write that grows the array).
        {"element_loop_grows", ElementLoops(4, 4, "    push.i.e 7\n    conv.i.v\n    pop.v.v local.i\n"
                                                  "grow:\n    push.l.v i\n    push.i.e 12\n    set.i.v lt\n    bf grown\n"
                                                  "    push.l.v i\n    push.l.v i\n    conv.v.i\n    pop.v.v local.a index\n"
                                                  "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b grow\n"
                                                  "grown:\n"),
         "number 6"},
        {"element_updates", ElementUpdates(5), "number 36"},
        // An element holding a string: the update stops there, the add's handler raises.
        {"element_update_string", ElementUpdates(3, text + "    push.i.e 2\n    pop.v.v local.a index\n"), nullptr},
        // The array replaced by a number: the update's read raises.
        {"element_update_of_number", ElementUpdates(3, "    push.i.e 4\n    conv.i.v\n    pop.v.v local.a\n"), nullptr},
        {"member_updates", MemberUpdates("push.i.e 4\n    conv.i.v", 20), "number 214"},
        {"member_update_fraction", MemberUpdates("push.d 0.25\n    conv.d.v", 3), "number 6.25"},
        // y holding a string: the chain stops at its update, the add's handler raises.
        {"member_update_string", MemberUpdates("push.s \"four\"\n    conv.s.v", 3), nullptr},
        // A member the struct lacks (z for y): the read's handler raises.
        {"member_update_missing",
         "    push.i.e 0\n    conv.i.v\n    push.s \"z\"\n    conv.s.v\n    push.i.e 0\n    conv.i.v\n"
         "    push.s \"x\"\n    conv.s.v\n    call @@NewObject@@ 4\n    pop.v.v local.p\n"
         "    push.i.e 0\n    conv.i.v\n    pop.v.v local.i\n"
         "top:\n    push.l.v i\n    push.i.e 3\n    set.i.v lt\n    bf done\n"
         "    push.l.v p\n    push.v target.x\n    push.i.e 1\n    add.i.v\n    push.l.v p\n    pop.v.v target.x\n"
         "    push.l.v p\n    push.v target.y\n    push.l.v p\n    push.v target.x\n    add.v.v\n"
         "    push.l.v p\n    pop.v.v target.y\n"
         "    push.l.v i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b top\n"
         "done:\n    push.l.v p\n    push.v target.x\n    ret.v\n",
         nullptr},
        // The local replaced by a number: the chain stops at the member's update, its read raises.
        {"member_update_of_number",
         MemberUpdates("push.i.e 4\n    conv.i.v", 3, "    push.i.e 4\n    conv.i.v\n    pop.v.v local.p\n"), nullptr},
        // Appends that grow the array from empty, its room running out again and again.
        {"element_fill_grows", FillLoops(40), "number 780"},
        // A first write past the end (a gap, its handler's), then appends.
        {"element_fill_gap", FillLoops(40, 3), "number 777"},
        {"joins", Joins(text, 20), "string xabababababababababababababababababababab"},
        // A number where the string was: the join's handler raises.
        {"join_number", Joins("    push.i.e 3\n    conv.i.v\n", 2), nullptr},
        // Strings compared (the comparison's handler) and chosen by it.
        {"compare_strings",
         text + "    pop.v.v local.t\n" + text + "    push.s \"y\"\n    add.s.v\n    pop.v.v local.u\n"
                "    push.l.v t\n    push.s \"y\"\n    add.s.v\n    push.l.v u\n    set.v.v eq\n    bf no\n"
                "    push.l.v u\n    ret.v\nno:\n    push.l.v t\n    ret.v\n",
         "string xy"},
    };
}

// Loops of string appends, and of string_length calls on the string a local holds: run whole by the
// register loop, its ops for them taking the plain rounds and the stack code the others.
std::vector<Case> AppendCases() {
    const std::string text = "    push.s \"x\"\n    conv.s.v\n";
    return {
        {"appends", Appends(text, 10), "string xabababababababababab"},
        // A number where the string was: the append's instructions run as they stand, the join's
        // handler raises.
        {"append_number", Appends("    push.i.e 3\n    conv.i.v\n", 2), nullptr},
        // The string replaced by a number after three appends: the next append's join raises.
        {"append_replaced",
         Appends(text, 6,
                 "    push.l.v k\n    push.i.e 2\n    set.i.v eq\n    bf keep\n"
                 "    push.i.e 5\n    conv.i.v\n    pop.v.v local.t\nkeep:\n"),
         nullptr},
        // The string compared after each append (the comparison's handler, between appends) and
        // emptied once it is "xababab": ten appends leave seven.
        {"append_reset",
         Appends(text, 10,
                 "    push.l.v t\n    push.s \"xababab\"\n    set.s.v eq\n    bf keep\n"
                 "    push.s \"\"\n    conv.s.v\n    pop.v.v local.t\nkeep:\n"),
         "string ababababababab"},
        // Held by another local before the appends: that one keeps the text it had.
        {"append_shared",
         Appends(text + "    push.s \"y\"\n    add.s.v\n", 3, "", "    push.l.v t\n    pop.v.v local.u\n",
                 "    push.l.v u\n    push.s \"|\"\n    add.s.v\n    push.l.v t\n    add.v.v\n"),
         "string xy|xyababab"},
        // Held by another local from the third round on, taken again each round: each append
        // leaves the other's text as it was.
        {"append_shared_each_round",
         Appends(text, 5,
                 "    push.l.v k\n    push.i.e 2\n    set.i.v ge\n    bf keep\n"
                 "    push.l.v t\n    pop.v.v local.u\nkeep:\n",
                 "", "    push.l.v u\n    push.s \"|\"\n    add.s.v\n    push.l.v t\n    add.v.v\n"),
         "string xababababab|xababababab"},
        // Held by an array's element before the appends: the element keeps its text.
        {"append_shared_array",
         Appends(text, 4, "", "    push.l.v t\n    push.i.e 0\n    pop.v.v local.a index\n",
                 "    push.i.e 0\n    push.v local.a index\n    push.l.v t\n    add.v.v\n"),
         "string xxabababab"},
        // The strings program's rounds: string_length(t) read after each append, t emptied at 6.
        {"lengths", LengthRounds(text, 20, 6), "number 41"},
        // Characters of more than one byte: string_length counts characters, not bytes.
        {"lengths_wide", LengthRounds("    push.s \"\xc3\xa9\xe2\x82\xac\"\n    conv.s.v\n", 9, 9), "number 20"},
        // Never at the limit, for twice the rounds (the slow paths a run do not grow with them).
        {"lengths_unreached", LengthRounds(text, 10, 1000), "number 21"},
        {"lengths_unreached_twice", LengthRounds(text, 20, 1000), "number 41"},
        {"appends_twice", Appends(text, 20), "string xabababababababababababababababababababab"},
        {"append_shared_each_round_twice",
         Appends(text, 10,
                 "    push.l.v k\n    push.i.e 2\n    set.i.v ge\n    bf keep\n"
                 "    push.l.v t\n    pop.v.v local.u\nkeep:\n",
                 "", "    push.l.v u\n    push.s \"|\"\n    add.s.v\n    push.l.v t\n    add.v.v\n"),
         "string xabababababababababab|xabababababababababab"},
        // A number where the string was, from the fourth round: the append's join raises.
        {"lengths_number",
         LengthRounds(text, 8, 6,
                      "    push.l.v k\n    push.i.e 3\n    set.i.v eq\n    bf keep\n"
                      "    push.i.e 5\n    conv.i.v\n    pop.v.v local.t\nkeep:\n"),
         nullptr},
    };
}

std::string PackageText(const std::vector<Case>& cases) {
    return ScriptsPackageText(cases, [](const Case& c) {
        return "code vtl_Script_" + c.name + " locals=5 {\n" + c.source + "}\n";
    });
}

TEST(RegisterForms, EveryCaseGivesWhatTheHandlersGiveFromEveryPumpTurn) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRegisterLoopOutcome(package, c.name, c.outcome);
    }
}

// The elements' reads, writes and conversions and the joins are the forms', not the general
// handlers': no instruction of a covered shape reaches its handler (the suite's loops count them).
TEST(RegisterForms, ElementsAndJoinsReachNoGeneralHandlerOfACoveredShape) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const char* name : {"elements", "element_fraction", "element_gap", "members", "member_writes", "joins",
                             "compare_strings"}) {
        SCOPED_TRACE(name);
        VM_ClearFallbacks();
        const RegisterLoopCounts before = VM_RegisterLoopCounts();
        EXPECT_NE(ScriptOutcome(package, name).rfind("error: ", 0), 0u);
        EXPECT_GT(VM_RegisterLoopCounts().entries, before.entries);
        EXPECT_EQ(g_VM.Fallbacks.total, 0u) << VM_FallbackReport();
    }
}

// The loops of element reads, writes (appends that grow the array among them) and updates run as
// chains of steps of slots from the register loop's marks, and the loops of member updates by the
// loop's own member ops, with no chain; their outcome the handlers' (above), none of their
// instructions reaching a general handler.
TEST(RegisterForms, ChainsOfStepsRunFromTheRegisterLoopAndReachNoGeneralHandler) {
    RegisterTestBuiltins();
    const RegisterFormOn on;
    const std::vector<Case> cases = Cases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const char* name : {"element_loops", "element_loop_fraction", "element_updates", "member_updates",
                             "member_update_fraction", "element_fill_grows"}) {
        SCOPED_TRACE(name);
        const bool members = std::string(name).rfind("member", 0) == 0;
        VM_ClearFallbacks();
        const RegisterLoopCounts before = VM_RegisterLoopCounts();
        EXPECT_NE(ScriptOutcome(package, name).rfind("error: ", 0), 0u);
        const RegisterLoopProgram* program = package.ScriptCode(name)->m_bytecode->m_registerProgram;
        ASSERT_NE(program, nullptr);
        EXPECT_GT(VM_RegisterLoopCounts().entries, before.entries);
        if (members) {
            EXPECT_EQ(VM_RegisterLoopCounts().chains, before.chains) << "the member ops ran the loop";
            EXPECT_EQ(program->members.size(), 2u);
        } else {
            EXPECT_GT(VM_RegisterLoopCounts().chains, before.chains) << "a chain ran from its mark";
        }
        EXPECT_EQ(g_VM.Fallbacks.total, 0u) << VM_FallbackReport();
    }
}

// The string appends' and string_length's loops: run whole by the register loop, their outcome
// the handlers' from every pump turn; the plain ones' instructions reach no general handler, and
// their rounds run by the ops (a few slow paths a run: the first append's, whose constant the
// push's handler makes, and the emptying's).
TEST(RegisterForms, StringAppendsAndLengthsRunInTheRegisterLoopWithTheHandlersOutcome) {
    RegisterTestBuiltins();
    int32_t index;
    if (!Function_Find("string_length", &index)) RegisterMathFunctions();
    const RegisterFormOn on;
    const std::vector<Case> cases = AppendCases();
    LoadedPackage package(PackageText(cases));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRegisterLoopOutcome(package, c.name, c.outcome);
    }
    for (const char* name : {"appends", "append_reset", "append_shared", "append_shared_each_round", "lengths",
                             "lengths_wide"}) {
        SCOPED_TRACE(name);
        VM_ClearFallbacks();
        const RegisterLoopCounts before = VM_RegisterLoopCounts();
        EXPECT_NE(ScriptOutcome(package, name).rfind("error: ", 0), 0u);
        EXPECT_EQ(g_VM.Fallbacks.total, 0u) << VM_FallbackReport();
        EXPECT_GT(VM_RegisterLoopCounts().entries, before.entries);
    }
    // Twice the rounds take no more slow paths: each round runs by the ops (the append, the
    // string_length call on the local, the store of the string into another local). (Each run
    // starts far from the branch that pumps the window's messages, which the handler takes.)
    for (const char* name : {"appends", "append_shared_each_round", "lengths_unreached"}) {
        SCOPED_TRACE(name);
        const auto slowPaths = [&package](const std::string& script) {
            g_VM.BranchCounter = 0x100;
            const uint64_t before = VM_RegisterLoopCounts().slowPaths;
            EXPECT_NE(ScriptOutcome(package, script.c_str()).rfind("error: ", 0), 0u);
            EXPECT_LT(g_VM.BranchCounter, 0xFFFu) << "a run reached the branch that pumps";
            return VM_RegisterLoopCounts().slowPaths - before;
        };
        EXPECT_EQ(slowPaths(std::string(name) + "_twice"), slowPaths(name));
    }
}

} // namespace
} // namespace register_forms_test
