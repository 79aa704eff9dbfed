// A platform layer that forwards every call to another one with the
// allocation hook quiet, so that an allocation-failure sweep fails only the
// library's own allocations, never those the simulated machine makes to
// answer a call (a real platform call does not throw).
#pragma once

#include <cstdint>
#include <string_view>

#include "alloc_hook.h"
#include "platform/sim/sim_machine.h"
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

class QuietDisplay : public platform::DisplayApi {
public:
    explicit QuietDisplay(platform::DisplayApi* inner) : inner_(inner) {}
    int enumDisplayDevices(const char* device, std::uint32_t index, DisplayDevice& record, std::uint32_t flags) override {
        AllocHook::Quiet quiet;
        return inner_->enumDisplayDevices(device, index, record, flags);
    }
    int enumDisplaySettings(const char* device, std::uint32_t modeNumber, DevMode& mode) override {
        AllocHook::Quiet quiet;
        return inner_->enumDisplaySettings(device, modeNumber, mode);
    }

private:
    platform::DisplayApi* inner_;
};

class QuietDpi : public platform::DpiApi {
public:
    explicit QuietDpi(platform::DpiApi* inner) : inner_(inner) {}
    Handle monitorFromPoint(std::int32_t x, std::int32_t y, std::uint32_t flags) override {
        AllocHook::Quiet quiet;
        return inner_->monitorFromPoint(x, y, flags);
    }
    Handle getDC(Handle window) override {
        AllocHook::Quiet quiet;
        return inner_->getDC(window);
    }
    int getDeviceCaps(Handle dc, int index) override {
        AllocHook::Quiet quiet;
        return inner_->getDeviceCaps(dc, index);
    }
    int releaseDC(Handle window, Handle dc) override {
        AllocHook::Quiet quiet;
        return inner_->releaseDC(window, dc);
    }

private:
    platform::DpiApi* inner_;
};

class QuietGdi : public platform::GdiApi {
public:
    explicit QuietGdi(platform::GdiApi* inner) : inner_(inner) {}
    Handle createDC(const char* driver, const char* device, const char* output, const void* mode) override {
        AllocHook::Quiet quiet;
        return inner_->createDC(driver, device, output, mode);
    }
    int deleteDC(Handle dc) override {
        AllocHook::Quiet quiet;
        return inner_->deleteDC(dc);
    }
    int enumICMProfiles(Handle dc, IcmEnumProc proc, std::intptr_t param) override {
        AllocHook::Quiet quiet;
        Callback callback{proc, param};
        return inner_->enumICMProfiles(dc, proc ? &Callback::call : nullptr, reinterpret_cast<std::intptr_t>(&callback));
    }
    int getDeviceGammaRamp(Handle dc, std::uint16_t* ramp) override {
        AllocHook::Quiet quiet;
        return inner_->getDeviceGammaRamp(dc, ramp);
    }
    int setDeviceGammaRamp(Handle dc, const std::uint16_t* ramp) override {
        AllocHook::Quiet quiet;
        return inner_->setDeviceGammaRamp(dc, ramp);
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
    platform::GdiApi* inner_;
};

class QuietColor : public platform::ColorApi {
public:
    explicit QuietColor(platform::ColorApi* inner) : inner_(inner) {}
    int getColorDirectory(const char* machine, char* buffer, std::uint32_t* size) override {
        AllocHook::Quiet quiet;
        return inner_->getColorDirectory(machine, buffer, size);
    }
    int installColorProfile(const char16_t* machine, const char16_t* profile) override {
        AllocHook::Quiet quiet;
        return inner_->installColorProfile(machine, profile);
    }
    int uninstallColorProfile(const char16_t* machine, const char16_t* profile, int deleteFile) override {
        AllocHook::Quiet quiet;
        return inner_->uninstallColorProfile(machine, profile, deleteFile);
    }
    int associateColorProfileWithDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override {
        AllocHook::Quiet quiet;
        return inner_->associateColorProfileWithDevice(machine, profile, device);
    }
    int disassociateColorProfileFromDevice(const char16_t* machine, const char16_t* profile, const char16_t* device) override {
        AllocHook::Quiet quiet;
        return inner_->disassociateColorProfileFromDevice(machine, profile, device);
    }
    int deleteFile(const char16_t* path) override {
        AllocHook::Quiet quiet;
        return inner_->deleteFile(path);
    }

private:
    platform::ColorApi* inner_;
};

class QuietDeviceSetup : public platform::DeviceSetupApi {
public:
    explicit QuietDeviceSetup(platform::DeviceSetupApi* inner) : inner_(inner) {}
    int classGuidsFromNameEx(const char* className, Guid* list, std::uint32_t listSize, std::uint32_t* requiredSize, const char* machine, void* reserved) override {
        AllocHook::Quiet quiet;
        return inner_->classGuidsFromNameEx(className, list, listSize, requiredSize, machine, reserved);
    }
    Handle getClassDevsEx(const Guid* classGuid, const char* enumerator, Handle parent, std::uint32_t flags, Handle existingSet, const char* machine, void* reserved) override {
        AllocHook::Quiet quiet;
        return inner_->getClassDevsEx(classGuid, enumerator, parent, flags, existingSet, machine, reserved);
    }
    int enumDeviceInfo(Handle set, std::uint32_t index, DevInfoData& data) override {
        AllocHook::Quiet quiet;
        return inner_->enumDeviceInfo(set, index, data);
    }
    int getDeviceInstanceId(Handle set, DevInfoData& data, char* buffer, std::uint32_t bufferSize, std::uint32_t* requiredSize) override {
        AllocHook::Quiet quiet;
        return inner_->getDeviceInstanceId(set, data, buffer, bufferSize, requiredSize);
    }
    int destroyDeviceInfoList(Handle set) override {
        AllocHook::Quiet quiet;
        return inner_->destroyDeviceInfoList(set);
    }
    std::uint32_t connectMachine(const char* machine, Handle* machineHandle) override {
        AllocHook::Quiet quiet;
        return inner_->connectMachine(machine, machineHandle);
    }
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t devInst, std::uint32_t property, std::uint32_t* type, void* buffer, std::uint32_t* length, std::uint32_t flags, Handle machine) override {
        AllocHook::Quiet quiet;
        return inner_->getDevNodeRegistryPropertyEx(devInst, property, type, buffer, length, flags, machine);
    }
    std::uint32_t disconnectMachine(Handle machine) override {
        AllocHook::Quiet quiet;
        return inner_->disconnectMachine(machine);
    }

private:
    platform::DeviceSetupApi* inner_;
};

