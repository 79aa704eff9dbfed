// OvFindScreens against the same Win32 calls made directly, in one run on
// one system (Wine, or Windows). The direct sequence is the least any
// implementation must do: the management-service query on a task of its
// own, the registry fallback when that finds nothing, and the display walk
// with its DPI queries; it keeps nothing and parses nothing. The ratio is
// the library's own cost on top of the system's.
//
//   ov_bench_wine [ROUNDS]
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <cfgmgr32.h>
#include <objbase.h>
#include <setupapi.h>
#include <wbemidl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

#include "orvel2.h"

namespace {

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
// Null until main finds the function in Shcore.dll, and still null where the DLL or the export
// does not exist; scaleAt tests it before each call and goes on to the registry instead.
GetDpiForMonitorFn getDpiForMonitor = nullptr;

// Takes the pointer by reference and clears it, so directWmi can call this on every interface
// whatever step it stopped at: those never obtained are still null and are skipped.
template <typename T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// True when the service gave at least one monitor's blocks.
bool directWmi() {
    // This runs on a thread that std::async starts, so the apartment chosen here does not touch
    // the caller's. Only a successful call is balanced by CoUninitialize at the end.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    bool found = false;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IWbemClassObject* cls = nullptr;
    IWbemClassObject* in = nullptr;
    IWbemClassObject* params = nullptr;
    IEnumWbemClassObject* instances = nullptr;
    BSTR ns = SysAllocString(L"ROOT\\WMI");
    BSTR className = SysAllocString(L"WmiMonitorDescriptorMethods");
    BSTR method = SysAllocString(L"WmiGetMonitorRawEEdidV1Block");
    BSTR wql = SysAllocString(L"WQL");
    BSTR query = SysAllocString(L"SELECT * FROM WmiMonitorDescriptorMethods");
    // Each step needs the interface that the step before it delivered, and && stops at the first
    // failure with the later pointers still null. RPC_E_TOO_LATE counts as success: it means that
    // the process's COM security was already set, which does not prevent the query.
    if ((SUCCEEDED(hr) || hr == RPC_E_TOO_LATE) &&
        SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(ns, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                    RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)) &&
        SUCCEEDED(services->GetObject(className, 0, nullptr, &cls, nullptr)) &&
        SUCCEEDED(cls->GetMethod(method, 0, &in, nullptr)) && SUCCEEDED(in->SpawnInstance(0, &params)) &&
        SUCCEEDED(services->ExecQuery(wql, query, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                      &instances))) {
        IWbemClassObject* instance = nullptr;
        ULONG returned = 0;
        // Waits without limit for one instance at a time; at the end of the enumeration Next
        // returns something other than S_OK and the loop stops.
        while (instances->Next(static_cast<LONG>(WBEM_INFINITE), 1, &instance, &returned) == S_OK && returned == 1) {
            VARIANT path;
            VariantInit(&path);
            if (SUCCEEDED(instance->Get(L"__PATH", 0, &path, nullptr, nullptr)) && path.vt == VT_BSTR) {
                // The block number goes out as one byte, so 0 to 255 are all there can be. The
                // counter is an int because a BYTE would wrap from 255 to 0 and never reach the
                // limit. The first block that the method refuses ends this monitor.
                for (int block = 0; block < 256; ++block) {
                    VARIANT id;
                    VariantInit(&id);
                    id.vt = VT_UI1;
                    id.bVal = BYTE(block);
                    params->Put(L"BlockId", 0, &id, 0);
                    IWbemClassObject* out = nullptr;
                    if (FAILED(services->ExecMethod(path.bstrVal, method, 0, nullptr, params, &out, nullptr))) break;
                    VARIANT content;
                    VariantInit(&content);
                    // One block whose content can be fetched is enough to make the result true,
                    // and that keeps directFindScreens from going to the registry.
                    if (SUCCEEDED(out->Get(L"BlockContent", 0, &content, nullptr, nullptr))) found = true;
                    VariantClear(&content);
                    release(out);
                }
            }
            VariantClear(&path);
            release(instance);
        }
    }
    // The interfaces go in the reverse order of their creation, and all of them before
    // CoUninitialize, after which they could no longer be called.
    release(instances);
    release(params);
    release(in);
    release(cls);
    release(services);
    release(locator);
    for (BSTR b : {ns, className, method, wql, query}) SysFreeString(b);
    if (SUCCEEDED(init)) CoUninitialize();
    return found;
}

