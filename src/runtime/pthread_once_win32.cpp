// pthread_once for the DLLs of the Windows builds, in place of the threading
// run time's own (the link renames every call to __wrap_pthread_once; see
// cmake/OvRuntime.cmake).
//
// The run time's pthread_once makes a record of the calling thread on its
// first use by a thread it did not start: a duplicate of the thread's handle,
// an event and a thread-local storage slot, none of which it releases when a
// DLL it is linked into is freed. Every i686 DLL calls it while it loads (the
// unwinder's frame registration initialises its lock through it), so each
// load of a DLL would leave two handles and one slot behind, and a process
// that loads the DLLs some 500 times runs out of slots. This one keeps its
// whole state in the pthread_once_t.
#include <windows.h>
#include <pthread.h>

#include <cerrno>

namespace {

// The states of a pthread_once_t (PTHREAD_ONCE_INIT is 0).
constexpr pthread_once_t kNotRun = 0;
constexpr pthread_once_t kDone = 1;
constexpr pthread_once_t kRunning = 2;

// Back to kNotRun if the initialiser leaves by an exception (std::call_once
// lets the next caller try again), else kDone.
class Settle {
public:
    explicit Settle(pthread_once_t* once) : once_(once) {}
    ~Settle() { __atomic_store_n(once_, done_ ? kDone : kNotRun, __ATOMIC_RELEASE); }
    Settle(const Settle&) = delete;
    Settle& operator=(const Settle&) = delete;
    void done() { done_ = true; }

private:
    pthread_once_t* once_;
    bool done_ = false;
};

}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
    if (!once || !init) return EINVAL;
    for (;;) {
        pthread_once_t state = __atomic_load_n(once, __ATOMIC_ACQUIRE);
        if (state == kDone) return 0;
        if (state == kNotRun &&
            __atomic_compare_exchange_n(once, &state, kRunning, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            Settle settle(once);
            init();
            settle.done();
            return 0;
        }
        // Another thread runs the initialiser: wait for it to finish.
        Sleep(0);
    }
}
