// The Wayland area over libwayland-client, loaded at run time through the
// host's loader: libwayland-client.so.0 is opened on the first connection and
// stays loaded for the process, so the library has no link-time dependency
// on it. The core interfaces (wl_registry, wl_callback, wl_output) are the
// loaded library's own; those of the two extension protocols come from the
// code wayland-scanner writes at build time. Every object gets one
// dispatcher, which turns each event into the listener's callback.
//
// libwayland-client sends with MSG_NOSIGNAL: a compositor that has gone away
// raises no SIGPIPE, the connection just reports an error.
#include "platform/wayland/wayland_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wayland-client-core.h>
#include <wayland-util.h>

#include "platform/posix/loader.h"

// The interfaces of the extension protocols (written by wayland-scanner).
extern "C" {
extern const struct wl_interface zxdg_output_manager_v1_interface;
extern const struct wl_interface zxdg_output_v1_interface;
extern const struct wl_interface zwlr_gamma_control_manager_v1_interface;
extern const struct wl_interface zwlr_gamma_control_v1_interface;

// What the generated tables name as wl_output for a request's object
// argument: only its name is ever read there, so the loaded library's own
// table, which cannot be named at link time, need not stand behind it.
extern const struct wl_interface ov_wl_output_interface_name;
const struct wl_interface ov_wl_output_interface_name = {"wl_output", 4, 0, nullptr, 0, nullptr};
}

