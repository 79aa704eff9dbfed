// Forwarding layers for tests: each area's class passes every call to
// another implementation of the same area unchanged, with a Guard object
// alive around the call (NoGuard: nothing). A test decorator derives from
// one and overrides only the calls it watches or changes, so that a new
// platform call needs one forwarder here instead of one in every decorator.
#pragma once

#include <cstdint>

#include "platform/system.h"

namespace ov::test {

using platform::DevInfoData;
using platform::DevMode;
using platform::DisplayDevice;
using platform::Guid;
using platform::Handle;
using platform::HResult;
using platform::IcmEnumProc;
using platform::Variant;

// An empty type is enough, because the forwarders only default-construct the Guard and let it go
// out of scope. A replacement therefore needs an accessible default constructor and does its work
// in its constructor and destructor, as AllocHook::Quiet is used in quiet_system.h.
struct NoGuard {};

// The Guard is a type, not an object, so a layer holds no guard state of its own: each call makes
// a fresh one. If a call leads back into a guarded layer before it returns, guards nest, and the
// type has to cope with that.
template <class Guard = NoGuard>
class ForwardingDisplay : public platform::DisplayApi {
public:
    // Keeps a reference and owns nothing, so the inner implementation must outlive the layer. To
    // stack two layers of the same type, pass the first as a DisplayApi&: given an object of its
    // own class, overload resolution prefers the copy constructor, and the new layer would refer
    // to the first one's inner_ instead of to the first one.
    explicit ForwardingDisplay(platform::DisplayApi& inner) : inner_(inner) {}
    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record,
                           std::uint32_t flags) override {
        // Declared before the return statement, so it is alive while the inner call runs and until
        // the result has been produced. The attribute keeps compilers quiet about a variable that
        // is never read, as with NoGuard.
        [[maybe_unused]] Guard guard;
        return inner_.enumDisplayDevices(device, index, record, flags);
    }
    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override {
        [[maybe_unused]] Guard guard;
        return inner_.enumDisplaySettings(device, modeNumber, mode);
    }

protected:
    // Protected so that a decorator's override can call the inner implementation directly. Such an
    // override bypasses the forwarder here and with it the Guard, so it must create its own where
    // one is needed, as QuietGdi and QuietLoader do.
    platform::DisplayApi& inner_;
};

template <class Guard = NoGuard>
class ForwardingDpi : public platform::DpiApi {
public:
    explicit ForwardingDpi(platform::DpiApi& inner) : inner_(inner) {}
    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override {
        [[maybe_unused]] Guard guard;
        return inner_.monitorFromPoint(x, y, flags);
    }
    // The handle is passed back as the inner implementation gave it, unwrapped and unrecorded. It
    // must go back through releaseDC to that same implementation, but a layer added or removed in
    // between does not matter.
    Handle getDC(Handle window) override {
        [[maybe_unused]] Guard guard;
        return inner_.getDC(window);
    }
    int getDeviceCaps(Handle dc, int index) override {
        [[maybe_unused]] Guard guard;
        return inner_.getDeviceCaps(dc, index);
    }
    int releaseDC(Handle window, Handle dc) override {
        [[maybe_unused]] Guard guard;
        return inner_.releaseDC(window, dc);
    }

protected:
    platform::DpiApi& inner_;
};

// The one area here where a call takes a function to call back, so a Guard can also cover code
// that belongs to the caller; see enumICMProfiles.
template <class Guard = NoGuard>
class ForwardingGdi : public platform::GdiApi {
public:
    explicit ForwardingGdi(platform::GdiApi& inner) : inner_(inner) {}
    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override {
        [[maybe_unused]] Guard guard;
        return inner_.createDC(driver, device, output, mode);
    }
    int deleteDC(Handle dc) override {
        [[maybe_unused]] Guard guard;
        return inner_.deleteDC(dc);
    }
    // The Guard is still alive while proc runs inside the inner call. Where the callback must run
    // without it, override this method: QuietGdi does so by passing its own function, with the
    // address of a local that holds the original proc and param. Those two belong together, so
    // replacing one means carrying the other along.
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override {
        [[maybe_unused]] Guard guard;
        return inner_.enumICMProfiles(dc, proc, param);
    }
    // The pointer has no length with it. A decorator that copies or compares the ramp must know
    // its extent by itself; Windows uses three channels of 256 words, 768 in all.
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override {
        [[maybe_unused]] Guard guard;
        return inner_.getDeviceGammaRamp(dc, ramp);
    }
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override {
        [[maybe_unused]] Guard guard;
        return inner_.setDeviceGammaRamp(dc, ramp);
    }

protected:
    platform::GdiApi& inner_;
};

