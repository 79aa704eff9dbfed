// Simulated machines for the screen benchmarks, and a platform layer that
// keeps the machine's own work apart from the library's: every call into the
// machine runs with the allocation hook quiet and its time is added up, so
// that a figure can be split into the library's share and the machine's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "bench_corpus.h"
#include "forwarding_system.h"
#include "platform/sim/sim_machine.h"
#include "platform/system.h"
#include "windows/dynamic_library.h"
#include "support/logger.h"

namespace bench {

// The process-wide logger and "Shcore.dll" wrapper are made once, against a
// machine without the logging library: enumeration is measured with logging
// off, as on a machine where the logging library is not installed.
inline void processWideObjectsWithoutLogging() {
    static const bool made = [] {
        static auto* boot = new ov::sim::SimMachine;
        boot->loader.removeModule(tolvane::kLoggingLibraryName);
        ov::sim::ScopedMachine use(*boot);
        OvLogger::get();
        OvDllShcore::get();
        return true;
    }();
    (void)made;
}

inline std::string hex4(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
    return s;
}

// n monitors as n adapters of one monitor each, side by side, or as one
// adapter with all n (which the system reports as mirrored screens).
enum class Topology { adapters, monitors };
// Where the EDIDs are found: the management service, or (with its monitor
// class missing) the device registry.
enum class Source { wmi, registry };

inline const char* nameOf(Topology t) { return t == Topology::adapters ? "adapters" : "monitors"; }
inline const char* nameOf(Source s) { return s == Source::wmi ? "wmi" : "registry"; }

// Every monitor has the EDID of a different corpus entry (as far as the
// corpus reaches) and its own model, instance and driver key.
inline void buildMachine(ov::sim::SimMachine& m, Topology topology, Source source, int n) {
    const auto& edids = corpus();
    const std::string monitorClass = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
    for (int i = 0; i < n; ++i) {
        const std::string model = "BEN" + hex4(unsigned(i));
        const std::string instance = "1&1&0&UID" + std::to_string(i);
        ov::sim::SimMonitor mon;
        mon.deviceId = "MONITOR\\" + model + "\\" + monitorClass + "\\" + hex4(unsigned(i));
        mon.interfacePath = "\\\\?\\DISPLAY#" + model + "#" + instance + "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";
        if (topology == Topology::adapters || i == 0) {
            ov::sim::SimAdapter a;
            a.deviceName = "\\\\.\\DISPLAY" + std::to_string(i + 1);
            a.stateFlags = i == 0 ? 5 : 1;
            a.x = i * 1920;
            m.display.adapters.push_back(a);
        }
        m.display.adapters.back().monitors.push_back(mon);
        const std::vector<std::uint8_t>& edid = edids[std::size_t(i) * 7 % edids.size()];
        if (source == Source::wmi)
            m.wmi.addMonitor("DISPLAY\\" + model + "\\" + instance + "_0", ov::sim::SimWmi::blocksOf(edid));
        else
            m.setup.addMonitorDevice("DISPLAY\\" + model + "\\" + instance, monitorClass + "\\" + hex4(unsigned(i)),
                                     edid);
    }
    if (source == Source::registry) m.wmi.setClassPresent(false);
}

// Nanoseconds spent in the simulated machine, on every thread.
inline std::atomic<std::int64_t>& machineNanoseconds() {
    static std::atomic<std::int64_t> total{0};
    return total;
}

// Alive around each call into the machine: its allocations are quiet, its
// time is the machine's.
class MachineCall {
public:
    MachineCall() {
        if (depth()++ == 0) start() = std::chrono::steady_clock::now();
    }
    ~MachineCall() {
        if (--depth() == 0)
            machineNanoseconds().fetch_add(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start()).count(),
                std::memory_order_relaxed);
    }
    MachineCall(const MachineCall&) = delete;
    MachineCall& operator=(const MachineCall&) = delete;

private:
    static int& depth() {
        thread_local int d = 0;
        return d;
    }
    static std::chrono::steady_clock::time_point& start() {
        thread_local std::chrono::steady_clock::time_point t;
        return t;
    }
    ov::test::AllocHook::Quiet quiet_;
};

// The machine behind MachineCall guards, installed while this lives. The
// "Shcore.dll" entry point, which the library calls through a pointer of its
// own, is guarded too.
class MeasuredMachine {
public:
    explicit MeasuredMachine(const ov::platform::System& inner)
        : display_(*inner.display), dpi_(*inner.dpi), gdi_(*inner.gdi), color_(*inner.color), setup_(*inner.setup),
          registry_(*inner.registry), wmi_(*inner.wmi), loader_(*inner.loader), text_(*inner.text),
          system_{&display_, &dpi_, &gdi_, &color_, &setup_, &registry_, &wmi_, &loader_, &text_, inner.thread},
          previous_(&ov::platform::system()) {
        ov::platform::installSystem(&system_);
        OvDllShcore& shcore = OvDllShcore::get();
        entry() = shcore.GetDpiForMonitor;
        if (entry()) shcore.GetDpiForMonitor = &guardedGetDpiForMonitor;
    }
    ~MeasuredMachine() {
        OvDllShcore& shcore = OvDllShcore::get();
        if (entry()) shcore.GetDpiForMonitor = entry();
        ov::platform::installSystem(previous_);
    }
    MeasuredMachine(const MeasuredMachine&) = delete;
    MeasuredMachine& operator=(const MeasuredMachine&) = delete;

private:
    static ov::platform::GetDpiForMonitorFn& entry() {
        static ov::platform::GetDpiForMonitorFn original = nullptr;
        return original;
    }
    static ov::platform::HResult OV_WINAPI guardedGetDpiForMonitor(void* monitor, int type, std::uint32_t* x,
                                                                   std::uint32_t* y) {
        MachineCall call;
        return entry()(monitor, type, x, y);
    }

    ov::test::ForwardingDisplay<MachineCall> display_;
    ov::test::ForwardingDpi<MachineCall> dpi_;
    ov::test::ForwardingGdi<MachineCall> gdi_;
    ov::test::ForwardingColor<MachineCall> color_;
    ov::test::ForwardingDeviceSetup<MachineCall> setup_;
    ov::test::ForwardingRegistry<MachineCall> registry_;
    ov::test::ForwardingWmi<MachineCall> wmi_;
    ov::test::ForwardingLoader<MachineCall> loader_;
    ov::test::ForwardingText<MachineCall> text_;
    ov::platform::System system_;
    const ov::platform::System* previous_;
};

}  // namespace bench
