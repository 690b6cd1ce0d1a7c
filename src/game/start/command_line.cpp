/*
 * Turns a command line into run settings by way of one table of switches, which also supplies the
 * usage text. A parse resets the per-pass settings, then reads token after token; a token that
 * equals a row's name pulls in that row's arguments and calls its function, which writes to
 * g_CommandLine or to the subsystem concerned. Switches take effect in the order they stand, so a
 * later one can override an earlier one, and "-debug" depends on whether a package is already
 * known. The text to parse can be built from an argument array by the last function here.
 */
#include "game/start/command_line.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debugger/debugger_state.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/command_line_tokens.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "physics/physics_checks.h"
#include "platform/dialogs/message_box.h"
#include "script/calls/code_execute.h"
#include "script/vm/vm_execute.h"
#include "version.h"

namespace {

constexpr size_t kTokenBytes = 4096;

CommandLineSettings& S() { return g_CommandLine; }

void SetDebug(const char*) {
    // Only a run that has no package yet (neither "data.win" beside the program nor an earlier
    // "-game") is a debug run.
    const char* path = GameSettings_Get().packagePath;
    // An empty path counts as no package, the same as a null one.
    if (path != nullptr && path[0] != '\0') return;
    S().debugMode = true;
    DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
}
void SetTrace(const char*) {
    S().trace = true;
    VM_SetScriptTrace(true);
}
void SetVmTrace(const char*) { S().vmTrace = true; }
void SetExtensionCallsOff(const char*) { S().extensionCallsOff = true; }
void SetNoErrors(const char*) { S().noErrors = true; }
void SetOldExec(const char*) { Code_SetExecution(false); }
void SetNoAudio(const char*) { S().noAudio = true; }
void SetInAWindow(const char*) { S().inAWindow = true; }
void SetMinidump(const char*) {
    S().crashDumps = true;
    S().dumpType = CRASH_DUMP_NORMAL;
}
void SetFullMinidump(const char*) {
    S().crashDumps = true;
    S().dumpType = CRASH_DUMP_FULL;
}
void SetOutputDebugString(const char*) { Console_SetDebugOutput(true); }
void SetMinidumpFolder(const char* folder) { CommandLineSettings_SetText(&S().minidumpFolder, folder); }
void SetGame(const char* path) { GameSettings_SetPackagePath(path); }
void SetExit(const char* path) { CommandLineSettings_SetText(&S().exitPackage, path); }
void SetFolder(const char* folder) { CommandLineSettings_SetText(&S().folder, folder); }
void SetDebugSymbolPath(const char* path) { CommandLineSettings_SetText(&S().debugSymbolPath, path); }
// Recording and playback share `inputFile`: with both switches on one line both flags are set, and
// the file named last stands.
void SetRecord(const char* file) {
    S().recordInput = true;
    CommandLineSettings_SetText(&S().inputFile, file);
}
void SetSteam(const char*) { S().steam = true; }
void SetSoftware(const char*) { S().software = true; }
void SetIntel(const char*) { S().intel = S().intelSecond = true; }
// Adds its bit to the flags already there, so after "-debug" the overlay stays shown.
void SetAudioDebug(const char*) { DebugOverlayFlags |= DEBUG_OVERLAY_AUDIO; }
void SetNetworkDebug(const char*) { S().networkDebug = true; }
void SetVanillaGraphics(const char*) { S().vanillaGraphics = true; }
void SetPlayback(const char* file) {
    S().playBackInput = true;
    CommandLineSettings_SetText(&S().inputFile, file);
}
void SetOutputLog(const char* file) { Console_SetOutputLog(file); }
void SetDebugOutputLog(const char* file) {
    Console_SetDebugOutputLog(file);
    Console_EnableDebugConsole();
}
// Brings normal crash dumps with it. The last switch to set the dump type decides: "-headless
// -fullminidump" gives full dumps, the reverse order normal ones.
void SetHeadless(const char*) {
    S().headless = true;
    S().crashDumps = true;
    S().dumpType = CRASH_DUMP_NORMAL;
    Dialogs_SetHeadless(true);
}
void SetSleepMargin(const char* milliseconds) {
    // Text that does not start with a number gives a margin of 0, and the margin still counts as
    // given.
    Timing_SetSleepMargin(std::atoi(milliseconds));
    S().sleepMarginGiven = true;
}
void SetMultiVb(const char*) {
    S().vertexBufferMethod = 1;
    S().vertexBufferMethodGiven = true;
}
// Writes the same field as "-multivb", so the later of the two on the line holds.
void SetNoVb(const char*) {
    S().vertexBufferMethod = 2;
    S().vertexBufferMethodGiven = true;
}
void SetCompressTextures(const char*) { S().compressTextures = true; }
void SetManualVsync(const char*) {
    S().alternateSync = true;
    S().alternateSyncGiven = true;
}
void SetNoDirectInput(const char*) { S().noDirectInput = true; }
void SetRunTest(const char*) { S().runTest = true; }

// One row of the switch table, read by both the parser and the usage text.
struct Switch {
    const char* name;
    // The parser fetches at most two tokens, whatever larger number stands here.
    int arguments; // how many following tokens the switch takes
    // Null for a switch whose two arguments do not fit this signature. The parser treats a null
    // here as the profile dump and stores its file and seconds itself, so another row with null
    // would set those same fields.
    void (*apply)(const char* argument);
    // Must be "" and not null for a switch without arguments, since the usage text looks at its
    // first character.
    const char* argumentNames; // for the usage text
    const char* help;
};

constexpr const char* kKeptOnly = "kept; nothing reads it";

// A token is compared with the rows from the top and the first equal name wins. A new switch with
// no argument or one needs only its function and a row here; it then appears in the usage text
// too, in table order.
const Switch kSwitches[] = {
    {"-debug", 0, SetDebug, "", "debug mode with the debug overlay; only before -game (ignored after it)"},
    {"-trace", 0, SetTrace, "", "prints the name of each script as it starts and as it is called"},
    {"-vmtrace", 0, SetVmTrace, "", "sets the interpreter's trace flag"},
    {"-ext", 0, SetExtensionCallsOff, "", "extension functions are not called: each call answers at once"},
    {"-noerrors", 0, SetNoErrors, "", "no error dialogs"},
    {"-oldexec", 0, SetOldExec, "", "the game's code is not run"},
    {"-noaudio", 0, SetNoAudio, "", "no sound"},
    {"-inawindow", 0, SetInAWindow, "", "a game made to start in full screen starts in a window"},
    {"-minidump", 0, SetMinidump, "", "crash dumps of the normal kind"},
    {"-fullminidump", 0, SetFullMinidump, "", "full crash dumps"},
    {"-outputdebugstring", 0, SetOutputDebugString, "", "every console line also goes to the debug output"},
    {"-minidumpdir", 1, SetMinidumpFolder, "FOLDER", "where crash dumps go (the save area otherwise)"},
    {"-game", 1, SetGame, "FILE", "the game package to play (\"data.win\" beside the program otherwise)"},
    {"-exit", 1, SetExit, "FILE", "the game package to play once this game ends"},
    {"-dir", 1, SetFolder, "FOLDER", kKeptOnly},
    {"-cvdebugpath", 1, SetDebugSymbolPath, "PATH", kKeptOnly},
    {"-record", 1, SetRecord, "FILE", "records the input of every frame into the file"},
    {"-steam", 0, SetSteam, "", "the external-call built-ins are left out"},
    {"-software", 0, SetSoftware, "", kKeptOnly},
    {"-intel", 0, SetIntel, "", kKeptOnly},
    {"-audiodebug", 0, SetAudioDebug, "", "the debug overlay shows the audio line"},
    {"-networkdebug", 0, SetNetworkDebug, "", "logs every socket record read and written"},
    {"-vanillaGFX", 0, SetVanillaGraphics, "", kKeptOnly},
    {"-playback", 1, SetPlayback, "FILE", "plays the input of every frame back from the file"},
    {"-output", 1, SetOutputLog, "FILE", "the error console appends its lines to the file"},
    {"-debugoutput", 1, SetDebugOutputLog, "FILE",
     "shows the start-up trace; the output console appends its lines to the file"},
    {"-headless", 0, SetHeadless, "",
     "no window, frames, dialogs or splash; crash dumps on; the collector off"},
    {"-profiledump", 2, nullptr, "FILE SECONDS", "the profiler writes its report to the file every so many seconds and at the end"},
    {"-sleepmargin", 1, SetSleepMargin, "MS", "the frame wait's busy margin in milliseconds (10 otherwise)"},
    {"-multivb", 0, SetMultiVb, "", "vertex-buffer method 1 (kept; nothing reads it)"},
    {"-novb", 0, SetNoVb, "", "vertex-buffer method 2 (kept; nothing reads it)"},
    {"-compresstextures", 0, SetCompressTextures, "", kKeptOnly},
    {"-manualvsync", 0, SetManualVsync, "", "the other vertical-sync method (kept; nothing reads it)"},
    {"-nodirectinput", 0, SetNoDirectInput, "", "only the first four gamepads are looked for"},
    {"-runTest", 0, SetRunTest, "", kKeptOnly},
};

// A word the player most likely meant as one of the switches: a '-' and a letter. The word is still
// ignored, as any other is; "--name" words and negative numbers are the game's own parameters.
bool LooksLikeSwitch(const char* token) {
    // The cast matters because isalpha is undefined for negative values, which a plain char above
    // 127 can be. "-foo" passes; "-5", "--frames" and a lone "-" do not, the last because its
    // second byte is the closing zero.
    return token[0] == '-' && std::isalpha(static_cast<unsigned char>(token[1])) != 0;
}

// "-debug" counts only while no game package is known; one given later is named as ignored, with
// the reason, so that a person who put it after "-game" sees why no debugger waits.
void TellDebugIgnored(bool packageBeside) {
    std::fprintf(stderr, packageBeside ? "kestle: -debug ignored: it counts only while no game package is known, and "
                                         "data.win beside the program is one\n"
                                       : "kestle: -debug ignored: it counts only before -game names the game package\n");
}

// The settings that every parse starts from.
void ResetPerPass() {
    // Settings not listed here, such as `headless`, `trace` and the crash dump fields, are left by
    // this reset as an earlier parse set them.
    Code_SetExecution(true);
    DebugOverlayFlags = 0;
    S().debugMode = false;
    S().extensionCallsOff = false;
    S().recordInput = false;
    S().playBackInput = false;
    S().noAudio = false;
    S().inAWindow = false;
}

} // namespace

