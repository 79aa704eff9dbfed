// The X11 area over XCB, loaded at run time: libxcb.so.1 and libxcb-randr.so.0
// are opened on the first connection and stay loaded for the process, so the
// library has no link-time dependency on X. Each operation sends its request,
// waits for its reply and copies what the logic reads into the layer's
// records; a missing reply (an X error or a broken connection) is false.
#include "platform/xcb/xcb_layer.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace ov::platform {

namespace {

// The entry points the layer calls; the names are XCB's own.
struct Xcb {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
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
    decltype(&xcb_get_property_value) get_property_value = nullptr;
    decltype(&xcb_get_property_value_length) get_property_value_length = nullptr;
    decltype(&xcb_change_property_checked) change_property_checked = nullptr;
    decltype(&xcb_delete_property_checked) delete_property_checked = nullptr;

    xcb_extension_t* randr_id = nullptr;
    decltype(&xcb_randr_query_version) randr_query_version = nullptr;
    decltype(&xcb_randr_query_version_reply) randr_query_version_reply = nullptr;
    decltype(&xcb_randr_get_screen_resources_current) randr_get_screen_resources_current = nullptr;
    decltype(&xcb_randr_get_screen_resources_current_reply) randr_get_screen_resources_current_reply = nullptr;
    decltype(&xcb_randr_get_screen_resources_current_crtcs) randr_get_screen_resources_current_crtcs = nullptr;
    decltype(&xcb_randr_get_screen_resources_current_outputs) randr_get_screen_resources_current_outputs = nullptr;
    decltype(&xcb_randr_get_screen_resources_current_modes) randr_get_screen_resources_current_modes = nullptr;
    decltype(&xcb_randr_get_output_primary) randr_get_output_primary = nullptr;
    decltype(&xcb_randr_get_output_primary_reply) randr_get_output_primary_reply = nullptr;
    decltype(&xcb_randr_get_output_info) randr_get_output_info = nullptr;
    decltype(&xcb_randr_get_output_info_reply) randr_get_output_info_reply = nullptr;
    decltype(&xcb_randr_get_output_info_name) randr_get_output_info_name = nullptr;
    decltype(&xcb_randr_get_output_info_name_length) randr_get_output_info_name_length = nullptr;
    decltype(&xcb_randr_get_crtc_info) randr_get_crtc_info = nullptr;
    decltype(&xcb_randr_get_crtc_info_reply) randr_get_crtc_info_reply = nullptr;
    decltype(&xcb_randr_get_crtc_info_outputs) randr_get_crtc_info_outputs = nullptr;
    decltype(&xcb_randr_get_crtc_info_outputs_length) randr_get_crtc_info_outputs_length = nullptr;
    decltype(&xcb_randr_get_output_property) randr_get_output_property = nullptr;
    decltype(&xcb_randr_get_output_property_reply) randr_get_output_property_reply = nullptr;
    decltype(&xcb_randr_get_output_property_data) randr_get_output_property_data = nullptr;
    decltype(&xcb_randr_get_output_property_data_length) randr_get_output_property_data_length = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_size) randr_get_crtc_gamma_size = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_size_reply) randr_get_crtc_gamma_size_reply = nullptr;
    decltype(&xcb_randr_get_crtc_gamma) randr_get_crtc_gamma = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_reply) randr_get_crtc_gamma_reply = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_red) randr_get_crtc_gamma_red = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_green) randr_get_crtc_gamma_green = nullptr;
    decltype(&xcb_randr_get_crtc_gamma_blue) randr_get_crtc_gamma_blue = nullptr;
    decltype(&xcb_randr_set_crtc_gamma_checked) randr_set_crtc_gamma_checked = nullptr;

    bool ready = false;
};

template <typename T>
bool resolve(void* module, const char* name, T& entry) {
    entry = reinterpret_cast<T>(dlsym(module, name));
    return entry != nullptr;
}

#define OV_XCB_ENTRY(module, field) resolve(module, "xcb_" #field, xcb.field)

