// The layer between the library's logic and the operating system.
//
// One abstract interface per platform area, one operation per platform call,
// with the call's own arguments and results in portable types. An operation
// adapts types and nothing more: every loop, check, fallback and release
// belongs to the logic above this layer.
//
// Handles (device contexts, registry keys, device information sets, machine
// connections, COM references, loaded modules, monitors) are opaque values
// owned by the layer; 0 is the null handle.
//
// Implementations: win32/ (the real calls, Windows builds only), xcb/ (the
// X server through XCB, and the host's loader, over null/: a system with
// nothing else in it; the default elsewhere) and sim/ (an in-memory
// machine, a library of its own that tests and tools link; never part of the
// shipped library). The process uses one System at a time: the default of
// the build (see "The default platform" in CMakeLists.txt) unless the
// simulated machine's ScopedMachine has installed one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/dbus/dbus_api.h"
#include "platform/error_codes.h"
#include "platform/files_api.h"
#include "platform/wayland/wayland_api.h"
#include "platform/xcb/x11_api.h"

#if defined(_WIN32) && !defined(_WIN64)
#define OV_WINAPI __stdcall
#else
#define OV_WINAPI
#endif

namespace ov::platform {

using Handle = std::uintptr_t;
inline constexpr Handle kNullHandle = 0;
inline constexpr Handle kInvalidHandle = ~Handle{0};  // INVALID_HANDLE_VALUE

// ---- Records shaped like the platform's -----------------------------------

// DISPLAY_DEVICEA, byte for byte.
struct DisplayDevice {
    std::uint32_t cb;
    char DeviceName[32];
    char DeviceString[128];
    std::uint32_t StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};
static_assert(sizeof(DisplayDevice) == 424);

// The fields of DEVMODEA that the library reads; dmSize is what the caller
// puts into the real record's dmSize (156, the size of DEVMODEA).
struct DevMode {
    std::uint16_t dmSize;
    std::uint16_t dmDriverExtra;
    std::int32_t dmPositionX;
    std::int32_t dmPositionY;
    std::uint32_t dmDisplayOrientation;
    std::uint32_t dmBitsPerPel;
    std::uint32_t dmPelsWidth;
    std::uint32_t dmPelsHeight;
    std::uint32_t dmDisplayFrequency;
};
inline constexpr std::uint16_t kDevModeSize = 156;

struct Guid {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(Guid) == 16);

inline bool operator==(const Guid& a, const Guid& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

// SP_DEVINFO_DATA, byte for byte (28 bytes in 32-bit builds, 32 in 64-bit).
struct DevInfoData {
    std::uint32_t cbSize;
    Guid ClassGuid;
    std::uint32_t DevInst;
    std::uintptr_t Reserved;
};

// RTL_OSVERSIONINFOW, byte for byte (276 bytes).
struct OsVersionInfo {
    std::uint32_t dwOSVersionInfoSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformId;
    char16_t szCSDVersion[128];
};
static_assert(sizeof(OsVersionInfo) == 276);

// A VARIANT as the logic sees it. The layer fills vt and the member that vt
// names when it reads a value, and keeps its own record in `native` so that
// variantClear can release what the value owns.
struct Variant {
    std::uint16_t vt;
    std::uint8_t bVal;              // VT_UI1
    const char16_t* bstrVal;        // VT_BSTR: zero-terminated, owned by the value
    Handle parray;                  // VT_ARRAY | ...: a safe array owned by the value
    alignas(8) unsigned char native[32];
};

// ---- Constants the logic passes or tests ----------------------------------
// (the result codes are in platform/error_codes.h)

// user32 / gdi32
inline constexpr std::uint32_t kEnumCurrentSettings = 0xFFFFFFFFu;  // ENUM_CURRENT_SETTINGS
inline constexpr std::uint32_t kEddGetDeviceInterfaceName = 1;      // EDD_GET_DEVICE_INTERFACE_NAME
inline constexpr std::uint32_t kDisplayDeviceAttachedToDesktop = 1; // adapters
inline constexpr std::uint32_t kDisplayDeviceActive = 1;            // monitors
inline constexpr std::uint32_t kMonitorDefaultToNearest = 2;
inline constexpr int kLogPixelsX = 88;
inline constexpr int kLogPixelsY = 90;
inline constexpr std::uint32_t kMdtEffectiveDpi = 0;

// advapi32
inline constexpr Handle kHkeyCurrentUser = 0x80000001u;   // HKEY_CURRENT_USER
inline constexpr Handle kHkeyLocalMachine = 0x80000002u;  // HKEY_LOCAL_MACHINE
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kRrfRtDword = 0x18;       // RRF_RT_DWORD
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// setupapi / cfgmgr32
inline constexpr std::uint32_t kDigcfPresent = 2;
inline constexpr std::uint32_t kCmDrpDriver = 10;  // CM_DRP_DRIVER

// COM / WMI
inline constexpr std::uint32_t kCoinitMultithreaded = 0;
inline constexpr std::uint32_t kClsctxInprocServer = 1;
inline constexpr std::uint32_t kRpcCAuthnLevelDefault = 0;
inline constexpr std::uint32_t kRpcCAuthnLevelCall = 3;
inline constexpr std::uint32_t kRpcCImpLevelImpersonate = 3;
inline constexpr std::uint32_t kRpcCAuthnWinnt = 10;
inline constexpr std::uint32_t kRpcCAuthzNone = 0;
inline constexpr std::uint32_t kEoacNone = 0;
inline constexpr std::int32_t kWbemFlagForwardOnlyReturnImmediately = 0x30;
inline constexpr std::int32_t kWbemInfinite = -1;  // 0xFFFFFFFF
inline constexpr std::uint16_t kVtEmpty = 0;
inline constexpr std::uint16_t kVtNull = 1;
inline constexpr std::uint16_t kVtI4 = 3;
inline constexpr std::uint16_t kVtBstr = 8;
inline constexpr std::uint16_t kVtUi1 = 17;
inline constexpr std::uint16_t kVtArray = 0x2000;
inline constexpr Guid kClsidWbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
inline constexpr Guid kIidIWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

// kernel32
inline constexpr std::uint32_t kCpUtf8 = 65001;

// Entry points reached by run-time loading, with the platform's conventions.
using GetDpiForMonitorFn = HResult(OV_WINAPI*)(void* monitor, int dpiType, std::uint32_t* dpiX, std::uint32_t* dpiY);
using RtlGetVersionFn = std::int32_t(OV_WINAPI*)(OsVersionInfo* info);
// The callback of EnumICMProfilesW: nonzero goes on, zero stops.
using IcmEnumProc = int (*)(const char16_t* fileName, std::intptr_t param);

// ---- The areas --------------------------------------------------------------

// user32: display devices and their settings.
class DisplayApi {
public:
    virtual ~DisplayApi() = default;
    // EnumDisplayDevicesA; device may be null.
    virtual int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record,
                                   std::uint32_t flags) = 0;
    // EnumDisplaySettingsA.
    virtual int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) = 0;
};