class QuietRegistry : public platform::RegistryApi {
public:
    explicit QuietRegistry(platform::RegistryApi* inner) : inner_(inner) {}
    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access, Handle* result) override {
        AllocHook::Quiet quiet;
        return inner_->openKeyEx(key, subKey, options, access, result);
    }
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) override {
        AllocHook::Quiet quiet;
        return inner_->queryValueEx(key, valueName, reserved, type, data, size);
    }
    std::int32_t closeKey(Handle key) override {
        AllocHook::Quiet quiet;
        return inner_->closeKey(key);
    }
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags, std::uint32_t* type, void* data, std::uint32_t* size) override {
        AllocHook::Quiet quiet;
        return inner_->getValue(key, subKey, value, flags, type, data, size);
    }

private:
    platform::RegistryApi* inner_;
};

class QuietWmi : public platform::WmiApi {
public:
    explicit QuietWmi(platform::WmiApi* inner) : inner_(inner) {}
    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override {
        AllocHook::Quiet quiet;
        return inner_->coInitializeEx(reserved, coinit);
    }
    HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices, void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList, std::uint32_t capabilities, void* reserved3) override {
        AllocHook::Quiet quiet;
        return inner_->coInitializeSecurity(securityDescriptor, authServiceCount, authServices, reserved1, authnLevel, impLevel, authList, capabilities, reserved3);
    }
    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid, Handle* object) override {
        AllocHook::Quiet quiet;
        return inner_->coCreateInstance(clsid, outer, context, iid, object);
    }
    HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService, const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) override {
        AllocHook::Quiet quiet;
        return inner_->coSetProxyBlanket(proxy, authnService, authzService, serverPrincipalName, authnLevel, impLevel, authInfo, capabilities);
    }
    void coUninitialize() override {
        AllocHook::Quiet quiet;
        return inner_->coUninitialize();
    }
    HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user, const char16_t* password, const char16_t* locale, std::int32_t securityFlags, const char16_t* authority, Handle context, Handle* services) override {
        AllocHook::Quiet quiet;
        return inner_->connectServer(locator, networkResource, user, password, locale, securityFlags, authority, context, services);
    }
    HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context, Handle* object, Handle* callResult) override {
        AllocHook::Quiet quiet;
        return inner_->getObject(services, objectPath, flags, context, object, callResult);
    }
    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags, Handle context, Handle* enumerator) override {
        AllocHook::Quiet quiet;
        return inner_->execQuery(services, language, query, flags, context, enumerator);
    }
    HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags, Handle context, Handle inParams, Handle* outParams, Handle* callResult) override {
        AllocHook::Quiet quiet;
        return inner_->execMethod(services, objectPath, methodName, flags, context, inParams, outParams, callResult);
    }
    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects, std::uint32_t* returned) override {
        AllocHook::Quiet quiet;
        return inner_->next(enumerator, timeout, count, objects, returned);
    }
    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature, Handle* outSignature) override {
        AllocHook::Quiet quiet;
        return inner_->getMethod(object, name, flags, inSignature, outSignature);
    }
    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override {
        AllocHook::Quiet quiet;
        return inner_->spawnInstance(object, flags, instance);
    }
    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type, std::int32_t* flavor) override {
        AllocHook::Quiet quiet;
        return inner_->get(object, name, flags, value, type, flavor);
    }
    HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value, std::int32_t type) override {
        AllocHook::Quiet quiet;
        return inner_->put(object, name, flags, value, type);
    }
    std::uint32_t release(Handle object) override {
        AllocHook::Quiet quiet;
        return inner_->release(object);
    }
    const char16_t* sysAllocString(const char16_t* text) override {
        AllocHook::Quiet quiet;
        return inner_->sysAllocString(text);
    }
    void sysFreeString(const char16_t* text) override {
        AllocHook::Quiet quiet;
        return inner_->sysFreeString(text);
    }
    void variantInit(Variant* value) override {
        AllocHook::Quiet quiet;
        return inner_->variantInit(value);
    }
    HResult variantClear(Variant* value) override {
        AllocHook::Quiet quiet;
        return inner_->variantClear(value);
    }
    HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        AllocHook::Quiet quiet;
        return inner_->safeArrayGetLBound(array, dimension, bound);
    }
    HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        AllocHook::Quiet quiet;
        return inner_->safeArrayGetUBound(array, dimension, bound);
    }
    HResult safeArrayAccessData(Handle array, void** data) override {
        AllocHook::Quiet quiet;
        return inner_->safeArrayAccessData(array, data);
    }
    HResult safeArrayUnaccessData(Handle array) override {
        AllocHook::Quiet quiet;
        return inner_->safeArrayUnaccessData(array);
    }

