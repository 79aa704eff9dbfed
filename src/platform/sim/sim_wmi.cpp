#include "platform/sim/sim_wmi.h"

namespace ov::sim {

using namespace platform;

HResult SimWmi::coInitializeEx(void* reserved, std::uint32_t coinit) {
    (void)reserved;
    (void)coinit;
    core_.enter("coInitializeEx");
    return kEFail;
}

HResult SimWmi::coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices, void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList, std::uint32_t capabilities, void* reserved3) {
    (void)securityDescriptor;
    (void)authServiceCount;
    (void)authServices;
    (void)reserved1;
    (void)authnLevel;
    (void)impLevel;
    (void)authList;
    (void)capabilities;
    (void)reserved3;
    core_.enter("coInitializeSecurity");
    return kEFail;
}

HResult SimWmi::coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid, Handle* object) {
    (void)clsid;
    (void)outer;
    (void)context;
    (void)iid;
    (void)object;
    core_.enter("coCreateInstance");
    return kEFail;
}

HResult SimWmi::coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService, const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) {
    (void)proxy;
    (void)authnService;
    (void)authzService;
    (void)serverPrincipalName;
    (void)authnLevel;
    (void)impLevel;
    (void)authInfo;
    (void)capabilities;
    core_.enter("coSetProxyBlanket");
    return kEFail;
}

void SimWmi::coUninitialize() {
    core_.enter("coUninitialize");
}

HResult SimWmi::connectServer(Handle locator, const char16_t* networkResource, const char16_t* user, const char16_t* password, const char16_t* locale, std::int32_t securityFlags, const char16_t* authority, Handle context, Handle* services) {
    (void)locator;
    (void)networkResource;
    (void)user;
    (void)password;
    (void)locale;
    (void)securityFlags;
    (void)authority;
    (void)context;
    (void)services;
    core_.enter("connectServer");
    return kEFail;
}

HResult SimWmi::getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context, Handle* object, Handle* callResult) {
    (void)services;
    (void)objectPath;
    (void)flags;
    (void)context;
    (void)object;
    (void)callResult;
    core_.enter("getObject");
    return kEFail;
}

HResult SimWmi::execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags, Handle context, Handle* enumerator) {
    (void)services;
    (void)language;
    (void)query;
    (void)flags;
    (void)context;
    (void)enumerator;
    core_.enter("execQuery");
    return kEFail;
}

HResult SimWmi::execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags, Handle context, Handle inParams, Handle* outParams, Handle* callResult) {
    (void)services;
    (void)objectPath;
    (void)methodName;
    (void)flags;
    (void)context;
    (void)inParams;
    (void)outParams;
    (void)callResult;
    core_.enter("execMethod");
    return kEFail;
}

HResult SimWmi::next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects, std::uint32_t* returned) {
    (void)enumerator;
    (void)timeout;
    (void)count;
    (void)objects;
    (void)returned;
    core_.enter("next");
    return kEFail;
}

HResult SimWmi::getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature, Handle* outSignature) {
    (void)object;
    (void)name;
    (void)flags;
    (void)inSignature;
    (void)outSignature;
    core_.enter("getMethod");
    return kEFail;
}

HResult SimWmi::spawnInstance(Handle object, std::int32_t flags, Handle* instance) {
    (void)object;
    (void)flags;
    (void)instance;
    core_.enter("spawnInstance");
    return kEFail;
}

HResult SimWmi::get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type, std::int32_t* flavor) {
    (void)object;
    (void)name;
    (void)flags;
    (void)value;
    (void)type;
    (void)flavor;
    core_.enter("get");
    return kEFail;
}

HResult SimWmi::put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value, std::int32_t type) {
    (void)object;
    (void)name;
    (void)flags;
    (void)value;
    (void)type;
    core_.enter("put");
    return kEFail;
}

std::uint32_t SimWmi::release(Handle object) {
    (void)object;
    core_.enter("release");
    return 0;
}

const char16_t* SimWmi::sysAllocString(const char16_t* text) {
    (void)text;
    core_.enter("sysAllocString");
    return nullptr;
}

void SimWmi::sysFreeString(const char16_t* text) {
    (void)text;
    core_.enter("sysFreeString");
}

void SimWmi::variantInit(Variant* value) {
    (void)value;
    core_.enter("variantInit");
}

HResult SimWmi::variantClear(Variant* value) {
    (void)value;
    core_.enter("variantClear");
    return kEFail;
}

HResult SimWmi::safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) {
    (void)array;
    (void)dimension;
    (void)bound;
    core_.enter("safeArrayGetLBound");
    return kEFail;
}

HResult SimWmi::safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) {
    (void)array;
    (void)dimension;
    (void)bound;
    core_.enter("safeArrayGetUBound");
    return kEFail;
}

HResult SimWmi::safeArrayAccessData(Handle array, void** data) {
    (void)array;
    (void)data;
    core_.enter("safeArrayAccessData");
    return kEFail;
}

HResult SimWmi::safeArrayUnaccessData(Handle array) {
    (void)array;
    core_.enter("safeArrayUnaccessData");
    return kEFail;
}

}  // namespace ov::sim
