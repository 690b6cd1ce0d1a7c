#include <gtest/gtest.h>

#include <string>

#include "packbuilder/source.h"

// The builder refuses, with the code entry and the source line, what the engine would otherwise
// refuse at load (a call of a name nothing answers to) or when the code first runs (a stack that
// runs short on some path), and warns of a built-in called with another argument count than its
// table's (the engine lets the routine judge); a code entry with checks=off is built as it
// stands, for packages damaged on purpose.

namespace {

// A source whose one code entry is `body` (lines of assembly), called by a script "main".
std::string OneCheckedEntry(const std::string& body, const std::string& settings = "") {
    return "code vtl_Script_main" + settings + " {\n" + body + "}\nscripts {\n main vtl_Script_main\n}\n";
}

struct CheckCase {
    const char* name;
    std::string source;
    std::string error;   // empty: the source builds
    std::string warning = ""; // the one warning expected, or none
};

} // namespace

TEST(BuildChecks, EachCheckRefusesItsCaseWithTheEntryAndLine) {
    const std::string printOne = " push.i 1\n conv.i.v\n call show_debug_message 1\n popz.v\n";
    const CheckCase cases[] = {
        // Names.
        {"known built-in", OneCheckedEntry(printOne + " exit\n"), ""},
        {"unknown name", OneCheckedEntry(printOne + " call show_debug_mesage 0\n popz.v\n exit\n"),
         "source: code vtl_Script_main: line 6: unknown function show_debug_mesage (no script, extension "
         "function or built-in of that name)"},
        {"a script by its name", OneCheckedEntry(" call main 0\n popz.v\n exit\n"), ""},
        {"a script's code entry is not a name the load finds", OneCheckedEntry(" call vtl_Script_main 0\n popz.v\n exit\n"),
         "source: code vtl_Script_main: line 2: unknown function vtl_Script_main"},
        {"an extension function",
         "extension \"ext\" {\n file \"ext.so\"\n function \"ext_ping\"\n}\n" +
             OneCheckedEntry(" call ext_ping 0\n popz.v\n exit\n"),
         ""},
        {"a newer-format built-in in an older package",
         "gen8 {\n format 1\n}\n" + OneCheckedEntry(" push.i 0\n conv.i.v\n call sprite_get_speed 1\n popz.v\n exit\n"),
         "source: code vtl_Script_main: line 7: unknown function sprite_get_speed"},
        {"the same in a newer package", OneCheckedEntry(" push.i 0\n conv.i.v\n call sprite_get_speed 1\n popz.v\n exit\n"),
         ""},
        {"without FUNC the load resolves nothing",
         OneCheckedEntry(" call nothing_at_all 0\n popz.v\n exit\n") + "omit VARI FUNC\n", ""},
        // Argument counts.
        {"a function the playing program registers",
         "builtins test_record test_mark\n" + OneCheckedEntry(" call test_mark 0\n popz.v\n exit\n"), ""},
        {"builtins takes names", "builtins\n", "source:1: builtins takes names"},
        // Argument counts.
        {"too many arguments",
         OneCheckedEntry(" push.i 1\n conv.i.v\n push.i 2\n conv.i.v\n call sqrt 2\n popz.v\n exit\n"), "",
         "source: code vtl_Script_main: line 6: sqrt is registered with 1 argument, called with 2; the reference gives "
         "sqrt(x) (docs/builtins/maths.md)"},
        {"too few", OneCheckedEntry(" call point_distance 0\n popz.v\n exit\n"), "",
         "source: code vtl_Script_main: line 2: point_distance is registered with 4 arguments, called with 0; the "
         "reference gives point_distance(x1, y1, x2, y2) (docs/builtins/maths.md)"},
        {"any number", OneCheckedEntry(" call max 0\n popz.v\n exit\n"), ""},
        {"a compiler's helper", OneCheckedEntry(" push.i 1\n conv.i.v\n call @@NewVTLArray@@ 1\n popz.v\n exit\n"), ""},
        // The stack.
        {"a call short of its arguments", OneCheckedEntry(" push.i 1\n conv.i.v\n call max 3\n popz.v\n exit\n"),
         "source: code vtl_Script_main: line 4: the instruction at 12 takes more from the stack than it holds"},
        {"short on one path only",
         OneCheckedEntry(" push.i 1\n conv.i.v\n conv.v.b\n bf skip\n push.i 2\n conv.i.v\n"
                  "skip:\n popz.v\n exit\n"),
         "source: code vtl_Script_main: line 9: paths meet at 32 with different stacks"},
        {"an operator with one operand", OneCheckedEntry(" push.i 1\n add.i.i\n popz.i\n exit\n"),
         "source: code vtl_Script_main: line 3: the instruction at 8 takes more from the stack than it holds"},
        {"a nested function checked from its own start",
         "code vtl_Script_main {\n exit\ninner:\n popz.v\n exit\n}\n"
         "code vtl_Script_inner shares=vtl_Script_main start=inner {}\n",
         "source: code vtl_Script_inner: line 4: the instruction at 4 takes more from the stack than it holds"},
        {"older numbering checked as well", "gen8 {\n version 14\n}\n" + OneCheckedEntry(" popz.v\n exit\n"),
         "source: code vtl_Script_main: line 5: the instruction at 0 takes more from the stack than it holds"},
        // Left alone on purpose.
        {"checks=off", OneCheckedEntry(" call show_debug_mesage 3\n popz.v\n exit\n", " checks=off"), ""},
        {"checks takes on or off", OneCheckedEntry(" exit\n", " checks=maybe"), "source:1: checks is on or off, not maybe"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        packbuilder::BuildResult built = packbuilder::BuildFromSource(c.source);
        if (c.error.empty()) {
            EXPECT_TRUE(built.Ok()) << built.error;
        } else {
            EXPECT_EQ(built.error.substr(0, c.error.size()), c.error);
        }
        if (c.warning.empty()) {
            EXPECT_TRUE(built.warnings.empty()) << built.warnings.front();
        } else {
            ASSERT_EQ(built.warnings.size(), 1u);
            EXPECT_EQ(built.warnings[0], c.warning);
        }
    }
}

// The rollback family registers every built-in with one argument, whatever its routine reads, and
// a few other built-ins keep a count their routines outgrew: calls of those are checked against
// the forms the routines read, so that a sync test written as the engine takes it builds without
// a doubt, and a count no form has is still named, with the forms the reference of the built-ins
// gives and its page.
TEST(BuildChecks, CallsAreCheckedAgainstTheFormsRoutinesReadWhereTheCountIsOld) {
    const struct {
        const char* name;
        int arguments;
        const char* warning; // after "NAME", or none
    } cases[] = {
        {"rollback_define_player", 1, nullptr},
        {"rollback_define_input", 1, nullptr},
        {"rollback_define_mock_input", 2, nullptr},
        {"rollback_define_mock_input", 1,
         " takes 2 arguments, called with 1; the reference gives rollback_define_mock_input(player, inputs) "
         "(docs/builtins/rollback.md)"},
        {"rollback_define_input_frame_delay", 1, nullptr},
        {"rollback_create_game", 1, nullptr},
        {"rollback_create_game", 2, nullptr},
        {"rollback_create_game", 3, nullptr},
        {"rollback_create_game", 4,
         " takes 1 to 3 arguments, called with 4; the reference gives rollback_create_game(players [, sync_test [, "
         "text]]) (docs/builtins/rollback.md)"},
        {"rollback_create_game", 0,
         " takes 1 to 3 arguments, called with 0; the reference gives rollback_create_game(players [, sync_test [, "
         "text]]) (docs/builtins/rollback.md)"},
        {"rollback_join_game", 0, nullptr},
        {"rollback_join_game", 3, nullptr},
        {"rollback_start_game", 0, nullptr},
        {"rollback_start_game", 1,
         " takes no arguments, called with 1; the reference gives rollback_start_game() (docs/builtins/rollback.md)"},
        {"rollback_leave_game", 0, nullptr},
        {"rollback_get_input", 0, nullptr},
        {"rollback_get_input", 1, nullptr},
        {"rollback_get_input", 2,
         " takes 0 or 1 arguments, called with 2; the reference gives rollback_get_input([player]) "
         "(docs/builtins/rollback.md)"},
        {"rollback_get_info", 0, nullptr},
        {"rollback_get_info", 1, nullptr},
        {"rollback_use_random_input", 1, nullptr},
        {"rollback_use_random_input", 0,
         " is registered with 1 argument, called with 0; the reference gives rollback_use_random_input(use) "
         "(docs/builtins/rollback.md)"},
        {"rollback_display_events", 0, nullptr},
        {"rollback_display_events", 1, nullptr},
        {"rollback_sync_on_frame", 0, nullptr},
        {"angle_difference", 2, nullptr},
        {"angle_difference", 1,
         " takes 2 arguments, called with 1; the reference gives angle_difference(a, b) (docs/builtins/maths.md)"},
        {"display_reset", 2, nullptr},
        {"tilemap_set_width", 2, nullptr},
        {"network_send_raw", 4, nullptr},
        {"network_send_raw", 2,
         " takes 3 or 4 arguments, called with 2; the reference gives network_send_raw(socket, buffer, size [, "
         "options]) (docs/builtins/sockets.md)"},
        {"network_send_broadcast", 4, nullptr},
        {"network_send_broadcast", 3,
         " takes 4 arguments, called with 3; the reference gives network_send_broadcast(socket, port, buffer, size) "
         "(docs/builtins/sockets.md)"},
        {"gif_add_surface", 5, nullptr},
        {"gif_add_surface", 6, nullptr},
        {"gif_add_surface", 7,
         " takes 3 to 6 arguments, called with 7; the reference gives gif_add_surface(gif, surface, delay [, x, y [, "
         "quality]]) (docs/builtins/debugging.md)"},
        // Optional arguments their routines read past the registered count.
        {"instance_create_layer", 5, nullptr},
        {"instance_create_layer", 3,
         " takes 4 or 5 arguments, called with 3; the reference gives instance_create_layer(x, y, layer, object [, "
         "values]) (docs/builtins/instances.md)"},
        {"place_empty", 3, nullptr},
        {"layer_create", 1, nullptr},
        {"ds_list_read", 3, nullptr},
        // Two forms of one name.
        {"sprite_add", 8, nullptr},
        {"sprite_add", 5,
         " takes 6 to 8 arguments, called with 5; the reference gives sprite_add(name, frames, remove_back, smooth, "
         "xorigin, yorigin) or (name, frames, precise, remove_back, smooth, preload, xorigin, yorigin) "
         "(docs/builtins/sprites.md)"},
        // A name the reference gives as the same call as another, and one of the harness's.
        {"draw_set_color", 2,
         " is registered with 1 argument, called with 2; the reference gives draw_set_color(colour) "
         "(docs/builtins/drawing.md)"},
        {"$FAIL", 0,
         " is registered with 1 argument, called with 0; the reference gives $FAIL(message) (docs/builtins/helpers.md)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.arguments));
        std::string body;
        for (int i = 0; i < c.arguments; ++i) body += " push.i 1\n conv.i.v\n";
        body += " call " + std::string(c.name) + " " + std::to_string(c.arguments) + "\n popz.v\n exit\n";
        packbuilder::BuildResult built = packbuilder::BuildFromSource(OneCheckedEntry(body));
        ASSERT_TRUE(built.Ok()) << built.error;
        if (c.warning == nullptr) {
            EXPECT_TRUE(built.warnings.empty()) << built.warnings.front();
        } else {
            ASSERT_EQ(built.warnings.size(), 1u);
            const std::string line = std::to_string(2 + 2 * c.arguments);
            EXPECT_EQ(built.warnings[0], "source: code vtl_Script_main: line " + line + ": " + c.name + c.warning);
        }
    }
}