private:
    platform::WmiApi* inner_;
};

class QuietLoader : public platform::LoaderApi {
public:
    explicit QuietLoader(platform::LoaderApi* inner) : inner_(inner) {}
    Handle loadLibrary(const char* name) override {
        AllocHook::Quiet quiet;
        return inner_->loadLibrary(name);
    }
    // "RtlGetVersion" answers from the machine given, quietly (the simulated
    // entry point otherwise answers from the current machine).
    void* getProcAddress(Handle module, const char* name) override {
        AllocHook::Quiet quiet;
        void* entry = inner_->getProcAddress(module, name);
        if (entry && versionMachine() && name && std::string_view(name) == "RtlGetVersion")
            return reinterpret_cast<void*>(&quietRtlGetVersion);
        return entry;
    }
    int freeLibrary(Handle module) override {
        AllocHook::Quiet quiet;
        return inner_->freeLibrary(module);
    }
    Handle getModuleHandle(const char* name) override {
        AllocHook::Quiet quiet;
        return inner_->getModuleHandle(name);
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
    platform::LoaderApi* inner_;
};

class QuietText : public platform::TextApi {
public:
    explicit QuietText(platform::TextApi* inner) : inner_(inner) {}
    int wideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* wide, int wideLength, char* out, int outSize, const char* defaultChar, int* usedDefaultChar) override {
        AllocHook::Quiet quiet;
        return inner_->wideCharToMultiByte(codePage, flags, wide, wideLength, out, outSize, defaultChar, usedDefaultChar);
    }
    int multiByteToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes, int length, char16_t* out, int outSize) override {
        AllocHook::Quiet quiet;
        return inner_->multiByteToWideChar(codePage, flags, bytes, length, out, outSize);
    }

private:
    platform::TextApi* inner_;
};
class QuietSystem {
public:
    // With a machine, "RtlGetVersion" answers from it while this lives.
    explicit QuietSystem(const platform::System& inner, sim::SimMachine* machine = nullptr)
        : display_(inner.display), dpi_(inner.dpi), gdi_(inner.gdi), color_(inner.color), setup_(inner.setup),
          registry_(inner.registry), wmi_(inner.wmi), loader_(inner.loader), text_(inner.text),
          system_{&display_, &dpi_, &gdi_, &color_, &setup_, &registry_, &wmi_, &loader_, &text_} {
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
