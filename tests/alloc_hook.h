// A test-only allocation hook: this executable replaces the global operator
// new and delete. The hook is inert until armed; armed, it counts the
// allocations made through operator new on every thread and can make the
// n-th of them fail (throwing std::bad_alloc, or returning null from the
// nothrow forms), as an exhausted heap would.
#pragma once

#include <cstddef>

namespace ov::test {

class AllocHook {
public:
    // Starts counting from zero; failAt > 0 makes that allocation (1-based)
    // and only that one fail.
    static void arm(std::size_t failAt = 0);
    static void disarm();
    // Allocations since arm() (the failed one included).
    static std::size_t count();
    // Whether the allocation chosen by arm() has been reached and failed.
    static bool failed();

    // Bytes held in blocks made while armed and outside quiet scopes, now
    // and at the most since resetPeak() (which starts the peak from what is
    // held now).
    // Counted only in a program built with OV_ALLOC_HOOK_BYTES (the
    // benchmarks); elsewhere all three answer 0.
    static std::size_t liveBytes();
    static std::size_t peakBytes();
    static void resetPeak();

    // While one lives, this thread's allocations are neither counted nor
    // failed (for code that stands in for the platform).
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
    // Undoes the Quiet scopes around it while it lives (for the library's
    // callbacks that the platform calls).
    class Loud {
    public:
        Loud();
        ~Loud();
        Loud(const Loud&) = delete;
        Loud& operator=(const Loud&) = delete;

    private:
        int saved_;
    };
};

// Counts the allocations of its lifetime.
class CountAllocations {
public:
    CountAllocations() { AllocHook::arm(0); }
    ~CountAllocations() { AllocHook::disarm(); }
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    std::size_t count() const { return AllocHook::count(); }
};

// Fails the n-th allocation of its lifetime.
class FailAllocation {
public:
    explicit FailAllocation(std::size_t n) { AllocHook::arm(n); }
    ~FailAllocation() { AllocHook::disarm(); }
    FailAllocation(const FailAllocation&) = delete;
    FailAllocation& operator=(const FailAllocation&) = delete;
    bool failed() const { return AllocHook::failed(); }
    std::size_t count() const { return AllocHook::count(); }
};

}  // namespace ov::test
