// Simulated wmi area of the machine.
#pragma once

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimWmi : public platform::WmiApi {
public:
    explicit SimWmi(SimCore& core) : core_(core) {}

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
    SimCore& core_;
};

}  // namespace ov::sim
