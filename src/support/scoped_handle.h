// The one owner of the platform handles the logic opens: a handle released by
// its release call when the owner goes out of scope, on every path, thrown
// exceptions included. The release call is a member of the handle's platform
// area taking the handle, or a function taking the area and the handle; the
// null handle is "nothing held" for every kind.
//
// For handles held within one operation: the owner keeps the area it was
// given. The modules that live across calls (OvDynamicLibrary, the logger)
// are released through the system current when they unload instead, since
// the system may have been replaced in between.
#pragma once

#include <functional>

#include "platform/system.h"

namespace ov {

namespace detail {
template <typename Release>
struct AreaOf;
template <typename Area, typename Result>
struct AreaOf<Result (Area::*)(platform::Handle)> {
    using type = Area;
};
template <typename Area, typename Result>
struct AreaOf<Result (*)(Area&, platform::Handle)> {
    using type = Area;
};

// GetDC(NULL) hands out the whole screen's context; it goes back with the null window.
inline int releaseScreenContext(platform::DpiApi& dpi, platform::Handle dc) {
    return dpi.releaseDC(platform::kNullHandle, dc);
}
}  // namespace detail

template <auto Release>
class ScopedHandle {
public:
    using Api = typename detail::AreaOf<decltype(Release)>::type;

    // Owns handle (may be the null handle) from now on.
    explicit ScopedHandle(Api& api, platform::Handle handle = platform::kNullHandle) noexcept
        : api_(api), handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    platform::Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != platform::kNullHandle; }

    // Where a call that hands out a handle writes it; whatever was held is
    // released first.
    platform::Handle* out() noexcept {
        reset();
        return &handle_;
    }

    // Releases what is held, if anything.
    void reset() noexcept {
        if (handle_ != platform::kNullHandle) std::invoke(Release, api_, handle_);
        handle_ = platform::kNullHandle;
    }

private:
    Api& api_;
    platform::Handle handle_;
};

// Every kind the logic opens, with the call that opens it.
using RegistryKey = ScopedHandle<&platform::RegistryApi::closeKey>;                      // RegOpenKeyExA
using DeviceInfoSet = ScopedHandle<&platform::DeviceSetupApi::destroyDeviceInfoList>;    // SetupDiGetClassDevsExA
using MachineConnection = ScopedHandle<&platform::DeviceSetupApi::disconnectMachine>;    // CM_Connect_MachineA
using DeviceContext = ScopedHandle<&platform::GdiApi::deleteDC>;                         // CreateDCA
using ScreenContext = ScopedHandle<&detail::releaseScreenContext>;                       // GetDC(NULL)
using ComReference = ScopedHandle<&platform::WmiApi::release>;  // any call that hands out an interface
using LoadedModule = ScopedHandle<&platform::LoaderApi::freeLibrary>;                     // LoadLibraryA

}  // namespace ov
