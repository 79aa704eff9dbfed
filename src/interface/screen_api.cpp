// The screen functions of the interface: thin wrappers over the process-wide
// manager and its records, each through the guard of interface/guard.h.
#include <string>

#include "interface/guard.h"
#include "orvel2.h"
#include "screen/screen_manager.h"

using ov::api::guarded;
using ov::api::handleOf;
using ov::api::withScreen;

namespace {

// The process-wide manager, created empty on first use.
OvScreenManager& manager() {
    // The reference is to the static slot itself, so the assignment below installs the manager for
    // every later caller, including the EDID release function, which searches its list.
    OvScreenManager*& pointer = screenManagerPointer();
    // If creation throws, the assignment never happens: the slot stays null and the next call
    // tries again.
    if (!pointer) pointer = createScreenManager();
    return *pointer;
}

// read(manager), guarded; the manager is created first when there is none.
template <typename T, typename Read>
T withManager(T zero, Read&& read) noexcept {
    // manager() is called inside the guarded body, so an exception while creating the manager also
    // ends as the zero value.
    return guarded(zero, [&]() -> T { return read(manager()); });
}

}  // namespace

extern "C" {

OV_API int OV_CALL OvSupportsScreen(void) { return 1; }

// The one function here that calls update(); the others read the list as it stands, so a count
// taken on a newly created manager is 0 until this has run. A 0 can mean no screens or an
// exception during the update.
OV_API int OV_CALL OvFindScreens(void) {
    return withManager(0, [](OvScreenManager& m) {
        m.update();
        return static_cast<int>(m.screens.size());
    });
}

OV_API int OV_CALL OvGetScreenCount(void) {
    return withManager(0, [](OvScreenManager& m) { return static_cast<int>(m.screens.size()); });
}

OV_API OvScreenRef OV_CALL OvGetScreenAtIndex(unsigned int index) {
    return withManager<OvScreenRef>(nullptr, [&](OvScreenManager& m) {
        // The index is unsigned, so one comparison covers the whole range: with two screens, 0 and
        // 1 give handles and 2 gives null.
        return index < m.screens.size() ? handleOf(m.screens[index]) : nullptr;
    });
}

// A null serial number or product name matches nothing (the manager is
// created all the same).
OV_API OvScreenRef OV_CALL OvGetScreenForMonitorAtIndex(const char* serialNumber, const char* productName,
                                                        unsigned int index) {
    return withManager<OvScreenRef>(nullptr, [&](OvScreenManager& m) {
        // The null is typed because both returns of the lambda must deduce the same type; a bare
        // nullptr would not compile beside handleOf's result.
        if (!serialNumber || !productName) return OvScreenRef{nullptr};
        return handleOf(m.getScreenForMonitor(serialNumber, productName, index));
    });
}

OV_API OvScreenRef OV_CALL OvGetScreenForMonitor(const char* serialNumber, const char* productName) {
    return OvGetScreenForMonitorAtIndex(serialNumber, productName, 0);
}

OV_API int OV_CALL OvGetScreenCountForMonitor(const char* serialNumber, const char* productName) {
    return withManager(0, [&](OvScreenManager& m) {
        if (!serialNumber || !productName) return 0;
        return static_cast<int>(m.getScreensForMonitor(serialNumber, productName).size());
    });
}

OV_API OvScreenRef OV_CALL OvGetScreenForPointAtIndex(OvPoint point, unsigned int index) {
    return withManager<OvScreenRef>(
        nullptr, [&](OvScreenManager& m) { return handleOf(m.getScreenForPoint(point, index)); });
}

OV_API OvScreenRef OV_CALL OvGetScreenForPoint(OvPoint point) { return OvGetScreenForPointAtIndex(point, 0); }

OV_API int OV_CALL OvGetScreenCountForPoint(OvPoint point) {
    return withManager(0, [&](OvScreenManager& m) { return static_cast<int>(m.getScreensForPoint(point).size()); });
}

// Never creates the manager; the pointer is cleared even if a destructor throws.
OV_API void OV_CALL OvReleaseScreens(void) {
    OvScreenManager*& pointer = screenManagerPointer();
    // Deleting a null pointer does nothing, so a second release in a row is harmless. The next
    // function that needs a manager creates a new, empty one.
    guarded([&] { delete pointer; });
    pointer = nullptr;
}

// Never creates the manager.
OV_API int OV_CALL OvGetX11ScreenEventBase(void) {
    return guarded(0, [] {
        // Reads the slot directly, since going through manager() would create one.
        OvScreenManager* pointer = screenManagerPointer();
        return pointer ? pointer->getX11EventBase() : 0;
    });
}

OV_API const char* OV_CALL OvGetWindowsScreenDeviceName(OvScreenRef handle) {
    // The type is spelled out because T would otherwise be deduced from nullptr, to which a text
    // pointer cannot convert. The record's pointer is passed on without a copy. Only a null handle
    // is caught, so any other must still point to a live record.
    return withScreen<const char*>(handle, nullptr, [](OvScreen& s) { return s.getWindowsDeviceName(); });
}

OV_API const char* OV_CALL OvGetWindowsScreenDeviceId(OvScreenRef handle) {
    return withScreen<const char*>(handle, nullptr, [](OvScreen& s) { return s.getWindowsDeviceId(); });
}

// No backend of this library runs on macOS: every screen, and a null one, answers 0.
OV_API uint32_t OV_CALL OvGetMacScreenDisplayId(OvScreenRef) { return 0; }

OV_API uint32_t OV_CALL OvGetMacScreenDisplayLocation(OvScreenRef) { return 0; }

OV_API const char* OV_CALL OvGetX11ScreenDisplayName(OvScreenRef handle) {
    return withScreen<const char*>(handle, nullptr, [](OvScreen& s) { return s.getX11DisplayName(); });
}

OV_API OvRect OV_CALL OvGetScreenBounds(OvScreenRef handle) {
    return withScreen(handle, OvRect{0, 0, 0, 0}, [](OvScreen& s) { return s.bounds; });
}

OV_API int OV_CALL OvGetScreenColorDepth(OvScreenRef handle) {
    return withScreen(handle, 0, [](OvScreen& s) { return s.colorDepth; });
}

OV_API double OV_CALL OvGetScreenRefreshRate(OvScreenRef handle) {
    // The zero value fixes the result type, so it must be 0.0: with a plain 0, T would be int and
    // a rate of 59.94 would come back as 59.
    return withScreen(handle, 0.0, [](OvScreen& s) { return s.refreshRate; });
}

OV_API int OV_CALL OvIsScreenPrimary(OvScreenRef handle) {
    return withScreen(handle, 0, [](OvScreen& s) { return s.primary ? 1 : 0; });
}

OV_API int OV_CALL OvIsScreenMirroring(OvScreenRef handle) {
    return withScreen(handle, 0, [](OvScreen& s) { return s.mirroring ? 1 : 0; });
}

OV_API int OV_CALL OvGetScreenRotation(OvScreenRef handle) {
    return withScreen(handle, 0, [](OvScreen& s) { return s.rotation; });
}

OV_API OvScale OV_CALL OvGetScreenScale(OvScreenRef handle) {
    return withScreen(handle, OvScale{0.0, 0.0}, [](OvScreen& s) { return s.scale; });
}

OV_API OvSize OV_CALL OvGetScreenRenderingSize(OvScreenRef handle) {
    return withScreen(handle, OvSize{0, 0}, [](OvScreen& s) { return s.getRenderingSize(); });
}

OV_API OvEdidRef OV_CALL OvGetScreenEdid(OvScreenRef handle) {
    // The handle is the address of the screen's own record, not a copy. OvReleaseEdid recognises
    // it by that address and leaves it alone while the screen is in the current list.
    return withScreen<OvEdidRef>(handle, nullptr, [](OvScreen& s) { return handleOf(s.edid); });
}

OV_API OvScale OV_CALL OvGetScreenPixelRatio(OvScreenRef handle) {
    // Both factors are 0 for a null handle or an exception, so a caller must test them before
    // dividing.
    return withScreen(handle, OvScale{0.0, 0.0}, [](OvScreen& s) { return s.getPixelRatio(); });
}

}  // extern "C"