Xcb loadXcb() {
    Xcb xcb;
    // Both stay loaded for the rest of the process: a connection's code must
    // not go away under a caller that still holds records.
    void* core = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!core) return xcb;
    void* randr = dlopen("libxcb-randr.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!randr) {
        dlclose(core);
        return xcb;
    }
    bool ok = OV_XCB_ENTRY(core, connect) && OV_XCB_ENTRY(core, connection_has_error) &&
              OV_XCB_ENTRY(core, disconnect) && OV_XCB_ENTRY(core, get_setup) &&
              OV_XCB_ENTRY(core, setup_roots_iterator) && OV_XCB_ENTRY(core, screen_next) &&
              OV_XCB_ENTRY(core, setup_pixmap_formats) && OV_XCB_ENTRY(core, setup_pixmap_formats_length) &&
              OV_XCB_ENTRY(core, get_maximum_request_length) && OV_XCB_ENTRY(core, get_extension_data) &&
              OV_XCB_ENTRY(core, request_check) && OV_XCB_ENTRY(core, intern_atom) &&
              OV_XCB_ENTRY(core, intern_atom_reply) && OV_XCB_ENTRY(core, get_property) &&
              OV_XCB_ENTRY(core, get_property_reply) && OV_XCB_ENTRY(core, get_property_value) &&
              OV_XCB_ENTRY(core, get_property_value_length) && OV_XCB_ENTRY(core, change_property_checked) &&
              OV_XCB_ENTRY(core, delete_property_checked);
    ok = ok && resolve(randr, "xcb_randr_id", xcb.randr_id) && OV_XCB_ENTRY(randr, randr_query_version) &&
         OV_XCB_ENTRY(randr, randr_query_version_reply) && OV_XCB_ENTRY(randr, randr_get_screen_resources_current) &&
         OV_XCB_ENTRY(randr, randr_get_screen_resources_current_reply) &&
         OV_XCB_ENTRY(randr, randr_get_screen_resources_current_crtcs) &&
         OV_XCB_ENTRY(randr, randr_get_screen_resources_current_outputs) &&
         OV_XCB_ENTRY(randr, randr_get_screen_resources_current_modes) &&
         OV_XCB_ENTRY(randr, randr_get_output_primary) && OV_XCB_ENTRY(randr, randr_get_output_primary_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_info) && OV_XCB_ENTRY(randr, randr_get_output_info_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_info_name) && OV_XCB_ENTRY(randr, randr_get_output_info_name_length) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_info) && OV_XCB_ENTRY(randr, randr_get_crtc_info_reply) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_info_outputs) && OV_XCB_ENTRY(randr, randr_get_crtc_info_outputs_length) &&
         OV_XCB_ENTRY(randr, randr_get_output_property) && OV_XCB_ENTRY(randr, randr_get_output_property_reply) &&
         OV_XCB_ENTRY(randr, randr_get_output_property_data) &&
         OV_XCB_ENTRY(randr, randr_get_output_property_data_length) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma_size) && OV_XCB_ENTRY(randr, randr_get_crtc_gamma_size_reply) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma) && OV_XCB_ENTRY(randr, randr_get_crtc_gamma_reply) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma_red) && OV_XCB_ENTRY(randr, randr_get_crtc_gamma_green) &&
         OV_XCB_ENTRY(randr, randr_get_crtc_gamma_blue) && OV_XCB_ENTRY(randr, randr_set_crtc_gamma_checked);
    if (!ok) {
        dlclose(randr);
        dlclose(core);
        return Xcb{};
    }
    xcb.ready = true;
    return xcb;
}

#undef OV_XCB_ENTRY

const Xcb& xcbEntries() {
    static const Xcb entries = loadXcb();
    return entries;
}

xcb_connection_t* conn(XConnection c) { return reinterpret_cast<xcb_connection_t*>(c); }