size_t NextCommandLineToken(size_t position, const char* line, char* token) {
    CommandLineToken next = CommandLine_NextToken(line, position, token, kTokenBytes);
    // An unchanged position is the caller's only sign that the line is used up.
    if (!next.found) return position;
    // Appending here, and not in the parse loop, is what puts the arguments of switches into the
    // parameter list along with the switches.
    GameSettings_AddParameter(token);
    return next.next;
}

void ParseCommandLine(const char* line) {
    ResetPerPass();
    Physics_ResetErrorHook();
    // The resets above have run by now, but the parameter list is cleared only below, so a null
    // line leaves the list as it was.
    if (line == nullptr) return;
    GameSettings_ClearParameters();
    // Each token is copied into the parameter list as it is read, so the buffers are only
    // needed for the switch being matched.
    auto* token = static_cast<char*>(MEMORY_ALLOC(kTokenBytes * 3));
    // One block holds three buffers: the token at byte 0, the argument at 4096 and the second
    // argument at 8192. Only `token` is passed to the free call, and that releases all three.
    char* argument = token + kTokenBytes;
    char* second = argument + kTokenBytes;
    const char* known = GameSettings_Get().packagePath;
    // Worked out before the loop because a "-game" on this line changes the package path. The
    // message about an ignored "-debug" has to tell a package known beforehand from one named on
    // the line.
    const bool packageBeside = known != nullptr && known[0] != '\0';
    size_t position = 0;
    while (line[position] != '\0') {
        size_t after = NextCommandLineToken(position, line, token);
        if (after == position) break; // only white space was left
        position = after;
        bool matched = false;
        for (const Switch& entry : kSwitches) {
            if (std::strcmp(token, entry.name) != 0) continue;
            matched = true;
            // Emptied for every match, so a switch that takes no argument is handed "" and not
            // what the switch before it was given.
            argument[0] = second[0] = '\0';
            // The next token is taken whatever it looks like: in "-game -debug" the package path
            // becomes "-debug", and no debug switch is left to match.
            if (entry.arguments >= 1) position = NextCommandLineToken(position, line, argument);
            if (entry.arguments >= 2) position = NextCommandLineToken(position, line, second);
            if (entry.apply == SetDebug) {
                SetDebug(argument);
                // SetDebug returns nothing, so a flag that is still false shows that it stopped
                // early. If an earlier "-debug" on the line did count, the flag is already true
                // and no message appears.
                if (!S().debugMode) TellDebugIgnored(packageBeside);
            } else if (entry.apply != nullptr) {
                entry.apply(argument);
            } else {
                // "-profiledump out.txt 5" stores "out.txt" and 5; with the seconds missing,
                // `second` is "" and atoi gives 0.
                CommandLineSettings_SetText(&S().profileDumpFile, argument);
                S().profileDumpSeconds = std::atoi(second);
            }
            break;
        }
        if (!matched && LooksLikeSwitch(token)) std::fprintf(stderr, "kestle: unknown switch %s\n", token);
    }
    MemoryManager_Free(token);
}

