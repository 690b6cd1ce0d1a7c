#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "foundation/files/file_areas.h"
#include "foundation/run/run_settings.h"
#include "game/floor_hooks.h"
#include "game/start/path_allow_list.h"
#include "objects/events/async_requests.h"
#include "objects/saves/high_scores.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/fake_zenity.h"
#include "support/saved_floor_hooks.h"
#include "support/scoped_environment.h"
#include "support/virtual_display.h"
#include "support/vm_fixture.h"
#include "system/input/input_query.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/system_hooks.h"
#include "system/system_registrars.h"
#include "system/window/main_window.h"

// Named: the suite's files are compiled together, and their unnamed namespaces meet.
namespace dialog_tests {

constexpr const char* kCaption = "Dialog Test";
// Compared with the whole console output, line end included, so a notice printed twice fails as
// well.
constexpr const char* kNotStarted = "Dialog not shown: the zenity program could not be started\n";
constexpr const char* kNoDisplay = "Dialog not shown: zenity could not open a display\n";

// One delivered "Dialog" event: its map's keys described, and the dialog on screen while it ran.
struct DialogEvent {
    int32_t subtype = 0;
    // A key that the map lacks has no entry here, so comparing the whole of it also proves which
    // keys an event does not carry.
    std::map<std::string, std::string> keys;
    // -1 stands for no dialog on screen.
    int32_t onScreen = -1;
};

// The dispatcher is a plain function that receives just the subtype, so it finds the list to fill
// here. The pointer is set while Frame pumps and null otherwise.
std::vector<DialogEvent>* g_events = nullptr;

void RecordEvent(int32_t subtype) {
    // Held while the map is looked up and its values are described, so that the map cannot change
    // in between.
    DsMutexGuard lock;
    DialogEvent event;
    event.subtype = subtype;
    event.onScreen = InputQuery_OnScreenId();
    // The event's map is read while the event runs. With no map the event is still recorded, with
    // no keys.
    if (CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap)) {
        for (const char* name : {"id", "status", "result", "value", "username", "password"}) {
            RValue key{};
            RValue_InitString(&key, name);
            if (const DsMapEntry* entry = map->Find(&key)) event.keys[name] = Describe(entry->value);
            RValue_SetUndefined(&key);
        }
    }
    g_events->push_back(event);
}

// One frame's pump of the request list.
std::vector<DialogEvent> Frame() {
    // The list is local, so the dispatcher and the pointer to it are taken out before the return.
    // A later pump can then not write into a vector that is gone.
    std::vector<DialogEvent> events;
    g_events = &events;
    AsyncRequests_SetDispatcher(RecordEvent);
    ProcessAsyncRequests();
    AsyncRequests_SetDispatcher(nullptr);
    g_events = nullptr;
    return events;
}

// Frames until one delivers an event (ten seconds at most).
std::vector<DialogEvent> FramesUntilEvent() {
    // Returns what the first frame with an event delivered, which may be more than one. After ten
    // seconds it records a failure and returns an empty list, so a caller must not take the first
    // element unchecked. The short sleep leaves the dialog's process time to answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<DialogEvent> events = Frame();
        if (!events.empty()) return events;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no event";
    return {};
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The built-in called with the arguments, which are let go afterwards (the call copies none).
RValue Call(const char* name, std::vector<RValue> arguments) {
    RValue result = CallBuiltin(name, arguments);
    for (RValue& argument : arguments) RValue_Free(&argument);
    return result;
}

// For built-ins that answer a number: there is no result value to let go, just the arguments.
double CallReal(const char* name, std::vector<RValue> arguments) {
    const double answer = CallBuiltinReal(name, arguments);
    for (RValue& argument : arguments) RValue_Free(&argument);
    return answer;
}

// The message is a copy of its own, so the arguments can be let go before it is returned.
std::string CallError(const char* name, std::vector<RValue> arguments) {
    std::string message = CallBuiltinError(name, arguments);
    for (RValue& argument : arguments) RValue_Free(&argument);
    return message;
}

// Made with Describe, as the recorded values are, so both sides write numbers alike.
std::string Num(double value) { return Describe(RValue_Number(value)); }
std::string Str(const std::string& text) { return "string " + text; }

// The argument after `option` in a recorded call, or "(missing)".
std::string After(const std::vector<std::string>& arguments, const std::string& option) {
    // Comparing i + 1 with the size keeps an option at the very end, which has no value, from
    // reading past it. It also holds for an empty list, where size() - 1 would wrap round. The
    // first match counts if an option is repeated.
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) return arguments[i + 1];
    return "(missing)";
}

