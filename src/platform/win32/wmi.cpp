// Win32 wmi area: placeholder until the real calls are written.
#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

class Win32Wmi final : public WmiApi {
public:
    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override { (void)reserved; (void)coinit; return kEFail; }
    HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices, void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList, std::uint32_t capabilities, void* reserved3) override { (void)securityDescriptor; (void)authServiceCount; (void)authServices; (void)reserved1; (void)authnLevel; (void)impLevel; (void)authList; (void)capabilities; (void)reserved3; return kEFail; }
    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid, Handle* object) override { (void)clsid; (void)outer; (void)context; (void)iid; (void)object; return kEFail; }
    HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService, const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) override { (void)proxy; (void)authnService; (void)authzService; (void)serverPrincipalName; (void)authnLevel; (void)impLevel; (void)authInfo; (void)capabilities; return kEFail; }
    void coUninitialize() override {  }
    HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user, const char16_t* password, const char16_t* locale, std::int32_t securityFlags, const char16_t* authority, Handle context, Handle* services) override { (void)locator; (void)networkResource; (void)user; (void)password; (void)locale; (void)securityFlags; (void)authority; (void)context; (void)services; return kEFail; }
    HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context, Handle* object, Handle* callResult) override { (void)services; (void)objectPath; (void)flags; (void)context; (void)object; (void)callResult; return kEFail; }
    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags, Handle context, Handle* enumerator) override { (void)services; (void)language; (void)query; (void)flags; (void)context; (void)enumerator; return kEFail; }
    HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags, Handle context, Handle inParams, Handle* outParams, Handle* callResult) override { (void)services; (void)objectPath; (void)methodName; (void)flags; (void)context; (void)inParams; (void)outParams; (void)callResult; return kEFail; }
    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects, std::uint32_t* returned) override { (void)enumerator; (void)timeout; (void)count; (void)objects; (void)returned; return kEFail; }
    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature, Handle* outSignature) override { (void)object; (void)name; (void)flags; (void)inSignature; (void)outSignature; return kEFail; }
    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override { (void)object; (void)flags; (void)instance; return kEFail; }
    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type, std::int32_t* flavor) override { (void)object; (void)name; (void)flags; (void)value; (void)type; (void)flavor; return kEFail; }
    HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value, std::int32_t type) override { (void)object; (void)name; (void)flags; (void)value; (void)type; return kEFail; }
    std::uint32_t release(Handle object) override { (void)object; return 0; }
    const char16_t* sysAllocString(const char16_t* text) override { (void)text; return nullptr; }
    void sysFreeString(const char16_t* text) override { (void)text;  }
    void variantInit(Variant* value) override { (void)value;  }
    HResult variantClear(Variant* value) override { (void)value; return kEFail; }
    HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override { (void)array; (void)dimension; (void)bound; return kEFail; }
    HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override { (void)array; (void)dimension; (void)bound; return kEFail; }
    HResult safeArrayAccessData(Handle array, void** data) override { (void)array; (void)data; return kEFail; }
    HResult safeArrayUnaccessData(Handle array) override { (void)array; return kEFail; }
};

}  // namespace

WmiApi& wmi() {
    static Win32Wmi instance;
    return instance;
}

}  // namespace ov::win32
