// The X11 area over XCB, loaded at run time: libxcb.so.1 and libxcb-randr.so.0
// (and libxcb-xinerama.so.0 when the machine has it) are opened on the
// first connection and stay loaded for the process, so the library has no
// link-time dependency on X.
//
// Replies are untrusted. XCB has read exactly 32 + 4 x length bytes of each,
// but its accessors place a reply's lists by the reply's counts alone; here
// every list is taken only when the counts fit those bytes, and a reply
// whose counts do not fit is no reply.
//
// Waits are bounded. XCB waits for a reply without a time limit, and once a
// reply's first 32 bytes are in it reads the rest with a blocking wait of
// its own, so polling its descriptor cannot bound a server that stalls in
// the middle of a reply. Instead every operation that may wait runs under
// a watchdog armed with the call's deadline: past it the watchdog shuts the
// connection's socket down, XCB's wait ends with a connection error, and
// the connection is marked as dropped for good.
#include "platform/xcb/xcb_layer.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

namespace ov::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The entry points the layer calls; the names are XCB's own.
struct Xcb {
    // Each member takes its type from XCB's header through decltype. The operand is not evaluated,
    // so naming xcb_connect here adds no reference for the linker to resolve, while a call through
    // the pointer is still checked against the real signature.
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_get_file_descriptor) get_file_descriptor = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_setup) get_setup = nullptr;
    decltype(&xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
    decltype(&xcb_screen_next) screen_next = nullptr;
    decltype(&xcb_setup_pixmap_formats) setup_pixmap_formats = nullptr;
    decltype(&xcb_setup_pixmap_formats_length) setup_pixmap_formats_length = nullptr;
    decltype(&xcb_get_maximum_request_length) get_maximum_request_length = nullptr;
    decltype(&xcb_get_extension_data) get_extension_data = nullptr;
    decltype(&xcb_request_check) request_check = nullptr;
    decltype(&xcb_intern_atom) intern_atom = nullptr;
    decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&xcb_get_property) get_property = nullptr;
    decltype(&xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&xcb_change_property_checked) change_property_checked = nullptr;
    decltype(&xcb_delete_property_checked) delete_property_checked = nullptr;

    // A data symbol, not a function: dlsym gives the address of the extension object inside the
    // library. XCB looks an extension up by this object, so get_extension_data must be handed this
    // very pointer, not a copy of what it points to.
    xcb_extension_t* randr_id = nullptr;
    decltype(&xcb_randr_query_version) randr_query_version = nullptr;
    decltype(&xcb_randr_query_version_reply) randr_query_version_reply = nullptr;
    decltype(&xcb_randr_get_screen_resources_current) randr_get_screen_resources_current = nullptr;
    decltype(&xcb_randr_get_screen_resources_current_reply) randr_get_screen_resources_current_reply = nullptr;
    decltype(&xcb_randr_get_output_primary) randr_get_output_primary = nullptr;
    decltype(&xcb_randr_get_output_primary_reply) randr_get_output_primary_reply = nullptr;
    decltype(&xcb_randr_get_output_info) randr_get_output_info = nullptr;
    decltype(&xcb_randr_get_output_info_reply) randr_get_output_info_reply = nullptr;
    decltype(&xcb_randr_get_crtc_info) randr_get_crtc_info = nullptr;
    decltype(&xcb_randr_get_crtc_info_reply) randr_get_crtc_info_reply = nullptr;
    decltype(&xcb_randr_get_output_property) randr_get_output_property = nullptr;
    decltype(&xcb_randr_get_output_property_reply) randr_get_output_property_reply = nullptr;
    decltype(&xcb_randr_change_output_property_checked) randr_change_output_property_checked = nullptr;
    decltype(&xcb_randr_delete_output_property_checked) randr_delete_output_property_checked = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_size) randr_get_crtc_gamma_size = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_size_reply) randr_get_crtc_gamma_size_reply = nullptr;
    decltype(&xcb_randr_get_crtc_gamma) randr_get_crtc_gamma = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_reply) randr_get_crtc_gamma_reply = nullptr;
    decltype(&xcb_randr_set_crtc_gamma_checked) randr_set_crtc_gamma_checked = nullptr;
    decltype(&xcb_randr_get_monitors) randr_get_monitors = nullptr;
    decltype(&xcb_randr_get_monitors_reply) randr_get_monitors_reply = nullptr;

    // Optional: Xinerama, for the order of screens below RandR 1.5.
    xcb_extension_t* xinerama_id = nullptr;
    // These may be null, or point into a library closed again, even when `ready` is true;
    // `xinerama` below is what has to be tested before they are used.
    decltype(&xcb_xinerama_is_active) xinerama_is_active = nullptr;
    decltype(&xcb_xinerama_is_active_reply) xinerama_is_active_reply = nullptr;
    decltype(&xcb_xinerama_query_screens) xinerama_query_screens = nullptr;
    decltype(&xcb_xinerama_query_screens_reply) xinerama_query_screens_reply = nullptr;

    // True once every core and RandR entry was found. The pointers alone tell nothing: after a
    // failed load some still hold addresses from a library that has been closed, so every user
    // tests this flag first.
    bool ready = false;
    // Set only after `ready`, so testing this one covers both.
    bool xinerama = false;
};

// T is deduced from the member passed in, so the cast matches the member's declared type. A
// missing symbol stores null and returns false, which lets callers chain lookups with && and stop
// at the first gap.
template <typename T>
bool resolve(void* module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(dlsym(module, name));
    return entry != nullptr;
}

// Builds the symbol name and the member from one word: `connect` becomes the lookup of
// "xcb_connect" into xcb.connect. A member must therefore be named exactly as XCB's function
// without its prefix. The macro expects a local variable called `xcb`.
#define OV_XCB_ENTRY(module, field) resolve(module, "xcb_" #field, xcb.field)

