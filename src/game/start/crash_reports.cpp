/*
 * Reports a crash from within the signal handler and then ends the process. What the handler needs
 * is prepared beforehand, in normal running, and kept in one static record: the report id, the
 * dump type, the folder and the backtrace set-up. That leaves the handler to build its path in
 * fixed buffers and to write through signal-safe writers. Unless the command line named a folder,
 * it is taken again from the save area once the package is loaded. On a crash the script call
 * stack goes to standard output first, then the report file is written if dumps are on.
 */
#include "game/start/crash_reports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "platform/crash/crash_id.h"
#include "platform/crash/process_state.h"
#include "platform/crash/signal_safe_text.h"
#include "script/debug/call_stack.h"
#include "script/vm/calls/vm_frame.h"

namespace {

struct CrashReportState {
    bool installed = false;
    CrashDumpType type = CRASH_DUMP_NORMAL;
    // Whether "-minidumpdir" named the folder; else it follows the save area.
    bool folderGiven = false;
    char id[kCrashIdBytes] = {};
    // The report's folder as given, with '\' written '/', as the file layer reads paths.
    char folder[PATH_MAX] = {};
};
CrashReportState g_crashReports;

void SetReportFolder(const char* folder) {
    char* out = g_crashReports.folder;
    size_t i = 0;
    // Stops one byte early to leave room for the closing zero. A null folder becomes "", which
    // later means the working directory.
    for (; folder != nullptr && folder[i] != '\0' && i + 1 < sizeof g_crashReports.folder; ++i)
        out[i] = folder[i] == '\\' ? '/' : folder[i];
    out[i] = '\0';
}

// The levels of the script call stack, one a line; answers the innermost level's name (the running
// code) or null when no code runs.
const char* WriteScriptLevelsSafely(SignalSafeWriter& out) {
    // The callback below captures nothing and gets a single context pointer, so the writer and the
    // first name found travel in this struct.
    struct Walk {
        SignalSafeWriter* out;
        const char* innermost;
        bool any;
    } walk{&out, nullptr, false};
    VM_WalkCallStack(
        [](const CallStackLevel& level, void* context) {
            auto* w = static_cast<Walk*>(context);
            const char* name = level.name != nullptr ? level.name : "";
            // The walk's first level is taken as the innermost, so only that one sets the name.
            if (!w->any) w->innermost = name;
            w->any = true;
            w->out->Text(name);
            // A level with debug information reads "name:12", one without it just "name".
            if (level.debugInfo != nullptr) w->out->Text(":").Decimal(CallStackLevel_LineInPlace(level));
            w->out->Text("\n");
        },
        &walk, CallStackDamage::Stop);
    // Null means that no frame is current; "" means that there is a frame but no name for it. The
    // filter leaves out its "Failing function" lines only for null.
    return g_VM.CurrentVMFrame != nullptr ? (walk.innermost != nullptr ? walk.innermost : "") : nullptr;
}

// Every missing folder of the path, outermost first, with async-signal-safe calls only: a report's
// folder may lie under a save area whose parents are not made yet.
void MakeFolders(const char* folder) {
    char path[PATH_MAX];
    size_t length = 0;
    for (; folder[length] != '\0' && length + 1 < sizeof path; ++length) {
        // For "/a/b" the leading slash is passed over, the second one makes "/a", and the call
        // after the loop makes "/a/b". The slash replaced by a zero is put back by the copy below.
        if (folder[length] == '/' && length > 0) {
            path[length] = '\0';
            // The result is not looked at: an existing folder fails here without harm, and a
            // folder that could not be made shows up when the report is opened.
            mkdir(path, 0777);
        }
        path[length] = folder[length];
    }
    path[length] = '\0';
    mkdir(path, 0777);
}

void WriteCrashSignal(SignalSafeWriter& out, const CrashSignal& signal) {
    out.Text("Signal: ").Text(CrashSignal_Name(signal.number)).Text(" (").Decimal(signal.number).Text(")\n");
    out.Text("Code: ");
    if (const char* name = CrashSignal_CodeName(signal.number, signal.code)) out.Text(name).Text(" ");
    out.Text("(").Decimal(signal.code).Text(")\n");
    // On Linux a code of zero or less marks a signal sent by a process, as kill does, which has a
    // sender but no fault address.
    if (signal.code <= 0) out.Text("Sent by process: ").Decimal(signal.senderPid).Text("\n");
    else out.Text("Address: ").Pointer(signal.address).Text("\n");
}

void WriteCrashReport(SignalSafeWriter& out, const CrashSignal* signal) {
    out.Text("Crash report ").Text(g_crashReports.id).Text("\n");
    out.Text("Process: ").Decimal(getpid()).Text("\n");
    if (signal != nullptr) WriteCrashSignal(out, *signal);
    out.Text("\nNative stack:\n");
    CrashProcess_WriteBacktrace(out);
    out.Text("\nScript call stack:\n");
    WriteScriptLevelsSafely(out);
    out.Text("\nOpen descriptors:\n");
    CrashProcess_WriteDescriptors(out);
    if (g_crashReports.type == CRASH_DUMP_FULL) {
        out.Text("\nMemory map:\n");
        CrashProcess_CopyFile(out, "/proc/self/maps");
        out.Text("\nStatus:\n");
        CrashProcess_CopyFile(out, "/proc/self/status");
        out.Text("\nThreads:\n");
        CrashProcess_WriteThreads(out);
    }
    // The caller asks the writer for its error next, so buffered text has to go out first.
    out.Flush();
}

} // namespace