// user32 / gdi32: what display scale reads.
class DpiApi {
public:
    virtual ~DpiApi() = default;
    virtual Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) = 0;  // MonitorFromPoint
    virtual Handle getDC(Handle window) = 0;                                                  // GetDC
    virtual int getDeviceCaps(Handle dc, int index) = 0;                                      // GetDeviceCaps
    virtual int releaseDC(Handle window, Handle dc) = 0;                                      // ReleaseDC
};

// gdi32: device contexts of adapters, their colour profiles and gamma ramps.
class GdiApi {
public:
    virtual ~GdiApi() = default;
    // CreateDCA; mode is a DEVMODEA or null.
    virtual Handle createDC(const char* driver, const char* device, const char* output, const void* mode) = 0;
    virtual int deleteDC(Handle dc) = 0;  // DeleteDC
    // EnumICMProfilesW: calls proc with each associated profile's file name.
    virtual int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) = 0;
    // Get/SetDeviceGammaRamp: 3 x 256 words, red then green then blue.
    virtual int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) = 0;
    virtual int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) = 0;
};

// mscms and DeleteFileW: the colour directory and installed profiles.
class ColorApi {
public:
    virtual ~ColorApi() = default;
    virtual int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) = 0;  // GetColorDirectoryA
    virtual int installColorProfile(const char16_t* machine, const char16_t* profile) = 0;    // InstallColorProfileW
    virtual int uninstallColorProfile(const char16_t* machine, const char16_t* profile,
                                      int deleteFile) = 0;  // UninstallColorProfileW
    virtual int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile,
                                                const char16_t* device) = 0;  // AssociateColorProfileWithDeviceW
    virtual int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile,
                                                   const char16_t* device) = 0;  // DisassociateColorProfileFromDeviceW
    virtual int deleteFile(const char16_t* path) = 0;  // DeleteFileW
};