// Compares whole arguments, so "--save" is not found inside a longer option.
bool Holds(const std::vector<std::string>& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

// The dialog built-ins as scripts call them, with the window's caption set and the request list
// and dialog queue empty before and after.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        AsyncRequests_Clear();
        InputQuery_Reset();
        Function_FreeTable();
        // A setting of the whole process, fixed here so that another test's choice does not decide
        // how the built-ins are registered or behave.
        RunSettings_SetNewPackageFormat(false);
        RegisterInteractionFunctions();
        Window_SetCaption(kCaption);
        IO_Init();
    }
    void TearDown() override {
        // An open dialog or a waiting request left by a failed test would otherwise reach the next
        // one.
        InputQuery_Reset();
        AsyncRequests_Clear();
        IO_Shutdown();
        Window_SetCaption(nullptr);
        Function_FreeTable();
    }
    // An asynchronous built-in's request id.
    int32_t Ask(const char* name, std::vector<RValue> arguments) {
        // Built-ins answer reals, so the id is brought back to the integer that the queue and the
        // events use.
        return static_cast<int32_t>(CallReal(name, std::move(arguments)));
    }
    // The event of the only dialog asked.
    DialogEvent AnsweredEvent() {
        std::vector<DialogEvent> events = FramesUntilEvent();
        EXPECT_EQ(events.size(), 1u);
        // Gives an empty event when none came, so the test goes on to its comparisons and does not
        // index an empty list.
        return events.empty() ? DialogEvent{} : events.front();
    }
};

TEST_F(Dialogs, QueuedDialogsOpenInTurnEachInTheFrameThatDeliversThePreviousOne) {
    FakeZenity fake;
    for (int call = 0; call < 3; ++call) {
        fake.Hold(call);
        fake.Answer(call, "answer " + std::to_string(call) + "\n", 0);
    }
    std::vector<int32_t> ids;
    for (const char* prompt : {"first", "second", "third"})
        ids.push_back(Ask("get_string_async", {String(prompt), String("")}));
    EXPECT_EQ(ids[1], ids[0] + 1);
    EXPECT_EQ(ids[2], ids[1] + 1);
    EXPECT_EQ(InputQuery_OnScreenId(), ids[0]);
    ASSERT_TRUE(WaitUntil([&] { return fake.Calls() == 1; }));

    // The game's frames go on while the player has not answered.
    for (int frame = 0; frame < 20; ++frame) EXPECT_TRUE(Frame().empty());
    // Twenty frames have passed and still one program has run: the second and third wait for the
    // first to be answered.
    EXPECT_EQ(fake.Calls(), 1);

    for (int call = 0; call < 3; ++call) {
        fake.Release(call);
        DialogEvent event = AnsweredEvent();
        EXPECT_EQ(event.subtype, 63);
        EXPECT_EQ(event.keys["id"], Num(ids[call]));
        EXPECT_EQ(event.keys["result"], Str("answer " + std::to_string(call)));
        EXPECT_EQ(event.keys["status"], Num(1));
        // The next dialog is open before this event runs.
        EXPECT_EQ(event.onScreen, call < 2 ? ids[call + 1] : -1);
        if (call < 2) {
            ASSERT_TRUE(WaitUntil([&] { return fake.Calls() == call + 2; }));
        }
    }
    const char* prompts[] = {"first", "second", "third"};
    for (int call = 0; call < 3; ++call) EXPECT_EQ(After(fake.Arguments(call), "--text"), prompts[call]);
    EXPECT_EQ(InputQuery_QueuedCount(), 0);
}

