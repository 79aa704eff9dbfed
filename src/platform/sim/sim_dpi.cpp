#include "platform/sim/sim_dpi.h"

namespace ov::sim {

using namespace platform;

Handle SimDpi::monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) {
    (void)x;
    (void)y;
    (void)flags;
    core_.enter("monitorFromPoint");
    return kNullHandle;
}

Handle SimDpi::getDC(Handle window) {
    (void)window;
    core_.enter("getDC");
    return kNullHandle;
}

int SimDpi::getDeviceCaps(Handle dc, int index) {
    (void)dc;
    (void)index;
    core_.enter("getDeviceCaps");
    return 0;
}

int SimDpi::releaseDC(Handle window, Handle dc) {
    (void)window;
    (void)dc;
    core_.enter("releaseDC");
    return 0;
}

}  // namespace ov::sim
