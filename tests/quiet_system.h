// A platform layer that forwards every call to another one with the
// allocation hook quiet, so that an allocation-failure sweep fails only the
// library's own allocations, never those the simulated machine makes to
// answer a call (a real platform call does not throw).
#pragma once

#include <cstdint>
#include <string_view>

#include "alloc_hook.h"
#include "forwarding_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"

namespace ov::test {

using QuietDisplay = ForwardingDisplay<AllocHook::Quiet>;
using QuietDpi = ForwardingDpi<AllocHook::Quiet>;
using QuietColor = ForwardingColor<AllocHook::Quiet>;
using QuietDeviceSetup = ForwardingDeviceSetup<AllocHook::Quiet>;
using QuietRegistry = ForwardingRegistry<AllocHook::Quiet>;
using QuietWmi = ForwardingWmi<AllocHook::Quiet>;
using QuietText = ForwardingText<AllocHook::Quiet>;

class QuietGdi : public ForwardingGdi<AllocHook::Quiet> {
public:
    using ForwardingGdi::ForwardingGdi;
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override {
        AllocHook::Quiet quiet;
        Callback callback{proc, param};
        return inner_.enumICMProfiles(dc, proc ? &Callback::call : nullptr, reinterpret_cast<std::intptr_t>(&callback));
    }

private:
    // The library's callback runs with its allocations swept again.
    struct Callback {
        IcmEnumProc proc;
        std::intptr_t param;
        static int call(const char16_t* fileName, std::intptr_t self) {
            AllocHook::Loud loud;
            const auto* c = reinterpret_cast<const Callback*>(self);
            return c->proc(fileName, c->param);
        }
    };
};

class QuietLoader : public ForwardingLoader<AllocHook::Quiet> {
public:
    using ForwardingLoader::ForwardingLoader;
    // "RtlGetVersion" answers from the machine given, quietly (the simulated
    // entry point otherwise answers from the current machine).
    void* getProcAddress(Handle module, const char* name) override {
        AllocHook::Quiet quiet;
        void* entry = inner_.getProcAddress(module, name);
        if (entry && versionMachine() && name && std::string_view(name) == "RtlGetVersion")
            return reinterpret_cast<void*>(&quietRtlGetVersion);
        return entry;
    }

    static sim::SimMachine*& versionMachine() {
        static sim::SimMachine* machine = nullptr;
        return machine;
    }

private:
    static std::int32_t OV_WINAPI quietRtlGetVersion(platform::OsVersionInfo* info) {
        AllocHook::Quiet quiet;
        return versionMachine()->loader.rtlGetVersion(info);
    }
};

class QuietSystem {
public:
    // With a machine, "RtlGetVersion" answers from it while this lives.
    explicit QuietSystem(const platform::System& inner, sim::SimMachine* machine = nullptr)
        : display_(*inner.display), dpi_(*inner.dpi), gdi_(*inner.gdi), color_(*inner.color), setup_(*inner.setup),
          registry_(*inner.registry), wmi_(*inner.wmi), loader_(*inner.loader), text_(*inner.text),
          system_{&display_, &dpi_, &gdi_, &color_, &setup_, &registry_, &wmi_, &loader_, &text_, inner.thread} {
        QuietLoader::versionMachine() = machine;
    }
    ~QuietSystem() { QuietLoader::versionMachine() = nullptr; }
    QuietSystem(const QuietSystem&) = delete;
    QuietSystem& operator=(const QuietSystem&) = delete;

    const platform::System& system() const { return system_; }

private:
    QuietDisplay display_;
    QuietDpi dpi_;
    QuietGdi gdi_;
    QuietColor color_;
    QuietDeviceSetup setup_;
    QuietRegistry registry_;
    QuietWmi wmi_;
    QuietLoader loader_;
    QuietText text_;
    platform::System system_;
};

}  // namespace ov::test
