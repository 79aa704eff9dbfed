// Simulated COM and management service (WMI) of the machine: the monitor
// instances of "WmiMonitorDescriptorMethods" with their EDID blocks.
//
// Every COM reference a call hands out is its own "com" handle, closed by
// release(); automation strings are "bstr" handles, safe arrays "safearray"
// handles, and a successful CoInitializeEx not yet undone a "com-init"
// handle. Misuse that the real system would not report (a double release,
// a call on a released reference, a string freed twice, an uninitialise
// without its initialise) is collected in misuses().
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

// A property value as the service holds it; vt decides which member counts.
struct WmiValue {
    std::uint16_t vt = platform::kVtEmpty;
    std::u16string str;               // VT_BSTR
    std::uint8_t ui1 = 0;             // VT_UI1
    std::vector<std::uint8_t> array;  // VT_ARRAY | element type: the elements' bytes
    std::int32_t lowerBound = 0;      // of the array

    static WmiValue ofText(std::u16string text);
    static WmiValue ofByte(std::uint8_t value);
    static WmiValue ofBytes(std::vector<std::uint8_t> bytes, std::int32_t lowerBound = 0);
    // A value of any other type (VT_NULL, VT_I4, VT_ARRAY | VT_I4, ...).
    static WmiValue ofType(std::uint16_t vt);
};

// One answer of "WmiGetMonitorRawEEdidV1Block": "BlockType" and "BlockContent".
struct WmiBlock {
    WmiValue type;
    WmiValue content;
};

// An instance of "WmiMonitorDescriptorMethods".
struct WmiMonitor {
    WmiValue instanceName;       // "InstanceName"
    WmiValue path;               // "__PATH": the object path ExecMethod is called on
    std::vector<WmiBlock> blocks;  // by block number; ExecMethod fails past the last
};

class SimWmi : public platform::WmiApi {
public:
    explicit SimWmi(SimCore& core) : core_(core) {}

    // ---- Builder -----------------------------------------------------------
    // A monitor whose blocks are EDID blocks: type 1 for the first, 255 for
    // the others. Its object path is made from its instance name. The
    // reference stays valid while the machine lives.
    WmiMonitor& addMonitor(const std::u16string& instanceName, const std::vector<std::vector<std::uint8_t>>& blocks);
    // The same with a UTF-8 instance name.
    WmiMonitor& addMonitor(const std::string& instanceName, const std::vector<std::vector<std::uint8_t>>& blocks);
    // Splits an EDID into 128-byte blocks (the last one may be shorter).
    static std::vector<std::vector<std::uint8_t>> blocksOf(const std::vector<std::uint8_t>& edid);

    // Without the class (as under Wine) GetObject fails with WBEM_E_NOT_FOUND
    // and the query finds no instance.
    void setClassPresent(bool present) { classPresent_ = present; }
    // What CoInitializeEx answers: S_OK (default), S_FALSE, RPC_E_CHANGED_MODE...
    void setCoInitializeResult(HResult hr) { coInitResult_ = hr; }
    // Once security is set, CoInitializeSecurity answers RPC_E_TOO_LATE; the
    // first call of a process sets it.
    void setSecurityInitialized(bool initialized) { securityInitialized_ = initialized; }

    std::deque<WmiMonitor> monitors;

    // ---- Checks ------------------------------------------------------------
    std::vector<std::string> misuses() const;
    // Texts passed to the service (paths, names, the query) that were not
    // live strings of sysAllocString.
    std::size_t textsNotAllocated() const;
    // The threads CoInitializeEx was called on, in call order.
    std::vector<std::thread::id> coInitializeThreads() const;

    // ---- WmiApi ------------------------------------------------------------
    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override;
    HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices, void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList, std::uint32_t capabilities, void* reserved3) override;
    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid, Handle* object) override;
    HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService, const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) override;
    void coUninitialize() override;
    HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user, const char16_t* password, const char16_t* locale, std::int32_t securityFlags, const char16_t* authority, Handle context, Handle* services) override;
    HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context, Handle* object, Handle* callResult) override;
    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags, Handle context, Handle* enumerator) override;
    HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags, Handle context, Handle inParams, Handle* outParams, Handle* callResult) override;
    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects, std::uint32_t* returned) override;
    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature, Handle* outSignature) override;
    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override;
    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type, std::int32_t* flavor) override;
    HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value, std::int32_t type) override;
    std::uint32_t release(Handle object) override;
    const char16_t* sysAllocString(const char16_t* text) override;
    void sysFreeString(const char16_t* text) override;
    void variantInit(Variant* value) override;
    HResult variantClear(Variant* value) override;
    HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override;
    HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override;
    HResult safeArrayAccessData(Handle array, void** data) override;
    HResult safeArrayUnaccessData(Handle array) override;

private:
    enum class Kind { locator, services, classObject, inSignature, outSignature, inParams, enumerator, instance, outParams };
    struct Object {
        Kind kind;
        std::size_t monitor = 0;  // instance, outParams
        std::size_t block = 0;    // outParams
        std::size_t position = 0; // enumerator: next monitor
        bool hasBlockId = false;  // inParams
        std::uint8_t blockId = 0;
    };
    struct SafeArray {
        std::vector<std::uint8_t> bytes;
        std::int32_t lowerBound = 0;
        int locks = 0;
    };

    Handle openObject(Object object);
    Object* find(Handle h, Kind kind, const char* call);
    const char16_t* allocString(const std::u16string& text);
    bool freeString(const char16_t* text);
    void checkText(const char16_t* text);
    void misuse(std::string what);
    HResult fill(const WmiValue& source, Variant* value);

    SimCore& core_;
    mutable std::recursive_mutex mutex_;
    bool classPresent_ = true;
    HResult coInitResult_ = platform::kSOk;
    bool securityInitialized_ = false;
    FirstMatchIndex<std::u16string> pathIndex_;  // monitors by object path
    std::map<Handle, Object> objects_;
    std::map<const char16_t*, std::pair<Handle, std::unique_ptr<char16_t[]>>> strings_;
    std::map<Handle, SafeArray> arrays_;
    std::vector<std::pair<Handle, std::thread::id>> apartments_;
    std::vector<std::thread::id> initThreads_;
    std::vector<std::string> misuses_;
    std::size_t textsNotAllocated_ = 0;
};

}  // namespace ov::sim
