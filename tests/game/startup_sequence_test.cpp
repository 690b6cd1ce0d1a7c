/*
 * Checks start-up from the command line to the main loop, mostly by running the program in a child
 * process and reading its exit code, its output and its log file. Packages are built from source
 * text into a temporary folder and run either through the real binary or, when a step or the
 * graphics device has to be replaced first, through Kestle_Main in a child of the test process.
 * Replacements made in the child vanish with it, so they do not reach later tests. The last two
 * tests call the start-room and splash calculations directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/start/game_start.h"
#include "game/start/prepare_game.h"
#include "game/start/program_entry.h"
#include "game/start/splash.h"
#include "packbuilder/source.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/child_process.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"

namespace {

// A package whose global initialisation code prints `text`.
std::string WritePackage(const TempDirectory& dir, const std::string& file, const std::string& text) {
    // The text is pasted into the code's name as well as into the string it prints, so it should
    // be one plain word: "Hello" gives vtl_GlobalScript_Hello, which prints Hello. The glob block
    // lists that entry so that it runs as global initialisation.
    packbuilder::BuildResult built = packbuilder::BuildFromSource(R"(
gen8 {
    name "Startup"
}
code vtl_GlobalScript_)" + text + R"( {
    push.s ")" + text + R"("
    conv.s.v
    call show_debug_message 1
    popz.v
    exit
}
glob {
    vtl_GlobalScript_)" + text + R"(
}
)");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(built.Ok()) << built.error;
    std::string path = dir.File(file);
    // The temporary stream closes at the end of this statement, so the package is complete on disk
    // before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(built.bytes.data()),
                                                static_cast<std::streamsize>(built.bytes.size()));
    return path;
}

// Runs the kestle program in `folder` with the arguments; answers its exit code.
int RunKestle(const std::string& folder, std::vector<std::string> arguments, std::string* output) {
    std::string program = BinaryPath("kestle");
    arguments.insert(arguments.begin(), program);
    return RunInChildProcessWithOutput(
        [&] {
            // The pointers refer into the strings of `arguments`, which must not change or go away
            // before execv has taken them. execv finds the end of the list by the null pointer
            // pushed last.
            std::vector<char*> argv;
            for (std::string& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            if (chdir(folder.c_str()) == 0) execv(program.c_str(), argv.data());
            // Reached when the folder change fails or when execv returns, which it does only on
            // failure. The code 127 differs from the 0 and 1 the tests expect, so a program that
            // never ran is not mistaken for one that did.
            _exit(127);
        },
        output);
}

// Runs the program's entry inside a copy of this process, for runs that need a test form
// installed first.
int RunEntryInChild(const std::string& folder, std::vector<std::string> arguments, const std::function<void()>& setUp,
                    std::string* output) {
    arguments.insert(arguments.begin(), "kestle");
    return RunInChildProcessWithOutput(
        [&] {
            std::vector<char*> argv;
            for (std::string& a : arguments) argv.push_back(a.data());
            if (chdir(folder.c_str()) != 0) _exit(127);
            // Runs in the child, after the folder change and before the entry, so whatever it
            // installs is in place for the whole start-up and leaves the parent's memory alone.
            setUp();
            int code = Kestle_Main(static_cast<int>(argv.size()), argv.data());
            // _exit does not flush the C streams, so text still buffered would be missing from the
            // captured output without this.
            std::fflush(nullptr);
            _exit(code);
        },
        output);
}

// Whether every text is found in `log`, each after the one before it.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts) {
    // The search moves past each match, so a text listed twice must occur twice, and other text
    // may stand between matches. The ASSERT leaves only this function; the calling test carries
    // on.
    size_t at = 0;
    for (const std::string& text : texts) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing after offset " << at << " in:\n" << log;
        at = found + text.size();
    }
}

TEST(Startup, DebugOutputWritesTheStartupTextsInOrder) {
    TempDirectory dir;
    std::string package = WritePackage(dir, "data.win", "Hello");
    // The value holds a host and a port joined by a colon; the log is expected to show them apart,
    // with "Port=6600".
    std::ofstream(dir.File("options.ini")) << "[DEFAULT]\ndebugIP=127.0.0.1:6600\n";
    std::string output;
    ASSERT_EQ(RunKestle(dir.Path(), {"-game", package, "-headless", "-debugoutput", "log.txt"}, &output), 0) << output;
    // Entries without a closing newline, such as the version banner and "Loaded File", match only
    // the start of a line whose rest is left open.
    ExpectInOrder(ReadFileText(dir.File("log.txt")),
                  {"Setting scheduler resolution to 1\n", "Create Error Form\n", "*     Corvel Games Kestle v",
                   "KestleLoadGame: " + package + "\n", "####!!!!$$$$$$ pwd - " + dir.Path() + "/\n",
                   "KestleLoadGame() - " + package + "\n", "CVQ Game launching. Game file: " + package + "\n",
                   "Checking if INIFile exists at " + dir.Path() + "/options.ini\n",
                   "INIFile " + dir.Path() + "/options.ini Exists, loading....\n", "debugIP=127.0.0.1 Port=6600\n",
                   "Reading File " + package + "\n", "Loaded File " + package, "IFF wad found\n", "Get Resolution\n",
                   "Get Header Information\n", "InitVTLFunctions\n", "Fini\n", "Create Window\n", "Init Graphics\n",
                   "GR_D3D_Init()\n", "Background_InitTextures()\n", "Sprite_InitTextures()\n", "IO Init\n",
                   "Process Messages\n", "Splash!\n", "Start Frame\n", "Part Create Textures\n",
                   "Debug Init Remote Interface\n", "VM Init\n", "Create Load Form\n", "Do The Work\n",
                   "LoadGameData()\n", "Process Chunk: GEN8", "PrepareGame()\n", "Extension_Prepare() \n",
                   "Script_Prepare() \n", "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n",
                   "InitGraphics() \n", "Finished PrepareGame() \n", "Run_Start\n",
                   "Unsetting previous scheduler resolution of 1\n"});
    // The script's own text is looked for in the program's output, not in the log file, and it has
    // to come before the main loop starts.
    ExpectInOrder(output, {"Hello\n", "Entering main loop.\n"});
}

// The exit is a fatal one: the package-gone steps run first (the scripts' step says so), with no
// package to let go of. No box is shown, but the terminal (standard error) is told.
TEST(Startup, HeadlessWithoutAPackageEndsWithExitCodeOneAndTellsOnlyStandardError) {
    TempDirectory dir;
    std::string output;
    EXPECT_EQ(RunKestle(dir.Path(), {"-headless"}, &output), 1);
    // The whole output is compared, so one extra line, such as a second error message, fails the
    // test as well.
    EXPECT_EQ(output, "Setting scheduler resolution to 1\nUnable to find game!!\nkestle: see kestle --help\n"
                      "Script_Free called with 0 and global 0\n");
}

// "-exit" names the package of a second pass, whose command line is only -game "PACKAGE": the
// settings the parser does not reset (head-less, tracing, the log) carry over.
TEST(Startup, ExitRunsASecondPassWithTheSettingsTheParserKeeps) {
    TempDirectory dir;
    std::string first = WritePackage(dir, "first.win", "First");
    std::string second = WritePackage(dir, "second.win", "Second");
    std::string output;
    ASSERT_EQ(RunKestle(dir.Path(), {"-headless", "-trace", "-debugoutput", "log.txt", "-game", first, "-exit", second},
                        &output),
              0)
        << output;
    // The second pass is not given -trace, so the "script = vtl_GlobalScript_Second" line shows
    // that tracing carried over.
    ExpectInOrder(output, {"script = vtl_GlobalScript_First\n", "First\n", "Entering main loop.\n",
                           "script = vtl_GlobalScript_Second\n", "Second\n", "Entering main loop.\n"});
    // ExpectInOrder would not notice a third pass, so the main loop lines are counted too.
    size_t passes = 0;
    for (size_t at = output.find("Entering main loop."); at != std::string::npos; at = output.find("Entering main loop.", at + 1)) {
        ++passes;
    }
    EXPECT_EQ(passes, 2u);
    // Both passes are found in one log file, so the second neither closes the log nor starts it
    // over.
    ExpectInOrder(ReadFileText(dir.File("log.txt")),
                  {"KestleLoadGame: " + first, "Run_Start\n", "KestleLoadGame: " + second, "Run_Start\n"});
}

// Takes the place of a preparation step's function; answering false sends start-up down that
// step's failure path.
bool Fails() { return false; }

TEST(Startup, EachPreparationFailureShowsItsTextAndShutDownStillRuns) {
    TempDirectory dir;
    std::string package = WritePackage(dir, "data.win", "Prepared");
    int32_t count = 0;
    // The pointer leads to the table that start-up itself walks, so writing to an entry changes
    // what PrepareGame runs.
    PrepareStep* steps = PrepareGame_Steps(&count);
    int32_t tried = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A step without a failure text has no message to look for, so it is passed over.
        if (steps[i].failure == nullptr) continue;
        ++tried;
        std::string output;
        // The entry is overwritten only in the child's copy of the table, so each round breaks
        // exactly one step and the parent's table stays whole.
        int code = RunEntryInChild(dir.Path(), {"-headless", "-game", package}, [&] { steps[i].run = Fails; }, &output);
        SCOPED_TRACE(steps[i].failure);
        EXPECT_EQ(code, 1);
        ExpectInOrder(output, {std::string(steps[i].failure) + "\n", "Script_Free called with",
                               "Unsetting previous scheduler resolution of 1\n"});
        EXPECT_EQ(output.find("Entering main loop."), std::string::npos);
    }
    // Keeps the loop from passing without having tested anything, and makes a step that gains or
    // loses its failure text show up here.
    EXPECT_EQ(tried, 5);
}

bool NoDevice(int32_t, int32_t, uint32_t) { return false; }

TEST(Startup, AGraphicsDeviceFailureEndsStartUpBeforeInput) {
    TempDirectory dir;
    std::string package = WritePackage(dir, "data.win", "Unseen");
    std::string output;
    // A copy of the null device with only init replaced, so the other calls behave as usual. Being
    // static, it can be named in the lambda without a capture, which leaves it alive for as long
    // as the installed pointer is used.
    static GraphicsDeviceLayer failing = NullGraphicsDeviceLayer;
    failing.init = NoDevice;
    int code = RunEntryInChild(dir.Path(), {"-headless", "-debugoutput", "log.txt", "-game", package},
                               [] { GraphicsDeviceLayer_Install(&failing); }, &output);
    EXPECT_EQ(code, 1);
    std::string log = ReadFileText(dir.File("log.txt"));
    ExpectInOrder(log, {"GR_D3D_Init()\n", "Unsetting previous scheduler resolution of 1\n"});
    // In a normal run "IO Init" follows the graphics start, so its absence shows that start-up
    // stopped at the device. The missing "Unseen" shows the same for the package's script.
    EXPECT_EQ(log.find("IO Init"), std::string::npos);
    EXPECT_EQ(output.find("Unseen"), std::string::npos);
}

// The debugger's server starts for packages built with debugging unless debug mode is on with an
// older package and "options.ini" asks for nothing more. The tests' environment opens it without
// waiting for a debugger.
TEST(Startup, TheDebuggerServerStartsOnlyForPackagesBuiltWithDebugging) {
    struct Case {
        const char* name;
        // Pasted into the gen8 block as it stands, so a value with a line break adds two settings,
        // such as debug_disabled and format.
        const char* header;
        const char* options; // null: no options.ini
        std::vector<std::string> arguments;
        bool starts;
    };
    // The three older-package cases share the same header and arguments and differ only in
    // "options.ini": without the file no server starts, while NewDebugger=1 or a debugIP port
    // brings it up.
    const Case cases[] = {
        {"built without debugging", "debug_disabled 1", nullptr, {"-debug"}, false},
        {"built with debugging", "debug_disabled 0", nullptr, {}, true},
        {"debug mode, older package", "debug_disabled 0\n format 1", nullptr, {"-debug"}, false},
        {"debug mode, older package, NewDebugger", "debug_disabled 0\n format 1", "[DEFAULT]\nNewDebugger=1\n", {"-debug"}, true},
        {"debug mode, older package, a debugIP port", "debug_disabled 0\n format 1", "[DEFAULT]\ndebugIP=h:7000\n", {"-debug"}, true},
        {"debug mode, newer package", "debug_disabled 0", nullptr, {"-debug"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        packbuilder::BuildResult built = packbuilder::BuildFromSource(std::string("gen8 {\n ") + c.header + "\n}\n");
        ASSERT_TRUE(built.Ok()) << built.error;
        std::ofstream(dir.File("game.win"), std::ios::binary)
            .write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
        if (c.options != nullptr) std::ofstream(dir.File("options.ini")) << c.options;
        std::vector<std::string> arguments = c.arguments;
        // "-debug" counts only before the package is named.
        for (const char* a : {"-headless", "-game", "game.win"}) arguments.push_back(a);
        std::string output;
        EXPECT_EQ(RunKestle(dir.Path(), arguments, &output), 0) << output;
        // Comparing "was it found" with c.starts checks both directions in one line: the text must
        // be there when a start is expected and absent when it is not.
        EXPECT_EQ(output.find("Start debug server2\nCreating Debugger server port:6502\n") != std::string::npos, c.starts)
            << output;
        EXPECT_EQ(output.find("Waiting for debugger to connect"), std::string::npos) << output;
    }
}

TEST(Startup, TheFirstRoomFollowsThePendingValue) {
    struct Case {
        int32_t pending;
        int32_t first;
        int32_t room;
    };
    // Pending -1 and -200 both fall back to the first room, while 0 and 5 are taken as rooms
    // themselves. The other negative values tried give -1 even though a first room exists, and the
    // last case falls back to a first room that is itself -1.
    const Case cases[] = {{-1, 3, 3}, {-200, 3, 3}, {5, 3, 5}, {0, 3, 0}, {-100, 3, -1}, {-400, 3, -1}, {-7, 3, -1}, {-1, -1, -1}};
    for (const Case& c : cases) EXPECT_EQ(Run_ChooseStartRoom(c.pending, c.first), c.room) << c.pending;
}

TEST(Startup, TheSplashKeepsItsAspect) {
    // Fitted to the height of 900, a 400x300 image becomes 1200 wide, which is 0.75 of 1600. The
    // remaining quarter is split into two bars, so left is 0.125 and right 0.875.
    SplashRect pillar = Splash_Fit(1600, 900, 400, 300);
    EXPECT_DOUBLE_EQ(pillar.left, (1 - 0.75) / 2);
    EXPECT_DOUBLE_EQ(pillar.right, 1 - (1 - 0.75) / 2);
    EXPECT_DOUBLE_EQ(pillar.top, 0);
    EXPECT_DOUBLE_EQ(pillar.bottom, 1);
    // Here the width is the limit: 800x400 shrinks to 400x200, half the height, which leaves a
    // quarter above and a quarter below.
    SplashRect letter = Splash_Fit(400, 400, 800, 400);
    EXPECT_DOUBLE_EQ(letter.top, 0.25);
    EXPECT_DOUBLE_EQ(letter.left, 0);
    // Both sizes are 4:3, so the image fills the area without bars.
    SplashRect same = Splash_Fit(640, 480, 320, 240);
    EXPECT_DOUBLE_EQ(same.left, 0);
    EXPECT_DOUBLE_EQ(same.bottom, 1);
}

} // namespace