// Opens the libraries and fills the table in one pass. Core XCB and RandR are required together:
// if either library or any one of their entries is missing, the result has `ready` false. Xinerama
// is tried last and its absence changes only its own flag.
Xcb loadXcb() {
    Xcb xcb;
    // Both stay loaded for the rest of the process: a connection's code must
    // not go away under a caller that still holds records.
    void* core = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!core) return xcb;
    // RandR has no fallback here, so without it the core library is released as well and the layer
    // counts as having no XCB.
    void* randr = dlopen("libxcb-randr.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!randr) {
        dlclose(core);
        return xcb;
    }
    bool ok = OV_XCB_ENTRY(core, connect) && OV_XCB_ENTRY(core, connection_has_error) &&
              OV_XCB_ENTRY(core, disconnect) && OV_XCB_ENTRY(core, get_file_descriptor) && OV_XCB_ENTRY(core, flush) &&
              OV_XCB_ENTRY(core, get_setup) && OV_XCB_ENTRY(core, setup_roots_iterator) &&
              OV_XCB_ENTRY(core, screen_next) && OV_XCB_ENTRY(core, setup_pixmap_formats) &&
              OV_XCB_ENTRY(core, setup_pixmap_formats_length) && OV_XCB_ENTRY(core, get_maximum_request_length) &&
              OV_XCB_ENTRY(core, get_extension_data) && OV_XCB_ENTRY(core, request_check) &&
              OV_XCB_ENTRY(core, intern_atom) && OV_XCB_ENTRY(core, intern_atom_reply) &&
              OV_XCB_ENTRY(core, get_property) && OV_XCB_ENTRY(core, get_property_reply) &&
              OV_XCB_ENTRY(core, change_property_checked) && OV_XCB_ENTRY(core, delete_property_checked);
    // `ok &&` comes first, so nothing is looked up in the RandR library once a core entry has been
    // found missing. A new RandR member has to be added to this chain too, or it stays null while
    // `ready` is true.
    ok = ok && resolve(randr, "xcb_randr_id", xcb.randr_id) && OV_XCB_ENTRY(randr, randr_query_version) &&
         OV_XCB_ENTRY(randr, randr_query_version_reply) && OV_XCB_ENTRY(randr, randr_get_screen_resources_current) &&
         OV_XCB_ENTRY(randr, randr_get_screen_resources_current_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_primary) && OV_XCB_ENTRY(randr, randr_get_output_primary_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_info) && OV_XCB_ENTRY(randr, randr_get_output_info_reply) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_info) && OV_XCB_ENTRY(randr, randr_get_crtc_info_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_property) && OV_XCB_ENTRY(randr, randr_get_output_property_reply) &&
         OV_XCB_ENTRY(randr, randr_change_output_property_checked) &&
         OV_XCB_ENTRY(randr, randr_delete_output_property_checked) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma_size) && OV_XCB_ENTRY(randr, randr_get_crtc_gamma_size_reply) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma) && OV_XCB_ENTRY(randr, randr_get_crtc_gamma_reply) &&
         OV_XCB_ENTRY(randr, randr_set_crtc_gamma_checked) && OV_XCB_ENTRY(randr, randr_get_monitors) &&
         OV_XCB_ENTRY(randr, randr_get_monitors_reply);
    // Nothing has been called yet and no connection exists, so both libraries can still be closed
    // here. After `ready` is set this is no longer possible.
    if (!ok) {
        dlclose(randr);
        dlclose(core);
        return xcb;
    }
    xcb.ready = true;
    if (void* xinerama = dlopen("libxcb-xinerama.so.0", RTLD_NOW | RTLD_LOCAL)) {
        xcb.xinerama = resolve(xinerama, "xcb_xinerama_id", xcb.xinerama_id) &&
                       OV_XCB_ENTRY(xinerama, xinerama_is_active) && OV_XCB_ENTRY(xinerama, xinerama_is_active_reply) &&
                       OV_XCB_ENTRY(xinerama, xinerama_query_screens) &&
                       OV_XCB_ENTRY(xinerama, xinerama_query_screens_reply);
        // An incomplete Xinerama is closed and treated as absent; the RandR entries are
        // unaffected.
        if (!xcb.xinerama) dlclose(xinerama);
    }
    return xcb;
}

#undef OV_XCB_ENTRY

// The load runs once, on first use, and its outcome is kept either way: a process that started
// without the libraries does not look for them again. Initialization of a local static is
// serialized by the language, so concurrent first callers share one load.
const Xcb& xcbEntries() {
    static const Xcb entries = loadXcb();
    return entries;
}

// A connection as the layer hands it out: XCB's, the call's deadline, and
// whether the watchdog dropped it.
struct Link {
    // Owned by this record from connect() until disconnect(), which closes it before the record is
    // deleted.
    xcb_connection_t* c = nullptr;
    // One time limit for a whole call, not for one request: every Exchange until the next
    // beginCall() arms the watchdog with this same instant. With a limit of N seconds, three
    // requests that take a third of N each use it up together.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(kXCallDeadlineSeconds);
    // Atomic because the watchdog's thread sets it while the caller's thread may read it without
    // the watchdog's lock. Nothing sets it back to false, so a dropped connection can only be
    // disconnected.
    std::atomic<bool> dropped{false};
};

// The handle is the Link's address in another type. Handle 0 gives a null pointer, which each user
// tests before following it.
Link* link(XConnection c) { return reinterpret_cast<Link*>(c); }

