#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/run/mutex.h"

// Worker threads. Every worker of the engine is owned by the code that starts it: a `Thread`
// record, a "TermMutex" lock guarding its stop flag, `Thread_Start`, and at shut-down the stop
// flag, a join and a free (`Thread_StopAndDelete` does all four).
struct Thread;
using ThreadEntry = int (*)(Thread* thread);

enum ThreadPriority : int {
    THREAD_PRIORITY_BELOW_NORMAL = 0,
    THREAD_PRIORITY_NORMAL = 1,
    THREAD_PRIORITY_TIME_CRITICAL = 2,
};

struct Thread {
    uint32_t handle;    // non-zero once started; 0 when the start failed
    uint32_t lastError; // errno of a failed start
    std::atomic<bool> stop;
    std::atomic<bool> running;
    bool spare;
    void* userData;
    ThreadEntry entry;
    Mutex* lock;
    // Host details.
    uint64_t native;
    int priority;
};

bool Thread_Start(Thread* thread, ThreadEntry entry, void* userData, const char* name, int priority);
void Thread_Join(Thread* thread);
void Thread_Sleep(uint32_t milliseconds);

// A zeroed record with its "TermMutex" made, ready for `Thread_Start`.
Thread* Thread_New();
// Whether the owner has asked the body to end; bodies test it at the top of each pass.
bool Thread_StopRequested(Thread* thread);
// The stop flag set under the lock, for an owner that must wake its body after it (a body parked on
// a wait of its own sees the flag only once woken).
void Thread_RequestStop(Thread* thread);
// The stop protocol: set the stop flag under the lock, join, destroy the lock, free the record.
void Thread_StopAndDelete(Thread* thread);
