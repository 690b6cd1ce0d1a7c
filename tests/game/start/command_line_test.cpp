/*
 * Feeds whole command lines to ParseCommandLine and checks what they leave in the process-wide
 * settings. The tokenizer tests look at how a line is cut up and at the parameter list that
 * collects the tokens. The switch table then runs one or more lines per case and checks the
 * settings, the overlay bits and the text sent to standard error. Because a parse keeps most
 * settings from the one before, the reset in the fixture and in the table's loop is what makes the
 * cases independent of each other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debugger/debugger_state.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "game/start/command_line.h"
#include "script/calls/code_execute.h"
#include "support/captured_output.h"
#include "support/command_line_reset.h"

namespace {

// The settings a parse reaches are kept from pass to pass, so the reset between tests leaves them:
// each test starts from a fresh process's and puts them back.
class CommandLine : public testing::Test {
protected:
    void SetUp() override { ResetCommandLineEffects(); }
    void TearDown() override { ResetCommandLineEffects(); }
};

// Copies the tokens into strings, so a comparison goes by text and the result stays valid after
// another parse replaces the list.
std::vector<std::string> Parameters() {
    std::vector<std::string> tokens;
    const GameSettings& settings = GameSettings_Get();
    for (int32_t i = 0; i < settings.parameterCount; ++i) tokens.push_back(settings.parameters[i]);
    return tokens;
}

TEST_F(CommandLine, TokensSplitAtWhiteSpaceAndQuotesGroup) {
    const std::string longToken(4095, 'x');
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
    };
    // Quotes group without ending a token, so a"b c" gives the single token ab c, and an empty
    // pair of quotes still gives an empty token. Control bytes such as 0x01 and 0x1F separate
    // tokens just as a space does.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"-game \"C:/my games/data.win\"", {"-game", "C:/my games/data.win"}},
        {"a\"b c\"", {"ab c"}},
        {"\"\" x", {"", "x"}},
        {"caf\xC3\xA9 \xC2\xA0z", {"caf\xC3\xA9", "\xC2\xA0z"}}, // bytes of 128 and above are text
        {"\x01one\x1Ftwo ", {"one", "two"}},
        {longToken + " next", {longToken, "next"}},
        // A longer token keeps its first 4095 bytes; the rest is read past, not taken as a token.
        {std::string(5000, 'y') + " next", {std::string(4095, 'y'), "next"}},
    };
    for (const Case& c : cases) {
        ParseCommandLine(c.line.c_str());
        EXPECT_EQ(Parameters(), c.tokens) << c.line.substr(0, 40);
    }
    // The last case left two tokens, the cut one and "next". Finding two here shows that a null
    // line does not clear the list, whereas the empty line in the first case gives an empty one.
    ParseCommandLine(nullptr);
    EXPECT_EQ(Parameters().size(), 2u) << "a null line only resets the settings";
}

TEST_F(CommandLine, NextTokenLeavesThePositionAtTheEndOfTheLine) {
    ParseCommandLine("");
    char token[4096] = "stale";
    // Position 3 is already the end of "ab ", so the position comes back unchanged and the stale
    // text in the buffer is replaced by an empty token.
    EXPECT_EQ(NextCommandLineToken(3, "ab ", token), 3u);
    EXPECT_STREQ(token, "");
    // The returned position is 2, just behind "ab" and still on the space. Skipping white space is
    // left to the next call.
    EXPECT_EQ(NextCommandLineToken(0, "ab cd", token), 2u);
    EXPECT_STREQ(token, "ab");
    EXPECT_EQ(NextCommandLineToken(0, nullptr, token), 0u);
    // NextCommandLineToken itself appends to the parameter list, and only when it finds a token:
    // of the three calls above, just the middle one did.
    EXPECT_EQ(Parameters(), std::vector<std::string>{"ab"});
}

TEST_F(CommandLine, TheParameterListKeepsEveryToken) {
    std::string line;
    for (int i = 0; i < 250; ++i) line += "t" + std::to_string(i) + " ";
    ParseCommandLine(line.c_str());
    ASSERT_EQ(GameSettings_Get().parameterCount, 250);
    EXPECT_STREQ(GameSettings_Get().parameters[0], "t0");
    EXPECT_STREQ(GameSettings_Get().parameters[249], "t249");
}

// Each case parses its lines from a fresh process's settings and checks what they set.
struct SwitchCase {
    const char* name;
    bool packageBeside; // "data.win" stands beside the program
    // Parsed in this order with no reset in between, so a case with two lines shows what a second
    // pass keeps.
    std::vector<const char*> lines;
    std::function<void()> check;
    // A case that leaves this empty still checks something: its parse must print nothing to
    // standard error.
    std::string errors = ""; // what the parse tells standard error
};

TEST_F(CommandLine, SwitchesSetTheirSettings) {
    // A reference, not a copy: the checks run after the parse and have to see the values it has
    // just written.
    const CommandLineSettings& s = g_CommandLine;
    const SwitchCase cases[] = {
        {"-debug before any package", false, {"kestle -debug -game x.win"}, [&] {
             EXPECT_TRUE(s.debugMode);
             EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_SHOWN);
             EXPECT_STREQ(GameSettings_Get().packagePath, "x.win");
         }},
        {"-debug after -game", false, {"kestle -game x.win -debug"}, [&] { EXPECT_FALSE(s.debugMode); },
         "kestle: -debug ignored: it counts only before -game names the game package\n"},
        {"-debug with data.win beside", true, {"kestle -debug"}, [&] {
             EXPECT_FALSE(s.debugMode);
             EXPECT_EQ(DebugOverlayFlags, 0u);
         },
         "kestle: -debug ignored: it counts only while no game package is known, and data.win beside the program is "
         "one\n"},
        {"-profiledump takes two tokens", false, {"kestle -profiledump prof.txt 300 -trace"}, [&] {
             EXPECT_STREQ(s.profileDumpFile, "prof.txt");
             EXPECT_EQ(s.profileDumpSeconds, 300);
             EXPECT_TRUE(s.trace);
             // The list holds all five words, the program name and the switch's two arguments
             // included. That -trace still took effect shows the switch consumed exactly two
             // tokens.
             EXPECT_EQ(GameSettings_Get().parameterCount, 5);
         }},
        {"-minidump then -fullminidump", false, {"-minidump -fullminidump"}, [&] {
             // Both switches turn the dumps on and the later one decides the kind, as the next
             // case shows with the order reversed.
             EXPECT_TRUE(s.crashDumps);
             EXPECT_EQ(s.dumpType, CRASH_DUMP_FULL);
         }},
        {"-fullminidump then -minidump", false, {"-fullminidump -minidump"}, [&] { EXPECT_EQ(s.dumpType, CRASH_DUMP_NORMAL); }},
        {"-headless", false, {"-headless"}, [&] {
             EXPECT_TRUE(s.headless);
             EXPECT_TRUE(s.crashDumps);
         }},
        {"an argument at the end is empty", false, {"-exit"}, [&] { EXPECT_STREQ(s.exitPackage, ""); }},
        {"-record and -playback share the file", false, {"-record in.rec -playback out.rec"}, [&] {
             EXPECT_TRUE(s.recordInput);
             EXPECT_TRUE(s.playBackInput);
             // Both modes stay on, but there is one file name, so out.rec replaces in.rec.
             EXPECT_STREQ(s.inputFile, "out.rec");
         }},
        {"-sleepmargin", false, {"-sleepmargin 3"}, [&] {
             EXPECT_EQ(Timing_GetSleepMargin(), 3);
             EXPECT_TRUE(s.sleepMarginGiven);
         }},
        {"-multivb and -novb", false, {"-multivb -novb"}, [&] {
             EXPECT_EQ(s.vertexBufferMethod, 2);
             EXPECT_TRUE(s.vertexBufferMethodGiven);
         }},
        {"-audiodebug", false, {"-audiodebug"}, [&] { EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_AUDIO); }},
        {"switches are exact and case-sensitive", false, {"-Trace -traces trace -GAME x"}, [&] {
             // Only words with a leading dash are reported as unknown; the bare "trace" and "x"
             // pass silently. As -GAME is not -game, x does not become the package path.
             EXPECT_FALSE(s.trace);
             EXPECT_EQ(GameSettings_Get().packagePath, nullptr);
         },
         "kestle: unknown switch -Trace\nkestle: unknown switch -traces\nkestle: unknown switch -GAME\n"},
        {"stored switches", false,
         {"-dir d -cvdebugpath c.cvdebug -minidumpdir dumps -software -intel -vanillaGFX -compresstextures -runTest "
          "-nodirectinput -networkdebug -manualvsync -vmtrace -noerrors -ext -steam"},
         [&] {
             EXPECT_STREQ(s.folder, "d");
             EXPECT_STREQ(s.debugSymbolPath, "c.cvdebug");
             EXPECT_STREQ(s.minidumpFolder, "dumps");
             EXPECT_TRUE(s.software && s.intel && s.intelSecond && s.vanillaGraphics && s.compressTextures);
             EXPECT_TRUE(s.runTest && s.noDirectInput && s.networkDebug && s.vmTrace && s.noErrors);
             EXPECT_TRUE(s.alternateSync && s.alternateSyncGiven && s.extensionCallsOff && s.steam);
         }},
        // A later pass resets only its own few settings; the rest stay as the first pass set them.
        {"a second parse", false, {"-noaudio -inawindow -ext -oldexec -trace -headless -record r", "-game next.win"}, [&] {
             EXPECT_FALSE(s.noAudio);
             EXPECT_FALSE(s.inAWindow);
             EXPECT_FALSE(s.extensionCallsOff);
             EXPECT_FALSE(s.recordInput);
             EXPECT_TRUE(Code_ExecutionOn());
             EXPECT_TRUE(s.trace);
             EXPECT_TRUE(s.headless);
             // The file name survives although recordInput was cleared, so the name alone does not
             // tell that recording is on.
             EXPECT_STREQ(s.inputFile, "r");
             // The parameter list starts anew with each pass: the eight tokens of the first line
             // are gone and the two of the second remain.
             EXPECT_EQ(GameSettings_Get().parameterCount, 2);
         }},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCommandLineEffects();
        // Comes after the reset, which would otherwise undo it, and before the parse, because
        // -debug is judged by whether a package is known at that moment.
        if (c.packageBeside) GameSettings_SetPackagePath("/games/data.win");
        std::string errors;
        {
            // One capture spans all lines of the case, so the expected text is their joint output
            // in order. It is copied out while the capture still exists.
            CapturedOutput captured(stderr);
            for (const char* line : c.lines) ParseCommandLine(line);
            errors = captured.Text();
        }
        c.check();
        EXPECT_EQ(errors, c.errors);
    }
}

} // namespace
