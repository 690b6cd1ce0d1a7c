#pragma once

#include <cstdint>

class IniFile;

// "options.ini" beside the game package, read while the package is loaded, before the window
// exists. Sections and keys are matched exactly, values read as atoi reads them unless said
// otherwise; a key that is absent changes nothing. Three keys yield to a switch that was given on
// the command line: "VertexBufferMethod" ("-multivb", "-novb"), "AlternateSyncMethod"
// ("-manualvsync") and "SleepMargin" ("-sleepmargin").

// Every section's "PreGraphicsInitFile", in file order (with the "PreGraphicsInitArg" of the same
// section), then the "Windows" keys. Nothing for a null file.
void ReadOptionsIniWindows(IniFile* ini);
// `ReadOptionsIniWindows`, then the "DEFAULT" keys: the four allowed orientations, "Debug",
// "Trace", "NewDebugger" and "debugIP" (host, or host:port).
void ReadOptionsIni(IniFile* ini);

// The allowed screen orientations: 1 for "True", 0 for "False", else (atoi != 0); all 1 until set.
// Nothing acts on them on this platform.
enum Orientation { ORIENT_LANDSCAPE, ORIENT_LANDSCAPE_FLIPPED, ORIENT_PORTRAIT, ORIENT_PORTRAIT_FLIPPED, ORIENT_COUNT };
int32_t Options_AllowedOrientation(Orientation orientation);