TEST_F(Dialogs, IntegerAnswersReadTheirLeadingNumberAndCancelLeavesUndefined) {
    struct Case {
        std::string output;
        int exitStatus;
        std::string modal;     // what get_integer answers
        std::string value;     // the event's "value"
        std::string status;    // the event's "status"
    };
    // An answer of 3.7 keeps its fraction, though the built-in asks for an integer. Text with no
    // number gives 0 and still counts as OK, status 1. Cancel differs by form: the modal call
    // answers undefined, while the event carries value 0 and status 0.
    const Case cases[] = {
        {"3.7\n", 0, Num(3.7), Num(3.7), Num(1)},
        {"letters\n", 0, Num(0), Num(0), Num(1)},
        {"", 1, "undefined", Num(0), Num(0)},
    };
    for (const Case& c : cases) {
        FakeZenity fake;
        fake.Answer(0, c.output, c.exitStatus);
        fake.Answer(1, c.output, c.exitStatus);
        RValue answer = Call("get_integer", {String("How many?"), RValue_Number(5)});
        EXPECT_EQ(Describe(answer), c.modal) << c.output;
        // The default is passed as "5", with no decimals.
        EXPECT_EQ(After(fake.Arguments(0), "--entry-text"), "5");
        Ask("get_integer_async", {String("How many?"), RValue_Number(5)});
        DialogEvent event = AnsweredEvent();
        EXPECT_EQ(event.keys["value"], c.value) << c.output;
        EXPECT_EQ(event.keys["status"], c.status) << c.output;
    }
}

TEST_F(Dialogs, LoginAnswersSplitIntoUserNameAndPassword) {
    struct Case {
        std::string output;
        int exitStatus;
        std::string userName;
        std::string password;
        double status;
    };
    // In these cases the status is one more than the length of the user name: "ab" gives 3 and
    // "a#b" gives 4. An empty name gives 0, the same as Cancel, even when a password was typed and
    // the exit status was 0.
    const Case cases[] = {
        {"ab\ncd\n", 0, "ab", "cd", 3},
        {"\ncd\n", 0, "", "cd", 0},
        {"", 1, "", "", 0},
        // A '#' the player typed stays in the name.
        {"a#b\ncd\n", 0, "a#b", "cd", 4},
        {"ab\nc#d\n", 0, "ab", "c#d", 3},
    };
    for (const Case& c : cases) {
        FakeZenity fake;
        fake.Answer(0, c.output, c.exitStatus);
        Ask("get_login_async", {String("player"), String("hunter2")});
        DialogEvent event = AnsweredEvent();
        EXPECT_EQ(event.keys["username"], Str(c.userName)) << c.output;
        EXPECT_EQ(event.keys["password"], Str(c.password)) << c.output;
        EXPECT_EQ(event.keys["status"], Num(c.status)) << c.output;
        // The default password is never put on the command line.
        for (const std::string& argument : fake.Arguments(0)) EXPECT_EQ(argument.find("hunter2"), std::string::npos);
    }
}

TEST_F(Dialogs, QuestionsAndMessagesAnswerByTheirExitStatus) {
    struct Case {
        const char* builtin;
        int exitStatus;
        // Holds no "id", which is not known until the dialog is asked and is added in the loop.
        std::map<std::string, std::string> keys;
    };
    const Case cases[] = {
        {"show_question_async", 0, {{"result", Str("1")}, {"value", Num(1)}, {"status", Num(1)}}},
        {"show_question_async", 1, {{"result", Str("")}, {"value", Num(0)}, {"status", Num(0)}}},
        // A message has no Cancel: closing it is its OK.
        {"show_message_async", 0, {{"status", Num(1)}}},
        {"show_message_async", 1, {{"status", Num(1)}}},
    };
    for (const Case& c : cases) {
        FakeZenity fake;
        fake.Answer(0, "", c.exitStatus);
        const int32_t id = Ask(c.builtin, {String("Go on?")});
        DialogEvent event = AnsweredEvent();
        // The whole map is compared, which also proves that a message's event has no "result" or
        // "value".
        std::map<std::string, std::string> expected = c.keys;
        expected["id"] = Num(id);
        EXPECT_EQ(event.keys, expected) << c.builtin << " " << c.exitStatus;
    }
    for (int exitStatus : {0, 1}) {
        FakeZenity fake;
        fake.Answer(0, "", exitStatus);
        // The modal answer turns the exit status round: 0, the yes, becomes 1 and the other
        // becomes 0.
        EXPECT_EQ(CallReal("show_question", {String("Go on?")}), exitStatus == 0 ? 1.0 : 0.0);
        EXPECT_TRUE(Holds(fake.Arguments(0), "--question"));
    }
}

