#include <gtest/gtest.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "game/start/command_line.h"
#include "game/start/crash_reports.h"
#include "game/start/program_entry.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "support/child_process.h"
#include "support/command_line_reset.h"
#include "support/crashes.h"
#include "support/temp_directory.h"
#include "support/vm_fixture.h"

// Crashes in child processes: each child reads its command line and installs what the pass would
// install, then crashes; the parent reads its output and the report it left.

namespace {

const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
// The filter's head: "headless" only of a head-less run.
constexpr char kHead[] = "\nException detected!\nVTL stack frame is!\n";
constexpr char kHeadlessHead[] = "\nException detected during headless!\nVTL stack frame is!\n";

struct Crashed {
    int code = 0;
    int signal = 0;
    std::string output;
    std::string id;         // "minidump - ID"
    std::string reportPath; // "Minidump filepath is PATH."
    std::string Report() const { return ReadFileText(reportPath); }
};

Crashed CrashInChild(const std::string& commandLine, const std::function<void()>& crash,
                     const std::function<void()>& before = {}) {
    Crashed result;
    result.code = RunInChildProcessWithOutput(
        [&] {
            ParseCommandLine(commandLine.c_str());
            CrashReports_InstallForPass();
            if (before) before();
            crash();
            _exit(2);
        },
        &result.output, &result.signal);
    std::smatch found;
    if (std::regex_search(result.output, found, std::regex("minidump - (.*)\n"))) result.id = found[1];
    if (std::regex_search(result.output, found, std::regex("Minidump filepath is (.*)\\.\n"))) result.reportPath = found[1];
    return result;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "(" + path + " missing)";
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// The lines of the report's section of that title, up to the next blank line ("" when it has none).
std::string Section(const std::string& report, const std::string& title) {
    const size_t start = report.find("\n" + title + ":\n");
    if (start == std::string::npos) return "";
    const size_t body = start + title.size() + 3;
    const size_t end = report.find("\n\n", body - 1);
    return report.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

void TestCrash(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) { Crash_ReadNull(); }

void RegisterTestCrash() {
    int32_t index;
    if (!Function_Find("test_crash", &index)) Function_Add("test_crash", TestCrash, 0);
}

// Every crash with dumps on ends with status 1 and the lines in their order: the head, no script
// level (none runs), the report's lines, and the closing line with the signal's number and the
// faulting address. The report names the signal, its code and where it came from.
TEST(CrashReports, EachCrashEndsWithStatusOneAndTheLinesInOrder) {
    for (const CrashKind& kind : CrashKinds()) {
        SCOPED_TRACE(kind.name);
        TempDirectory dir;
        const Crashed crashed = CrashInChild("-minidump -minidumpdir " + dir.Path(), kind.crash);
        EXPECT_EQ(crashed.code, 1) << "signal " << crashed.signal << "\n" << crashed.output;
        ASSERT_TRUE(std::regex_match(crashed.id, kUuid)) << crashed.output;
        char number[16];
        std::snprintf(number, sizeof number, "%08x", kind.signal);
        const std::string expected = std::string(kHead) + "CreateMiniDump called...\nminidump - " + crashed.id +
                                     "\nMinidump created.\nMinidump filepath is " + RealPath(dir.Path()) + "/" +
                                     crashed.id + ".dmp.\nERROR!!! :: Exception happened code=" + number + " address=";
        ASSERT_EQ(crashed.output.substr(0, expected.size()), expected);
        const std::string address = crashed.output.substr(expected.size());
        EXPECT_TRUE(std::regex_match(address, std::regex(kind.nullAddress ? "\\(nil\\)\n" : "0x[0-9a-f]+\n"))) << address;

        const std::string report = crashed.Report();
        const std::string signalLine = std::string("Signal: ") + (kind.signal == SIGSEGV  ? "SIGSEGV"
                                                                  : kind.signal == SIGFPE ? "SIGFPE"
                                                                  : kind.signal == SIGBUS ? "SIGBUS"
                                                                                          : "SIGABRT") +
                                       " (" + std::to_string(kind.signal) + ")\nCode: " + kind.codeName + " (";
        EXPECT_NE(report.find(signalLine), std::string::npos) << report;
        EXPECT_EQ(report.find("\nSent by process: ") != std::string::npos, kind.sent) << report;
        EXPECT_NE(report.find("\nNative stack:\n"), std::string::npos);
        EXPECT_EQ(Section(report, "Script call stack"), "") << report;
        EXPECT_NE(Section(report, "Open descriptors"), "") << report;
    }
}

// A built-in that faults, called by a script that another script called: the levels innermost
// first (with its line where the code has debug information), the failing function named, and the
// same levels in the report.
TEST(CrashReports, ACrashInsideARunningScriptListsTheScriptLevels) {
    static const char kScripts[] =
        "code vtl_Script_outer {\n call inner 0\n ret.v\n}\n"
        "code vtl_Script_inner {\n push.i.e 1\n popz.i\n call test_crash 0\n ret.v\n}\n"
        "scripts {\n outer vtl_Script_outer\n inner vtl_Script_inner\n}\n"
        "debug {\n"
        "    source vtl_Script_inner \"function inner() {\\n    var a = 1;\\n    return test_crash();\\n}\"\n"
        "    record vtl_Script_inner 0 20\n"
        "    record vtl_Script_inner 8 40\n"
        "}\n";
    TempDirectory dir;
    const Crashed crashed = CrashInChild("-minidump -minidumpdir " + dir.Path(), [] {
        RegisterTestCrash();
        LoadedPackage package(kScripts);
        if (!package.Loaded()) _exit(3);
        RunScript(package, "outer");
    });
    EXPECT_EQ(crashed.code, 1) << crashed.output;
    const std::string levels = "vtl_Script_inner:3\nvtl_Script_outer\n";
    EXPECT_EQ(crashed.output.rfind(kHead + levels + "Failing function is\nvtl_Script_inner\nCreateMiniDump called...\n", 0), 0u)
        << crashed.output;
    EXPECT_EQ(Section(crashed.Report(), "Script call stack"), levels) << crashed.Report();
}

// The report is named by the UUID in the folder "-minidumpdir" gives, with or without a trailing
// separator ('\' counts as one); a folder that does not exist yet is made, with every folder
// above it that does not either.
TEST(CrashReports, TheReportIsNamedByItsUuidInTheGivenFolder) {
    struct Case {
        const char* suffix; // after the temporary folder
        const char* folder; // where the report lands, under the temporary folder
    };
    for (const Case& c : {Case{"", ""}, Case{"/", ""}, Case{"\\", ""}, Case{"/fresh", "/fresh"}, Case{"/fresh/", "/fresh"},
                          Case{"\\fresh\\", "/fresh"}, Case{"/a/b/c", "/a/b/c"}, Case{"\\a\\b/", "/a/b"}}) {
        SCOPED_TRACE(c.suffix);
        TempDirectory dir;
        const Crashed crashed = CrashInChild("-minidump -minidumpdir \"" + dir.Path() + c.suffix + "\"", Crash_ReadNull);
        EXPECT_EQ(crashed.code, 1) << crashed.output;
        ASSERT_TRUE(std::regex_match(crashed.id, kUuid)) << crashed.output;
        const std::string folder = RealPath(dir.Path() + c.folder);
        EXPECT_EQ(crashed.reportPath, folder + "/" + crashed.id + ".dmp");
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{crashed.id + ".dmp"});
        EXPECT_EQ(crashed.Report().rfind("Crash report " + crashed.id + "\n", 0), 0u);
        struct stat status {};
        ASSERT_EQ(stat(crashed.reportPath.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "the report is its owner's alone";
    }
}

// The normal kind lists the open descriptors; the full kind also the memory map, the process
// status and the threads with their names.
TEST(CrashReports, TheFullKindAddsTheMapsStatusAndThreads) {
    struct Case {
        const char* switches;
        bool full;
    };
    for (const Case& c : {Case{"-minidump", false}, Case{"-fullminidump", true}, Case{"-headless", false},
                          Case{"-fullminidump -minidump", false}}) {
        SCOPED_TRACE(c.switches);
        TempDirectory dir;
        const std::string held = dir.File("held.txt");
        const Crashed crashed = CrashInChild(std::string(c.switches) + " -minidumpdir " + dir.Path(), Crash_ReadNull, [&] {
            if (std::fopen(held.c_str(), "w") == nullptr) _exit(3);
            // The crash must come after the worker is named, or the report lists it unnamed.
            static std::atomic<bool> named{false};
            std::thread([] {
                pthread_setname_np(pthread_self(), "crashworker");
                named.store(true);
                for (;;) pause();
            }).detach();
            while (!named.load()) std::this_thread::yield();
        });
        EXPECT_EQ(crashed.code, 1) << crashed.output;
        const std::string report = crashed.Report();
        EXPECT_NE(Section(report, "Open descriptors").find(" -> " + RealPath(held) + "\n"), std::string::npos) << report;
        EXPECT_EQ(Section(report, "Memory map").find("[stack]") != std::string::npos, c.full);
        EXPECT_EQ(Section(report, "Status").rfind("Name:\t", 0) == 0, c.full);
        EXPECT_EQ(Section(report, "Threads").find(" crashworker\n") != std::string::npos, c.full) << report;
    }
}

// A folder where none can be made: the failed creation is said, and the crash still ends with
// status 1 and its closing line.
TEST(CrashReports, AReportThatCannotBeWrittenStillEndsWithStatusOne) {
    TempDirectory dir;
    const std::string file = dir.File("plain.txt");
    std::ofstream(file) << "not a folder";
    const Crashed crashed = CrashInChild("-minidump -minidumpdir " + file + "/sub", Crash_ReadNull);
    EXPECT_EQ(crashed.code, 1);
    ASSERT_TRUE(std::regex_match(crashed.id, kUuid)) << crashed.output;
    EXPECT_EQ(crashed.output, std::string(kHead) + "CreateMiniDump called...\nminidump - " + crashed.id + "\nCreateFile " +
                                  file + "/sub/" + crashed.id + ".dmp failed. Error: " + std::to_string(ENOTDIR) +
                                  " \nERROR!!! :: Exception happened code=0000000b address=(nil)\n");
}

// Only the three switches install the filter: without them the crash is the system's, and the
// child dies by its signal (abort, which the sanitizer build leaves to the system as well).
TEST(CrashReports, OnlyTheThreeSwitchesInstallTheFilter) {
    struct Case {
        const char* switches;
        bool installed;
    };
    for (const Case& c : {Case{"", false}, Case{"-minidumpdir /tmp", false}, Case{"-debug -noaudio", false},
                          Case{"-minidump", true}, Case{"-fullminidump", true}, Case{"-headless", true}}) {
        SCOPED_TRACE(c.switches);
        TempDirectory dir;
        const Crashed crashed = CrashInChild(c.switches, Crash_Abort, [&] {
            if (chdir(dir.Path().c_str()) != 0) _exit(3);
            if (CrashReports_Installed() != c.installed) _exit(4);
        });
        if (c.installed) {
            EXPECT_EQ(crashed.code, 1) << crashed.output;
            const char* head = std::string(c.switches) == "-headless" ? kHeadlessHead : kHead;
            EXPECT_EQ(crashed.output.rfind(head, 0), 0u) << crashed.output;
            EXPECT_NE(crashed.output.find("Exception happened code=00000006 address=(nil)\n"), std::string::npos);
        } else {
            EXPECT_EQ(crashed.code, -1) << crashed.output;
            EXPECT_EQ(crashed.signal, SIGABRT);
            EXPECT_EQ(crashed.output, "");
        }
    }
}

// The program's own pass installs the filter after reading "-headless": a game whose global
// initialisation code crashes ends with status 1, its script named, and the closing line also on
// standard error (the program echoes errors there). The report goes to the "-minidumpdir" folder,
// else to the save area the package's game name decides, made with its parents when even the
// data folder above it is not there yet.
TEST(CrashReports, TheProgramsPassInstallsTheFilter) {
    TempDirectory dir;
    RegisterTestCrash(); // the package builder checks the calls against the table
    packbuilder::BuildResult built = packbuilder::BuildFromSource(
        "gen8 {\n name \"Crashing\"\n}\n"
        "code vtl_GlobalScript_crash {\n call test_crash 0\n popz.v\n exit\n}\n"
        "glob {\n vtl_GlobalScript_crash\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    const std::string package = dir.File("game.win");
    std::ofstream(package, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
    struct Case {
        std::vector<std::string> switches;
        const char* dataHome; // XDG_DATA_HOME, under the temporary folder
        bool made;            // whether it exists before the game starts
        const char* folder;   // where the report lands, under the temporary folder
    };
    for (const Case& c : {Case{{"-minidumpdir", "dumps"}, "data", true, "/dumps"}, Case{{}, "data", true, "/data/Crashing"},
                          Case{{}, "fresh/data", false, "/fresh/data/Crashing"}}) {
        SCOPED_TRACE(c.folder);
        std::string output;
        const int code = RunInChildProcessWithOutput(
            [&] {
                if (chdir(dir.Path().c_str()) != 0 || (c.made && mkdir(c.dataHome, 0700) != 0)) _exit(3);
                setenv("XDG_DATA_HOME", dir.File(c.dataHome).c_str(), 1);
                ResetGamePaths();
                RegisterTestCrash();
                std::vector<std::string> arguments = {"kestle", "-headless", "-game", package};
                arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
                std::vector<char*> argv;
                for (std::string& a : arguments) argv.push_back(a.data());
                _exit(Kestle_Main(static_cast<int>(argv.size()), argv.data()));
            },
            &output);
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(output.find(std::string(kHeadlessHead) + "vtl_GlobalScript_crash\nFailing function is\nvtl_GlobalScript_crash\n"
                                                   "CreateMiniDump called...\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("ERROR!!! :: Exception happened code=0000000b address=(nil)\n"), std::string::npos);
        EXPECT_NE(output.find("\nException happened code=0000000b address=(nil)\n"), std::string::npos) << "standard error";
        std::smatch found;
        ASSERT_TRUE(std::regex_search(output, found, std::regex("minidump - (.*)\n"))) << output;
        EXPECT_EQ(FolderEntries(dir.Path() + c.folder), std::vector<std::string>{found[1].str() + ".dmp"});
        for (const char* made : {"data", "dumps", "fresh"}) std::filesystem::remove_all(dir.File(made));
    }
}

} // namespace
