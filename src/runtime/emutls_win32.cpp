// Thread-local variables for the DLLs of the Windows builds, in place of the
// compiler run time's own (the link renames every call to
// __wrap___emutls_get_address; see cmake/OvRuntime.cmake).
//
// The compiler makes every thread-local variable of the DLL (the C++ run
// time's exception state among them: each throw and catch reaches it) a
// control object whose per-thread copy __emutls_get_address finds. The run
// time's version keeps the copies under a key of the threading run time,
// which makes a record of each thread it did not start (a duplicate of the
// thread's handle, events, a thread-local storage slot) and releases none of
// it when the DLL is freed: a program that loads the DLL, goes through a
// failure path that throws and frees the DLL again would lose four handles,
// a slot and a kilobyte on each round. This one keeps the copies in one
// slot of the DLL's own, frees a thread's copies when the thread ends and
// every remaining copy and the slot when the DLL is freed.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The compiler's description of a thread-local variable, as the run time
// defines it: the copy's size and alignment, the variable's index among the
// DLL's (0 until it is first used) and its initial value (null for zero).
struct ControlObject {
    std::size_t size;
    std::size_t align;
    union {
        std::uintptr_t index;
        void* pointer;
    } loc;
    void* initial;
};

// One thread's copies, by index - 1, on the list of every thread's.
struct ThreadCopies {
    ThreadCopies* previous;
    ThreadCopies* next;
    std::size_t count;
    void** copies;
};

SRWLOCK lock = SRWLOCK_INIT;
ThreadCopies* threads = nullptr;  // under lock
std::uintptr_t lastIndex = 0;     // under lock
DWORD slot = TLS_OUT_OF_INDEXES;  // set once, under lock

// Thread-local storage is no place to report a failure from: without
// memory or a slot the program cannot go on, as with the run time's own.
[[noreturn]] void outOfResources() { std::abort(); }

DWORD theSlot() {
    DWORD s = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (s != TLS_OUT_OF_INDEXES) return s;
    AcquireSRWLockExclusive(&lock);
    if (slot == TLS_OUT_OF_INDEXES) {
        const DWORD made = TlsAlloc();
        if (made == TLS_OUT_OF_INDEXES) outOfResources();
        __atomic_store_n(&slot, made, __ATOMIC_RELEASE);
    }
    s = slot;
    ReleaseSRWLockExclusive(&lock);
    return s;
}

std::uintptr_t indexOf(ControlObject* object) {
    std::uintptr_t index = __atomic_load_n(&object->loc.index, __ATOMIC_ACQUIRE);
    if (index != 0) return index;
    AcquireSRWLockExclusive(&lock);
    index = object->loc.index;
    if (index == 0) {
        index = ++lastIndex;
        __atomic_store_n(&object->loc.index, index, __ATOMIC_RELEASE);
    }
    ReleaseSRWLockExclusive(&lock);
    return index;
}

// A copy of the variable's initial value, aligned as the variable asks; the
// block's own address is kept just before it.
void* newCopy(const ControlObject* object) {
    const std::size_t align = object->align > sizeof(void*) ? object->align : sizeof(void*);
    void* block = std::malloc(object->size + align + sizeof(void*));
    if (!block) outOfResources();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block) + sizeof(void*);
    void** copy = reinterpret_cast<void**>((start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1));
    copy[-1] = block;
    if (object->initial)
        std::memcpy(copy, object->initial, object->size);
    else
        std::memset(copy, 0, object->size);
    return copy;
}

void freeCopies(ThreadCopies* t) {
    for (std::size_t i = 0; i < t->count; ++i)
        if (t->copies[i]) std::free(static_cast<void**>(t->copies[i])[-1]);
    std::free(t->copies);
    std::free(t);
}

// The calling thread's copies, with room for index; made on its first use.
ThreadCopies* copiesFor(DWORD s, std::uintptr_t index) {
    auto* t = static_cast<ThreadCopies*>(TlsGetValue(s));
    if (t && index <= t->count) return t;
    if (!t) {
        t = static_cast<ThreadCopies*>(std::calloc(1, sizeof(ThreadCopies)));
        if (!t) outOfResources();
        AcquireSRWLockExclusive(&lock);
        t->next = threads;
        if (threads) threads->previous = t;
        threads = t;
        ReleaseSRWLockExclusive(&lock);
        if (!TlsSetValue(s, t)) outOfResources();
    }
    // Room for every variable known now, so that few threads grow twice.
    AcquireSRWLockShared(&lock);
    std::size_t count = lastIndex;
    ReleaseSRWLockShared(&lock);
    if (count < index) count = index;
    void** grown = static_cast<void**>(std::realloc(t->copies, count * sizeof(void*)));
    if (!grown) outOfResources();
    for (std::size_t i = t->count; i < count; ++i) grown[i] = nullptr;
    t->copies = grown;
    t->count = count;
    return t;
}

// Off the list and freed: a thread's copies when it ends.
void releaseThread(ThreadCopies* t) {
    AcquireSRWLockExclusive(&lock);
    if (t->previous) t->previous->next = t->next;
    else threads = t->next;
    if (t->next) t->next->previous = t->previous;
    ReleaseSRWLockExclusive(&lock);
    freeCopies(t);
}

void NTAPI onThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_DETACH) return;
    const DWORD s = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
    if (s == TLS_OUT_OF_INDEXES) return;
    const DWORD error = GetLastError();
    if (auto* t = static_cast<ThreadCopies*>(TlsGetValue(s))) {
        TlsSetValue(s, nullptr);
        releaseThread(t);
    }
    SetLastError(error);
}

// Made before every other object of the DLL, so destroyed after all of
// them, when nothing of the DLL runs any more: every thread's copies and
// the slot are given back.
struct ReleaseAll {
    ~ReleaseAll() {
        while (threads) {
            ThreadCopies* t = threads;
            threads = t->next;
            freeCopies(t);
        }
        if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
        slot = TLS_OUT_OF_INDEXES;
    }
};
__attribute__((init_priority(101))) ReleaseAll releaseAll;

}  // namespace

extern "C" {

// The loader calls the callbacks of this section for every thread that ends
// while the DLL is loaded; the reference to the TLS directory keeps it in
// the DLL.
extern const IMAGE_TLS_DIRECTORY _tls_used;
__attribute__((used)) const void* const ovTlsDirectory = &_tls_used;
__attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK ovThreadCallback = onThreadEvent;

void* __wrap___emutls_get_address(ControlObject* object) {
    const DWORD error = GetLastError();  // TlsGetValue sets it
    const std::uintptr_t index = indexOf(object);
    ThreadCopies* t = copiesFor(theSlot(), index);
    void*& copy = t->copies[index - 1];
    if (!copy) copy = newCopy(object);
    SetLastError(error);
    return copy;
}

}  // extern "C"