template <class Guard = NoGuard>
class ForwardingColor : public platform::ColorApi {
public:
    explicit ForwardingColor(platform::ColorApi& inner) : inner_(inner) {}
    // The size is read and written through the pointer, as in the Windows call: buffer capacity
    // going in, bytes needed or used coming out. An override that calls the inner method twice
    // must restore it in between.
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override {
        [[maybe_unused]] Guard guard;
        return inner_.getColorDirectory(machine, buffer, size);
    }
    int installColorProfile(const char16_t* machine, const char16_t* profile) override {
        [[maybe_unused]] Guard guard;
        return inner_.installColorProfile(machine, profile);
    }
    // Inside this body the parameter deleteFile hides the method of the same name, so an override
    // that wants to call the method from here has to write this->deleteFile or inner_.deleteFile.
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override {
        [[maybe_unused]] Guard guard;
        return inner_.uninstallColorProfile(machine, profile, deleteFile);
    }
    // All three arguments have the same type, so the compiler accepts them in the wrong order.
    // Keep machine, profile, device, here and in overrides.
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile,
                                        const char16_t* device) override {
        [[maybe_unused]] Guard guard;
        return inner_.associateColorProfileWithDevice(machine, profile, device);
    }
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile,
                                           const char16_t* device) override {
        [[maybe_unused]] Guard guard;
        return inner_.disassociateColorProfileFromDevice(machine, profile, device);
    }
    int deleteFile(const char16_t* path) override {
        [[maybe_unused]] Guard guard;
        return inner_.deleteFile(path);
    }

protected:
    platform::ColorApi& inner_;
};

template <class Guard = NoGuard>
class ForwardingDeviceSetup : public platform::DeviceSetupApi {
public:
    explicit ForwardingDeviceSetup(platform::DeviceSetupApi& inner) : inner_(inner) {}
    // Null pointers and a zero listSize go through untouched, so a caller can ask for the required
    // size first and fetch the list second; an override sees both calls.
    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize,
                             const char* machine, void* reserved) override {
        [[maybe_unused]] Guard guard;
        return inner_.classGuidsFromNameEx(className, list, listSize, requiredSize, machine, reserved);
    }
    // The returned set is the handle that enumDeviceInfo and getDeviceInstanceId take, and
    // destroyDeviceInfoList ends its life. On Windows a failure is reported as the invalid handle
    // value, not as null, which matters to an override that fakes one.
    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags,
                          Handle existingSet, const char* machine, void* reserved) override {
        [[maybe_unused]] Guard guard;
        return inner_.getClassDevsEx(classGuid, enumerator, parent, flags, existingSet, machine, reserved);
    }
    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override {
        [[maybe_unused]] Guard guard;
        return inner_.enumDeviceInfo(set, index, data);
    }
    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize,
                            std::uint32_t* requiredSize) override {
        [[maybe_unused]] Guard guard;
        return inner_.getDeviceInstanceId(set, data, buffer, bufferSize, requiredSize);
    }
    int destroyDeviceInfoList(Handle set) override {
        [[maybe_unused]] Guard guard;
        return inner_.destroyDeviceInfoList(set);
    }
    // The return convention changes here: in the Windows configuration manager zero means success,
    // while for the setup calls above that return int zero means failure. An override that
    // simulates an error must return the kind that fits its call.
    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override {
        [[maybe_unused]] Guard guard;
        return inner_.connectMachine(machine, machineHandle);
    }
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type,
                                               void* buffer, std::uint32_t* length, std::uint32_t flags,
                                               Handle machine) override {
        [[maybe_unused]] Guard guard;
        return inner_.getDevNodeRegistryPropertyEx(devInst, property, type, buffer, length, flags, machine);
    }
    std::uint32_t disconnectMachine(Handle machine) override {
        [[maybe_unused]] Guard guard;
        return inner_.disconnectMachine(machine);
    }

protected:
    platform::DeviceSetupApi& inner_;
};

// Windows registry functions return an error code, with zero for success, so a faked failure is a
// non-zero value.
template <class Guard = NoGuard>
class ForwardingRegistry : public platform::RegistryApi {
public:
    explicit ForwardingRegistry(platform::RegistryApi& inner) : inner_(inner) {}
    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access,
                           Handle* result) override {
        [[maybe_unused]] Guard guard;
        return inner_.openKeyEx(key, subKey, options, access, result);
    }
    // On Windows size counts bytes, not characters, and is overwritten with the size of the value,
    // even when data is null or too small. Repeating the call with the same variable therefore
    // does not repeat the same request.
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size) override {
        [[maybe_unused]] Guard guard;
        return inner_.queryValueEx(key, valueName, reserved, type, data, size);
    }
    std::int32_t closeKey(Handle key) override {
        [[maybe_unused]] Guard guard;
        return inner_.closeKey(key);
    }
    // Takes the subkey by name and hands out no key handle, so unlike openKeyEx it leaves nothing
    // for closeKey.
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags, std::uint32_t* type,
                          void* data, std::uint32_t* size) override {
        [[maybe_unused]] Guard guard;
        return inner_.getValue(key, subKey, value, flags, type, data, size);
    }

