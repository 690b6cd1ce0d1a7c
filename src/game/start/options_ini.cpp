/*
 * Applies the entries of a parsed options file to the command-line flags, the sleep margin, the
 * debugger, script tracing and the orientation table kept here. ReadOptionsIni resets the physics
 * error hook even for a null file, then handles the Windows part, then the DEFAULT keys. Apart
 * from the pre-graphics entries, keys are looked up through Value, whose null leaves the setting
 * alone.
 */
#include "game/start/options_ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/debugger_state.h"
#include "foundation/files/ini_file.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "physics/physics_checks.h"
#include "script/vm/vm_execute.h"
#include "system/general_state.h"
#include "system/pre_graphics_init.h"

namespace {

// Indexed by Orientation. Nothing here puts the ones back, so a key missing from a later file
// keeps what an earlier file set.
int32_t g_orientations[ORIENT_COUNT] = {1, 1, 1, 1};

const char* Value(IniFile* ini, const char* section, const char* key) {
    IniEntry* entry = ini->FindEntry(ini->FindSection(section), key);
    return entry != nullptr ? entry->value : nullptr;
}

// The words match in exact case only: "true" falls through to atoi, reads as 0 and forbids the
// orientation, while "2" gives 1.
int32_t OrientationValue(const char* value) {
    if (std::strcmp(value, "True") == 0) return 1;
    if (std::strcmp(value, "False") == 0) return 0;
    return std::atoi(value) != 0 ? 1 : 0;
}

// Splits at the last colon: "devbox:6000" gives host "devbox" and port 6000, and also turns the
// new debugger on. Without a colon the port and that flag stay as they are. Text beyond 255
// characters is cut before the split.
void ReadDebugIp(const char* value) {
    char host[256];
    std::snprintf(host, sizeof host, "%s", value);
    if (char* colon = std::strrchr(host, ':')) {
        *colon = '\0';
        Debugger_SetHostPort(std::atoi(colon + 1));
        Debugger_SetNewDebuggerFlag(true);
    }
    Debugger_SetHost(host);
    OutputConsole->Output("debugIP=%s Port=%d\n", Debugger_Host(), Debugger_HostPort());
}

} // namespace

void ReadOptionsIniWindows(IniFile* ini) {
    if (ini == nullptr) return;
    // The file keeps its sections newest first; they are acted on in the order they were written.
    std::vector<IniSection*> sections;
    for (IniSection* s = ini->FirstSection(); s != nullptr; s = s->next) sections.insert(sections.begin(), s);
    for (IniSection* section : sections) {
        IniEntry* file = ini->FindEntry(section, "PreGraphicsInitFile");
        if (file == nullptr) continue;
        IniEntry* argument = ini->FindEntry(section, "PreGraphicsInitArg");
        Extension_PreGraphicsInit(GameSettings_GameFolder(), file->value, "PreGraphicsInitialisation",
                                  argument != nullptr ? argument->value : "");
    }
    // A number outside 0 to 2 keeps the method already set; text that is no number reads as 0 and
    // selects method 0.
    if (const char* v = Value(ini, "Windows", "VertexBufferMethod"); v != nullptr && !g_CommandLine.vertexBufferMethodGiven) {
        int32_t method = std::atoi(v);
        if (method >= 0 && method <= 2) g_CommandLine.vertexBufferMethod = method;
    }
    if (const char* v = Value(ini, "Windows", "AlternateSyncMethod"); v != nullptr && !g_CommandLine.alternateSyncGiven) {
        g_CommandLine.alternateSync = std::atoi(v) != 0;
    }
    if (const char* v = Value(ini, "Windows", "SleepMargin"); v != nullptr && !g_CommandLine.sleepMarginGiven) {
        int32_t margin = std::atoi(v);
        Timing_SetSleepMargin(margin > 0 ? margin : 0);
    }
}

void ReadOptionsIni(IniFile* ini) {
    Physics_ResetErrorHook();
    ReadOptionsIniWindows(ini);
    if (ini == nullptr) return;
    // The order must follow the Orientation enum, since the loop index serves both arrays.
    const char* orientationKeys[ORIENT_COUNT] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                                 "OrientPortraitFlipped"};
    for (int i = 0; i < ORIENT_COUNT; ++i) {
        if (const char* v = Value(ini, "DEFAULT", orientationKeys[i])) g_orientations[i] = OrientationValue(v);
    }
    Orientation_SetOptions({.landscape = g_orientations[ORIENT_LANDSCAPE] != 0,
                            .portrait = g_orientations[ORIENT_PORTRAIT] != 0,
                            .landscapeFlipped = g_orientations[ORIENT_LANDSCAPE_FLIPPED] != 0,
                            .portraitFlipped = g_orientations[ORIENT_PORTRAIT_FLIPPED] != 0});
    if (const char* v = Value(ini, "DEFAULT", "Debug")) {
        g_CommandLine.debugMode = std::atoi(v) != 0;
        if (g_CommandLine.debugMode) DebugOverlayFlags = DEBUG_OVERLAY_SHOWN;
    }
    if (const char* v = Value(ini, "DEFAULT", "Trace")) {
        g_CommandLine.trace = std::atoi(v) != 0;
        VM_SetScriptTrace(g_CommandLine.trace);
    }
    if (const char* v = Value(ini, "DEFAULT", "NewDebugger")) Debugger_SetNewDebuggerFlag(std::atoi(v) != 0);
    // Read after "NewDebugger", so a port given here turns the flag on even where that key said 0.
    if (const char* v = Value(ini, "DEFAULT", "debugIP")) ReadDebugIp(v);
}

int32_t Options_AllowedOrientation(Orientation orientation) { return g_orientations[orientation]; }