// One thread for the process, started on the first wait: while armed, it
// shuts the armed socket down when the deadline passes. Arming and
// disarming happen under its lock, so it never touches a descriptor that
// is no longer the armed connection's.
class Watchdog {
public:
    // There is one slot for the descriptor, deadline and flag, so arming again replaces what was
    // armed before; exchanges must not overlap. The descriptor and the flag have to stay valid
    // until disarm() returns.
    void arm(int fd, Clock::time_point deadline, std::atomic<bool>* dropped) {
        std::lock_guard<std::mutex> lock(mutex_);
        // After stop() no thread may be started again, because the code it would run may be about
        // to be unloaded.
        if (stopped_) return;
        // Started here and not in a constructor, so a process that makes no request gets no extra
        // thread. The new thread blocks on the mutex until this function has stored the deadline.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        fd_ = fd;
        deadline_ = deadline;
        dropped_ = dropped;
        armed_ = true;
        // A thread already waiting until then or before finds the new
        // deadline when it wakes: no wake-up per request in a busy caller.
        if (deadline < waitingUntil_) wake_.notify_one();
    }
    // The thread shuts a socket down only while it holds this lock. Once disarm() returns, it can
    // therefore no longer touch the descriptor or the flag, and the caller is free to disconnect.
    // The thread is not woken: it finds `armed_` false when its old wait ends.
    void disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    // At unload: the thread must not outlive the code it runs.
    void stop() {
        {
            // This lock has its own block because the thread needs the mutex to leave its wait and
            // see `stopped_`. Joining with the lock still held would wait forever.
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            armed_ = false;
            wake_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    // A loop that decides afresh after each wake-up, whatever caused it: idle, it waits without
    // limit; armed and early, it waits for the deadline; armed and late, it drops the connection.
    // Spurious wake-ups thus do no harm. The lock is held except during the waits themselves.
    void run() {
        // The thread takes no signals meant for the caller's threads.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_) {
            if (!armed_) {
                // The largest time marks an idle thread, so whatever deadline arm() brings is
                // earlier and wakes it.
                waitingUntil_ = Clock::time_point::max();
                wake_.wait(lock);
            } else if (Clock::now() < deadline_) {
                // Tells arm() when this thread will look again. If it waits until second 10 and a
                // new deadline of 15 is armed, no notification is sent: it wakes at 10, finds 10 <
                // 15 and waits on until 15.
                waitingUntil_ = deadline_;
                wake_.wait_until(lock, deadline_);
            } else {
                ::shutdown(fd_, SHUT_RDWR);
                // The descriptor was shut down, not closed, so its number stays XCB's and cannot
                // be reused for another file before disconnect(). The lock is still held here: a
                // caller released by the shutdown has to wait for it in disarm(), and so sees the
                // flag set once its Exchange is over.
                dropped_->store(true);
                // One drop for each arming; the loop goes back to the idle wait instead of
                // shutting the same socket down again.
                armed_ = false;
            }
        }
    }

    std::mutex mutex_;
    // Waited on only by the watchdog's thread, so notify_one is enough.
    std::condition_variable wake_;
    std::thread thread_;
    bool armed_ = false;
    bool stopped_ = false;
    int fd_ = -1;
    Clock::time_point deadline_{};
    // Written by the thread just before it waits and read by arm(), both under the lock. It starts
    // at the largest value so that the first arm() counts as earlier.
    Clock::time_point waitingUntil_ = Clock::time_point::max();  // the thread's wait
    std::atomic<bool>* dropped_ = nullptr;
};

// Stopped, not destroyed, at unload. A child made by fork has none of its
// parent's threads, and the parent's lock and condition may be in any
// state there: the child starts a watchdog of its own and leaves the copy
// alone (kept reachable, never used).
Watchdog& watchdog() {
    // A pointer that is not deleted, since destroying a std::thread that is still joinable ends
    // the process. In a forked child the copied object looks joinable although its thread does not
    // exist there, so it could be neither joined nor destroyed.
    static Watchdog* dog = nullptr;
    [[maybe_unused]] static Watchdog* parents = nullptr;
    static pid_t owner = 0;
    const pid_t pid = getpid();
    // The process id tells a forked child from its parent. If process 100 made the object and
    // forks 101, the first call in 101 finds owner 100 and makes a new one; later calls there find
    // 101 and reuse it.
    if (!dog || owner != pid) {
        if (dog) parents = dog;
        dog = new Watchdog;
        owner = pid;
    }
    return *dog;
}

// A namespace-scope object whose destructor runs when the process exits or the library is
// unloaded. If no request was ever made, watchdog() creates an object just for this, and stop()
// finds no thread to join.
struct WatchdogStopper {
    ~WatchdogStopper() { watchdog().stop(); }
} watchdogStopper;

// Replies and errors are the caller's to free.
struct FreeDeleter {
    // XCB allocates replies and errors with malloc, so they must go to free and not to delete.
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// A write to a server that has gone away raises SIGPIPE, whose default
// action ends the process. While a request is under way the signal is
// blocked on the calling thread; one raised meanwhile is taken off the
// thread's pending set before the mask is put back, so the caller never
// sees it. A SIGPIPE that was pending before stays pending.
class PipeSignalGuard {
public:
    // Pending state is read before the signal is blocked, so the destructor can tell a signal that
    // was already waiting from one this span raised. Signal masks belong to a thread: the guard
    // must be destroyed on the thread that made it.
    PipeSignalGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        // If the mask could not be changed, `previous_` holds nothing to restore, and the
        // destructor leaves the signals alone.
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &previous_) == 0;
    }
    ~PipeSignalGuard() {
        if (!blocked_) return;
        // A standard signal is pending at most once, so one raised during the span merges with one
        // that was already waiting. In that case nothing is taken, and the caller keeps its own.
        if (!wasPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                // A zero timeout makes sigtimedwait take a pending signal or return at once; it
                // cannot hang if the signal has gone in the meantime.
                const timespec zero{0, 0};
                sigtimedwait(&pipe, nullptr, &zero);
            }
        }
        // Restores the whole earlier mask instead of unblocking SIGPIPE, so a caller that had it
        // blocked already keeps it blocked. This has to come after the signal is taken off,
        // because unblocking a pending SIGPIPE delivers it.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // A copy would restore the mask a second time.
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

private:
    sigset_t previous_{};
    bool blocked_ = false;
    bool wasPending_ = false;
};