protected:
    platform::RegistryApi& inner_;
};

// Flattens COM: the interface pointer that a method would be called on is the first Handle
// argument. Objects come back as plain handles that are given up through release, so an override
// can count them by watching the calls that return objects together with release.
template <class Guard = NoGuard>
class ForwardingWmi : public platform::WmiApi {
public:
    explicit ForwardingWmi(platform::WmiApi& inner) : inner_(inner) {}
    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override {
        [[maybe_unused]] Guard guard;
        return inner_.coInitializeEx(reserved, coinit);
    }
    // Several arguments are void* and would convert silently if two were exchanged; the order has
    // to match the declaration in WmiApi position by position.
    HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices,
                                 void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                                 std::uint32_t capabilities, void* reserved3) override {
        [[maybe_unused]] Guard guard;
        return inner_.coInitializeSecurity(securityDescriptor, authServiceCount, authServices, reserved1, authnLevel,
                                           impLevel, authList, capabilities, reserved3);
    }
    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid,
                             Handle* object) override {
        [[maybe_unused]] Guard guard;
        return inner_.coCreateInstance(clsid, outer, context, iid, object);
    }
    HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService,
                              const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel,
                              void* authInfo, std::uint32_t capabilities) override {
        [[maybe_unused]] Guard guard;
        return inner_.coSetProxyBlanket(proxy, authnService, authzService, serverPrincipalName, authnLevel, impLevel,
                                        authInfo, capabilities);
    }
    // Returning a void expression is legal in a void function and keeps the shape of the other
    // forwarders. The Guard covers this one call, not the span since coInitializeEx.
    void coUninitialize() override {
        [[maybe_unused]] Guard guard;
        return inner_.coUninitialize();
    }
    // The string pointers themselves are passed on, never rebuilt. On Windows a string from
    // sysAllocString has its length stored ahead of the characters, and a plain copy of the text
    // would lose it.
    HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user,
                          const char16_t* password, const char16_t* locale, std::int32_t securityFlags,
                          const char16_t* authority, Handle context, Handle* services) override {
        [[maybe_unused]] Guard guard;
        return inner_.connectServer(locator, networkResource, user, password, locale, securityFlags, authority, context,
                                    services);
    }
    HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context, Handle* object,
                      Handle* callResult) override {
        [[maybe_unused]] Guard guard;
        return inner_.getObject(services, objectPath, flags, context, object, callResult);
    }
    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags,
                      Handle context, Handle* enumerator) override {
        [[maybe_unused]] Guard guard;
        return inner_.execQuery(services, language, query, flags, context, enumerator);
    }
    HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags,
                       Handle context, Handle inParams, Handle* outParams, Handle* callResult) override {
        [[maybe_unused]] Guard guard;
        return inner_.execMethod(services, objectPath, methodName, flags, context, inParams, outParams, callResult);
    }
    // The status alone does not tell how many objects arrived: on Windows a call that asks for 5
    // and gets 2 returns S_FALSE, which is not a failure code, and sets returned to 2. An override
    // that ends an enumeration early must set both consistently.
    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects,
                 std::uint32_t* returned) override {
        [[maybe_unused]] Guard guard;
        return inner_.next(enumerator, timeout, count, objects, returned);
    }
    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature,
                      Handle* outSignature) override {
        [[maybe_unused]] Guard guard;
        return inner_.getMethod(object, name, flags, inSignature, outSignature);
    }
    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override {
        [[maybe_unused]] Guard guard;
        return inner_.spawnInstance(object, flags, instance);
    }
    // The value may own a string, an array or an object afterwards, so the caller ends with
    // variantClear on it. An override that substitutes a value has to leave one that variantClear
    // can free.
    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type,
                std::int32_t* flavor) override {
        [[maybe_unused]] Guard guard;
        return inner_.get(object, name, flags, value, type, flavor);
    }
    HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value,
                std::int32_t type) override {
        [[maybe_unused]] Guard guard;
        return inner_.put(object, name, flags, value, type);
    }
    std::uint32_t release(Handle object) override {
        [[maybe_unused]] Guard guard;
        return inner_.release(object);
    }
    // Memory from here is freed by sysFreeString, not by delete or free, or by variantClear once a
    // Variant owns it. An override that replaces one of these calls has to keep the others
    // matching.
    const char16_t* sysAllocString(const char16_t* text) override {
        [[maybe_unused]] Guard guard;
        return inner_.sysAllocString(text);
    }
    void sysFreeString(const char16_t* text) override {
        [[maybe_unused]] Guard guard;
        return inner_.sysFreeString(text);
    }
    void variantInit(Variant* value) override {
        [[maybe_unused]] Guard guard;
        return inner_.variantInit(value);
    }
    HResult variantClear(Variant* value) override {
        [[maybe_unused]] Guard guard;
        return inner_.variantClear(value);
    }
    HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        [[maybe_unused]] Guard guard;
        return inner_.safeArrayGetLBound(array, dimension, bound);
    }
    // On Windows the upper bound is inclusive and dimensions count from 1: bounds 0 and 127 mean
    // 128 elements, and an empty array has an upper bound one below the lower.
    HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        [[maybe_unused]] Guard guard;
        return inner_.safeArrayGetUBound(array, dimension, bound);
    }
    // The data pointer is valid until safeArrayUnaccessData. The Guard is gone as soon as this
    // call returns, so the caller's reading of the elements happens without it.
    HResult safeArrayAccessData(Handle array, void** data) override {
        [[maybe_unused]] Guard guard;
        return inner_.safeArrayAccessData(array, data);
    }
    HResult safeArrayUnaccessData(Handle array) override {
        [[maybe_unused]] Guard guard;
        return inner_.safeArrayUnaccessData(array);
    }

