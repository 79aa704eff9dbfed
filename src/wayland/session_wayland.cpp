// The connection to the compositor: the registry's globals, the outputs and
// their announcements, and round trips bounded by a deadline.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "platform/system.h"
#include "wayland/screen_wayland.h"

namespace {

using ov::platform::WlObject;

// The protocol versions the library speaks.
constexpr std::uint32_t kOutputVersion = 4;
// bindNew binds at the smaller of the compositor's version and the library's, so neither side
// meets an event it doesn't know. A compositor that offers wl_output at 3 is bound at 3 and sends
// no output name, since that event came with version 4; the screen then takes the name xdg-output
// gave.
constexpr std::uint32_t kXdgOutputManagerVersion = 3;
constexpr std::uint32_t kGammaControlManagerVersion = 1;
// No card has a ramp of more entries per channel (today's have 256 to
// 4096). A larger gamma_size is no ramp the library can use: written out, it
// would be gigabytes that the compositor named, not the card.
constexpr std::uint32_t kMaxGammaSize = 65536;

// Weak, so that it lets callers find the live session without prolonging it: the connection closes
// when the last manager, screen or keptSession reference goes.
std::weak_ptr<OvWaylandSession>& currentSession() {
    static std::weak_ptr<OvWaylandSession> session;
    return session;
}

std::shared_ptr<OvWaylandSession>& keptSession() {
    static std::shared_ptr<OvWaylandSession> session;
    return session;
}

}  // namespace

OvWaylandSession::OvWaylandSession(ov::platform::WaylandApi& api_) : api(api_) {}

// Objects go before the managers they came from, and the connection last, since destroying an
// object needs its connection. Screens hold the session as well as their output, so no screen is
// left with a record whose session has ended.
OvWaylandSession::~OvWaylandSession() {
    if (!connection_) return;
    for (const auto& output : outputs_) {
        destroyObject(output->gammaControl);
        destroyObject(output->xdgOutput);
        destroyObject(output->output);
    }
    destroyObject(sync_);
    destroyObject(pendingControl_);
    destroyObject(gammaManager_);
    destroyObject(xdgManager_);
    destroyObject(registry_);
    api.disconnect(connection_);
}

// Zeroing the caller's handle makes a second call harmless: globalRemove and the destructor may
// both pass over the same field.
void OvWaylandSession::destroyObject(WlObject& object) {
    if (object) api.destroy(object);
    object = 0;
}

// The round trip only fills globals_; nothing is bound until refresh. On failure the connection
// stays in connection_ for the destructor to close.
bool OvWaylandSession::open() {
    connection_ = api.connect(nullptr);
    if (!connection_) return false;
    registry_ = api.getRegistry(connection_, this);
    return registry_ != 0 && roundtrip();
}

// broken_ is never set back, so a session that once missed its deadline stays unusable even if the
// compositor recovers; ovWaylandSession then opens another.
bool OvWaylandSession::usable() const { return connection_ != 0 && !broken_ && api.getError(connection_) == 0; }

// The compositor handles requests in order, so the sync callback's done event proves that the
// answers to everything sent before it have arrived. Listeners run inside this call, and the
// records and pending fields may change under the caller.
bool OvWaylandSession::roundtrip() {
    if (!usable()) return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kDeadlineMilliseconds);
    // One deadline covers all waits of the trip: if writing took 1500 ms, reading has 500 ms left,
    // not another 2000. Past the deadline it gives 0, never a negative wait.
    auto remaining = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    // Still true from the previous trip; left so, the loop would end before the new answer came.
    synced_ = false;
    sync_ = api.sync(connection_, this);
    bool ok = sync_ != 0;
    while (ok && !synced_) {
        // Events already read go to their listeners first.
        while (ok && api.prepareRead(connection_) != 0) ok = api.dispatchPending(connection_) >= 0;
        // A prepareRead that returned 0 must be followed by readEvents or cancelRead. Here the
        // callback may have come while old events were dispatched, so the read is cancelled; when
        // dispatching failed, no read was prepared and there is nothing to cancel.
        if (!ok || synced_) {
            if (ok) api.cancelRead(connection_);
            break;
        }
        // All that is queued goes out; a full socket waits for room.
        while (ok && api.flush(connection_) < 0) {
            ok = errno == EAGAIN &&
                 api.waitConnection(connection_, true, remaining()) == ov::platform::kWlWaitReady;
        }
        ok = ok && api.waitConnection(connection_, false, remaining()) == ov::platform::kWlWaitReady;
        if (!ok) {
            api.cancelRead(connection_);
            break;
        }
        // readEvents only queues what came in; dispatchPending calls the listeners, among them
        // callbackDone, which ends the loop.
        ok = api.readEvents(connection_) >= 0 && api.dispatchPending(connection_) >= 0;
    }
    destroyObject(sync_);
    if (!ok || api.getError(connection_) != 0) broken_ = true;
    return !broken_;
}

