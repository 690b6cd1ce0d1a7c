/*
 * Builds small packages from source text, loads them and checks where their options end up: in
 * g_Options, and in the window, drawing, array, collision, debugger and game settings kept
 * elsewhere. That state is global, so the fixture records it before a test, clears options and
 * command line between cases, and restores it afterwards. Where a case uses several sources, they
 * are applied in a fixed order: command line, timer period, "options.ini", then the package. The
 * loaded package has to stay alive while the checks run, because its settings go when it does.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "debugger/debugger_state.h"
#include "foundation/files/ini_file.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/scheduler_resolution.h"
#include "foundation/run/timing.h"
#include "game/start/command_line.h"
#include "game/start/game_options.h"
#include "game/start/options_ini.h"
#include "graphics/draw_colour.h"
#include "objects/collision/bounding_box.h"
#include "packbuilder/source.h"
#include "platform/timer/timer_period.h"
#include "script/calls/access_state.h"
#include "script/values/ref_array.h"
#include "support/command_line_reset.h"
#include "support/package_fixture.h"
#include "system/window/main_window.h"

namespace {

// Loads a package built from `source` the way the engine does; what it loaded lives as long as
// the answer.
std::unique_ptr<PackageFixture> LoadPackage(const std::string& source) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to return
    // one. After a failed build the code therefore still goes on to load whatever bytes it has.
    EXPECT_TRUE(built.Ok()) << built.error;
    auto fixture = std::make_unique<PackageFixture>(built.bytes);
    EXPECT_TRUE(fixture->Load()) << fixture->Consoles().Error();
    return fixture;
}

// The header version is a parameter because it decides how the chunk is read: the cases about bit
// 23 pass 4 to get below version 5.
std::string Optn(const std::string& lines, int version = 16) {
    return "gen8 {\n version " + std::to_string(version) + "\n}\noptn {\n" + lines + "\n}\n";
}

// The options and what they reach outlive the package: the flags the defaults keep, the window and
// draw colours, copy-on-write and the game settings' switches, the sleep margin and the timer period, and
// what "options.ini" and the command line set. Each test starts every case from a fresh
// process's options and command line, and puts back what it changed.
class GameOptions : public testing::Test {
protected:
    // The values are read before FreshCase, so that they record what the test found and not the
    // cleared state it starts from.
    void SetUp() override {
        m_windowColour = Window_State().colour;
        m_drawColour = Draw_GetColour();
        m_defaultDrawColour = Draw_GetDefaultColour();
        m_copyOnWrite = g_Access.ArrayCopyOnWrite;
        m_legacyCollision = Collision_LegacyMode();
        const GameSettings& settings = GameSettings_Get();
        m_switches = {settings.errorsAlwaysFatal, settings.errorDialogs, settings.sandboxOff, settings.audioEngine};
        m_debuggerHost = Debugger_Host();
        m_debuggerPort = Debugger_HostPort();
        m_newDebugger = Debugger_NewDebuggerFlag();
        FreshCase();
    }
    void TearDown() override {
        // Resolution 0 ends a period the test began. It comes before the timer's test form is
        // removed, so that the period ends under the same form it began with.
        SetSchedulerResolution(0);
        TimerPeriod_SetTestForm(nullptr, false);
        FreshCase();
        // Every orientation is allowed until "options.ini" says otherwise.
        IniFile allowed;
        // The capital T matters: OptionsIniKeys expects 0 for "true", so lower-case values here
        // would leave the orientations forbidden for the tests that follow.
        allowed.LoadFromString("[DEFAULT]\nOrientLandscape=True\nOrientLandscapeFlipped=True\nOrientPortrait=True\n"
                               "OrientPortraitFlipped=True\n");
        ReadOptionsIni(&allowed);
        Window_SetColour(m_windowColour);
        // These two switches go back to the defaults, both on, and not to recorded values.
        Window_SetOptions(true, true);
        Draw_SetColour(m_drawColour);
        Draw_SetDefaultColour(m_defaultDrawColour);
        Array_SetCopyOnWrite(m_copyOnWrite);
        Collision_SetLegacyMode(m_legacyCollision);
        GameSettings_SetErrorsAlwaysFatal(m_switches.errorsAlwaysFatal);
        GameSettings_SetErrorDialogs(m_switches.errorDialogs);
        GameSettings_SetSandboxOff(m_switches.sandboxOff);
        GameSettings_SetAudioEngine(m_switches.audioEngine);
        Debugger_SetHost(m_debuggerHost.c_str());
        Debugger_SetHostPort(m_debuggerPort);
        Debugger_SetNewDebuggerFlag(m_newDebugger);
    }

    // No options read and no command line given, as in a fresh process.
    static void FreshCase() {
        ResetCommandLineEffects();
        // The constants are freed while g_Options still refers to them; the assignment below
        // overwrites that list. The leading :: is needed because a plain GameOptions in here names
        // the fixture and not the options struct.
        Options_FreeConstants();
        g_Options = ::GameOptions{};
    }

private:
    uint32_t m_windowColour = 0;
    uint32_t m_drawColour = 0;
    uint32_t m_defaultDrawColour = 0;
    bool m_copyOnWrite = false;
    bool m_legacyCollision = false;
    struct Switches {
        bool errorsAlwaysFatal, errorDialogs, sandboxOff, audioEngine;
    } m_switches{};
    // A copy of the text and not the pointer Debugger_Host() returns, since a test sets another
    // host before this one is put back.
    std::string m_debuggerHost;
    int32_t m_debuggerPort = 0;
    bool m_newDebugger = false;
};

TEST_F(GameOptions, BothLayoutsReadTheirFields) {
    struct Case {
        const char* name;
        std::string source;
        std::function<void()> check;
    };
    // Each check reads only global state, after its source has been loaded. The flags are masked
    // as they are read: 0xC4080080 holds nothing but bits the newer layout ignores and so gives 0.
    // Bit 23 also depends on the header: the older layout keeps it at version 16 and drops it at
    // version 4.
    const Case cases[] = {
        {"the defaults", Optn(""), [] {
             EXPECT_EQ(g_Options.flags, 0x20057E10u);
             EXPECT_EQ(Window_State().colour, 0xFFFFFFFFu);
             EXPECT_TRUE(Window_State().showCursorOption && Window_State().altEnterOption);
             EXPECT_EQ(g_Options.valueA, 100);
             EXPECT_EQ(g_Options.valueD, 1) << "option D is stored as 1 when nonzero";
             EXPECT_TRUE(g_Access.ArrayCopyOnWrite);
             EXPECT_FALSE(Collision_LegacyMode());
             const GameSettings& settings = GameSettings_Get();
             EXPECT_FALSE(settings.errorsAlwaysFatal || settings.sandboxOff || settings.audioEngine);
             EXPECT_TRUE(settings.errorDialogs);
         }},
        {"newer layout, the legacy collision rules", Optn("flags 0x08000000"), [] {
             EXPECT_TRUE(Options_Has(OPTION_LEGACY_COLLISION));
             EXPECT_TRUE(Collision_LegacyMode()) << "the collision tests follow the option";
         }},
        {"newer layout", Optn("flags 0x00208011\nwindow_colour 0x123456\nvalue_a 7\nvalue_b 8\nvalue_c 9\nvalue_d 0"), [] {
             EXPECT_EQ(g_Options.flags, 0x00208011u);
             EXPECT_TRUE(Options_Has(OPTION_FULL_SCREEN) && Options_Has(OPTION_PAUSE_INACTIVE) &&
                         Options_Has(OPTION_ERRORS_FATAL));
             EXPECT_TRUE(GameSettings_Get().errorsAlwaysFatal) << "error reports follow the option";
             // The newer layout carries this bit itself, so flags without 0x20000000 turn
             // copy-on-write off. The older layout further down leaves it on.
             EXPECT_FALSE(Options_Has(OPTION_COPY_ON_WRITE));
             EXPECT_FALSE(g_Access.ArrayCopyOnWrite);
             EXPECT_EQ(Window_State().colour, 0xFF123456u) << "alpha forced to 0xFF";
             EXPECT_EQ(Window_GetColour(), 0x123456u) << "the getter leaves alpha out";
             EXPECT_TRUE(Window_State().showCursorOption) << "the window follows the show-cursor bit";
             EXPECT_FALSE(Window_State().altEnterOption) << "and the Alt+Enter bit";
             EXPECT_EQ(g_Options.valueA, 7);
             EXPECT_EQ(g_Options.valueB, 8);
             EXPECT_EQ(g_Options.valueC, 9);
             // Zero is the input that proves the field was read: a nonzero one is stored as 1,
             // which is also the default.
             EXPECT_EQ(g_Options.valueD, 0);
         }},
        {"newer layout, the audio engine and the sandbox switch", Optn("flags 0x10000004"), [] {
             EXPECT_TRUE(GameSettings_Get().audioEngine);
             EXPECT_TRUE(GameSettings_Get().sandboxOff);
             EXPECT_FALSE(GameSettings_Get().errorsAlwaysFatal);
         }},
        {"newer layout, bits it does not read", Optn("flags 0xC4080080"), [] { EXPECT_EQ(g_Options.flags, 0u); }},
        {"newer layout, bit 23 below header version 5", Optn("flags 0x00800000", 4),
         [] { EXPECT_FALSE(Options_Has(1u << 23)); }},
        {"layout number 3 reads nothing", Optn("layout_number 3\nflags 0\nwindow_colour 0x123456"), [] {
             // The source asks for flags 0 and another colour, so finding the defaults here shows
             // that neither was taken.
             EXPECT_EQ(g_Options.flags, 0x20057E10u);
             // The options hold the colour without alpha. The window state adds it, which is why
             // the defaults case expects 0xFFFFFFFF there.
             EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
         }},
        {"older layout", Optn("layout older\nflags 0x00A08214\nwindow_colour 0x0000FF\nvalue_a 5\nvalue_c 6"), [] {
             // Copy-on-write keeps its default: the older layout has no field for it.
             EXPECT_EQ(g_Options.flags, 0x20A08214u);
             EXPECT_EQ(Window_State().colour, 0xFF0000FFu);
             EXPECT_EQ(g_Options.valueA, 5);
             EXPECT_EQ(g_Options.valueC, 6);
             // In the flags this option is 0x20000000, so the source's 0x00A08214 reads back as
             // 0x20A08214. In the next case header version 4 drops bit 23, the one bit given, and
             // 0x20000000 is left alone.
             EXPECT_TRUE(g_Access.ArrayCopyOnWrite);
         }},
        {"older layout, bit 23 below header version 5", Optn("layout older\nflags 0x00800000", 4),
         [] { EXPECT_EQ(g_Options.flags, 0x20000000u); }},
        {"-inawindow, -noaudio and -noerrors", Optn("flags 0x5"), [] {
             // The command line is parsed before the package loads, so its switches have to hold
             // against the options the package brings.
             EXPECT_FALSE(Options_Has(OPTION_FULL_SCREEN));
             EXPECT_FALSE(Options_Has(OPTION_AUDIO_GROUPS));
             EXPECT_FALSE(GameSettings_Get().audioEngine);
             EXPECT_FALSE(GameSettings_Get().errorDialogs);
         }},
        {"@@DrawColour 0xFF0000 is blue", Optn("constant \"@@DrawColour\" \"0xFF0000\""), [] {
             // Red is the low byte and blue the high one of the three. The mask leaves out the top
             // byte, which is not part of the constant. The value may be written in hexadecimal,
             // as here, or in decimal, as in the next case.
             EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0xFF0000u);
             EXPECT_EQ(Draw_GetDefaultColour(), 0xFF0000u);
             EXPECT_EQ(g_Options.constantCount, 0);
         }},
        {"@@DrawColour 255 is red", Optn("constant \"@@DrawColour\" \"255\""),
         [] { EXPECT_EQ(Draw_GetColour() & 0xFFFFFFu, 0x0000FFu); }},
        {"@@SleepMargin and a kept constant",
         Optn("constant \"@@SleepMargin\" \"12\"\nconstant \"Foo\" \"bar\"\nconstant \"VersionMajor\" \"3\"\n"
              "constant \"VersionMinor\" \"4\"\nconstant none none"),
         [] {
             EXPECT_EQ(Timing_GetSleepMargin(), 12);
             // Five constants go in and four stay. "@@SleepMargin" is taken as a setting and
             // leaves no gap, so Foo comes first and the nameless constant is at index 3. The two
             // version constants are both read and kept. ASSERT stops this check before it indexes
             // a shorter list.
             ASSERT_EQ(g_Options.constantCount, 4);
             EXPECT_STREQ(g_Options.constants[0].name, "Foo");
             EXPECT_STREQ(g_Options.constants[0].value, "bar");
             EXPECT_EQ(g_Options.constants[3].name, nullptr);
             EXPECT_EQ(g_Options.versionMajor, 3);
             EXPECT_EQ(g_Options.versionMinor, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCase();
        // The case's name chooses its command line: rfind with position 0 tests for a prefix.
        // Renaming that case so that it no longer starts with "-inawindow" would run it without
        // its switches.
        ParseCommandLine(std::string(c.name).rfind("-inawindow", 0) == 0 ? "-inawindow -noaudio -noerrors" : "");
        // Held in a variable until the check has run; a discarded result would destroy the package
        // at once and take its settings along.
        auto loaded = LoadPackage(c.source);
        c.check();
    }
}

// The settings fixture (also a fuzz seed) carries two options chunks: each is read in turn, the
// second replacing the first's switches and constants.
TEST_F(GameOptions, TheSettingsFixtureReadsBothChunksInTurn) {
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/game_settings.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(g_Options.flags, 0x20000214u);
    EXPECT_EQ(Timing_GetSleepMargin(), 4);
    EXPECT_EQ(Draw_GetDefaultColour(), 0xFF0000u);
    // A count of 1 shows that the second chunk's constants take the place of the first's and are
    // not appended to them.
    ASSERT_EQ(g_Options.constantCount, 1);
    EXPECT_STREQ(g_Options.constants[0].name, "Foo");
    EXPECT_EQ(g_Options.versionMajor, 1) << "a chunk without a version leaves it as it was";
}

// What a package's options set goes with it: the game that follows (the "-exit" change of game)
// starts from its own options, with the file sandbox on and the colours of a fresh process.
TEST_F(GameOptions, TheNextPackageStartsFromItsOwnOptions) {
    {
        // 0x18000004 joins 0x10000004 and 0x08000000 from the cases above and leaves out
        // 0x20000000. The audio engine, the sandbox switch, the collision rules and copy-on-write
        // thus all differ from their defaults before the end of the block destroys the package.
        auto first = LoadPackage(Optn("flags 0x18000004\n window_colour 0x00FF00\n"
                                      " constant \"@@DrawColour\" \"0x123456\""));
        EXPECT_TRUE(GameSettings_Get().sandboxOff);
        EXPECT_TRUE(GameSettings_Get().audioEngine);
        EXPECT_FALSE(g_Access.ArrayCopyOnWrite);
        EXPECT_EQ(Draw_GetDefaultColour(), 0x123456u);
        EXPECT_EQ(Window_GetColour() & 0xFFFFFFu, 0x00FF00u);
    }
    EXPECT_FALSE(GameSettings_Get().sandboxOff) << "nothing outlives the package";
    EXPECT_FALSE(GameSettings_Get().audioEngine);
    // The first follower has no options chunk at all, and the second uses the older layout, which
    // has no field for copy-on-write. Neither would overwrite every leftover by itself.
    for (const std::string& next : {std::string("gen8 {\n version 16\n}\n"), Optn("layout older")}) {
        SCOPED_TRACE(next);
        // No FreshCase comes before this load, so anything still left from the first package would
        // show.
        auto second = LoadPackage(next);
        EXPECT_FALSE(GameSettings_Get().sandboxOff);
        EXPECT_FALSE(Options_Has(OPTION_LEGACY_COLLISION));
        // The option and the array code's switch are compared with each other, because what
        // matters here is that they agree.
        EXPECT_EQ(Options_Has(OPTION_COPY_ON_WRITE), g_Access.ArrayCopyOnWrite);
        EXPECT_EQ(Draw_GetDefaultColour(), 0xFFFFFFu) << "the newer format's own white";
        EXPECT_EQ(Window_GetColour() & 0xFFFFFFu, 0xFFFFFFu);
    }
}

TEST_F(GameOptions, OptionsIniKeys) {
    ParseCommandLine("-multivb");
    IniFile ini;
    ini.LoadFromString("[DEFAULT]\nOrientLandscape=True\nOrientPortrait=true\nOrientPortraitFlipped=2\n"
                       "OrientLandscapeFlipped=False\nDebug=1\nTrace=1\ndebugIP=dev.local:6509\n"
                       "[default]\nNewDebugger=0\n[Windows]\nVertexBufferMethod=2\nAlternateSyncMethod=1\n");
    ReadOptionsIni(&ini);
    EXPECT_EQ(Options_AllowedOrientation(ORIENT_LANDSCAPE), 1);
    // Orientations start out allowed, so 0 means that an unrecognised word withdraws the
    // permission and does not leave it as it was.
    EXPECT_EQ(Options_AllowedOrientation(ORIENT_PORTRAIT), 0) << "\"true\" is neither True nor False";
    // A number is accepted too: the 2 in the file reads as 1.
    EXPECT_EQ(Options_AllowedOrientation(ORIENT_PORTRAIT_FLIPPED), 1);
    EXPECT_EQ(Options_AllowedOrientation(ORIENT_LANDSCAPE_FLIPPED), 0);
    EXPECT_TRUE(g_CommandLine.debugMode) << "the key needs no condition, unlike -debug";
    EXPECT_EQ(DebugOverlayFlags, DEBUG_OVERLAY_SHOWN);
    EXPECT_TRUE(g_CommandLine.trace);
    EXPECT_STREQ(Debugger_Host(), "dev.local");
    EXPECT_EQ(Debugger_HostPort(), 6509);
    EXPECT_TRUE(Debugger_NewDebuggerFlag()) << "a port sets it; the lower-case section is not read";
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, 1) << "-multivb wins";
    EXPECT_TRUE(g_CommandLine.alternateSync);

    IniFile second;
    second.LoadFromString("[DEFAULT]\ndebugIP=other\nDebug=0\n[Windows]\nVertexBufferMethod=3\n");
    // The first file left this flag on. It is cleared so that the check below can tell whether a
    // host without a port sets it again.
    Debugger_SetNewDebuggerFlag(false);
    // Without this, the method from -multivb would still shut the file's key out, and the 3 would
    // be ignored for that reason and not for being invalid.
    g_CommandLine.vertexBufferMethodGiven = false;
    ReadOptionsIni(&second);
    EXPECT_STREQ(Debugger_Host(), "other");
    EXPECT_EQ(Debugger_HostPort(), 6509) << "a host without a port keeps the port";
    EXPECT_FALSE(Debugger_NewDebuggerFlag());
    // Debug=0 switches off what the first file switched on, so the key works in both directions.
    EXPECT_FALSE(g_CommandLine.debugMode);
    EXPECT_EQ(g_CommandLine.vertexBufferMethod, 1) << "3 is not a method";
}

// The sleep margin as one pass settles it: the command line, then the system timer period (which
// lowers what is there), then "options.ini", then the package's "@@SleepMargin".
TEST_F(GameOptions, SleepMarginPrecedence) {
    struct Case {
        const char* line;
        bool periodFails;
        // Null here or in the constant means that this source is left out of the pass.
        const char* ini;
        const char* constant;
        int32_t margin;
        int32_t afterPeriod; // once the period ends
    };
    // The margin starts at 10 and a period of 5 lowers it to 5, but a 3 from the command line is
    // already lower and stays. The file's 8 may raise it again, and its -5 becomes 0, yet it does
    // not replace a margin given on the command line. The package's constant replaces either and
    // is not limited, so -2 stays -2.
    const Case cases[] = {
        {"", false, nullptr, nullptr, 5, 10},
        {"-sleepmargin 3", false, nullptr, nullptr, 3, 3},
        {"-sleepmargin 20", false, nullptr, nullptr, 5, 20},
        {"", false, "[Windows]\nSleepMargin=8\n", nullptr, 8, 10},
        {"", false, "[Windows]\nSleepMargin=-5\n", nullptr, 0, 10},
        {"-sleepmargin 3", false, "[Windows]\nSleepMargin=8\n", nullptr, 3, 3},
        {"-sleepmargin 3", false, "[Windows]\nSleepMargin=8\n", "12", 12, 3},
        {"", false, nullptr, "-2", -2, 10},
        {"", true, nullptr, nullptr, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " ini " + (c.ini ? c.ini : "-") + " constant " + (c.constant ? c.constant : "-"));
        FreshCase();
        TimerCaps caps{5, 100};
        // Installed before the period is requested, so that the result depends on these
        // capabilities and not on the machine running the test.
        TimerPeriod_SetTestForm(&caps, c.periodFails);
        // Parsed before the period begins, because the period lowers the margin it finds: 20
        // becomes 5 here, and 20 returns when the period ends.
        ParseCommandLine(c.line);
        SetSchedulerResolution(static_cast<int32_t>(TimerPeriod_GetCaps().minimumPeriod));
        // -1 stands for no period in force, either because the request failed or, further down,
        // because it was ended.
        EXPECT_EQ(GetSchedulerResolution(), c.periodFails ? -1 : 5);
        if (c.ini != nullptr) {
            IniFile ini;
            ini.LoadFromString(c.ini);
            ReadOptionsIni(&ini);
        }
        auto loaded = LoadPackage(Optn(c.constant != nullptr ? std::string("constant \"@@SleepMargin\" \"") + c.constant + "\"" : ""));
        EXPECT_EQ(Timing_GetSleepMargin(), c.margin);
        SetSchedulerResolution(0);
        EXPECT_EQ(GetSchedulerResolution(), -1);
        // Ending the period brings back the margin from before it began and discards what the file
        // or the package set since: 12 goes back to 3 in the case that uses all three sources.
        EXPECT_EQ(Timing_GetSleepMargin(), c.afterPeriod);
    }
}

TEST_F(GameOptions, SchedulerResolutionIsClampedToTheDevice) {
    TimerCaps caps{2, 50};
    TimerPeriod_SetTestForm(&caps, false);
    // With a range of 2 to 50, 1 is raised to 2, 7 is kept and 400 is cut to 50. Each request
    // replaces the one before without ending it first. The first element spells out std::pair so
    // that the list's type can be deduced.
    for (auto [asked, set] : {std::pair{1, 2}, {7, 7}, {400, 50}}) {
        SetSchedulerResolution(asked);
        EXPECT_EQ(GetSchedulerResolution(), set);
    }
}

} // namespace
