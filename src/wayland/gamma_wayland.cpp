// The gamma ramp of a Wayland screen, through the compositor's gamma control
// (zwlr_gamma_control_manager_v1). The compositor keeps a ramp only while
// the control that set it lives, and puts the previous one back when it is
// destroyed: once a ramp is set, the control, and the session holding it,
// are kept for the rest of the process. The protocol cannot read a ramp, so
// get answers the last ramp this process set on the output.
#include <vector>

#include "support/logger.h"
#include "support/ramp_resample.h"
#include "wayland/screen_wayland.h"

namespace {

constexpr int kLogLevel = 2;

// Whether the output still has a control of this process: a control the
// compositor has ended since (failed) is seen only by asking it.
bool controlAlive(OvWaylandSession& session, OvWaylandOutput& output) {
    return output.gammaControl && session.roundtrip() && output.gammaControl && !output.removed;
}

}  // namespace

// A control is made only to learn gamma_size, and destroyed again unless it
// holds a ramp: holding one would refuse every other client its control.
bool OvScreenWayland::supportsGraphicsCardGamma() {
    if (!session || !session->usable() || !output || output->removed) return false;
    if (output->gammaControl && controlAlive(*session, *output)) return output->gammaSize > 0;
    if (!session->usable() || output->removed) return false;
    ov::platform::WlObject control = 0;
    std::uint32_t size = 0;
    if (!session->makeGammaControl(*output, control, size)) return false;
    session->destroyObject(control);
    session->flush();  // the control is free for others at once
    return size > 0;
}

bool OvScreenWayland::getGraphicsCardGamma(double* red, double* green, double* blue) {
    OvLogger& log = OvLogger::get();
    if (!session || !session->usable() || !output || output->removed) {
        log.write(kLogLevel, "msg: no gamma ramp: the Wayland output is gone");
        return false;
    }
    if (output->ramp.empty() || !controlAlive(*session, *output)) {
        log.print(kLogLevel, "msg: no gamma ramp of %s: the compositor cannot read one, and this process set none",
                  connectorName.c_str());
        return false;
    }
    const std::size_t size = output->ramp.size() / 3;
    ov::ramp::toInterface(output->ramp.data(), size, red);
    ov::ramp::toInterface(output->ramp.data() + size, size, green);
    ov::ramp::toInterface(output->ramp.data() + 2 * size, size, blue);
    return true;
}

bool OvScreenWayland::setGraphicsCardGamma(const double* red, const double* green, const double* blue) {
    if (!session || !session->usable() || !output || output->removed) return false;
    OvLogger& log = OvLogger::get();
    if (!controlAlive(*session, *output)) {
        if (!session->usable() || output->removed) return false;
        ov::platform::WlObject control = 0;
        std::uint32_t size = 0;
        if (!session->makeGammaControl(*output, control, size)) {
            log.print(kLogLevel, "msg: no gamma control of %s from the compositor", connectorName.c_str());
            return false;
        }
        if (size == 0) {
            session->destroyObject(control);
            session->flush();
            log.print(kLogLevel, "msg: the gamma control of %s has no ramp", connectorName.c_str());
            return false;
        }
        output->gammaControl = control;
        output->gammaSize = size;
    }
    const std::size_t size = output->gammaSize;
    std::vector<std::uint16_t> words;
    words.reserve(3 * size);
    for (const double* channel : {red, green, blue}) {
        const std::vector<std::uint16_t> resampled = ov::ramp::fromInterface(channel, size);
        words.insert(words.end(), resampled.begin(), resampled.end());
    }
    if (!session->api.setGamma(output->gammaControl, words.data(), words.size())) {
        log.write(kLogLevel, "msg: the gamma ramp's file cannot be made");
        return false;
    }
    // The compositor answers a ramp it refuses with failed, or ends the
    // connection.
    if (!session->roundtrip() || !output->gammaControl) {
        log.print(kLogLevel, "msg: the compositor refused the gamma ramp of %s", connectorName.c_str());
        return false;
    }
    output->ramp = std::move(words);
    ovWaylandKeepSession(session);
    return true;
}