TEST_F(Dialogs, EveryTextIsOneArgumentUnchanged) {
    // Nothing here may reach a shell or be read as markup.
    const std::string text = "$(touch pwned) `id` <b>bold</b> & \"q\" 'a'; rm -rf * | -x";
    // kindOption must be the first argument. options are pairs that have to stand next to each
    // other, and noMarkup says whether "--no-markup" is expected, which is so for messages and
    // questions here.
    struct Case {
        const char* builtin;
        std::vector<std::string> arguments;
        const char* kindOption;
        std::map<std::string, std::string> options;
        bool noMarkup;
    };
    // The file dialog's folder and name are joined into "/srv/games/notes". Its filter text is cut
    // at the bars into pairs of name and patterns, and the semicolons become spaces:
    // "Text|*.txt;*.log" is sent as "Text | *.txt *.log". Just the first of the two filters is
    // compared.
    const Case cases[] = {
        {"show_message_async", {text}, "--info", {{"--text", text}, {"--title", kCaption}}, true},
        {"show_question_async", {text}, "--question", {{"--text", text}, {"--title", kCaption}}, true},
        {"get_string_async", {text, text}, "--entry", {{"--text", text}, {"--entry-text", text}}, false},
        {"show_message", {text}, "--info", {{"--text", text}}, true},
        {"show_question", {text}, "--question", {{"--text", text}}, true},
        {"get_string", {text, text}, "--entry", {{"--text", text}, {"--entry-text", text}}, false},
        {"get_open_filename_ext",
         {"Text|*.txt;*.log|All|*", "notes", "/srv/games", text},
         "--file-selection",
         {{"--title", text}, {"--filename", "/srv/games/notes"}, {"--file-filter", "Text | *.txt *.log"}},
         false},
    };
    for (const Case& c : cases) {
        FakeZenity fake;
        // Answered as Cancel: this test is about what is sent, not about what comes back.
        fake.Answer(0, "", 1);
        std::vector<RValue> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(String(argument.c_str()));
        RValue result = Call(c.builtin, arguments);
        RValue_Free(&result);
        // A modal call is over by now, but an asynchronous one may still be starting its program.
        ASSERT_TRUE(WaitUntil([&] { return fake.Calls() == 1; })) << c.builtin;
        const std::vector<std::string> recorded = fake.Arguments(0);
        ASSERT_FALSE(recorded.empty()) << c.builtin;
        EXPECT_EQ(recorded[0], c.kindOption) << c.builtin;
        for (const auto& [option, value] : c.options) EXPECT_EQ(After(recorded, option), value) << c.builtin << option;
        EXPECT_EQ(Holds(recorded, "--no-markup"), c.noMarkup) << c.builtin;
        // Only an asynchronous dialog delivers an event. Waiting after a modal one would take the
        // full ten seconds and fail.
        if (std::string(c.builtin).ends_with("_async")) FramesUntilEvent();
        InputQuery_Reset();
        AsyncRequests_Clear();
    }
    // Had a shell read the text, its "$(touch pwned)" would have made this file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(Dialogs, ADefaultTextIsCutTo8193BytesAtACharacterStart) {
    struct Case {
        std::string defaultText;
        size_t length;
    };
    // 10000 bytes are cut, while 8193 are exactly the limit and pass whole. In the third text byte
    // 8193 is the first half of a character, so the cut moves back to 8192.
    const Case cases[] = {
        {std::string(10000, 'x'), 8193},
        {std::string(8193, 'x'), 8193},
        // "é" is two bytes: the cut falls inside it and takes it out whole.
        {std::string(8192, 'x') + "\xC3\xA9", 8192},
        {"short", 5},
    };
    for (const Case& c : cases) {
        FakeZenity fake;
        fake.Answer(0, "", 1);
        fake.Answer(1, "", 1);
        // The asynchronous form is call 0 and the modal form call 1, and both must keep to the
        // same limit.
        Ask("get_string_async", {String("Name"), String(c.defaultText.c_str())});
        FramesUntilEvent();
        RValue answer = Call("get_string", {String("Name"), String(c.defaultText.c_str())});
        RValue_Free(&answer);
        for (int call = 0; call < 2; ++call) {
            const std::string sent = After(fake.Arguments(call), "--entry-text");
            EXPECT_EQ(sent.size(), c.length) << call;
            // The length alone would not show which end was cut: what is sent must be the
            // beginning of the text.
            EXPECT_EQ(sent, c.defaultText.substr(0, c.length)) << call;
        }
    }
}

