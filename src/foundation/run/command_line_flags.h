#pragma once

#include <cstdint>

// The run settings that the command line sets (some of them also "options.ini"). The parser fills
// them at the start of every pass of the program, before any subsystem starts and before the
// package is read; the subsystems that act on a setting read it from here. Only the settings
// marked "reset" go back to their defaults at each parse: the others keep what an earlier pass
// set, so that a game started with "-exit" runs its next package under the same switches.

enum CrashDumpType : uint8_t { CRASH_DUMP_NORMAL = 0, CRASH_DUMP_FULL = 1 };

struct CommandLineSettings {
    // Reset at each parse.
    bool debugMode;         // "-debug" (only before any package path is known), "Debug" in "options.ini"
    bool extensionCallsOff; // "-ext": calls of extension functions return at once
    bool recordInput;       // "-record" file
    bool playBackInput;     // "-playback" file
    bool noAudio;           // "-noaudio"
    bool inAWindow;         // "-inawindow": the header's full-screen bit is cleared

    // Kept from pass to pass.
    bool headless;           // "-headless"
    bool steam;              // "-steam": the legacy external-call built-ins are not registered
    bool trace;              // "-trace", "Trace" in "options.ini"
    bool vmTrace;            // "-vmtrace" (read by nothing)
    bool noErrors;           // "-noerrors": no error dialogs, also after the game options' reset
    bool crashDumps;         // "-minidump", "-fullminidump", "-headless"
    CrashDumpType dumpType;  // the last of those three wins
    bool networkDebug;       // "-networkdebug": socket records are logged
    bool sleepMarginGiven;   // "-sleepmargin": "options.ini" may no longer set the margin
    bool vertexBufferMethodGiven; // "-multivb" (method 1) or "-novb" (method 2)
    int32_t vertexBufferMethod;   // also "VertexBufferMethod" in "options.ini"; read by nothing
    bool alternateSyncGiven;      // "-manualvsync"
    bool alternateSync;           // also "AlternateSyncMethod" in "options.ini"; read by nothing
    bool noDirectInput;           // "-nodirectinput"
    bool software;                // "-software" (read by nothing)
    bool intel;                   // "-intel" (read by nothing, as the second flag it sets)
    bool intelSecond;
    bool vanillaGraphics;         // "-vanillaGFX" (read by nothing)
    bool compressTextures;        // "-compresstextures" (read by nothing)
    bool runTest;                 // "-runTest" (read by nothing)
    int32_t profileDumpSeconds;   // "-profiledump": the seconds between the profiler's reports

    // Texts given as arguments: copies of the memory manager, null when not given.
    char* minidumpFolder;  // "-minidumpdir"
    char* exitPackage;     // "-exit": the package to run once this game has ended
    char* folder;          // "-dir" (read by nothing)
    char* debugSymbolPath; // "-cvdebugpath" (read by nothing)
    char* inputFile;       // "-record" and "-playback" share it; the later switch's file wins
    char* profileDumpFile; // "-profiledump"
};

extern CommandLineSettings g_CommandLine;

// Replaces a text setting by a copy of `text` (null clears it), freeing the old one.
void CommandLineSettings_SetText(char** setting, const char* text);

// Every setting back to its start value and every text freed (tests, and the end of the process).
void CommandLineSettings_Clear();