void OvWaylandSession::flush() {
    if (usable()) api.flush(connection_);
}

// The first trip brings globals and removals up to date, the second waits for the geometry, mode
// and names of the objects bound in between. Without it new outputs would have no mode and update
// would skip them.
bool OvWaylandSession::refresh() {
    // Announcements since the last call, then the new outputs' own.
    if (!roundtrip()) return false;
    bindNew();
    return roundtrip();
}

void OvWaylandSession::bindNew() {
    for (const Global& g : globals_) {
        if (g.interface == "zxdg_output_manager_v1" && !xdgManager_) {
            xdgManager_ = api.bind(registry_, g.name, ov::platform::WlGlobal::xdgOutputManager,
                                   std::min(g.version, kXdgOutputManagerVersion), this);
            xdgManagerGlobal_ = g.name;
        } else if (g.interface == "zwlr_gamma_control_manager_v1" && !gammaManager_) {
            gammaManager_ = api.bind(registry_, g.name, ov::platform::WlGlobal::gammaControlManager,
                                     std::min(g.version, kGammaControlManagerVersion), this);
            gammaManagerGlobal_ = g.name;
        }
    }
    for (const Global& g : globals_) {
        if (g.interface != "wl_output") continue;
        auto output = std::make_shared<OvWaylandOutput>();
        output->global = g.name;
        // The record joins the list before the bind, so outputOf can find it by the time events
        // are dispatched. If the bind gives 0 the record never gets a mode and yields no screen.
        outputs_.push_back(output);
        output->output =
            api.bind(registry_, g.name, ov::platform::WlGlobal::output, std::min(g.version, kOutputVersion), this);
    }
    globals_.clear();
    if (!xdgManager_) return;
    // Covers every output lacking an xdg object, not just the new ones, so a manager announced
    // later also serves outputs bound earlier.
    for (const auto& output : outputs_)
        if (!output->xdgOutput && output->output) output->xdgOutput = api.getXdgOutput(xdgManager_, output->output, this);
}

// The size event arrives before the caller can store the control, so the handlers recognise it by
// pendingControl_. True can come with size 0, when gamma_size was 0 or above kMaxGammaSize.
bool OvWaylandSession::makeGammaControl(OvWaylandOutput& output, WlObject& control, std::uint32_t& size) {
    control = 0;
    size = 0;
    if (!gammaManager_ || !output.output || output.removed || !usable()) return false;
    pendingControl_ = api.getGammaControl(gammaManager_, output.output, this);
    controlAnswered_ = controlFailed_ = false;
    controlSize_ = 0;
    const bool answered = pendingControl_ && roundtrip() && controlAnswered_ && !controlFailed_;
    if (!answered) {
        destroyObject(pendingControl_);
        return false;
    }
    // Ownership passes to the caller; pendingControl_ is cleared so that the destructor doesn't
    // destroy the control as well.
    control = pendingControl_;
    size = controlSize_;
    pendingControl_ = 0;
    return true;
}

OvWaylandOutput* OvWaylandSession::outputOf(WlObject object, bool xdg) const {
    for (const auto& output : outputs_)
        if ((xdg ? output->xdgOutput : output->output) == object) return output.get();
    return nullptr;
}

void OvWaylandSession::global(WlObject, std::uint32_t name, const char* interfaceName, std::uint32_t version) {
    const std::string kind(interfaceName);
    if (kind == "wl_output" || kind == "zxdg_output_manager_v1" || kind == "zwlr_gamma_control_manager_v1")
        globals_.push_back(Global{name, kind, version});
}

// The name may be a global not yet bound, a bound output or one of the managers, tried in that
// order.
void OvWaylandSession::globalRemove(WlObject, std::uint32_t name) {
    for (auto g = globals_.begin(); g != globals_.end(); ++g)
        if (g->name == name) {
            globals_.erase(g);
            return;
        }
    for (auto o = outputs_.begin(); o != outputs_.end(); ++o) {
        if ((*o)->global != name) continue;
        OvWaylandOutput& output = **o;
        // Screens may still share this record after it leaves outputs_; the mark and the zeroed
        // handles make makeGammaControl refuse it.
        output.removed = true;
        destroyObject(output.gammaControl);
        destroyObject(output.xdgOutput);
        destroyObject(output.output);
        outputs_.erase(o);
        return;
    }
    if (name == xdgManagerGlobal_ && xdgManager_) destroyObject(xdgManager_);
    if (name == gammaManagerGlobal_ && gammaManager_) destroyObject(gammaManager_);
}