// The percent signs are the point: used as a format, "%s" and "%d" would read arguments that are
// not there. The text must come through as plain data.
TEST_F(Dialogs, ShowErrorRaisesExactlyItsText) {
    for (const char* text : {"Bad %s value %d", "100% sure", "plain"})
        EXPECT_EQ(CallError("show_error", {String(text), RValue_Number(1)}), text);
}

TEST_F(Dialogs, AChosenSaveFileTakesTheFilterExtensionAndMayBeWritten) {
    SavedFloorHooks saved;
    InstallFloorHooks(); // the file areas and the allow lists are the game's
    ConsoleCapture console; // the refusal says so on the console
    ScratchDir outside;
    // Starts with nothing allowed outside the game's folders, whatever earlier tests chose.
    PathAllowList_Clear(SaveAllowList);
    const std::string chosen = outside.Path() + "/shot";
    // The chosen name has no extension, so the first filter's "*.png" supplies it: "shot" becomes
    // "shot.png". It is this completed path that has to be allowed for writing.
    const std::string expected = chosen + ".png";
    const std::string bytes = "image";
    // The refusal is checked first. The same write succeeds further down, and the player's choice
    // in the dialog is what lies between the two.
    EXPECT_FALSE(WriteSaveAreaFile(expected.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())));
    {
        FakeZenity fake;
        fake.Answer(0, chosen + "\n", 0);
        RValue path = Call("get_save_filename", {String("PNG|*.png|All|*.*"), String("shot")});
        EXPECT_EQ(Describe(path), Str(expected));
        RValue_Free(&path);
        const std::vector<std::string> arguments = fake.Arguments(0);
        EXPECT_TRUE(Holds(arguments, "--save"));
        EXPECT_EQ(After(arguments, "--filename"), "shot");
    }
    EXPECT_TRUE(WriteSaveAreaFile(expected.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(outside.Read("shot.png"), bytes);
    // The list belongs to the process, so the path is taken off again for the tests that follow.
    PathAllowList_Clear(SaveAllowList);
}

TEST_F(Dialogs, AnOpenedFileJoinsTheReadList) {
    SavedFloorHooks saved;
    InstallFloorHooks();
    ScratchDir outside;
    PathAllowList_Clear(ReadAllowList);
    const std::string file = outside.Write("level.txt", "level one");
    // The file is there on disk but outside the game's folders, so it counts as absent until the
    // player picks it.
    EXPECT_FALSE(BundleFileExists(file.c_str()));
    FakeZenity fake;
    fake.Answer(0, file + "\n", 0);
    // The second call is cancelled and must answer an empty string.
    fake.Answer(1, "", 1);
    RValue path = Call("get_open_filename", {String("Levels|*.txt"), String("")});
    EXPECT_EQ(Describe(path), Str(file));
    RValue_Free(&path);
    EXPECT_TRUE(BundleFileExists(file.c_str()));
    RValue cancelled = Call("get_open_filename", {String("Levels|*.txt"), String("")});
    EXPECT_EQ(Describe(cancelled), Str(""));
    RValue_Free(&cancelled);
    PathAllowList_Clear(ReadAllowList);
}

// Each kind as a script would ask it, and what it answers when no dialog can be shown.
struct Unshown {
    const char* builtin;
    std::vector<const char*> arguments;
    const char* modal; // the modal answer described, or null for an asynchronous built-in
};

// The arguments are texts throughout, the "3" given to the integer dialogs included, so one loop
// can pass them.
const Unshown kUnshown[] = {
    {"show_message", {"Hello"}, "undefined"},
    {"show_question", {"Sure?"}, "number 0"},
    {"get_string", {"Name", "Ann"}, "string "},
    {"get_integer", {"Count", "3"}, "undefined"},
    {"get_open_filename", {"All|*", ""}, "string "},
    {"get_save_filename", {"All|*", "out"}, "string "},
    {"get_open_filename_ext", {"All|*", "", "/tmp", "Open"}, "string "},
    {"get_save_filename_ext", {"All|*", "out", "/tmp", "Save"}, "string "},
    {"show_message_async", {"Hello"}, nullptr},
    {"show_question_async", {"Sure?"}, nullptr},
    {"get_string_async", {"Name", "Ann"}, nullptr},
    {"get_integer_async", {"Count", "3"}, nullptr},
    {"get_login_async", {"ann", ""}, nullptr},
};

// Every kind answers its Cancel and prints one line naming what was missing.
void ExpectCancelPaths(const char* line) {
    for (const Unshown& c : kUnshown) {
        // A new capture for each kind, so the comparison at the end proves one line from each and
        // not one for the whole table.
        ConsoleCapture console;
        std::vector<RValue> arguments;
        for (const char* argument : c.arguments) arguments.push_back(String(argument));
        RValue result = Call(c.builtin, arguments);
        if (c.modal != nullptr) {
            EXPECT_EQ(Describe(result), c.modal) << c.builtin;
        } else {
            // An asynchronous kind answers its request id even when nothing can be shown, and the
            // Cancel then comes as an event with status 0. at() throws if no event came, where
            // plain indexing would be undefined.
            DialogEvent event = FramesUntilEvent().at(0);
            EXPECT_EQ(event.keys["id"], Describe(result)) << c.builtin;
            EXPECT_EQ(event.keys["status"], Num(0)) << c.builtin;
        }
        RValue_Free(&result);
        // Compared after the event, so that a line printed while the request is being answered is
        // included.
        EXPECT_EQ(console.Output(), line) << c.builtin;
    }
}

TEST_F(Dialogs, WithoutZenityEveryKindAnswersItsCancel) {
    ScratchDir emptyFolder;
    // The search path holds one empty folder, so there is no zenity to start.
    ScopedEnvironment path("PATH", emptyFolder.Path().c_str());
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ExpectCancelPaths(kNotStarted);
}

TEST_F(Dialogs, WithoutADisplayEveryKindAnswersItsCancel) {
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    FakeZenity fake;
    // More answers than the 13 kinds in the table, so each call finds one. Exit status 1 alone
    // would read as the player's Cancel; the warning text is what shows that the display was
    // missing.
    for (int call = 0; call < 20; ++call)
        fake.Answer(call, "", 1, "(zenity:1): Gtk-WARNING **: cannot open display: \n");
    ExpectCancelPaths(kNoDisplay);
}

TEST_F(Dialogs, TheRealZenityWithoutADisplayIsReportedSo) {
    if (!std::filesystem::exists("/usr/bin/zenity")) GTEST_SKIP() << "zenity is not installed";
    ScopedEnvironment path("PATH", "/usr/bin:/bin");
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ConsoleCapture console;
    RValue answer = Call("get_string", {String("Name"), String("Ann")});
    EXPECT_EQ(Describe(answer), Str(""));
    RValue_Free(&answer);
    EXPECT_EQ(console.Output(), kNoDisplay);
}

TEST_F(Dialogs, AMessageWithoutADisplayGoesToZenity) {
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    // SDL's offscreen driver works without a display, so SDL's video being usable must not keep
    // the message from zenity.
    ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    FakeZenity fake;
    fake.Answer(0, "", 0);
    ConsoleCapture console;
    RValue result = Call("show_message", {String("Saved")});
    EXPECT_EQ(Describe(result), "undefined");
    const std::vector<std::string> arguments = fake.Arguments(0);
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(arguments[0], "--info");
    EXPECT_EQ(After(arguments, "--text"), "Saved");
    // No notice is printed when the dialog was shown and answered.
    EXPECT_EQ(console.Output(), "");
}

TEST_F(Dialogs, AModalDialogWaitsForTheQueuedOneOnScreen) {
    FakeZenity fake;
    fake.Hold(0);
    fake.Answer(0, "queued\n", 0);
    fake.Answer(1, "modal\n", 0);
    const int32_t id = Ask("get_string_async", {String("Queued"), String("")});
    ASSERT_TRUE(WaitUntil([&] { return fake.Calls() == 1; }));
    // The modal call below blocks this thread until the queued dialog has been answered, so the
    // release has to come from another thread.
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fake.Release(0);
    });
    RValue answer = Call("get_string", {String("Modal"), String("")});
    // The thread uses fake by reference, so it must end before the test leaves the scope.
    player.join();
    EXPECT_EQ(Describe(answer), Str("modal"));
    RValue_Free(&answer);
    EXPECT_EQ(After(fake.Arguments(1), "--text"), "Modal");
    // The queued answer was taken in while the modal call waited, and is kept until a frame
    // delivers it.
    DialogEvent event = AnsweredEvent();
    EXPECT_EQ(event.keys["id"], Num(id));
    EXPECT_EQ(event.keys["result"], Str("queued"));
}

