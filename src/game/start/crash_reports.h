#pragma once

#include "platform/crash/crash_signals.h"

// Crash reports. With crash dumps enabled ("-minidump", "-fullminidump", "-headless"), each pass
// of the program installs the crash filter for the process's crash signals (platform/crash) right
// after reading its command line; the program takes it out when the run ends. Without any of the
// three switches nothing is installed and a crash is the system's to handle.
//
// Everything that may allocate happens at installation: a fresh UUID (the process ends at its
// first crash, so one per pass names its one report), the report's folder ("-minidumpdir", else
// the save area, known once the package has named the game) and the unwinder's library. The filter
// itself runs inside the signal handler and only makes async-signal-safe calls; it never re-enters
// the engine.

// Installs the filter when the command line of this pass enables crash dumps, else takes out any
// that an earlier pass installed.
void CrashReports_InstallForPass();
// Takes the filter out and puts back what the process had before.
void CrashReports_Remove();
bool CrashReports_Installed();
// The package is loaded: without "-minidumpdir" the report goes to the save area, which the game's
// name decides.
void CrashReports_PackageLoaded();

// The crash filter, on the crashing thread: on standard output a newline, "Exception detected
// during headless!" in a head-less run ("Exception detected!" in a windowed one, which
// "-minidump" or "-fullminidump" gave the filter), "VTL stack frame is!", the script call stack a level a line ("NAME:LINE",
// "NAME" without debug information, innermost first), and while script code runs "Failing
// function is" and the running code's name; then, with dumps enabled, the report
// (`CreateMiniDump`); then "Exception happened code=%08x address=%p" (the signal's number and the
// faulting address) as a runtime error's text is shown ("ERROR!!! :: " on standard output, and on
// standard error when the program echoes errors there). The process ends with status 1.
[[noreturn]] void CrashExceptionFilter(const CrashSignal& signal);

// Writes the report file, folder + UUID + ".dmp" (one '/' between them whether or not the folder
// ends with a separator; '\' counts as one; no folder is the current one), creating the folder
// and every missing folder above it first. Standard output hears "CreateMiniDump called...", "minidump - UUID",
// then "Minidump created." (or "MiniDumpWriteDump failed. Error: ERRNO ") and "Minidump filepath
// is PATH."; or "CreateFile PATH failed. Error: ERRNO " when the file cannot be made.
//
// The report is text: the signal's name and number, its code, the faulting address (or the
// sending process), the native stack of the crashing thread and the script call stack; the normal
// kind adds the open descriptors and their targets, the full kind ("-fullminidump") also the
// memory map, the process status and the threads with their names. `signal` may be null (no
// signal section).
void CreateMiniDump(const CrashSignal* signal);
