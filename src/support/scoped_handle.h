// The one owner of the platform handles the logic opens: a handle released by
// its kind's call when the owner goes out of scope, on every path, thrown
// exceptions included. A kind names its platform area and its release call;
// the null handle is "nothing held" for every kind.
#pragma once

#include "platform/system.h"

namespace ov {

template <typename Kind>
class ScopedHandle {
public:
    using Api = typename Kind::Api;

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
        if (handle_ != platform::kNullHandle) Kind::release(api_, handle_);
        handle_ = platform::kNullHandle;
    }

private:
    Api& api_;
    platform::Handle handle_;
};

namespace handle_kind {

struct RegistryKey {  // RegOpenKeyExA -> RegCloseKey
    using Api = platform::RegistryApi;
    static void release(Api& api, platform::Handle h) { api.closeKey(h); }
};

struct DeviceInfoSet {  // SetupDiGetClassDevsExA -> SetupDiDestroyDeviceInfoList
    using Api = platform::DeviceSetupApi;
    static void release(Api& api, platform::Handle h) { api.destroyDeviceInfoList(h); }
};

struct MachineConnection {  // CM_Connect_MachineA -> CM_Disconnect_Machine
    using Api = platform::DeviceSetupApi;
    static void release(Api& api, platform::Handle h) { api.disconnectMachine(h); }
};

struct DeviceContext {  // CreateDCA -> DeleteDC
    using Api = platform::GdiApi;
    static void release(Api& api, platform::Handle h) { api.deleteDC(h); }
};

struct ScreenContext {  // GetDC(NULL) -> ReleaseDC(NULL, dc): the whole screen's context
    using Api = platform::DpiApi;
    static void release(Api& api, platform::Handle h) { api.releaseDC(platform::kNullHandle, h); }
};

struct ComReference {  // any call that hands out an interface -> IUnknown::Release
    using Api = platform::WmiApi;
    static void release(Api& api, platform::Handle h) { api.release(h); }
};

}  // namespace handle_kind

using RegistryKey = ScopedHandle<handle_kind::RegistryKey>;
using DeviceInfoSet = ScopedHandle<handle_kind::DeviceInfoSet>;
using MachineConnection = ScopedHandle<handle_kind::MachineConnection>;
using DeviceContext = ScopedHandle<handle_kind::DeviceContext>;
using ScreenContext = ScopedHandle<handle_kind::ScreenContext>;
using ComReference = ScopedHandle<handle_kind::ComReference>;

}  // namespace ov
