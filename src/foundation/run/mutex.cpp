#include "foundation/run/mutex.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <cstdint>

namespace {

constexpr int kSpinCount = 1024;

// Any address unique to the running thread serves as its owner token.
uintptr_t ThreadToken() {
    static thread_local char token;
    return reinterpret_cast<uintptr_t>(&token);
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

// A re-entrant lock that spins a while before it waits, so that short sections (string counts,
// the allocator) are taken without a kernel wait when another core holds them briefly.
struct MutexSection {
    std::mutex inner;
    std::atomic<uintptr_t> owner{0}; // written only by the thread that holds `inner`
    uint32_t depth = 0;

    void Lock() {
        uintptr_t me = ThreadToken();
        if (owner.load(std::memory_order_relaxed) == me) {
            ++depth;
            return;
        }
        // Spin on a plain read while another thread holds it, trying the lock only when it looks free.
        bool taken = inner.try_lock();
        for (int spin = 0; spin < kSpinCount && !taken; ++spin) {
            CpuRelax();
            if (owner.load(std::memory_order_relaxed) == 0) taken = inner.try_lock();
        }
        if (!taken) inner.lock();
        owner.store(me, std::memory_order_relaxed);
        depth = 1;
    }

    void Unlock() {
        if (--depth != 0) return;
        owner.store(0, std::memory_order_relaxed);
        inner.unlock();
    }
};

Mutex* Mutex_Create(Mutex* mutex, const char* name) {
    Mutex_Init(mutex, name);
    return mutex;
}

void Mutex_Init(Mutex* mutex, const char* /*name*/) {
    void* raw = std::malloc(sizeof(MutexSection));
    if (raw == nullptr) std::abort(); // lock creation has no failure path callers could take
    mutex->section = new (raw) MutexSection();
}

void Mutex_Destroy(Mutex* mutex) {
    if (mutex == nullptr || mutex->section == nullptr) return;
    mutex->section->~MutexSection();
    std::free(mutex->section);
    mutex->section = nullptr;
}

bool Mutex_Lock(Mutex* mutex) {
    mutex->section->Lock();
    return true;
}

void Mutex_Unlock(Mutex* mutex) { mutex->section->Unlock(); }

Mutex* Mutex_GetLazy(Mutex** holder, const char* name) {
    std::atomic_ref<Mutex*> slot(*holder);
    Mutex* existing = slot.load(std::memory_order_acquire);
    if (existing != nullptr) return existing;

    void* raw = std::malloc(sizeof(Mutex));
    if (raw == nullptr) std::abort();
    Mutex* made = Mutex_Create(static_cast<Mutex*>(raw), name);
    if (slot.compare_exchange_strong(existing, made, std::memory_order_acq_rel)) return made;

    Mutex_Destroy(made); // another thread won the race
    std::free(made);
    return existing;
}