namespace ov::platform {

namespace {

// The entry points the layer calls; the names are libwayland-client's own.
struct Client {
    decltype(&wl_display_connect) display_connect = nullptr;
    decltype(&wl_display_disconnect) display_disconnect = nullptr;
    decltype(&wl_display_get_error) display_get_error = nullptr;
    decltype(&wl_display_get_fd) display_get_fd = nullptr;
    decltype(&wl_display_flush) display_flush = nullptr;
    decltype(&wl_display_prepare_read) display_prepare_read = nullptr;
    decltype(&wl_display_read_events) display_read_events = nullptr;
    decltype(&wl_display_cancel_read) display_cancel_read = nullptr;
    decltype(&wl_display_dispatch_pending) display_dispatch_pending = nullptr;
    decltype(&wl_proxy_marshal_flags) proxy_marshal_flags = nullptr;
    decltype(&wl_proxy_add_dispatcher) proxy_add_dispatcher = nullptr;
    decltype(&wl_proxy_get_listener) proxy_get_listener = nullptr;
    decltype(&wl_proxy_get_user_data) proxy_get_user_data = nullptr;
    decltype(&wl_proxy_get_version) proxy_get_version = nullptr;
    decltype(&wl_proxy_destroy) proxy_destroy = nullptr;
    const wl_interface* registry_interface = nullptr;
    const wl_interface* callback_interface = nullptr;
    const wl_interface* output_interface = nullptr;
    bool ready = false;
};

template <typename T>
bool resolve(Handle module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(posixLoader().getProcAddress(module, name));
    return entry != nullptr;
}

#define OV_WL_ENTRY(field) resolve(module, "wl_" #field, client.field)

Client loadClient() {
    Client client;
    // Stays loaded for the rest of the process: proxies and their queues
    // must not lose their code while the library holds them.
    const Handle module = posixLoader().loadLibrary("libwayland-client.so.0");
    if (!module) return client;
    const bool ok = OV_WL_ENTRY(display_connect) && OV_WL_ENTRY(display_disconnect) &&
                    OV_WL_ENTRY(display_get_error) && OV_WL_ENTRY(display_get_fd) && OV_WL_ENTRY(display_flush) &&
                    OV_WL_ENTRY(display_prepare_read) && OV_WL_ENTRY(display_read_events) &&
                    OV_WL_ENTRY(display_cancel_read) && OV_WL_ENTRY(display_dispatch_pending) &&
                    OV_WL_ENTRY(proxy_marshal_flags) && OV_WL_ENTRY(proxy_add_dispatcher) &&
                    OV_WL_ENTRY(proxy_get_listener) && OV_WL_ENTRY(proxy_get_user_data) &&
                    OV_WL_ENTRY(proxy_get_version) && OV_WL_ENTRY(proxy_destroy) &&
                    resolve(module, "wl_registry_interface", client.registry_interface) &&
                    resolve(module, "wl_callback_interface", client.callback_interface) &&
                    resolve(module, "wl_output_interface", client.output_interface);
    if (!ok) {
        posixLoader().freeLibrary(module);
        return Client{};
    }
    client.ready = true;
    return client;
}

#undef OV_WL_ENTRY

const Client& entries() {
    static const Client client = loadClient();
    return client;
}

// What each proxy is; the address is the proxy's dispatcher data.
enum class Kind { registry, callback, output, xdgOutputManager, xdgOutput, gammaControlManager, gammaControl };
constexpr Kind kKinds[] = {Kind::registry,        Kind::callback,           Kind::output,      Kind::xdgOutputManager,
                           Kind::xdgOutput,       Kind::gammaControlManager, Kind::gammaControl};
const void* kindData(Kind kind) { return &kKinds[static_cast<int>(kind)]; }

wl_display* display(WlConnection c) { return reinterpret_cast<wl_display*>(c); }
wl_proxy* proxy(WlObject o) { return reinterpret_cast<wl_proxy*>(o); }
WlObject object(wl_proxy* p) { return reinterpret_cast<WlObject>(p); }
const char* text(const char* s) { return s ? s : ""; }

int dispatch(const void* data, void* target, std::uint32_t opcode, const wl_message*, wl_argument* a) {
    const Client& wl = entries();
    auto* listener = static_cast<WaylandListener*>(wl.proxy_get_user_data(static_cast<wl_proxy*>(target)));
    if (!listener) return 0;
    const WlObject self = object(static_cast<wl_proxy*>(target));
    switch (*static_cast<const Kind*>(data)) {
        case Kind::registry:
            if (opcode == 0) listener->global(self, a[0].u, text(a[1].s), a[2].u);
            else if (opcode == 1) listener->globalRemove(self, a[0].u);
            break;
        case Kind::callback:
            if (opcode == 0) listener->callbackDone(self, a[0].u);
            break;
        case Kind::output:
            switch (opcode) {
                case 0:
                    listener->outputGeometry(self, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i, text(a[5].s),
                                             text(a[6].s), a[7].i);
                    break;
                case 1: listener->outputMode(self, a[0].u, a[1].i, a[2].i, a[3].i); break;
                case 2: listener->outputDone(self); break;
                case 3: listener->outputScale(self, a[0].i); break;
                case 4: listener->outputName(self, text(a[0].s)); break;
                case 5: listener->outputDescription(self, text(a[0].s)); break;
                default: break;
            }
            break;
        case Kind::xdgOutput:
            switch (opcode) {
                case 0: listener->xdgOutputLogicalPosition(self, a[0].i, a[1].i); break;
                case 1: listener->xdgOutputLogicalSize(self, a[0].i, a[1].i); break;
                case 2: listener->xdgOutputDone(self); break;
                case 3: listener->xdgOutputName(self, text(a[0].s)); break;
                case 4: listener->xdgOutputDescription(self, text(a[0].s)); break;
                default: break;
            }
            break;
        case Kind::gammaControl:
            if (opcode == 0) listener->gammaControlGammaSize(self, a[0].u);
            else if (opcode == 1) listener->gammaControlFailed(self);
            break;
        case Kind::xdgOutputManager:
        case Kind::gammaControlManager: break;  // no events
    }
    return 0;
}

// Whether wl_display_connect can look for a socket at all: a relative name
// lives in XDG_RUNTIME_DIR, and without one the client library writes an
// error to the process's standard error. The variables are the client
// library's own.
bool socketFindable(const char* name) {
    if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket && *socket) return true;
    if (!name) name = std::getenv("WAYLAND_DISPLAY");
    if (name && name[0] == '/') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/';
}

WlObject adopt(wl_proxy* made, Kind kind, WaylandListener* listener) {
    if (!made) return 0;
    entries().proxy_add_dispatcher(made, dispatch, kindData(kind), listener);
    return object(made);
}

class WaylandClient final : public WaylandApi {
public:
    WlConnection connect(const char* name) override {
        const Client& wl = entries();
        if (!wl.ready || !socketFindable(name)) return 0;
        return reinterpret_cast<WlConnection>(wl.display_connect(name));
    }
    void disconnect(WlConnection c) override {
        if (c) entries().display_disconnect(display(c));
    }
    int getError(WlConnection c) override { return entries().display_get_error(display(c)); }
    int flush(WlConnection c) override { return entries().display_flush(display(c)); }
    int prepareRead(WlConnection c) override { return entries().display_prepare_read(display(c)); }
    int readEvents(WlConnection c) override { return entries().display_read_events(display(c)); }
    void cancelRead(WlConnection c) override { entries().display_cancel_read(display(c)); }
    int dispatchPending(WlConnection c) override { return entries().display_dispatch_pending(display(c)); }

    int waitConnection(WlConnection c, bool writable, int timeoutMilliseconds) override {
        pollfd fd{};
        fd.fd = entries().display_get_fd(display(c));
        fd.events = static_cast<short>(POLLIN | (writable ? POLLOUT : 0));
        int ready;
        do ready = poll(&fd, 1, timeoutMilliseconds);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) return kWlWaitError;
        if (ready == 0) return kWlWaitTimeout;
        if (fd.revents & (POLLERR | POLLNVAL)) return kWlWaitError;
        return kWlWaitReady;  // a hang-up too: the read that follows reports it
    }

