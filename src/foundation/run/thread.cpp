/*
 * Runs worker threads on pthreads around a Thread record shared by owner and body. The owner makes
 * the record, starts it, later raises the stop flag and joins; the body has to poll that flag,
 * since nothing interrupts it. A non-zero handle marks a thread that still has to be joined.
 */
#include "foundation/run/thread.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/memory/memory_manager.h"

namespace {

std::atomic<uint32_t> g_threadSerial{0};

// Below normal lowers the thread's nice value (always allowed). Time critical asks for a raised
// one, which needs privileges that games normally lack; without them the default stays.
void ApplyPriority(int priority) {
    // On Linux a thread id given to setpriority affects that thread alone, which is why the new
    // thread applies its own priority. A higher nice value means a smaller share of the processor.
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (priority == THREAD_PRIORITY_BELOW_NORMAL) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), 5);
    } else if (priority == THREAD_PRIORITY_TIME_CRITICAL) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -10);
    }
}

void* Thread_Entry(void* arg) {
    Thread* thread = static_cast<Thread*>(arg);
    ApplyPriority(thread->priority);
    int result = thread->entry(thread);
    thread->running.store(false, std::memory_order_release);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

} // namespace

bool Thread_Start(Thread* thread, ThreadEntry entry, void* userData, const char* name, int priority) {
    thread->userData = userData;
    thread->entry = entry;
    thread->priority = priority;
    // Set before creation, since a short body may finish and clear it before pthread_create
    // returns here; setting it afterwards would leave it true for good.
    thread->running.store(true, std::memory_order_release);

    pthread_t native;
    int err = pthread_create(&native, nullptr, Thread_Entry, thread);
    if (err != 0) {
        thread->handle = 0;
        thread->lastError = static_cast<uint32_t>(err);
        thread->running.store(false, std::memory_order_release);
        return false;
    }
    thread->native = static_cast<uint64_t>(native);
    // The serial is raised before use, so the first handle is 1 and 0 stays free for "nothing to
    // join".
    thread->handle = ++g_threadSerial;
    if (name != nullptr) {
        char shortName[16]; // the kernel keeps 15 characters
        // A longer name would be refused, not shortened, so it is cut here: "BackgroundLoader"
        // becomes "BackgroundLoade".
        std::strncpy(shortName, name, sizeof shortName - 1);
        shortName[sizeof shortName - 1] = '\0';
        pthread_setname_np(native, shortName);
    }
    return true;
}

void Thread_Join(Thread* thread) {
    // Makes a join after a failed start, or a second join, do nothing.
    if (thread->handle == 0) return;
    pthread_join(static_cast<pthread_t>(thread->native), nullptr);
    thread->handle = 0;
}

void Thread_Sleep(uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500,000,000 ns. When a signal interrupts the sleep, nanosleep writes
    // the time left back into wait, so the loop sleeps only the remainder.
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

Thread* Thread_New() {
    auto* thread = new Thread{};
    thread->lock = Mutex_Create(new Mutex{}, "TermMutex");
    return thread;
}

bool Thread_StopRequested(Thread* thread) { return thread->stop.load(std::memory_order_acquire); }

void Thread_RequestStop(Thread* thread) {
    Mutex_Lock(thread->lock);
    thread->stop.store(true, std::memory_order_release);
    Mutex_Unlock(thread->lock);
}

void Thread_StopAndDelete(Thread* thread) {
    if (thread == nullptr) return;
    Thread_RequestStop(thread);
    // The body may use the record and its lock until it returns, so both are freed only after the
    // join, which blocks for as long as the body ignores the flag.
    Thread_Join(thread);
    Mutex_Destroy(thread->lock);
    delete thread->lock;
    delete thread;
}
