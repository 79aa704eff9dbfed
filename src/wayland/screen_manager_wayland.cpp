// OvScreenManagerWayland: the compositor's outputs become the screen list.
//
// Answers, all from the compositor: one screen per wl_output that has
// announced its current mode, in the order the compositor announced them;
// bounds from xdg-output's logical position and size (without xdg-output the
// output's position and its mode over its integer scale); the rendering
// size is the mode in pixels, turned as the output is; scale and pixel ratio
// are the rendering size over the logical size per axis; the refresh rate is
// the mode's millihertz / 1000; rotation from the output's transform; colour
// depth 32; the EDID from the DRM connector of the output's name; primary
// the screens at (0, 0), else the first; mirroring for equal bounds.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/logger.h"
#include "wayland/screen_wayland.h"

namespace {

constexpr int kLogLevel = 2;
constexpr int kColorDepth = 32;
constexpr char kDrmFolder[] = "/sys/class/drm";
// An EDID has at most 256 blocks of 128 bytes.
constexpr std::size_t kMaxEdidBytes = 256 * 128;

// "cardN-NAME" with N a number.
bool isConnectorOf(const std::string& entry, const std::string& connectorName) {
    if (entry.compare(0, 4, "card") != 0) return false;
    std::size_t i = 4;
    while (i < entry.size() && std::isdigit(static_cast<unsigned char>(entry[i]))) ++i;
    return i > 4 && i < entry.size() && entry[i] == '-' && entry.compare(i + 1, std::string::npos, connectorName) == 0;
}

}  // namespace

bool ovWaylandAnswers(const OvWaylandOutput& output, OvWaylandAnswers& answers) {
    if (!output.hasMode || output.modeWidth <= 0 || output.modeHeight <= 0) return false;
    // The mode is the panel's; a quarter turn swaps its sides on the desktop.
    const bool quarterTurn = (output.transform & 1) != 0;
    const std::int32_t width = quarterTurn ? output.modeHeight : output.modeWidth;
    const std::int32_t height = quarterTurn ? output.modeWidth : output.modeHeight;
    answers.renderingSize = OvSize{width, height};
    answers.rotation = (output.transform & 3) * 90;  // a flipped transform by its angle
    answers.refreshRate = output.refreshMillihertz > 0 ? output.refreshMillihertz / 1000.0 : 0.0;
    if (output.hasLogicalSize && output.logicalWidth > 0 && output.logicalHeight > 0) {
        answers.bounds = OvRect{output.hasLogicalPosition ? output.logicalX : output.x,
                                output.hasLogicalPosition ? output.logicalY : output.y, output.logicalWidth,
                                output.logicalHeight};
        answers.scale = OvScale{static_cast<double>(width) / output.logicalWidth,
                                static_cast<double>(height) / output.logicalHeight};
    } else {
        const std::int32_t factor = output.scaleFactor > 0 ? output.scaleFactor : 1;
        answers.bounds = OvRect{output.x, output.y, width / factor, height / factor};
        answers.scale = OvScale{static_cast<double>(factor), static_cast<double>(factor)};
    }
    return true;
}

OvEdid* ovDrmConnectorEdid(ov::platform::FileApi& files, const std::string& connectorName) {
    if (connectorName.empty() || connectorName.find('/') != std::string::npos) return nullptr;
    std::vector<std::string> entries;
    if (!files.listDirectory(kDrmFolder, entries)) return nullptr;
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
        if (!isConnectorOf(entry, connectorName)) continue;
        const std::string path = std::string(kDrmFolder) + "/" + entry + "/edid";
        std::vector<std::uint8_t> bytes;
        bool more = false;
        if (!files.readFile(path.c_str(), kMaxEdidBytes, bytes, more) || more || bytes.empty()) continue;
        if (OvEdid* edid = parseEdid(bytes.data(), bytes.size())) return edid;
    }
    return nullptr;
}

OvScreenManagerWayland::OvScreenManagerWayland() = default;

OvScreenManagerWayland::~OvScreenManagerWayland() {
    clearScreens();
    session_.reset();
}

bool OvScreenManagerWayland::connect() {
    if (session_ && session_->usable()) return true;
    session_ = ovWaylandSession();
    return session_ != nullptr;
}

void OvScreenManagerWayland::update() {
    clearScreens();
    OvLogger& log = OvLogger::get();
    log.write(kLogLevel, "Screen update start (Wayland)");
    try {
        if (!connect()) {
            log.write(kLogLevel, "Screen update end, no Wayland compositor answers");
            return;
        }
        if (!session_->refresh()) {
            session_.reset();
            log.write(kLogLevel, "Screen update end, the Wayland compositor has gone away or does not answer");
            return;
        }
        ov::platform::FileApi* files = ov::platform::system().files;
        for (const auto& output : session_->outputs()) {
            OvWaylandAnswers answers{};
            if (output->removed || !ovWaylandAnswers(*output, answers)) continue;
            const std::string& name = output->name.empty() ? output->xdgName : output->name;
            std::unique_ptr<OvEdid> edid(files ? ovDrmConnectorEdid(*files, name) : nullptr);
            log.print(kLogLevel, "Screen %s (%d, %d) %d x %d", name.c_str(), answers.bounds.x, answers.bounds.y,
                      answers.bounds.width, answers.bounds.height);
            if (screens.size() == screens.capacity()) screens.reserve(2 * screens.size() + 4);
            std::unique_ptr<OvScreen> screen(new OvScreenWayland(session_, output, name, answers.bounds,
                                                                 answers.renderingSize, answers.refreshRate,
                                                                 answers.scale, answers.rotation, edid.release()));
            screens.push_back(screen.release());
        }

        // The compositor names no primary output: the screens at (0, 0), else the first.
        markMirroringAndPrimary(screens);
        if (!screens.empty() && std::none_of(screens.begin(), screens.end(), [](const OvScreen* s) { return s->primary; }))
            screens.front()->primary = true;
        log.print(kLogLevel, "Screen update end, %d screen(s) detected", static_cast<int>(screens.size()));
    } catch (...) {
        clearScreens();
        throw;
    }
}

OvScreenWayland::OvScreenWayland(std::shared_ptr<OvWaylandSession> session_, std::shared_ptr<OvWaylandOutput> output_,
                                 const std::string& connectorName_, const OvRect& bounds_,
                                 const OvSize& renderingSize_, double refreshRate_, const OvScale& scale_,
                                 int rotation_, OvEdid* edid_)
    : OvScreen(bounds_, kColorDepth, refreshRate_, scale_, rotation_, edid_),
      session(std::move(session_)),
      output(std::move(output_)),
      connectorName(connectorName_),
      renderingSize(renderingSize_) {}

OvScreenWayland::~OvScreenWayland() = default;

OvSize OvScreenWayland::getRenderingSize() const { return renderingSize; }

const char* OvScreenWayland::getX11DisplayName() const {
    return connectorName.empty() ? nullptr : connectorName.c_str();
}