    WlObject getRegistry(WlConnection c, WaylandListener* listener) override {
        const Client& wl = entries();
        auto* p = reinterpret_cast<wl_proxy*>(display(c));
        return adopt(wl.proxy_marshal_flags(p, 1, wl.registry_interface, wl.proxy_get_version(p), 0, nullptr),
                     Kind::registry, listener);
    }
    WlObject sync(WlConnection c, WaylandListener* listener) override {
        const Client& wl = entries();
        auto* p = reinterpret_cast<wl_proxy*>(display(c));
        return adopt(wl.proxy_marshal_flags(p, 0, wl.callback_interface, wl.proxy_get_version(p), 0, nullptr),
                     Kind::callback, listener);
    }
    WlObject bind(WlObject registry, std::uint32_t name, WlGlobal kind, std::uint32_t version,
                  WaylandListener* listener) override {
        const Client& wl = entries();
        const wl_interface* interface = nullptr;
        Kind made = Kind::output;
        switch (kind) {
            case WlGlobal::output: interface = wl.output_interface; made = Kind::output; break;
            case WlGlobal::xdgOutputManager:
                interface = &zxdg_output_manager_v1_interface;
                made = Kind::xdgOutputManager;
                break;
            case WlGlobal::gammaControlManager:
                interface = &zwlr_gamma_control_manager_v1_interface;
                made = Kind::gammaControlManager;
                break;
        }
        // No newer than the loaded library's table knows: it could not read
        // the events of a newer version.
        if (version > static_cast<std::uint32_t>(interface->version))
            version = static_cast<std::uint32_t>(interface->version);
        return adopt(wl.proxy_marshal_flags(proxy(registry), 0, interface, version, 0, name, interface->name,
                                            version, nullptr),
                     made, listener);
    }
    WlObject getXdgOutput(WlObject manager, WlObject output, WaylandListener* listener) override {
        const Client& wl = entries();
        return adopt(wl.proxy_marshal_flags(proxy(manager), 1, &zxdg_output_v1_interface,
                                            wl.proxy_get_version(proxy(manager)), 0, nullptr, proxy(output)),
                     Kind::xdgOutput, listener);
    }
    WlObject getGammaControl(WlObject manager, WlObject output, WaylandListener* listener) override {
        const Client& wl = entries();
        return adopt(wl.proxy_marshal_flags(proxy(manager), 0, &zwlr_gamma_control_v1_interface,
                                            wl.proxy_get_version(proxy(manager)), 0, nullptr, proxy(output)),
                     Kind::gammaControl, listener);
    }
    bool setGamma(WlObject control, const std::uint16_t* words, std::size_t count) override {
        const int fd = memfd_create("liborvel2-gamma", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(words);
        std::size_t left = count * sizeof(std::uint16_t);
        bool ok = true;
        while (ok && left > 0) {
            const ssize_t n = write(fd, bytes, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else bytes += n, left -= static_cast<std::size_t>(n);
        }
        ok = ok && lseek(fd, 0, SEEK_SET) == 0 &&
             fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
        if (ok) {
            const Client& wl = entries();
            wl.proxy_marshal_flags(proxy(control), 0, nullptr, wl.proxy_get_version(proxy(control)), 0, fd);
        }
        close(fd);  // the request holds a copy of its own
        return ok;
    }
    void destroy(WlObject o) override {
        if (!o) return;
        const Client& wl = entries();
        wl_proxy* p = proxy(o);
        const std::uint32_t v = wl.proxy_get_version(p);
        int opcode = -1;  // the destructor request, where there is one
        switch (*static_cast<const Kind*>(wl.proxy_get_listener(p))) {
            case Kind::output: opcode = v >= 3 ? 0 : -1; break;
            case Kind::xdgOutputManager:
            case Kind::xdgOutput: opcode = 0; break;
            case Kind::gammaControlManager:
            case Kind::gammaControl: opcode = 1; break;
            case Kind::registry:
            case Kind::callback: break;
        }
        if (opcode >= 0) wl.proxy_marshal_flags(p, static_cast<std::uint32_t>(opcode), nullptr, v, WL_MARSHAL_FLAG_DESTROY);
        else wl.proxy_destroy(p);
    }
    std::uint32_t version(WlObject o) override { return o ? entries().proxy_get_version(proxy(o)) : 0; }
};

}  // namespace

WaylandApi& waylandClient() {
    static WaylandClient* const client = new WaylandClient;
    return *client;
}

}  // namespace ov::platform
