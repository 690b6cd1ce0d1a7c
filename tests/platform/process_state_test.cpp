#include <gtest/gtest.h>
#include <elf.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "platform/crash/process_state.h"
#include "platform/crash/signal_safe_text.h"
#include "support/temp_directory.h"

namespace {

// What a writer to a memory file wrote, once `write` has used it.
template <class Write>
std::string Written(Write write) {
    const int fd = memfd_create("process_state", MFD_CLOEXEC);
    if (fd < 0) return "memfd_create failed";
    {
        SignalSafeWriter out(fd);
        write(out);
    }
    std::string text;
    char buffer[4096];
    ssize_t got;
    for (off_t at = 0; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// Each open descriptor is listed with the file it refers to, as the kernel names it.
TEST(CrashProcess, DescriptorsAreListedWithTheirFiles) {
    TempDirectory dir;
    const std::string path = dir.File("listed.txt");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string listing = Written([](SignalSafeWriter& out) { CrashProcess_WriteDescriptors(out); });
    EXPECT_NE(listing.find("\n" + std::to_string(fd) + " -> " + RealPath(path) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.rfind("0 -> ", 0), 0u) << listing;

    char final[PATH_MAX];
    EXPECT_TRUE(CrashProcess_FinalPath(fd, final, sizeof final));
    EXPECT_EQ(final, RealPath(path));
    close(fd);
    EXPECT_FALSE(CrashProcess_FinalPath(fd, final, sizeof final));
    EXPECT_STREQ(final, "");
    char small[4];
    EXPECT_FALSE(CrashProcess_FinalPath(0, small, sizeof small)) << "a target that does not fit";
}

// Every thread appears with the name it was given.
TEST(CrashProcess, ThreadsAreListedWithTheirNames) {
    std::promise<void> named;
    std::promise<void> done;
    std::thread worker([&] {
        pthread_setname_np(pthread_self(), "crashprobe");
        named.set_value();
        done.get_future().wait();
    });
    named.get_future().wait();
    const std::string listing = Written([](SignalSafeWriter& out) { CrashProcess_WriteThreads(out); });
    done.set_value();
    worker.join();
    EXPECT_NE(listing.find(std::to_string(getpid()) + " "), std::string::npos) << listing;
    EXPECT_NE(listing.find(" crashprobe\n"), std::string::npos) << listing;
}

// Files are copied as they stand; one that cannot be opened says so and writes nothing.
TEST(CrashProcess, FilesAreCopiedWhole) {
    TempDirectory dir;
    const std::string path = dir.File("big.txt");
    std::string content;
    for (int i = 0; i < 3000; ++i) content += std::to_string(i) + "\n";
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(Written([&](SignalSafeWriter& out) { EXPECT_TRUE(CrashProcess_CopyFile(out, path.c_str())); }), content);
    EXPECT_EQ(Written([&](SignalSafeWriter& out) { EXPECT_FALSE(CrashProcess_CopyFile(out, dir.File("none").c_str())); }), "");
    const std::string maps = Written([](SignalSafeWriter& out) { CrashProcess_CopyFile(out, "/proc/self/maps"); });
    EXPECT_NE(maps.find("[stack]"), std::string::npos);
}

// Whether this program was linked position-independent (the release tree) or not (the asan tree).
bool PositionIndependentProgram() {
    Elf64_Ehdr header{};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
    return header.e_type == ET_DYN;
}

// The native stack names this program's own frames, a frame a line.
TEST(CrashProcess, TheBacktraceNamesTheCallingProgram) {
    CrashProcess_PrepareBacktrace();
    const std::string trace = Written([](SignalSafeWriter& out) {
        out.Text("first\n");
        CrashProcess_WriteBacktrace(out);
    });
    ASSERT_EQ(trace.rfind("first\n", 0), 0u) << "the writer is flushed before the frames";
    // Frames are named by the program as it was started, with their offsets from where it was
    // loaded, or, in a program linked position-dependent, with their own addresses.
    const char* frame = PositionIndependentProgram() ? "kestle_tests_platform\\(\\+0x[0-9a-f]+\\)"
                                                     : "kestle_tests_platform\\[0x[0-9a-f]+\\]";
    EXPECT_TRUE(std::regex_search(trace, std::regex(frame))) << trace;
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 4) << trace;
}

} // namespace