// The span of XCB work that may write or wait: SIGPIPE held off, the
// watchdog armed with the call's deadline. `ok` is false when the
// connection cannot be used (no XCB, an error, dropped, past the deadline).
class Exchange {
public:
    // Sets `ok` only on the last step, after arming, so the destructor disarms exactly what this
    // constructor armed. The signal guard is a member and is already in place when the body runs;
    // at the end the body of the destructor disarms first and the guard is released after it.
    Exchange(const Xcb& xcb, XConnection c) : link_(link(c)) {
        if (!xcb.ready || !link_ || !link_->c || link_->dropped.load() || xcb.connection_has_error(link_->c)) return;
        // Past the deadline the connection is dropped here without sending anything. An idle
        // connection therefore needs beginCall() before its next request: without it the old
        // deadline has long passed, and the first request would drop a working connection.
        if (Clock::now() >= link_->deadline) {
            link_->dropped.store(true);
            return;
        }
        watchdog().arm(xcb.get_file_descriptor(link_->c), link_->deadline, &link_->dropped);
        ok = true;
    }
    ~Exchange() {
        if (ok) watchdog().disarm();
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Only for use when `ok` is true; otherwise the record may be null.
    xcb_connection_t* c() const { return link_->c; }
    bool ok = false;

private:
    PipeSignalGuard guard_;
    Link* link_;
};

// The bytes of a reply as XCB read them: 32 and 4 x length.
template <typename R>
std::size_t replyBytes(const R* reply) {
    // The length field counts units of four bytes beyond the first 32. A length of 14 gives 32 +
    // 56 = 88 bytes. The field is widened before the multiplication, so that a large length does
    // not wrap in 32 bits.
    return 32 + 4 * static_cast<std::size_t>(reply->length);
}

// Reads consecutive lists out of a reply, each only when the reply holds
// all of it.
class ReplyReader {
public:
    template <typename R>
    explicit ReplyReader(const R* reply)
        : base_(reinterpret_cast<const std::uint8_t*>(reply)), size_(replyBytes(reply)), at_(sizeof(R)) {
        ok_ = size_ >= sizeof(R);
    }
    // `count` items of `itemSize` bytes, at `alignment` after the previous list.
    const std::uint8_t* take(std::size_t count, std::size_t itemSize, std::size_t alignment = 1) {
        if (!ok_) return nullptr;
        // Rounds the offset up to the alignment: with 4, an offset of 33 becomes 36 and 36 stays
        // 36. The default of 1 changes nothing.
        at_ = (at_ + alignment - 1) / alignment * alignment;
        // Dividing the room left avoids computing count * itemSize, which could overflow for a
        // huge count. In a reply of 88 bytes at offset 36 there are 52 left: 13 items of four
        // bytes fit and 14 do not. The first test keeps the subtraction from going below zero, the
        // second keeps zero out of the divisor.
        if (at_ > size_ || (itemSize != 0 && count > (size_ - at_) / itemSize)) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* p = base_ + at_;
        at_ += count * itemSize;
        return p;
    }
    bool ok() const { return ok_; }

private:
    const std::uint8_t* base_;
    std::size_t size_;
    std::size_t at_;
    bool ok_ = false;
};

// Copies a list into a vector of the same item type. T must be trivially copyable and laid out as
// on the wire. The vector grows only after the count has been checked against the reply, so a
// false count cannot cause a large allocation, and on failure `out` is left as it was.
template <typename T>
bool takeList(ReplyReader& r, std::size_t count, std::vector<T>& out) {
    const std::uint8_t* p = r.take(count, sizeof(T), alignof(T));
    if (!p) return false;
    out.resize(count);
    if (count) std::memcpy(out.data(), p, count * sizeof(T));
    return true;
}

// Shared by window and output properties, whose replies carry the same facts under different field
// names. `result` is written only after every check has passed.
bool copyProperty(std::uint32_t type, std::uint8_t format, std::uint32_t bytesAfter, std::uint32_t items,
                  ReplyReader& r, XProperty& result) {
    // The X protocol has items of 8, 16 or 32 bits, and format 0 for a property that does not
    // exist. That last case returns true with an empty value: the server did answer, and the
    // caller tells absence from the type and format.
    if (format != 0 && format != 8 && format != 16 && format != 32) return false;
    if (format == 0 && items != 0) return false;
    // Items are counted in units of the format: 3 items of format 32 are 3 * 4 = 12 bytes. With
    // format 0 the item size is 0, which take() accepts.
    const std::uint8_t* data = r.take(items, format / 8u);
    if (!data && items != 0) return false;
    if (!r.ok()) return false;
    result.type = type;
    result.format = format;
    result.bytesAfter = bytesAfter;
    // The value is kept as raw bytes, whatever the format; `bytesAfter` tells the caller how much
    // of the property lies beyond this part.
    result.value.assign(data, data + (data ? std::size_t{items} * (format / 8u) : 0));
    return true;
}

// The lists must be taken in the order the reply stores them, since each starts where the one
// before it ended. The mode names come last and are not kept, but they still have to fit for the
// reply to count.
bool copyResources(const xcb_randr_get_screen_resources_current_reply_t* reply, XRandrScreenResources& result) {
    ReplyReader r(reply);
    std::vector<xcb_randr_crtc_t> crtcs;
    std::vector<xcb_randr_output_t> outputs;
    std::vector<xcb_randr_mode_info_t> modes;
    if (!takeList(r, reply->num_crtcs, crtcs) || !takeList(r, reply->num_outputs, outputs) ||
        !takeList(r, reply->num_modes, modes) || !r.take(reply->names_len, 1))
        return false;
    result.timestamp = reply->timestamp;
    result.configTimestamp = reply->config_timestamp;
    result.crtcs.assign(crtcs.begin(), crtcs.end());
    result.outputs.assign(outputs.begin(), outputs.end());
    // `result` is touched only from the timestamps on, after all four lists were accepted, so a
    // refused reply leaves the caller's earlier contents alone.
    result.modes.clear();
    result.modes.reserve(modes.size());
    for (const auto& m : modes)
        result.modes.push_back(XRandrMode{m.id, m.width, m.height, m.dot_clock, m.htotal, m.vtotal, m.mode_flags});
    return true;
}

// The three lists before the name are skipped, not copied; they must still be stepped over to find
// it. With 2 CRTCs, 10 modes, no clones and a name of 4 bytes, the name starts at 36 + 8 + 40 + 0
// = 84 and ends at 88.
bool copyOutputInfo(const xcb_randr_get_output_info_reply_t* reply, XRandrOutputInfo& result) {
    ReplyReader r(reply);
    if (!r.take(reply->num_crtcs, 4) || !r.take(reply->num_modes, 4) || !r.take(reply->num_clones, 4)) return false;
    // The preferred modes are the first entries of the mode list, so there cannot be more of them
    // than modes.
    if (reply->num_preferred > reply->num_modes) return false;
    const std::uint8_t* name = r.take(reply->name_len, 1);
    if (!name) return false;
    // The server's own status is handed on and not judged here: true means that the reply was well
    // formed, and the caller still has to look at `status`.
    result.status = reply->status;
    result.crtc = reply->crtc;
    result.connection = reply->connection;
    // The name has no terminating zero in the reply, so its length is passed explicitly.
    result.name.assign(reinterpret_cast<const char*>(name), reply->name_len);
    return true;
}

bool copyCrtcInfo(const xcb_randr_get_crtc_info_reply_t* reply, XRandrCrtcInfo& result) {
    ReplyReader r(reply);
    std::vector<xcb_randr_output_t> outputs;
    // The possible outputs are not kept, but a reply that does not hold them all is refused.
    if (!takeList(r, reply->num_outputs, outputs) || !r.take(reply->num_possible_outputs, 4)) return false;
    result.status = reply->status;
    result.x = reply->x;
    result.y = reply->y;
    result.width = reply->width;
    result.height = reply->height;
    result.mode = reply->mode;
    result.rotation = reply->rotation;
    result.rotations = reply->rotations;
    result.outputs.assign(outputs.begin(), outputs.end());
    return true;
}

bool copyMonitors(const xcb_randr_get_monitors_reply_t* reply, std::vector<XRandrMonitor>& result) {
    ReplyReader r(reply);
    // Collected apart from `result`, so that a reply that fails at its last monitor does not leave
    // half a list with the caller.
    std::vector<XRandrMonitor> monitors;
    // Every monitor takes at least 24 bytes: a count beyond the reply is refused before anything is made.
    if (reply->nMonitors > replyBytes(reply) / sizeof(xcb_randr_monitor_info_t)) return false;
    for (std::uint32_t i = 0; i < reply->nMonitors; ++i) {
        // Monitors vary in size: each is a fixed 24 bytes followed by its own outputs of four
        // bytes each. One with 2 outputs takes 32 bytes, so in a reply whose list starts at 32 the
        // next monitor starts at 64. They cannot be indexed, only read in turn.
        const std::uint8_t* p = r.take(1, sizeof(xcb_randr_monitor_info_t), 4);
        if (!p) return false;
        xcb_randr_monitor_info_t info;
        std::memcpy(&info, p, sizeof info);
        std::vector<xcb_randr_output_t> outputs;
        if (!takeList(r, info.nOutput, outputs)) return false;
        XRandrMonitor m;
        m.name = info.name;
        m.primary = info.primary != 0;
        m.x = info.x;
        m.y = info.y;
        m.width = info.width;
        m.height = info.height;
        m.outputs.assign(outputs.begin(), outputs.end());
        monitors.push_back(std::move(m));
    }
    result = std::move(monitors);
    return true;
}

// A void request sent checked: true when the server reported no error.
bool checked(const Xcb& xcb, xcb_connection_t* c, xcb_void_cookie_t cookie) {
    // Waits until the server has dealt with the request, so it needs an armed Exchange around it.
    // Null means no error was reported, but XCB also returns null when the connection broke; the
    // second test tells the two apart.
    Reply<xcb_generic_error_t> error(xcb.request_check(c, cookie));
    return !error && xcb.connection_has_error(c) == 0;
}

class XcbLayer final : public X11Api {
public:
    // The handle is not 0 even when the server could not be reached, since XCB reports that
    // through the connection's error state. The caller asks connectionHasError() next and must
    // call disconnect() in either case. A null name makes XCB use $DISPLAY.
    XConnection connect(const char* displayName, int* screen) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready) return 0;
        PipeSignalGuard guard;
        // The record is created before connecting, so its first deadline also counts the time that
        // connecting takes.
        auto* l = new Link;
        l->c = xcb.connect(displayName, screen);
        return reinterpret_cast<XConnection>(l);
    }

    int connectionHasError(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        // Without a usable record the answer is 1, a plain connection error.
        if (!xcb.ready || !c || !link(c)->c) return 1;
        // Tested before XCB's own state, because the shutdown makes XCB report an error as well
        // and the timeout could then not be told from a lost server.
        if (link(c)->dropped.load()) return kXConnectionTimedOut;
        return xcb.connection_has_error(link(c)->c);
    }

    // Ends the life of the handle; no method may be given it afterwards. A connection in error or
    // dropped still has to come through here, because XCB's memory and the descriptor are released
    // only by this call.
    void disconnect(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return;
        {
            PipeSignalGuard guard;
            if (link(c)->c) xcb.disconnect(link(c)->c);
        }
        delete link(c);
    }

    // To be called at the start of each operation on the connection, before its first request. It
    // does not revive a connection already dropped.
    void beginCall(XConnection c) override {
        if (c) link(c)->deadline = Clock::now() + std::chrono::seconds(kXCallDeadlineSeconds);
    }

    // Reads only what XCB received when it connected. No request is sent and nothing is waited
    // for, so there is no Exchange and the deadline plays no part.
    bool setupScreen(XConnection c, int screen, XScreenSetup& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || !link(c)->c || screen < 0 || connectionHasError(c)) return false;
        // Checked by XCB when the connection was made: the setup's lists
        // lie within the bytes it read.
        const xcb_setup_t* setup = xcb.get_setup(link(c)->c);
        if (!setup) return false;
        xcb_screen_iterator_t it = xcb.setup_roots_iterator(setup);
        // The iterator's `rem` counts the screens left, the current one included. With two
        // screens, index 1 takes one step and leaves rem 1; index 2 takes two steps, leaves rem 0
        // and is refused below.
        for (int i = 0; i < screen && it.rem > 0; ++i) xcb.screen_next(&it);
        if (it.rem <= 0 || !it.data) return false;
        result.root = it.data->root;
        result.rootVisual = it.data->root_visual;
        result.rootDepth = it.data->root_depth;
        result.widthInPixels = it.data->width_in_pixels;
        result.heightInPixels = it.data->height_in_pixels;
        const xcb_format_t* formats = xcb.setup_pixmap_formats(setup);
        const int count = xcb.setup_pixmap_formats_length(setup);
        result.pixmapFormats.clear();
        for (int i = 0; formats && i < count; ++i)
            result.pixmapFormats.push_back(XPixmapFormat{formats[i].depth, formats[i].bits_per_pixel});
        return true;
    }

    // The limit is in units of four bytes, and 0 means the connection cannot be used. XCB may have
    // to ask the server for the larger limit the first time, which is why this runs under an
    // Exchange.
    std::uint32_t maximumRequestLength(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return 0;
        return xcb.get_maximum_request_length(e.c());
    }

    // A batch of one, so that there is a single path for sending and reading. `*atom` is written
    // even when the result is false. With onlyIfExists, a name the server does not know is an
    // answer too: true, with atom 0.
    bool internAtom(XConnection c, bool onlyIfExists, const char* name, XId* atom) override {
        if (!name || !atom) return false;
        XBatch batch;
        batch.atoms.push_back(XBatch::Atom{name, onlyIfExists});
        exchange(c, batch);
        *atom = batch.atoms[0].atom;
        return batch.atoms[0].answered;
    }

    // Offset and length count units of four bytes whatever the property's format, so a length of
    // 256 asks for at most 1024 bytes. An X error gives a null reply and so false; XCB frees the
    // error itself because no place for it is passed.
    bool getProperty(XConnection c, bool deleteProperty, XId window, XId property, XId type, std::uint32_t longOffset,
                     std::uint32_t longLength, XProperty& result) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        Reply<xcb_get_property_reply_t> reply(xcb.get_property_reply(
            e.c(), xcb.get_property(e.c(), deleteProperty ? 1 : 0, window, property, type, longOffset, longLength),
            nullptr));
        return reply && readProperty(reply.get(), result);
    }

    // `dataLength` counts items of `format` bits, not bytes: 3 items of format 32 make XCB read 12
    // bytes from `data`. A request longer than maximumRequestLength() makes XCB close the
    // connection, so large values have to be split by the caller.
    bool changeProperty(XConnection c, std::uint8_t mode, XId window, XId property, XId type, std::uint8_t format,
                        std::uint32_t dataLength, const void* data) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        return checked(xcb, e.c(),
                       xcb.change_property_checked(e.c(), mode, window, property, type, format, dataLength, data));
    }

    // Deleting a property that is not there is no error in the X protocol and gives true.
    bool deleteProperty(XConnection c, XId window, XId property) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        return checked(xcb, e.c(), xcb.delete_property_checked(e.c(), window, property));
    }

    bool randrExtension(XConnection c, XExtension& result) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        // XCB asks the server once for each connection and caches the answer, so the first call
        // may wait and later ones do not. True means the question was answered; whether the
        // extension exists is in `present`.
        const xcb_query_extension_reply_t* reply = xcb.get_extension_data(e.c(), xcb.randr_id);
        if (!reply) return false;  // owned by the connection, not freed
        result.present = reply->present != 0;
        result.majorOpcode = reply->major_opcode;
        result.firstEvent = reply->first_event;
        result.firstError = reply->first_error;
        return true;
    }

    bool randrQueryVersion(XConnection c, std::uint32_t major, std::uint32_t minor, std::uint32_t* serverMajor,
                           std::uint32_t* serverMinor) override {
        XBatch batch;
        batch.version = XBatch::Version{major, minor};
        exchange(c, batch);
        // The version fields are copied whether or not an answer came; only the return value tells
        // if they are the server's.
        if (serverMajor) *serverMajor = batch.version->serverMajor;
        if (serverMinor) *serverMinor = batch.version->serverMinor;
        return batch.version->answered;
    }

    bool randrGetScreenResourcesCurrent(XConnection c, XId window, XRandrScreenResources& result) override {
        XBatch batch;
        batch.resources = XBatch::Resources{window};
        exchange(c, batch);
        // Moved out only when answered, so a failed call leaves the caller's earlier result in
        // place.
        if (batch.resources->answered) result = std::move(batch.resources->reply);
        return batch.resources->answered;
    }

    bool randrGetOutputPrimary(XConnection c, XId window, XId* output) override {
        if (!output) return false;
        XBatch batch;
        batch.primary = XBatch::Primary{window};
        exchange(c, batch);
        *output = batch.primary->output;
        return batch.primary->answered;
    }

    bool randrGetOutputInfo(XConnection c, XId output, std::uint32_t configTimestamp,
                            XRandrOutputInfo& result) override {
        XBatch batch;
        batch.outputInfos.push_back(XBatch::OutputInfo{output, configTimestamp});
        exchange(c, batch);
        if (batch.outputInfos[0].answered) result = std::move(batch.outputInfos[0].reply);
        return batch.outputInfos[0].answered;
    }

    bool randrGetCrtcInfo(XConnection c, XId crtc, std::uint32_t configTimestamp, XRandrCrtcInfo& result) override {
        XBatch batch;
        batch.crtcInfos.push_back(XBatch::CrtcInfo{crtc, configTimestamp});
        exchange(c, batch);
        if (batch.crtcInfos[0].answered) result = std::move(batch.crtcInfos[0].reply);
        return batch.crtcInfos[0].answered;
    }

    bool randrGetOutputProperty(XConnection c, XId output, XId property, XId type, std::uint32_t longOffset,
                                std::uint32_t longLength, bool deleteProperty, bool pending,
                                XProperty& result) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        Reply<xcb_randr_get_output_property_reply_t> reply(xcb.randr_get_output_property_reply(
            e.c(),
            xcb.randr_get_output_property(e.c(), output, property, type, longOffset, longLength,
                                          deleteProperty ? 1 : 0, pending ? 1 : 0),
            nullptr));
        return reply && readOutputProperty(reply.get(), result);
    }

    // Format comes before mode here, the reverse of changeProperty(). Both are std::uint8_t, so
    // the compiler does not notice when they are swapped.
    bool randrChangeOutputProperty(XConnection c, XId output, XId property, XId type, std::uint8_t format,
                                   std::uint8_t mode, std::uint32_t items, const void* data) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        return checked(xcb, e.c(),
                       xcb.randr_change_output_property_checked(e.c(), output, property, type, format, mode, items,
                                                                data));
    }

    bool randrDeleteOutputProperty(XConnection c, XId output, XId property) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        return checked(xcb, e.c(), xcb.randr_delete_output_property_checked(e.c(), output, property));
    }

    bool randrGetCrtcGammaSize(XConnection c, XId crtc, std::uint16_t* size) override {
        const Xcb& xcb = xcbEntries();
        // Tested before the Exchange is made, so a bad argument neither arms the watchdog nor
        // drops a connection that is past its deadline.
        if (!size) return false;
        Exchange e(xcb, c);
        if (!e.ok) return false;
        Reply<xcb_randr_get_crtc_gamma_size_reply_t> reply(
            xcb.randr_get_crtc_gamma_size_reply(e.c(), xcb.randr_get_crtc_gamma_size(e.c(), crtc), nullptr));
        if (!reply) return false;
        *size = reply->size;
        return true;
    }

    // Three lists of equal length follow each other: red, green, blue. With 256 entries of two
    // bytes each that is 1536 bytes after the first 32, a reply length of 384. They go into a
    // local first, so a short reply does not leave a ramp with only some channels.
    bool randrGetCrtcGamma(XConnection c, XId crtc, XRandrGamma& result) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        if (!e.ok) return false;
        Reply<xcb_randr_get_crtc_gamma_reply_t> reply(
            xcb.randr_get_crtc_gamma_reply(e.c(), xcb.randr_get_crtc_gamma(e.c(), crtc), nullptr));
        if (!reply) return false;
        ReplyReader r(reply.get());
        XRandrGamma gamma;
        if (!takeList(r, reply->size, gamma.red) || !takeList(r, reply->size, gamma.green) ||
            !takeList(r, reply->size, gamma.blue))
            return false;
        result = std::move(gamma);
        return true;
    }

    // Each array must hold `size` entries, since XCB copies that many from all three. The size has
    // to be the one randrGetCrtcGammaSize() reports; the server answers another with an error,
    // which comes back as false.
    bool randrSetCrtcGamma(XConnection c, XId crtc, std::uint16_t size, const std::uint16_t* red,
                           const std::uint16_t* green, const std::uint16_t* blue) override {
        const Xcb& xcb = xcbEntries();
        if (!red || !green || !blue) return false;
        Exchange e(xcb, c);
        if (!e.ok) return false;
        return checked(xcb, e.c(), xcb.randr_set_crtc_gamma_checked(e.c(), crtc, size, red, green, blue));
    }

    bool randrGetMonitors(XConnection c, XId window, std::vector<XRandrMonitor>& result) override {
        XBatch batch;
        batch.monitors = XBatch::Monitors{window};
        exchange(c, batch);
        if (batch.monitors->answered) result = std::move(batch.monitors->monitors);
        return batch.monitors->answered;
    }

    bool xineramaQueryScreens(XConnection c, std::vector<XXineramaScreen>& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.xinerama) return false;
        Exchange e(xcb, c);
        if (!e.ok) return false;
        const xcb_query_extension_reply_t* extension = xcb.get_extension_data(e.c(), xcb.xinerama_id);
        // Must be known before a Xinerama request is made: XCB closes the whole connection when a
        // request names an extension the server lacks.
        if (!extension || !extension->present) return false;
        const xcb_xinerama_is_active_cookie_t active = xcb.xinerama_is_active(e.c());
        // Both requests go out before either reply is awaited, which costs one round trip instead
        // of two.
        const xcb_xinerama_query_screens_cookie_t screens = xcb.xinerama_query_screens(e.c());
        Reply<xcb_xinerama_is_active_reply_t> activeReply(xcb.xinerama_is_active_reply(e.c(), active, nullptr));
        Reply<xcb_xinerama_query_screens_reply_t> reply(xcb.xinerama_query_screens_reply(e.c(), screens, nullptr));
        // Both replies are already owned at this point, so an early return frees whichever
        // arrived. An inactive Xinerama counts as no answer even if it lists screens.
        if (!activeReply || !activeReply->state || !reply) return false;
        ReplyReader r(reply.get());
        std::vector<xcb_xinerama_screen_info_t> infos;
        if (!takeList(r, reply->number, infos)) return false;
        result.clear();
        for (const auto& s : infos) result.push_back(XXineramaScreen{s.x_org, s.y_org, s.width, s.height});
        return true;
    }

    // Every request goes out before the first reply is read.
    void exchange(XConnection c, XBatch& batch) override {
        const Xcb& xcb = xcbEntries();
        Exchange e(xcb, c);
        // The batch is left as it came in, so its entries keep the `answered` they had.
        if (!e.ok) return;
        xcb_connection_t* x = e.c();

        // An empty cookie stands in for a request that was not made; it is read below only under
        // the same condition that sent it.
        xcb_randr_query_version_cookie_t version{};
        if (batch.version) version = xcb.randr_query_version(x, batch.version->major, batch.version->minor);
        xcb_randr_get_screen_resources_current_cookie_t resources{};
        if (batch.resources) resources = xcb.randr_get_screen_resources_current(x, batch.resources->window);
        xcb_randr_get_output_primary_cookie_t primary{};
        if (batch.primary) primary = xcb.randr_get_output_primary(x, batch.primary->window);
        xcb_randr_get_monitors_cookie_t monitors{};
        // The last argument asks for active monitors only.
        if (batch.monitors) monitors = xcb.randr_get_monitors(x, batch.monitors->window, 1);
        // An XCB cookie holds just a sequence number, so these lists keep the bare numbers. Entry
        // i belongs to entry i of the batch's list, which must not change between sending and
        // reading.
        std::vector<unsigned int> atoms, properties, outputs, crtcs;
        for (const auto& a : batch.atoms)
            atoms.push_back(
                xcb.intern_atom(x, a.onlyIfExists ? 1 : 0, static_cast<std::uint16_t>(a.name.size()), a.name.c_str())
                    .sequence);
        // An output makes it an output property, otherwise it is read from the window. Neither
        // form deletes the property, and the output form asks for the current value, not the
        // pending one.
        for (const auto& p : batch.properties)
            properties.push_back(p.output != kXNone ? xcb.randr_get_output_property(x, p.output, p.property, p.type,
                                                                                    p.longOffset, p.longLength, 0, 0)
                                                          .sequence
                                                    : xcb.get_property(x, 0, p.window, p.property, p.type,
                                                                       p.longOffset, p.longLength)
                                                          .sequence);
        for (const auto& o : batch.outputInfos)
            outputs.push_back(xcb.randr_get_output_info(x, o.output, o.configTimestamp).sequence);
        for (const auto& k : batch.crtcInfos)
            crtcs.push_back(xcb.randr_get_crtc_info(x, k.crtc, k.configTimestamp).sequence);
        xcb.flush(x);

        // Replies are read in the order the requests were sent, which is the order the server
        // answers in. Each one is collected even if an earlier one failed, because XCB keeps a
        // reply nobody asks for. An X error affects only its own entry; on a broken connection the
        // remaining calls return null.
        if (batch.version) {
            Reply<xcb_randr_query_version_reply_t> reply(xcb.randr_query_version_reply(x, version, nullptr));
            if (reply) {
                batch.version->serverMajor = reply->major_version;
                batch.version->serverMinor = reply->minor_version;
                batch.version->answered = true;
            }
        }
        if (batch.resources) {
            Reply<xcb_randr_get_screen_resources_current_reply_t> reply(
                xcb.randr_get_screen_resources_current_reply(x, resources, nullptr));
            // False both for a missing reply and for one whose counts do not fit its bytes.
            batch.resources->answered = reply && copyResources(reply.get(), batch.resources->reply);
        }
        if (batch.primary) {
            Reply<xcb_randr_get_output_primary_reply_t> reply(xcb.randr_get_output_primary_reply(x, primary, nullptr));
            if (reply) {
                batch.primary->output = reply->output;
                batch.primary->answered = true;
            }
        }
        if (batch.monitors) {
            Reply<xcb_randr_get_monitors_reply_t> reply(xcb.randr_get_monitors_reply(x, monitors, nullptr));
            batch.monitors->answered = reply && copyMonitors(reply.get(), batch.monitors->monitors);
        }
        for (std::size_t i = 0; i < batch.atoms.size(); ++i) {
            Reply<xcb_intern_atom_reply_t> reply(
                xcb.intern_atom_reply(x, xcb_intern_atom_cookie_t{atoms[i]}, nullptr));
            if (reply) {
                batch.atoms[i].atom = reply->atom;
                batch.atoms[i].answered = true;
            }
        }
        for (std::size_t i = 0; i < batch.properties.size(); ++i) {
            auto& p = batch.properties[i];
            // Must be the same test as when sending: the sequence number says nothing about which
            // kind of reply belongs to it.
            if (p.output != kXNone) {
                Reply<xcb_randr_get_output_property_reply_t> reply(xcb.randr_get_output_property_reply(
                    x, xcb_randr_get_output_property_cookie_t{properties[i]}, nullptr));
                p.answered = reply && readOutputProperty(reply.get(), p.reply);
            } else {
                Reply<xcb_get_property_reply_t> reply(
                    xcb.get_property_reply(x, xcb_get_property_cookie_t{properties[i]}, nullptr));
                p.answered = reply && readProperty(reply.get(), p.reply);
            }
        }
        for (std::size_t i = 0; i < batch.outputInfos.size(); ++i) {
            Reply<xcb_randr_get_output_info_reply_t> reply(
                xcb.randr_get_output_info_reply(x, xcb_randr_get_output_info_cookie_t{outputs[i]}, nullptr));
            batch.outputInfos[i].answered = reply && copyOutputInfo(reply.get(), batch.outputInfos[i].reply);
        }
        for (std::size_t i = 0; i < batch.crtcInfos.size(); ++i) {
            Reply<xcb_randr_get_crtc_info_reply_t> reply(
                xcb.randr_get_crtc_info_reply(x, xcb_randr_get_crtc_info_cookie_t{crtcs[i]}, nullptr));
            batch.crtcInfos[i].answered = reply && copyCrtcInfo(reply.get(), batch.crtcInfos[i].reply);
        }
    }

private:
    // Only names the fields: the item count is `value_len` here and `num_items` in an output's
    // reply. The reader starts after each reply's own fixed part.
    static bool readProperty(const xcb_get_property_reply_t* reply, XProperty& result) {
        ReplyReader r(reply);
        return copyProperty(reply->type, reply->format, reply->bytes_after, reply->value_len, r, result);
    }
    static bool readOutputProperty(const xcb_randr_get_output_property_reply_t* reply, XProperty& result) {
        ReplyReader r(reply);
        return copyProperty(reply->type, reply->format, reply->bytes_after, reply->num_items, r, result);
    }
};

}  // namespace

X11Api& xcbLayer() {
    // Never destroyed: the process-wide screen manager may still disconnect
    // from its destructor at exit.
    static XcbLayer* const layer = new XcbLayer;
    return *layer;
}

}  // namespace ov::platform