// setupapi and cfgmgr32: present monitor devices.
class DeviceSetupApi {
public:
    virtual ~DeviceSetupApi() = default;
    // SetupDiClassGuidsFromNameExA.
    virtual int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize,
                                     std::uint32_t* requiredSize, const char* machine, void* reserved) = 0;
    // SetupDiGetClassDevsExA; kInvalidHandle on failure.
    virtual Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags,
                                  Handle existingSet, const char* machine, void* reserved) = 0;
    virtual int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) = 0;  // SetupDiEnumDeviceInfo
    // SetupDiGetDeviceInstanceIdA.
    virtual int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize,
                                    std::uint32_t* requiredSize) = 0;
    virtual int destroyDeviceInfoList(Handle set) = 0;  // SetupDiDestroyDeviceInfoList
    virtual std::uint32_t connectMachine(const char* machine, Handle* machineHandle) = 0;  // CM_Connect_MachineA
    // CM_Get_DevNode_Registry_Property_ExA.
    virtual std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property,
                                                       std::uint32_t* type, void* buffer, std::uint32_t* length,
                                                       std::uint32_t flags, Handle machine) = 0;
    virtual std::uint32_t disconnectMachine(Handle machine) = 0;  // CM_Disconnect_Machine
};

// advapi32: the registry.
class RegistryApi {
public:
    virtual ~RegistryApi() = default;
    virtual std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access,
                                   Handle* result) = 0;  // RegOpenKeyExA
    virtual std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved,
                                      std::uint32_t* type, std::uint8_t* data,
                                      std::uint32_t* size) = 0;  // RegQueryValueExA
    virtual std::int32_t closeKey(Handle key) = 0;             // RegCloseKey
    virtual std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags,
                                  std::uint32_t* type, void* data, std::uint32_t* size) = 0;  // RegGetValueA
};

// ole32 / oleaut32 and the WMI interfaces. COM references are handles; every
// reference a call hands out is released with release().
class WmiApi {
public:
    virtual ~WmiApi() = default;
    virtual HResult coInitializeEx(void* reserved, std::uint32_t coinit) = 0;
    virtual HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount,
                                         void* authServices, void* reserved1, std::uint32_t authnLevel,
                                         std::uint32_t impLevel, void* authList, std::uint32_t capabilities,
                                         void* reserved3) = 0;
    virtual HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid,
                                     Handle* object) = 0;
    virtual HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService,
                                      const char16_t* serverPrincipalName, std::uint32_t authnLevel,
                                      std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) = 0;
    virtual void coUninitialize() = 0;

    // IWbemLocator::ConnectServer
    virtual HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user,
                                  const char16_t* password, const char16_t* locale, std::int32_t securityFlags,
                                  const char16_t* authority, Handle context, Handle* services) = 0;
    // IWbemServices::GetObject
    virtual HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context,
                              Handle* object, Handle* callResult) = 0;
    // IWbemServices::ExecQuery
    virtual HResult execQuery(Handle services, const char16_t* language, const char16_t* query,
                              std::int32_t flags, Handle context, Handle* enumerator) = 0;
    // IWbemServices::ExecMethod
    virtual HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName,
                               std::int32_t flags, Handle context, Handle inParams, Handle* outParams,
                               Handle* callResult) = 0;
    // IEnumWbemClassObject::Next
    virtual HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects,
                         std::uint32_t* returned) = 0;
    // IWbemClassObject::GetMethod
    virtual HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature,
                              Handle* outSignature) = 0;
    // IWbemClassObject::SpawnInstance
    virtual HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) = 0;
    // IWbemClassObject::Get
    virtual HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value,
                        std::int32_t* type, std::int32_t* flavor) = 0;
    // IWbemClassObject::Put; value's vt and the member it names are read.
    virtual HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value,
                        std::int32_t type) = 0;
    // IUnknown::Release
    virtual std::uint32_t release(Handle object) = 0;

    // Automation strings, variants and safe arrays.
    virtual const char16_t* sysAllocString(const char16_t* text) = 0;
    virtual void sysFreeString(const char16_t* text) = 0;
    virtual void variantInit(Variant* value) = 0;
    virtual HResult variantClear(Variant* value) = 0;
    virtual HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) = 0;
    virtual HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) = 0;
    virtual HResult safeArrayAccessData(Handle array, void** data) = 0;
    virtual HResult safeArrayUnaccessData(Handle array) = 0;
};

