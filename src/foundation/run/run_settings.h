#pragma once

// Settings of the run that code across the engine reads, filled in by the command line and the
// game package's header before the game starts.

// The newer package format: the header chunk's format word is above 1. It changes console line
// breaks, text conversions and which built-ins are registered.
bool RunSettings_NewPackageFormat();
void RunSettings_SetNewPackageFormat(bool newer);

// Steam mode: the "-steam" switch, or the header's no-external-calls flag. The legacy external-call
// built-ins are not registered in it.
bool RunSettings_SteamMode();
void RunSettings_SetSteamMode(bool on);