// Walks the monitor devices that are present and reads each one's EDID value into a vector that is
// dropped at once. It reports nothing, since only the time of the calls matters.
void directRegistry() {
    GUID guid;
    DWORD count = 0;
    if (!SetupDiClassGuidsFromNameExA("monitor", &guid, 1, &count, nullptr, nullptr) || count == 0) return;
    HDEVINFO set = SetupDiGetClassDevsExA(&guid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) return;
    HMACHINE machine = nullptr;
    if (CM_Connect_MachineA(nullptr, &machine) == CR_SUCCESS) {
        SP_DEVINFO_DATA data{};
        // SetupDiEnumDeviceInfo requires the structure's size to be filled in beforehand.
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            char key[256];
            ULONG length = sizeof key;
            CM_Get_DevNode_Registry_Property_ExA(data.DevInst, CM_DRP_DRIVER, nullptr, key, &length, 0, machine);
            char id[512];
            DWORD needed = 0;
            // Called without a buffer to learn the length, terminator included; the next line
            // refuses a length that does not fit and then fetches the id itself.
            SetupDiGetDeviceInstanceIdA(set, &data, nullptr, 0, &needed);
            if (needed == 0 || needed >= sizeof id || !SetupDiGetDeviceInstanceIdA(set, &data, id, needed, nullptr))
                continue;
            // Always large enough: the id has at most 510 characters, the fixed parts before and
            // after it add 48, and the terminator makes 559.
            char path[640];
            std::snprintf(path, sizeof path, "System\\CurrentControlSet\\Enum\\%s\\Device Parameters", id);
            HKEY hkey = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &hkey) != ERROR_SUCCESS) continue;
            // The first query gives only the size, the second fills a vector of that size.
            DWORD size = 0;
            RegQueryValueExA(hkey, "EDID", nullptr, nullptr, nullptr, &size);
            std::vector<BYTE> edid(size);
            RegQueryValueExA(hkey, "EDID", nullptr, nullptr, edid.data(), &size);
            RegCloseKey(hkey);
        }
        CM_Disconnect_Machine(machine);
    }
    // Outside the block above, so that the set is freed even when the connection to the machine
    // fails.
    SetupDiDestroyDeviceInfoList(set);
}

// Asks for the scale of the whole screen and drops the answers; the device context is fetched and
// released on every call.
void systemScale() {
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    GetDeviceCaps(dc, LOGPIXELSX);
    GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
}

// Returns whether the system's scale is to be used for the pixel ratio.
bool scaleAt(int x, int y) {
    // The nearest monitor is taken, so a point that lies on no monitor still gives one.
    HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    UINT dx = 0, dy = 0;
    // When the monitor gives its own DPI, neither the registry nor the system's scale is
    // consulted.
    if (monitor && getDpiForMonitor && getDpiForMonitor(monitor, 0, &dx, &dy) == S_OK) return false;
    DWORD value = 0, size = sizeof value;
    // True needs a DWORD that exists and is 0. A missing value, another type or a value such as 1
    // falls through to one systemScale call and false.
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\DWM", "UseDpiScaling", RRF_RT_REG_DWORD,
                     nullptr, &value, &size) == ERROR_SUCCESS &&
        value == 0)
        return true;
    systemScale();
    return false;
}

int directFindScreens() {
    // The async policy forces a thread of its own; a deferred task would run in get() and
    // initialise COM on the caller's thread. get() waits, so the thread's start and the whole
    // query are part of the measured time.
    if (!std::async(std::launch::async, directWmi).get()) directRegistry();
    int screens = 0;
    DISPLAY_DEVICEA adapter{};
    adapter.cb = sizeof adapter;
    for (DWORD a = 0; EnumDisplayDevicesA(nullptr, a, &adapter, 0); ++a) {
        if (!(adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        DEVMODEA mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsA(adapter.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) continue;
        const bool systemRatio = scaleAt(mode.dmPosition.x, mode.dmPosition.y);
        DISPLAY_DEVICEA monitor{};
        monitor.cb = sizeof monitor;
        // This pass has no body because its calls are the work; the loop below starts again from
        // index 0.
        for (DWORD m = 0; EnumDisplayDevicesA(adapter.DeviceName, m, &monitor, 0); ++m) {
        }
        for (DWORD m = 0; EnumDisplayDevicesA(adapter.DeviceName, m, &monitor, 0); ++m) {
            if (!(monitor.StateFlags & DISPLAY_DEVICE_ACTIVE)) continue;
            DISPLAY_DEVICEA path{};
            path.cb = sizeof path;
            EnumDisplayDevicesA(adapter.DeviceName, m, &path, EDD_GET_DEVICE_INTERFACE_NAME);
            // Here the scale is read once per active monitor, whereas scaleAt, when it returns
            // false after the registry, has read it once for the adapter.
            if (systemRatio) systemScale();
            ++screens;
        }
    }
    return screens;
}

// Needs at least one round, or there is no element to return. With an even number of rounds it
// gives the upper of the two middle times.
template <typename F>
double medianMicroseconds(F f, int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and is raised to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (HMODULE shcore = LoadLibraryA("Shcore.dll"))
        getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));

    // One untimed call of each gives the two counts to compare, and takes the cost of first use
    // out of the timings.
    const int library = OvFindScreens();
    const int direct = directFindScreens();
    std::printf("screens: library %d, direct %d\n", library, direct);

    // Interleaved, so that both see the same state of the system.
    double libraryTime = 0, directTime = 0;
    // With the default 200 rounds each batch times 200 / 5 + 1 = 41 calls of each kind, 205 in
    // all. The + 1 leaves one call per batch even when rounds is below 5.
    const int batches = 5;
    for (int b = 0; b < batches; ++b) {
        libraryTime += medianMicroseconds([] { OvFindScreens(); }, rounds / batches + 1);
        directTime += medianMicroseconds([] { directFindScreens(); }, rounds / batches + 1);
    }
    // The figure printed is the mean of the five batch medians.
    libraryTime /= batches;
    directTime /= batches;
    OvReleaseScreens();
    std::printf("OvFindScreens:            %9.1f us per call (median)\n", libraryTime);
    std::printf("the same calls, directly: %9.1f us per call (median)\n", directTime);
    std::printf("ratio: %.2f\n", libraryTime / directTime);
    // The exit code depends on the screen counts alone; no ratio, however high, makes the run
    // fail.
    return library == direct ? 0 : 1;
}
