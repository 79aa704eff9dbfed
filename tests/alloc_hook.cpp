// Replacement global allocation functions for the test and benchmark
// executables; see alloc_hook.h.
#include "alloc_hook.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
// Also numbers the allocations: the value after an increment is the 1-based position compared with
// failAt.
std::atomic<std::size_t> armedCount{0};
std::atomic<std::size_t> failAt{0};
std::atomic<bool> didFail{false};
// Per thread, so a quiet scope on one thread leaves allocations on the others counted.
thread_local int quietDepth = 0;

#ifdef OV_ALLOC_HOOK_BYTES
// Each block starts with a header that holds the bytes it counted: its size
// when made while armed and outside quiet scopes, else 0 (and then no shared
// counter is touched, so timings of unarmed code see plain malloc and free).
// A release in any scope takes back what the allocation added.
struct alignas(alignof(std::max_align_t)) Header {
    // The alignas makes the header's size a multiple of the strictest fundamental alignment, so
    // the block behind it is aligned as well as malloc's own pointer.
    std::size_t counted;
};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* withHeader(void* raw, std::size_t size) {
    if (!raw) return nullptr;
    auto* header = static_cast<Header*>(raw);
    // The decision is stored with the block because the hook may be disarmed, or a quiet scope
    // entered, before the block is freed.
    header->counted = armed.load(std::memory_order_relaxed) && quietDepth == 0 ? size : 0;
    if (header->counted) {
        const std::size_t live = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
        std::size_t peak = peakBytes.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
        // one: with live 120 and peak 100, a concurrent 130 stops it and stays.
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
    return header + 1;
}

void release(void* p) {
    if (!p) return;
    auto* header = static_cast<Header*>(p) - 1;
    if (header->counted) liveBytes.fetch_sub(header->counted, std::memory_order_relaxed);
    std::free(header);
}
#else
void release(void* p) { std::free(p); }
#endif

// True when this allocation is to fail.
bool account() {
    // Quiet allocations return before the increment, so they do not shift which allocation is the
    // n-th. The acquire pairs with the release in arm(), making the new failAt visible here.
    if (!armed.load(std::memory_order_acquire) || quietDepth > 0) return false;
    std::size_t n = armedCount.fetch_add(1, std::memory_order_relaxed) + 1;
    // n starts at 1, so a failAt of 0 counts without choosing an allocation to fail.
    if (n == failAt.load(std::memory_order_relaxed)) {
        didFail.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void* allocate(std::size_t size, std::size_t alignment, bool nothrow) {
    if (account()) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
    // null.
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment == 0) {
#ifdef OV_ALLOC_HOOK_BYTES
        p = withHeader(std::malloc(sizeof(Header) + size), size);
#else
        p = std::malloc(size);
#endif
    } else {
        // Over-aligned: keep malloc's pointer just below the aligned block
        // (aligned_alloc is missing from the Windows C runtime).
        void* raw = std::malloc(size + alignment + sizeof(void*));
        if (raw) {
            auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
            // Rounds up to the next multiple of alignment. With 8-byte pointers, raw 0x1010 and
            // alignment 64, start goes from 0x1018 to 0x1040 and raw is kept at 0x1038. The extra
            // alignment + sizeof(void*) bytes requested cover the largest shift.
            start = (start + alignment - 1) / alignment * alignment;
            p = reinterpret_cast<void*>(start);
            static_cast<void**>(p)[-1] = raw;
        }
    }
    if (!p && !nothrow) throw std::bad_alloc();
    return p;
}

void releaseAligned(void* p) {
    // Only for blocks from the over-aligned branch of allocate(): it reads the malloc pointer
    // stored just below the block, which other blocks do not have.
    if (p) std::free(static_cast<void**>(p)[-1]);
}

}  // namespace

namespace ov::test {

void AllocHook::arm(std::size_t n) {
    // Disarmed first, so that the counters are reset while new allocations bypass them; the final
    // store publishes the reset values together with the armed state.
    armed.store(false, std::memory_order_release);
    armedCount.store(0);
    failAt.store(n);
    didFail.store(false);
    armed.store(true, std::memory_order_release);
}

void AllocHook::disarm() { armed.store(false, std::memory_order_release); }
std::size_t AllocHook::count() { return armedCount.load(); }
bool AllocHook::failed() { return didFail.load(); }

#ifdef OV_ALLOC_HOOK_BYTES
std::size_t AllocHook::liveBytes() { return ::liveBytes.load(); }
std::size_t AllocHook::peakBytes() { return ::peakBytes.load(); }
// Restarts the peak from the bytes still held, so blocks that outlive the reset remain part of the
// next peak.
void AllocHook::resetPeak() { ::peakBytes.store(::liveBytes.load()); }
#else
std::size_t AllocHook::liveBytes() { return 0; }
std::size_t AllocHook::peakBytes() { return 0; }
void AllocHook::resetPeak() {}
#endif

AllocHook::Quiet::Quiet() { ++quietDepth; }
AllocHook::Quiet::~Quiet() { --quietDepth; }
// Saves the depth instead of decrementing it, so any number of enclosing Quiet scopes is lifted at
// once and restored at the end. It must be destroyed on the thread that created it.
AllocHook::Loud::Loud() : saved_(quietDepth) { quietDepth = 0; }
AllocHook::Loud::~Loud() { quietDepth = saved_; }

}  // namespace ov::test

void* operator new(std::size_t size) { return allocate(size, 0, false); }
void* operator new[](std::size_t size) { return allocate(size, 0, false); }
// The nothrow forms must pass true: an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), false); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, std::size_t(a), false); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, std::size_t(a), true);
}

// Each delete form must match the layout its new form produced: those without an alignment go to
// release(), those with one to releaseAligned(). The size arguments are not needed, since the
// blocks carry what freeing them takes.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { releaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(p); }