protected:
    platform::WmiApi& inner_;
};

template <class Guard = NoGuard>
class ForwardingLoader : public platform::LoaderApi {
public:
    explicit ForwardingLoader(platform::LoaderApi& inner) : inner_(inner) {}
    Handle loadLibrary(const char* name) override {
        [[maybe_unused]] Guard guard;
        return inner_.loadLibrary(name);
    }
    // Returns a bare address, so calling the function found goes past this layer and its Guard. To
    // watch or guard that function too, an override must return a substitute, as QuietLoader does
    // for "RtlGetVersion".
    void* getProcAddress(Handle module, const char* name) override {
        [[maybe_unused]] Guard guard;
        return inner_.getProcAddress(module, name);
    }
    int freeLibrary(Handle module) override {
        [[maybe_unused]] Guard guard;
        return inner_.freeLibrary(module);
    }
    // On Windows this does not raise the module's reference count, unlike loadLibrary, so its
    // result must not be balanced with freeLibrary.
    Handle getModuleHandle(const char* name) override {
        [[maybe_unused]] Guard guard;
        return inner_.getModuleHandle(name);
    }
    Handle loadLibraryEx(const char16_t* name, std::uint32_t flags) override {
        [[maybe_unused]] Guard guard;
        return inner_.loadLibraryEx(name, flags);
    }
    // The size counts characters, not bytes. On Windows a path that does not fit is cut off and
    // the return value equals size: with size 4, a result of 4 means truncated, while 3 means a
    // complete path of three characters.
    std::uint32_t getModuleFileName(Handle module, char16_t* buffer, std::uint32_t size) override {
        [[maybe_unused]] Guard guard;
        return inner_.getModuleFileName(module, buffer, size);
    }
    // Typed const void* because, depending on flags, it is either a module name or an address
    // inside the module. An override must look at flags before it reads the pointer as text.
    int getModuleHandleEx(std::uint32_t flags, const void* nameOrAddress, Handle* module) override {
        [[maybe_unused]] Guard guard;
        return inner_.getModuleHandleEx(flags, nameOrAddress, module);
    }

protected:
    platform::LoaderApi& inner_;
};

template <class Guard = NoGuard>
class ForwardingText : public platform::TextApi {
public:
    explicit ForwardingText(platform::TextApi& inner) : inner_(inner) {}
    // As on Windows, wideLength -1 means zero-terminated and outSize 0 asks for the length needed:
    // for "abc" with -1 that gives 4, the terminator included. Callers thus often come twice for
    // one string, which an override that counts calls or fails the nth one must allow for.
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength,
                            char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override {
        [[maybe_unused]] Guard guard;
        return inner_.wideCharToMultiByte(codePage, flags, wide, wideLength, out, outSize, defaultChar,
                                          usedDefaultChar);
    }
    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out,
                            int outSize) override {
        [[maybe_unused]] Guard guard;
        return inner_.multiByteToWideChar(codePage, flags, bytes, length, out, outSize);
    }

protected:
    // Bound once and, being a reference, never reseated, so a layer cannot be assigned to. To
    // change the implementation behind it, build a new layer, as QuietSystem does with a full set
    // for each System.
    platform::TextApi& inner_;
};

}  // namespace ov::test