// Replies and errors are the caller's to free.
struct FreeDeleter {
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
    PipeSignalGuard() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe, &previous_) == 0;
    }
    ~PipeSignalGuard() {
        if (!blocked_) return;
        if (!wasPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                const timespec zero{0, 0};
                sigtimedwait(&pipe, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

private:
    sigset_t previous_{};
    bool blocked_ = false;
    bool wasPending_ = false;
};

// A void request sent checked: true when the server reported no error.
bool checked(const Xcb& xcb, xcb_connection_t* c, xcb_void_cookie_t cookie) {
    Reply<xcb_generic_error_t> error(xcb.request_check(c, cookie));
    return !error && xcb.connection_has_error(c) == 0;
}

class XcbLayer final : public X11Api {
public:
    XConnection connect(const char* displayName, int* screen) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready) return 0;
        PipeSignalGuard guard;
        return reinterpret_cast<XConnection>(xcb.connect(displayName, screen));
    }

    int connectionHasError(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return 1;
        return xcb.connection_has_error(conn(c));
    }

    void disconnect(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return;
        PipeSignalGuard guard;
        xcb.disconnect(conn(c));
    }

    bool setupScreen(XConnection c, int screen, XScreenSetup& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || screen < 0 || xcb.connection_has_error(conn(c))) return false;
        const xcb_setup_t* setup = xcb.get_setup(conn(c));
        if (!setup) return false;
        xcb_screen_iterator_t it = xcb.setup_roots_iterator(setup);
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

    std::uint32_t maximumRequestLength(XConnection c) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return 0;
        PipeSignalGuard guard;
        return xcb.get_maximum_request_length(conn(c));
    }

    bool internAtom(XConnection c, bool onlyIfExists, const char* name, XId* atom) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || !name || !atom) return false;
        PipeSignalGuard guard;
        const auto length = static_cast<std::uint16_t>(std::strlen(name));
        Reply<xcb_intern_atom_reply_t> reply(
            xcb.intern_atom_reply(conn(c), xcb.intern_atom(conn(c), onlyIfExists ? 1 : 0, length, name), nullptr));
        if (!reply) return false;
        *atom = reply->atom;
        return true;
    }

    bool getProperty(XConnection c, bool deleteProperty, XId window, XId property, XId type, std::uint32_t longOffset,
                     std::uint32_t longLength, XProperty& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_get_property_reply_t> reply(xcb.get_property_reply(
            conn(c), xcb.get_property(conn(c), deleteProperty ? 1 : 0, window, property, type, longOffset, longLength),
            nullptr));
        if (!reply) return false;
        result.type = reply->type;
        result.format = reply->format;
        result.bytesAfter = reply->bytes_after;
        const auto* data = static_cast<const std::uint8_t*>(xcb.get_property_value(reply.get()));
        const int length = xcb.get_property_value_length(reply.get());  // in bytes
        result.value.assign(data, data + (data && length > 0 ? length : 0));
        return true;
    }

    bool changeProperty(XConnection c, std::uint8_t mode, XId window, XId property, XId type, std::uint8_t format,
                        std::uint32_t dataLength, const void* data) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        return checked(xcb, conn(c),
                       xcb.change_property_checked(conn(c), mode, window, property, type, format, dataLength, data));
    }

    bool deleteProperty(XConnection c, XId window, XId property) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        return checked(xcb, conn(c), xcb.delete_property_checked(conn(c), window, property));
    }

    bool randrExtension(XConnection c, XExtension& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        const xcb_query_extension_reply_t* reply = xcb.get_extension_data(conn(c), xcb.randr_id);
        if (!reply) return false;  // owned by the connection, not freed
        result.present = reply->present != 0;
        result.majorOpcode = reply->major_opcode;
        result.firstEvent = reply->first_event;
        result.firstError = reply->first_error;
        return true;
    }

    bool randrQueryVersion(XConnection c, std::uint32_t major, std::uint32_t minor, std::uint32_t* serverMajor,
                           std::uint32_t* serverMinor) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_query_version_reply_t> reply(
            xcb.randr_query_version_reply(conn(c), xcb.randr_query_version(conn(c), major, minor), nullptr));
        if (!reply) return false;
        if (serverMajor) *serverMajor = reply->major_version;
        if (serverMinor) *serverMinor = reply->minor_version;
        return true;
    }

    bool randrGetScreenResourcesCurrent(XConnection c, XId window, XRandrScreenResources& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_screen_resources_current_reply_t> reply(xcb.randr_get_screen_resources_current_reply(
            conn(c), xcb.randr_get_screen_resources_current(conn(c), window), nullptr));
        if (!reply) return false;
        result.timestamp = reply->timestamp;
        result.configTimestamp = reply->config_timestamp;
        const xcb_randr_crtc_t* crtcs = xcb.randr_get_screen_resources_current_crtcs(reply.get());
        result.crtcs.assign(crtcs, crtcs + reply->num_crtcs);
        const xcb_randr_output_t* outputs = xcb.randr_get_screen_resources_current_outputs(reply.get());
        result.outputs.assign(outputs, outputs + reply->num_outputs);
        const xcb_randr_mode_info_t* modes = xcb.randr_get_screen_resources_current_modes(reply.get());
        result.modes.clear();
        for (int i = 0; i < reply->num_modes; ++i)
            result.modes.push_back(XRandrMode{modes[i].id, modes[i].width, modes[i].height, modes[i].dot_clock,
                                              modes[i].htotal, modes[i].vtotal, modes[i].mode_flags});
        return true;
    }

    bool randrGetOutputPrimary(XConnection c, XId window, XId* output) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || !output) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_output_primary_reply_t> reply(
            xcb.randr_get_output_primary_reply(conn(c), xcb.randr_get_output_primary(conn(c), window), nullptr));
        if (!reply) return false;
        *output = reply->output;
        return true;
    }

    bool randrGetOutputInfo(XConnection c, XId output, std::uint32_t configTimestamp,
                            XRandrOutputInfo& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_output_info_reply_t> reply(xcb.randr_get_output_info_reply(
            conn(c), xcb.randr_get_output_info(conn(c), output, configTimestamp), nullptr));
        if (!reply) return false;
        result.status = reply->status;
        result.crtc = reply->crtc;
        result.connection = reply->connection;
        const auto* name = reinterpret_cast<const char*>(xcb.randr_get_output_info_name(reply.get()));
        const int length = xcb.randr_get_output_info_name_length(reply.get());
        result.name.assign(name ? name : "", name && length > 0 ? static_cast<std::size_t>(length) : 0);
        return true;
    }

    bool randrGetCrtcInfo(XConnection c, XId crtc, std::uint32_t configTimestamp, XRandrCrtcInfo& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_crtc_info_reply_t> reply(
            xcb.randr_get_crtc_info_reply(conn(c), xcb.randr_get_crtc_info(conn(c), crtc, configTimestamp), nullptr));
        if (!reply) return false;
        result.status = reply->status;
        result.x = reply->x;
        result.y = reply->y;
        result.width = reply->width;
        result.height = reply->height;
        result.mode = reply->mode;
        result.rotation = reply->rotation;
        result.rotations = reply->rotations;
        const xcb_randr_output_t* outputs = xcb.randr_get_crtc_info_outputs(reply.get());
        const int count = xcb.randr_get_crtc_info_outputs_length(reply.get());
        result.outputs.assign(outputs, outputs + (outputs && count > 0 ? count : 0));
        return true;
    }

    bool randrGetOutputProperty(XConnection c, XId output, XId property, XId type, std::uint32_t longOffset,
                                std::uint32_t longLength, bool deleteProperty, bool pending,
                                XProperty& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_output_property_reply_t> reply(xcb.randr_get_output_property_reply(
            conn(c),
            xcb.randr_get_output_property(conn(c), output, property, type, longOffset, longLength,
                                          deleteProperty ? 1 : 0, pending ? 1 : 0),
            nullptr));
        if (!reply) return false;
        result.type = reply->type;
        result.format = reply->format;
        result.bytesAfter = reply->bytes_after;
        const std::uint8_t* data = xcb.randr_get_output_property_data(reply.get());
        const int length = xcb.randr_get_output_property_data_length(reply.get());  // in bytes
        result.value.assign(data, data + (data && length > 0 ? length : 0));
        return true;
    }

    bool randrGetCrtcGammaSize(XConnection c, XId crtc, std::uint16_t* size) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || !size) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_crtc_gamma_size_reply_t> reply(
            xcb.randr_get_crtc_gamma_size_reply(conn(c), xcb.randr_get_crtc_gamma_size(conn(c), crtc), nullptr));
        if (!reply) return false;
        *size = reply->size;
        return true;
    }

    bool randrGetCrtcGamma(XConnection c, XId crtc, XRandrGamma& result) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c) return false;
        PipeSignalGuard guard;
        Reply<xcb_randr_get_crtc_gamma_reply_t> reply(
            xcb.randr_get_crtc_gamma_reply(conn(c), xcb.randr_get_crtc_gamma(conn(c), crtc), nullptr));
        if (!reply) return false;
        const std::size_t n = reply->size;
        const std::uint16_t* red = xcb.randr_get_crtc_gamma_red(reply.get());
        const std::uint16_t* green = xcb.randr_get_crtc_gamma_green(reply.get());
        const std::uint16_t* blue = xcb.randr_get_crtc_gamma_blue(reply.get());
        result.red.assign(red, red + n);
        result.green.assign(green, green + n);
        result.blue.assign(blue, blue + n);
        return true;
    }

    bool randrSetCrtcGamma(XConnection c, XId crtc, std::uint16_t size, const std::uint16_t* red,
                           const std::uint16_t* green, const std::uint16_t* blue) override {
        const Xcb& xcb = xcbEntries();
        if (!xcb.ready || !c || !red || !green || !blue) return false;
        PipeSignalGuard guard;
        return checked(xcb, conn(c), xcb.randr_set_crtc_gamma_checked(conn(c), crtc, size, red, green, blue));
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