void OvWaylandSession::callbackDone(WlObject callback, std::uint32_t) {
    if (callback == sync_) synced_ = true;
}

void OvWaylandSession::outputGeometry(WlObject object, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                                      std::int32_t, const char*, const char*, std::int32_t transform) {
    if (OvWaylandOutput* output = outputOf(object, false)) {
        output->x = x;
        output->y = y;
        // Kept raw; ovWaylandAnswers decodes it. Transform 5 gives 5 & 1 = 1, so the sides swap,
        // and (5 & 3) * 90 = 90 degrees.
        output->transform = transform;
    }
}

void OvWaylandSession::outputMode(WlObject object, std::uint32_t flags, std::int32_t width, std::int32_t height,
                                  std::int32_t refresh) {
    OvWaylandOutput* output = outputOf(object, false);
    if (!output || !(flags & ov::platform::kWlOutputModeCurrent)) return;
    output->hasMode = true;
    output->modeWidth = width;
    output->modeHeight = height;
    output->refreshMillihertz = refresh;
}

// Events write straight into the record, and update reads it only after refresh has finished, so
// there is nothing to commit here.
void OvWaylandSession::outputDone(WlObject) {}

void OvWaylandSession::outputScale(WlObject object, std::int32_t factor) {
    if (OvWaylandOutput* output = outputOf(object, false)) output->scaleFactor = factor;
}

void OvWaylandSession::outputName(WlObject object, const char* name) {
    if (OvWaylandOutput* output = outputOf(object, false)) output->name = name;
}

void OvWaylandSession::outputDescription(WlObject, const char*) {}

void OvWaylandSession::xdgOutputLogicalPosition(WlObject object, std::int32_t x, std::int32_t y) {
    if (OvWaylandOutput* output = outputOf(object, true)) {
        output->hasLogicalPosition = true;
        output->logicalX = x;
        output->logicalY = y;
    }
}

void OvWaylandSession::xdgOutputLogicalSize(WlObject object, std::int32_t width, std::int32_t height) {
    if (OvWaylandOutput* output = outputOf(object, true)) {
        // Once a positive size is known it outranks scaleFactor: a 3840-pixel mode over 2560
        // logical gives 1.5, which no integer factor can express.
        output->hasLogicalSize = true;
        output->logicalWidth = width;
        output->logicalHeight = height;
    }
}

void OvWaylandSession::xdgOutputDone(WlObject) {}

void OvWaylandSession::xdgOutputName(WlObject object, const char* name) {
    if (OvWaylandOutput* output = outputOf(object, true)) output->xdgName = name;
}

void OvWaylandSession::xdgOutputDescription(WlObject, const char*) {}

void OvWaylandSession::gammaControlGammaSize(WlObject control, std::uint32_t size) {
    if (size > kMaxGammaSize) size = 0;
    if (control == pendingControl_) {
        controlAnswered_ = true;
        controlSize_ = size;
        return;
    }
    for (const auto& output : outputs_)
        if (output->gammaControl == control) output->gammaSize = size;
}

void OvWaylandSession::gammaControlFailed(WlObject control) {
    if (control == pendingControl_) {
        // The object is left for makeGammaControl to destroy after its round trip.
        controlAnswered_ = controlFailed_ = true;
        return;
    }
    // A control that stops working keeps nothing on screen.
    for (const auto& output : outputs_)
        if (output->gammaControl == control) {
            destroyObject(output->gammaControl);
            output->gammaSize = 0;
            output->ramp.clear();
        }
}

std::shared_ptr<OvWaylandSession> ovWaylandSession() {
    std::shared_ptr<OvWaylandSession>& kept = keptSession();
    if (kept && !kept->usable()) kept.reset();
    // A compositor that has gone away since the last call is noticed only by
    // talking to it.
    if (auto session = currentSession().lock(); session && session->roundtrip()) return session;
    // The round trip above may just have found the kept session broken, so it is checked again.
    if (kept && !kept->usable()) kept.reset();
    ov::platform::WaylandApi* api = ov::platform::system().wayland;
    if (!api) return nullptr;
    auto session = std::make_shared<OvWaylandSession>(*api);
    if (!session->open()) return nullptr;
    // Recorded only once open has succeeded; a session that failed is destroyed on return.
    currentSession() = session;
    return session;
}

void ovWaylandKeepSession(const std::shared_ptr<OvWaylandSession>& session) { keptSession() = session; }