// kernel32: run-time loading (the POSIX hosts' loader answers the
// Windows-only calls with failure).
class LoaderApi {
public:
    virtual ~LoaderApi() = default;
    virtual Handle loadLibrary(const char* name) = 0;                      // LoadLibraryA
    virtual void* getProcAddress(Handle module, const char* name) = 0;     // GetProcAddress
    virtual int freeLibrary(Handle module) = 0;                            // FreeLibrary
    virtual Handle getModuleHandle(const char* name) = 0;                  // GetModuleHandleA
    // LoadLibraryExW(name, NULL, flags).
    virtual Handle loadLibraryEx(const char16_t* name, std::uint32_t flags) = 0;
    // GetModuleFileNameW: the characters copied without the terminator;
    // size when the path was cut to fit; 0 on failure.
    virtual std::uint32_t getModuleFileName(Handle module, char16_t* buffer, std::uint32_t size) = 0;
    // GetModuleHandleExW: nonzero on success, the module in *module.
    virtual int getModuleHandleEx(std::uint32_t flags, const void* nameOrAddress, Handle* module) = 0;
};

// LoadLibraryExW's search flags.
inline constexpr std::uint32_t kLoadLibrarySearchDllLoadDir = 0x00000100;     // the folder of a full path
inline constexpr std::uint32_t kLoadLibrarySearchApplicationDir = 0x00000200;  // the program's folder
inline constexpr std::uint32_t kLoadLibrarySearchSystem32 = 0x00000800;        // the system folder
// GetModuleHandleExW's flags.
inline constexpr std::uint32_t kGetModuleHandleExUnchangedRefcount = 0x00000002;
inline constexpr std::uint32_t kGetModuleHandleExFromAddress = 0x00000004;

// kernel32: text conversion.
class TextApi {
public:
    virtual ~TextApi() = default;
    // WideCharToMultiByte
    virtual int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide,
                                    int wideLength, char* out, int outSize, const char* defaultChar,
                                    int* usedDefaultChar) = 0;
    // MultiByteToWideChar
    virtual int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length,
                                    char16_t* out, int outSize) = 0;
};

// kernel32: a thread of its own for a task the caller waits for.
class ThreadApi {
public:
    virtual ~ThreadApi() = default;
    using Task = void (*)(void* param);
    // Runs task(param) on a new thread and waits until it has ended; when this
    // returns, the thread and everything the layer opened for it are gone.
    // 0 when no thread could be started (the task has not run), else nonzero.
    // The task must not throw.
    virtual int runOnThreadAndWait(Task task, void* param) = 0;  // CreateThread, WaitForSingleObject, CloseHandle
};

// The set of areas the process talks to.
struct System {
    DisplayApi* display;
    DpiApi* dpi;
    GdiApi* gdi;
    ColorApi* color;
    DeviceSetupApi* setup;
    RegistryApi* registry;
    WmiApi* wmi;
    LoaderApi* loader;
    TextApi* text;
    ThreadApi* thread;
    // The X server, where the host has one: null on Windows and in simulated
    // machines, whose screens come from the Windows areas.
    X11Api* x11 = nullptr;
    // The Wayland compositor and the host's files (for the DRM connectors'
    // EDIDs), where the host has them: null on Windows and in simulated
    // machines.
    WaylandApi* wayland = nullptr;
    FileApi* files = nullptr;
    // The D-Bus system bus, where the host has one: null on Windows and in
    // simulated machines.
    DBusApi* dbus = nullptr;
};

// The system the library talks to now.
const System& system();

// The default of this build: the Win32 layer on Windows, elsewhere the X11
// area and the host's loader over the null platform.
const System& defaultSystem();

namespace detail {
// The system installed in place of the default, or null. Only the simulated
// machine's library writes it; read from the EDID task's thread too.
extern std::atomic<const System*> installedSystem;
}  // namespace detail

}  // namespace ov::platform
