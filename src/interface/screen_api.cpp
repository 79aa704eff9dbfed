// The screen functions of the interface: thin wrappers over the process-wide
// manager and its records. Every one catches everything and answers its
// zero value, so no exception reaches the caller.
#include <string>

#include "orvel2.h"
#include "screen/screen_manager.h"

namespace {

OvScreen* screenOf(OvScreenRef handle) { return reinterpret_cast<OvScreen*>(handle); }
OvScreenRef handleOf(OvScreen* screen) { return reinterpret_cast<OvScreenRef>(screen); }

// The process-wide manager, created empty on first use.
OvScreenManager& manager() {
    OvScreenManager*& pointer = screenManagerPointer();
    if (!pointer) pointer = new OvScreenManagerWin();
    return *pointer;
}

}  // namespace

extern "C" {

OV_API int OV_CALL OvSupportsScreen(void) { return 1; }

OV_API int OV_CALL OvFindScreens(void) {
    try {
        OvScreenManager& m = manager();
        m.update();
        return static_cast<int>(m.screens.size());
    } catch (...) {
        return 0;
    }
}

OV_API int OV_CALL OvGetScreenCount(void) {
    try {
        return static_cast<int>(manager().screens.size());
    } catch (...) {
        return 0;
    }
}

OV_API OvScreenRef OV_CALL OvGetScreenAtIndex(unsigned int index) {
    try {
        const auto& screens = manager().screens;
        return index < screens.size() ? handleOf(screens[index]) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// A null serial number or product name matches nothing.
OV_API OvScreenRef OV_CALL OvGetScreenForMonitorAtIndex(const char* serialNumber, const char* productName,
                                                        unsigned int index) {
    try {
        OvScreenManager& m = manager();
        if (!serialNumber || !productName) return nullptr;
        return handleOf(m.getScreenForMonitor(serialNumber, productName, index));
    } catch (...) {
        return nullptr;
    }
}

OV_API OvScreenRef OV_CALL OvGetScreenForMonitor(const char* serialNumber, const char* productName) {
    return OvGetScreenForMonitorAtIndex(serialNumber, productName, 0);
}

OV_API int OV_CALL OvGetScreenCountForMonitor(const char* serialNumber, const char* productName) {
    try {
        OvScreenManager& m = manager();
        if (!serialNumber || !productName) return 0;
        return static_cast<int>(m.getScreensForMonitor(serialNumber, productName).size());
    } catch (...) {
        return 0;
    }
}

OV_API OvScreenRef OV_CALL OvGetScreenForPointAtIndex(OvPoint point, unsigned int index) {
    try {
        return handleOf(manager().getScreenForPoint(point, index));
    } catch (...) {
        return nullptr;
    }
}

OV_API OvScreenRef OV_CALL OvGetScreenForPoint(OvPoint point) { return OvGetScreenForPointAtIndex(point, 0); }

OV_API int OV_CALL OvGetScreenCountForPoint(OvPoint point) {
    try {
        return static_cast<int>(manager().getScreensForPoint(point).size());
    } catch (...) {
        return 0;
    }
}

OV_API void OV_CALL OvReleaseScreens(void) {
    OvScreenManager*& pointer = screenManagerPointer();
    try {
        delete pointer;
    } catch (...) {
    }
    pointer = nullptr;
}

OV_API int OV_CALL OvGetX11ScreenEventBase(void) {
    try {
        OvScreenManager* pointer = screenManagerPointer();
        return pointer ? pointer->getX11EventBase() : 0;
    } catch (...) {
        return 0;
    }
}

OV_API const char* OV_CALL OvGetWindowsScreenDeviceName(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getWindowsDeviceName() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

OV_API const char* OV_CALL OvGetWindowsScreenDeviceId(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getWindowsDeviceId() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

OV_API uint32_t OV_CALL OvGetMacScreenDisplayId(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getMacDisplayId() : 0;
    } catch (...) {
        return 0;
    }
}

OV_API uint32_t OV_CALL OvGetMacScreenDisplayLocation(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getMacDisplayLocation() : 0;
    } catch (...) {
        return 0;
    }
}

OV_API const char* OV_CALL OvGetX11ScreenDisplayName(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getX11DisplayName() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

OV_API OvRect OV_CALL OvGetScreenBounds(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? s->bounds : OvRect{0, 0, 0, 0};
}

OV_API int OV_CALL OvGetScreenColorDepth(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? s->colorDepth : 0;
}

OV_API double OV_CALL OvGetScreenRefreshRate(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? s->refreshRate : 0.0;
}

OV_API int OV_CALL OvIsScreenPrimary(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s && s->primary ? 1 : 0;
}

OV_API int OV_CALL OvIsScreenMirroring(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s && s->mirroring ? 1 : 0;
}

OV_API int OV_CALL OvGetScreenRotation(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? s->rotation : 0;
}

OV_API OvScale OV_CALL OvGetScreenScale(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? s->scale : OvScale{0.0, 0.0};
}

OV_API OvSize OV_CALL OvGetScreenRenderingSize(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getRenderingSize() : OvSize{0, 0};
    } catch (...) {
        return OvSize{0, 0};
    }
}

OV_API OvEdidRef OV_CALL OvGetScreenEdid(OvScreenRef handle) {
    OvScreen* s = screenOf(handle);
    return s ? reinterpret_cast<OvEdidRef>(s->edid) : nullptr;
}

OV_API OvScale OV_CALL OvGetScreenPixelRatio(OvScreenRef handle) {
    try {
        OvScreen* s = screenOf(handle);
        return s ? s->getPixelRatio() : OvScale{0.0, 0.0};
    } catch (...) {
        return OvScale{0.0, 0.0};
    }
}

}  // extern "C"