TEST_F(Dialogs, TheDialogOnScreenEndsWithTheGame) {
    // Either way of ending must close the dialog on screen and drop the one waiting behind it.
    const std::pair<const char*, void (*)()> endings[] = {
        {"the dialogs' reset", InputQuery_Reset},
        {"the requests let go", AsyncRequests_Clear},
    };
    for (const auto& [name, end] : endings) {
        FakeZenity fake;
        fake.Hold(0);
        fake.Hold(1);
        Ask("get_string_async", {String("One"), String("")});
        Ask("show_message_async", {String("Two")});
        // An id of 0 means that the program has not reported itself yet. Ending the dialog before
        // that would leave no process to check for.
        ASSERT_TRUE(WaitUntil([&] { return fake.ProcessId(0) != 0; })) << name;
        const int pid = fake.ProcessId(0);
        end();
        // Ended and reaped: no such process is left.
        EXPECT_EQ(kill(pid, 0), -1) << name;
        // Signal 0 sends nothing and just asks whether the process exists. A child that has ended
        // but was not waited for still exists, so ESRCH proves that it was also collected.
        EXPECT_EQ(errno, ESRCH) << name;
        EXPECT_EQ(InputQuery_OnScreenId(), -1) << name;
        EXPECT_EQ(InputQuery_QueuedCount(), 0) << name;
        // Resetting the dialogs is not the same as clearing the requests, so the list is emptied
        // for both endings before the frame below.
        AsyncRequests_Clear();
        EXPECT_TRUE(Frame().empty()) << name;
        EXPECT_TRUE(fake.Arguments(1).empty()) << name; // the second never opened
    }
}