void CrashReports_InstallForPass() {
    if (!g_CommandLine.crashDumps) {
        // Takes away handlers that an earlier pass may have installed.
        CrashReports_Remove();
        return;
    }
    CrashReportState& state = g_crashReports;
    CrashId_Make(state.id);
    state.type = g_CommandLine.dumpType;
    const char* given = g_CommandLine.minidumpFolder;
    state.folderGiven = given != nullptr && given[0] != '\0';
    SetReportFolder(state.folderGiven ? given : GameSettings_SaveFolder());
    CrashProcess_PrepareBacktrace();
    // Comes last because a signal can arrive as soon as the handlers are in place, and by then the
    // id, folder and backtrace must be ready.
    state.installed = CrashSignals_Install(CrashExceptionFilter);
}

void CrashReports_Remove() {
    // Handlers go before the record is cleared, so that none of them finds it emptied.
    CrashSignals_Remove();
    g_crashReports = CrashReportState{};
}

bool CrashReports_Installed() { return g_crashReports.installed; }

void CrashReports_PackageLoaded() {
    if (g_crashReports.installed && !g_crashReports.folderGiven) SetReportFolder(GameSettings_SaveFolder());
}

void CreateMiniDump(const CrashSignal* signal) {
    const CrashReportState& state = g_crashReports;
    SignalSafeWriter out(STDOUT_FILENO);
    out.Text("CreateMiniDump called...\n").Text("minidump - ").Text(state.id).Text("\n");

    char path[PATH_MAX + 64];
    SignalSafeText name(path, sizeof path);
    name.Text(state.folder);
    size_t folderLength = name.Length();
    // Folder "/tmp/d" and id "X" give "/tmp/d/X.dmp"; an empty folder gives "X.dmp", with no slash
    // that would point to the root.
    if (folderLength > 0 && path[folderLength - 1] != '/') name.Text("/");
    name.Text(state.id).Text(".dmp");
    if (folderLength > 0) MakeFolders(state.folder);

    // The report may name files and show memory: for its owner's eyes only.
    const int fd = name.Cut() ? -1 : open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A path that was cut is not opened at all, so errno would say nothing about it.
        const int error = name.Cut() ? ENAMETOOLONG : errno;
        out.Text("CreateFile ").Text(path).Text(" failed. Error: ").Decimal(error).Text(" \n");
        return;
    }
    out.Flush();
    SignalSafeWriter report(fd);
    WriteCrashReport(report, signal);
    if (report.Error() != 0) out.Text("MiniDumpWriteDump failed. Error: ").Decimal(report.Error()).Text(" \n");
    else out.Text("Minidump created.\n");
    char final[PATH_MAX];
    // If the descriptor's own path cannot be found, the path as built is shown instead.
    if (!CrashProcess_FinalPath(fd, final, sizeof final)) SignalSafeText(final, sizeof final).Text(path);
    out.Text("Minidump filepath is ").Text(final).Text(".\n");
    out.Flush();
    close(fd);
}

void CrashExceptionFilter(const CrashSignal& signal) {
    {
        // The enclosing block ends this writer before CreateMiniDump starts another on the same
        // descriptor.
        SignalSafeWriter out(STDOUT_FILENO);
        // The head says "headless" of a head-less run only: "-minidump" installs the filter for a
        // windowed game too.
        out.Text("\n")
            .Text(g_CommandLine.headless ? "Exception detected during headless!\n" : "Exception detected!\n")
            .Text("VTL stack frame is!\n");
        if (const char* failing = WriteScriptLevelsSafely(out)) out.Text("Failing function is\n").Text(failing).Text("\n");
    }
    if (g_CommandLine.crashDumps) CreateMiniDump(&signal);
    char line[128];
    SignalSafeText text(line, sizeof line);
    // The code shown is the signal's number, not its `code` field.
    text.Text("Exception happened code=").Hex(static_cast<unsigned>(signal.number), 8).Text(" address=").Pointer(signal.address);
    SignalSafeWriter(STDOUT_FILENO).Text("ERROR!!! :: ").Text(line).Text("\n");
    if (Console_ErrorEchoOn()) SignalSafeWriter(STDERR_FILENO).Text(line).Text("\n");
    // Unlike exit, this runs no atexit handlers or static destructors, which must not run inside a
    // signal handler.
    _exit(1);
}