bool CommandLine_AsksForHelp(int argumentCount, char** arguments) {
    // The count is tested first, so arguments[1] is read only when it exists. Help asked for in a
    // later place is not noticed.
    return argumentCount > 1 && (std::strcmp(arguments[1], "--help") == 0 || std::strcmp(arguments[1], "-h") == 0);
}

void CommandLine_PrintUsage(std::FILE* out) {
    std::fprintf(out, "Kestle %d.%d.%d, revision %d: plays a game package.\n\n", KESTLE_VERSION_MAJOR,
                 KESTLE_VERSION_MINOR, KESTLE_VERSION_BUILD, KESTLE_VERSION_REVISION);
    std::fprintf(out, "Usage: kestle [SWITCH]...\n\n");
    std::fprintf(out, "  %-30s %s\n", "--help, -h", "this text (first on the command line only)");
    char shown[64];
    for (const Switch& entry : kSwitches) {
        // Joins name and arguments for the left column: "-game FILE", or just "-debug" with no
        // trailing space. Text beyond 63 bytes would be cut by snprintf.
        std::snprintf(shown, sizeof shown, "%s%s%s", entry.name, entry.argumentNames[0] != '\0' ? " " : "",
                      entry.argumentNames);
        std::fprintf(out, "  %-30s %s\n", shown, entry.help);
    }
    std::fprintf(out, "\nEvery other word is ignored (one that starts with '-' and a letter is named on standard error\n"
                      "as an unknown switch; words such as \"--frames 300\" are left to the game), and every word is\n"
                      "kept for the game to read.\n");
}

char* CommandLine_FromArguments(int argumentCount, char** arguments) {
    size_t bytes = 1;
    // Room for each argument, two quotes and a space, plus the closing zero counted at the start.
    // For "kestle" and "-game" that is 1 + 9 + 8 = 18 bytes; 17 are written, as the first argument
    // has no space before it.
    for (int i = 0; i < argumentCount; ++i) bytes += std::strlen(arguments[i]) + 3;
    auto* line = static_cast<char*>(MEMORY_ALLOC(bytes));
    char* at = line;
    for (int i = 0; i < argumentCount; ++i) {
        if (i > 0) *at++ = ' ';
        *at++ = '"';
        // A double quote inside an argument cannot be written in the line's own syntax.
        for (const char* c = arguments[i]; *c != '\0'; ++c) {
            // Dropping a quote only shortens the text, so the size worked out above still holds:
            // a"b is written as ab in its quotes.
            if (*c != '"') *at++ = *c;
        }
        *at++ = '"';
    }
    *at = '\0';
    return line;
}