// The real zenity on a virtual X server, so that the arguments we pass are ones it accepts: xdotool
// finds the dialog by its title (the window's caption), types an answer and presses Return.
TEST_F(Dialogs, TheRealZenityTakesATypedAnswer) {
    if (!std::filesystem::exists("/usr/bin/zenity")) GTEST_SKIP() << "zenity is not installed";
    if (!std::filesystem::exists("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay server;
    if (server.Name().empty()) GTEST_SKIP() << "no Xvfb";
    ScopedEnvironment display("DISPLAY", server.Name().c_str());
    // Without this, a Wayland session on the machine could draw the dialog there and not on the
    // virtual X server.
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnvironment path("PATH", "/usr/bin:/bin");
    // The dialog takes its title from the caption, and the search below finds it by that title.
    Window_SetCaption("Kestle zenity smoke");
    const int32_t id = Ask("get_string_async", {String("Your name?"), String("")});
    const std::string xdotool = "DISPLAY=" + server.Name() + " timeout 20 /usr/bin/xdotool ";
    // "--sync" waits for the window to appear, and the timeout of 20 seconds ends the wait if it
    // does not. The output then is empty and the assertion stops the test.
    std::string window = RunTool(xdotool + "search --sync --name 'Kestle zenity smoke' | head -n 1");
    while (!window.empty() && window.back() == '\n') window.pop_back();
    ASSERT_FALSE(window.empty());
    // The typing names no window and goes to the one with the focus, so the focus is set first.
    RunTool(xdotool + "windowfocus --sync " + window);
    RunTool(xdotool + "type --delay 20 'Ann Lee'");
    RunTool(xdotool + "key Return");
    DialogEvent event = AnsweredEvent();
    EXPECT_EQ(event.keys["id"], Num(id));
    EXPECT_EQ(event.keys["result"], Str("Ann Lee"));
    EXPECT_EQ(event.keys["status"], Num(1));
}

// What draw_highscore asked of the text drawing.
struct DrawnText {
    float x;
    float y;
    std::string text;
};
// The drawing hooks are plain functions, so they find the running case's list here. It is set
// around the built-in's call and null otherwise.
std::vector<DrawnText>* g_drawn = nullptr;

void RecordText(float x, float y, const char* text) { g_drawn->push_back({x, y, text}); }
// Seven pixels a character.
int32_t SevenEach(const char* text) { return static_cast<int32_t>(7 * std::string(text).size()); }

// A fixed width for each character makes the right-aligned scores predictable: "900" is 21 wide.
constexpr HighscoreTextDrawing kRecordingText = {RecordText, SevenEach};

TEST_F(Dialogs, TheHighScoreTableIsDrawnInTenRows) {
    SavedFloorHooks saved;
    SystemHooks_SetHighscoreText(&kRecordingText);
    Highscore_Reset();
    Highscore_Add("Ann", 900);
    // Fewer scores than rows: the other eight places are drawn as well, with what
    // Highscore_GetName and Highscore_GetValue give for them.
    Highscore_Add("Bob", 12);
    struct Case {
        int x1, y1, x2, y2;
        int step;
    };
    // The step is a tenth of the height in whole numbers: 100 gives 10, 45 less 20 gives 2 and not
    // 2.5, and a box given from bottom to top gives -5, so its rows run upwards.
    for (const Case& c : {Case{0, 0, 200, 100, 10}, Case{5, 20, 100, 45, 2}, Case{0, 50, 80, 0, -5}}) {
        std::vector<DrawnText> drawn;
        g_drawn = &drawn;
        Call("draw_highscore", {RValue_Number(c.x1), RValue_Number(c.y1), RValue_Number(c.x2), RValue_Number(c.y2)});
        g_drawn = nullptr;
        ASSERT_EQ(drawn.size(), 20u);
        for (int place = 1; place <= 10; ++place) {
            // Each row draws its name and then its score, so place 1 is at 0 and 1 and place 2 at
            // 2 and 3: 20 texts for ten rows.
            const DrawnText& name = drawn[2 * (place - 1)];
            const DrawnText& score = drawn[2 * (place - 1) + 1];
            const float y = static_cast<float>(c.y1 + c.step * (place - 1));
            EXPECT_EQ(name.text, Highscore_GetName(place));
            EXPECT_EQ(name.x, c.x1);
            EXPECT_EQ(name.y, y);
            EXPECT_EQ(score.text, std::to_string(Highscore_GetValue(place)));
            // Scores end at the right edge: with x2 at 200, "900" starts at 179.
            EXPECT_EQ(score.x, static_cast<float>(c.x2 - SevenEach(score.text.c_str())));
            EXPECT_EQ(score.y, y);
        }
        // The higher score stands first, so index 3, the second row's score, is Bob's 12.
        EXPECT_EQ(drawn[0].text, "Ann");
        EXPECT_EQ(drawn[3].text, "12");
    }
    // With the drawing taken out, the built-in must raise its message and not call through a
    // missing hook.
    SystemHooks_SetHighscoreText(nullptr);
    EXPECT_EQ(CallError("draw_highscore", {RValue_Number(0), RValue_Number(0), RValue_Number(200), RValue_Number(100)}),
              "draw_highscore: no text drawing is available");
    Highscore_Reset();
}

} // namespace dialog_tests
