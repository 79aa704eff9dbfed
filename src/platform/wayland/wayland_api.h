// The Wayland area of the platform layer: libwayland-client and the
// protocol objects the library speaks (wl_registry, wl_callback, wl_output,
// zxdg_output_manager_v1 / zxdg_output_v1, zwlr_gamma_control_manager_v1 /
// zwlr_gamma_control_v1). One operation per client-library call or protocol
// request, with the request's own arguments; each event of an object reaches
// the listener given when the object was made, one callback per event, with
// the event's own arguments. The layer decides nothing: which globals to
// bind, when a round trip is over, what an output's answers are, how long to
// wait, all belongs to the logic above it.
//
// Connections and objects are opaque handles (0 is none). Texts passed to a
// listener live only during the callback.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ov::platform {

using WlConnection = std::uintptr_t;
using WlObject = std::uintptr_t;

// The globals the library binds.
enum class WlGlobal { output, xdgOutputManager, gammaControlManager };

// wl_output.transform
inline constexpr std::int32_t kWlTransformNormal = 0;
inline constexpr std::int32_t kWlTransform90 = 1;
inline constexpr std::int32_t kWlTransform180 = 2;
inline constexpr std::int32_t kWlTransform270 = 3;
inline constexpr std::int32_t kWlTransformFlipped = 4;
// wl_output.mode flags
inline constexpr std::uint32_t kWlOutputModeCurrent = 0x1;

// Results of waitConnection.
inline constexpr int kWlWaitReady = 1;
inline constexpr int kWlWaitTimeout = 0;
inline constexpr int kWlWaitError = -1;

class WaylandListener {
public:
    virtual ~WaylandListener() = default;
    // wl_registry
    virtual void global(WlObject registry, std::uint32_t name, const char* interfaceName, std::uint32_t version) = 0;
    virtual void globalRemove(WlObject registry, std::uint32_t name) = 0;
    // wl_callback
    virtual void callbackDone(WlObject callback, std::uint32_t data) = 0;
    // wl_output
    virtual void outputGeometry(WlObject output, std::int32_t x, std::int32_t y, std::int32_t physicalWidth,
                                std::int32_t physicalHeight, std::int32_t subpixel, const char* make,
                                const char* model, std::int32_t transform) = 0;
    virtual void outputMode(WlObject output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                            std::int32_t refresh) = 0;
    virtual void outputDone(WlObject output) = 0;
    virtual void outputScale(WlObject output, std::int32_t factor) = 0;
    virtual void outputName(WlObject output, const char* name) = 0;
    virtual void outputDescription(WlObject output, const char* description) = 0;
    // zxdg_output_v1
    virtual void xdgOutputLogicalPosition(WlObject xdgOutput, std::int32_t x, std::int32_t y) = 0;
    virtual void xdgOutputLogicalSize(WlObject xdgOutput, std::int32_t width, std::int32_t height) = 0;
    virtual void xdgOutputDone(WlObject xdgOutput) = 0;
    virtual void xdgOutputName(WlObject xdgOutput, const char* name) = 0;
    virtual void xdgOutputDescription(WlObject xdgOutput, const char* description) = 0;
    // zwlr_gamma_control_v1
    virtual void gammaControlGammaSize(WlObject control, std::uint32_t size) = 0;
    virtual void gammaControlFailed(WlObject control) = 0;
};

class WaylandApi {
public:
    virtual ~WaylandApi() = default;

    // wl_display_connect (null: the platform's own choice of socket); 0 when
    // no compositor accepted the connection or libwayland-client is missing,
    // and, without calling it, when a relative socket name cannot be looked
    // for (no XDG_RUNTIME_DIR).
    virtual WlConnection connect(const char* name) = 0;
    virtual void disconnect(WlConnection c) = 0;            // wl_display_disconnect
    virtual int getError(WlConnection c) = 0;               // wl_display_get_error
    virtual int flush(WlConnection c) = 0;                  // wl_display_flush; -1 with errno set
    virtual int prepareRead(WlConnection c) = 0;            // wl_display_prepare_read
    virtual int readEvents(WlConnection c) = 0;             // wl_display_read_events
    virtual void cancelRead(WlConnection c) = 0;            // wl_display_cancel_read
    virtual int dispatchPending(WlConnection c) = 0;        // wl_display_dispatch_pending
    // poll(2) on the connection's socket, for reading (and writing when
    // `writable`): kWlWaitReady, kWlWaitTimeout or kWlWaitError (also for a
    // socket that hung up).
    virtual int waitConnection(WlConnection c, bool writable, int timeoutMilliseconds) = 0;

    // wl_display.get_registry, wl_display.sync.
    virtual WlObject getRegistry(WlConnection c, WaylandListener* listener) = 0;
    virtual WlObject sync(WlConnection c, WaylandListener* listener) = 0;
    // wl_registry.bind of a global of that kind, at most at the version the
    // loaded client library knows.
    virtual WlObject bind(WlObject registry, std::uint32_t name, WlGlobal kind, std::uint32_t version,
                          WaylandListener* listener) = 0;
    // zxdg_output_manager_v1.get_xdg_output.
    virtual WlObject getXdgOutput(WlObject manager, WlObject output, WaylandListener* listener) = 0;
    // zwlr_gamma_control_manager_v1.get_gamma_control.
    virtual WlObject getGammaControl(WlObject manager, WlObject output, WaylandListener* listener) = 0;
    // zwlr_gamma_control_v1.set_gamma with a sealed memory file holding the
    // words as given (memfd_create, write, F_ADD_SEALS, then the request; the
    // file is closed after). False when the file could not be made.
    virtual bool setGamma(WlObject control, const std::uint16_t* words, std::size_t count) = 0;
    // The object's destructor request where its interface has one
    // (wl_output.release from version 3, destroy), and the proxy destroyed.
    virtual void destroy(WlObject object) = 0;
    virtual std::uint32_t version(WlObject object) = 0;  // wl_proxy_get_version
};

}  // namespace ov::platform
