/*
 * Reports on the running process by reading its entries under /proc/self and passing the results
 * to a SignalSafeWriter. Folder listings go through ForEachEntry, which hands names to a callback;
 * the callback builds a path in a stack buffer and reads the link or file behind it. Stack frames
 * take another way: the C library writes them straight to the writer's descriptor.
 * CrashProcess_PrepareBacktrace belongs at start-up, ahead of any handler that calls
 * CrashProcess_WriteBacktrace.
 */
#include "platform/crash/process_state.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/crash/signal_safe_text.h"

namespace {

constexpr int kMaximumFrames = 64;

// The kernel's directory record, as getdents64 fills it (glibc has no wrapper before 2.30 and
// opendir allocates).
struct DirectoryEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    // The name runs on past this one byte up to its zero byte, so the struct's size says nothing
    // about where the next record starts; `length` does.
    char name[1];
};

bool IsDotName(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Calls `visit(name)` for every entry of the folder but "." and "..".
template <class Visit>
void ForEachEntry(const char* folder, Visit visit) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
            if (!IsDotName(entry->name)) visit(entry->name);
            at += entry->length;
        }
    }
    close(fd);
}

// The whole of a small file into `out` (cut to its size), ending at the first newline if
// `firstLine`; the length read.
size_t ReadSmallFile(const char* path, char* out, size_t capacity, bool firstLine) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t length = 0;
    // One byte stays free for the closing zero: with a capacity of 64, at most 63 bytes are read.
    while (length + 1 < capacity) {
        const ssize_t got = read(fd, out + length, capacity - 1 - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<size_t>(got);
    }
    close(fd);
    out[length] = '\0';
    if (firstLine) {
        for (size_t i = 0; i < length; ++i) {
            if (out[i] == '\n') {
                out[i] = '\0';
                return i;
            }
        }
    }
    return length;
}

} // namespace

void CrashProcess_WriteBacktrace(SignalSafeWriter& out) {
    void* frames[kMaximumFrames];
    const int count = backtrace(frames, kMaximumFrames);
    // The frames bypass the writer's buffer, so text still held there would otherwise land after
    // them.
    out.Flush();
    backtrace_symbols_fd(frames, count, out.Fd());
}

void CrashProcess_PrepareBacktrace() {
    void* frames[1];
    backtrace(frames, 1);
}

void CrashProcess_WriteDescriptors(SignalSafeWriter& out) {
    // ForEachEntry holds the folder open while listing it, so that descriptor gets a line of its
    // own too.
    ForEachEntry("/proc/self/fd", [&](const char* name) {
        char path[64];
        SignalSafeText(path, sizeof path).Text("/proc/self/fd/").Text(name);
        char target[1024];
        const ssize_t length = readlink(path, target, sizeof target - 1);
        out.Text(name).Text(" -> ");
        // readlink adds no zero byte, so the target is passed on by its length; one beyond 1023
        // bytes is cut.
        if (length > 0) out.Bytes(target, static_cast<size_t>(length));
        else out.Text("?");
        out.Text("\n");
    });
}

void CrashProcess_WriteThreads(SignalSafeWriter& out) {
    ForEachEntry("/proc/self/task", [&](const char* name) {
        char path[64];
        SignalSafeText(path, sizeof path).Text("/proc/self/task/").Text(name).Text("/comm");
        char comm[64];
        ReadSmallFile(path, comm, sizeof comm, true);
        out.Text(name).Text(" ").Text(comm).Text("\n");
    });
}

bool CrashProcess_CopyFile(SignalSafeWriter& out, const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    for (;;) {
        // Files under /proc commonly report a size of zero, so the copy goes on until read returns
        // nothing instead of asking for the size first.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out.Bytes(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

bool CrashProcess_FinalPath(int fd, char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    char path[64];
    SignalSafeText(path, sizeof path).Text("/proc/self/fd/").Decimal(fd);
    const ssize_t length = readlink(path, out, capacity - 1);
    // A result that fills all the bytes offered may have been cut, so it is refused: with a
    // capacity of 16, readlink may give 15 bytes and the longest path accepted has 14.
    if (length <= 0 || static_cast<size_t>(length) >= capacity - 1) {
        out[0] = '\0';
        return false;
    }
    out[length] = '\0';
    return true;
}
