// The null platform: a system with nothing in it, under the X11 area of
// the default system off Windows (platform/xcb/x11_system.cpp). No display
// devices, no registry, no management service, no loadable modules; every
// call answers as the real one does when what it asks for is not there, and
// nothing is kept between calls, so a process may call the library as often
// as it likes.
#include "platform/null/null_system.h"

#include <new>
#include <system_error>
#include <thread>

namespace ov::platform {

namespace {

class NullDisplay final : public DisplayApi {
public:
    // Zero is the failing answer of both enumerations, so a loop that counts the index up until a
    // call fails ends at index 0 with no device seen. The output structure is not written, so its
    // contents are still the caller's own.
    int enumDisplayDevices(const char*, std::uint32_t, DisplayDevice&, std::uint32_t) override { return 0; }
    int enumDisplaySettings(const char*, std::uint32_t, DevMode&) override { return 0; }
};

class NullDpi final : public DpiApi {
public:
    // No window handle or device context ever leaves this area, and the capability query answers 0
    // for every index. A caller that divides by a capability or scales with it has to treat 0 as
    // no answer.
    Handle monitorFromPoint(std::int32_t, std::int32_t, std::uint32_t) override { return kNullHandle; }
    Handle getDC(Handle) override { return kNullHandle; }
    int getDeviceCaps(Handle, int) override { return 0; }
    int releaseDC(Handle, Handle) override { return 0; }
};

class NullGdi final : public GdiApi {
public:
    Handle createDC(const char*, const char*, const char*, const void*) override { return kNullHandle; }
    int deleteDC(Handle) override { return 0; }
    // EnumICMProfiles answers -1 when there are no profiles to list, while 0 means that the
    // callback stopped the enumeration. The callback is never called here, so -1 is the matching
    // answer.
    int enumICMProfiles(Handle, IcmEnumProc, std::intptr_t) override { return -1; }
    int getDeviceGammaRamp(Handle, std::uint16_t*) override { return 0; }
    int setDeviceGammaRamp(Handle, const std::uint16_t*) override { return 0; }
};

// Each operation reports failure and writes nothing, not even the directory size. deleteFile does
// not touch the host's file system either, whatever path it is given.
class NullColor final : public ColorApi {
public:
    int getColorDirectory(const char*, char*, std::uint32_t*) override { return 0; }
    int installColorProfile(const char16_t*, const char16_t*) override { return 0; }
    int uninstallColorProfile(const char16_t*, const char16_t*, int) override { return 0; }
    int associateColorProfileWithDevice(const char16_t*, const char16_t*, const char16_t*) override { return 0; }
    int disassociateColorProfileFromDevice(const char16_t*, const char16_t*, const char16_t*) override { return 0; }
    int deleteFile(const char16_t*) override { return 0; }
};

class NullDeviceSetup final : public DeviceSetupApi {
public:
    int classGuidsFromNameEx(const char*, Guid*, std::uint32_t, std::uint32_t* requiredSize, const char*,
                             void*) override {
        // Callers commonly ask for the size first and fetch the data in a second call. Writing 0
        // keeps them from allocating by an uninitialised count when they look at the size before
        // the result.
        if (requiredSize) *requiredSize = 0;
        return 0;
    }
    Handle getClassDevsEx(const Guid*, const char*, Handle, std::uint32_t, Handle, const char*, void*) override {
        // SetupDiGetClassDevsEx signals failure with the invalid handle value, not with null, so a
        // caller that compares with kInvalidHandle would take a null handle for a real device
        // list.
        return kInvalidHandle;
    }
    int enumDeviceInfo(Handle, std::uint32_t, DevInfoData&) override { return 0; }
    int getDeviceInstanceId(Handle, DevInfoData&, char*, std::uint32_t, std::uint32_t* requiredSize) override {
        if (requiredSize) *requiredSize = 0;
        return 0;
    }
    int destroyDeviceInfoList(Handle) override { return 0; }
    std::uint32_t connectMachine(const char*, Handle* machine) override {
        if (machine) *machine = kNullHandle;
        // Configuration-manager calls return a code, not a truth value: 0 is kCrSuccess. The
        // failing answer must therefore be nonzero here, unlike the 0 that enumDeviceInfo and its
        // neighbours return.
        return kCrFailure;
    }
    std::uint32_t getDevNodeRegistryPropertyEx(std::uint32_t, std::uint32_t, std::uint32_t*, void*, std::uint32_t*,
                                               std::uint32_t, Handle) override {
        // The type, buffer and length outputs stay as the caller set them, so they mean nothing
        // after this result.
        return kCrFailure;
    }
    std::uint32_t disconnectMachine(Handle) override { return kCrFailure; }
};

// Registry functions return their error code directly, and 0 would be kErrorSuccess. Every call
// answers 2, the code for a key or value that does not exist, so callers take the path for a
// missing setting.
class NullRegistry final : public RegistryApi {
public:
    std::int32_t openKeyEx(Handle, const char*, std::uint32_t, std::uint32_t, Handle* result) override {
        if (result) *result = kNullHandle;
        return kErrorFileNotFound;
    }
    std::int32_t queryValueEx(Handle, const char*, std::uint32_t*, std::uint32_t*, std::uint8_t*,
                              std::uint32_t* size) override {
        // A zero size means that no data bytes were produced, even for a caller that passed in the
        // capacity of its buffer. The type output is left alone.
        if (size) *size = 0;
        return kErrorFileNotFound;
    }
    std::int32_t closeKey(Handle) override { return kErrorFileNotFound; }
    std::int32_t getValue(Handle, const char*, const char*, std::uint32_t, std::uint32_t*, void*,
                          std::uint32_t* size) override {
        if (size) *size = 0;
        return kErrorFileNotFound;
    }
};

// No management service: nothing can be created, so nothing is handed out.
class NullWmi final : public WmiApi {
public:
    // kEFail is 0x80004005, which as a signed 32-bit number is -2147467259, so failed() is true
    // for it. A caller that tests each step stops here and never reaches the calls further down.
    HResult coInitializeEx(void*, std::uint32_t) override { return kEFail; }
    HResult coInitializeSecurity(void*, std::int32_t, void*, void*, std::uint32_t, std::uint32_t, void*,
                                 std::uint32_t, void*) override {
        return kEFail;
    }
    HResult coCreateInstance(const Guid&, Handle, std::uint32_t, const Guid&, Handle* object) override {
        // COM callers often release whatever their output handle holds, even after a failure.
        // Setting it to null in this and the following methods keeps a stale value from being
        // taken for an object.
        if (object) *object = kNullHandle;
        return kEFail;
    }
    HResult coSetProxyBlanket(Handle, std::uint32_t, std::uint32_t, const char16_t*, std::uint32_t, std::uint32_t,
                              void*, std::uint32_t) override {
        return kEFail;
    }
    // Nothing to undo, since coInitializeEx never succeeds here.
    void coUninitialize() override {}
    HResult connectServer(Handle, const char16_t*, const char16_t*, const char16_t*, const char16_t*, std::int32_t,
                          const char16_t*, Handle, Handle* services) override {
        if (services) *services = kNullHandle;
        return kEFail;
    }
    HResult getObject(Handle, const char16_t*, std::int32_t, Handle, Handle* object, Handle* callResult) override {
        if (object) *object = kNullHandle;
        if (callResult) *callResult = kNullHandle;
        return kEFail;
    }
    HResult execQuery(Handle, const char16_t*, const char16_t*, std::int32_t, Handle, Handle* enumerator) override {
        if (enumerator) *enumerator = kNullHandle;
        return kEFail;
    }
    HResult execMethod(Handle, const char16_t*, const char16_t*, std::int32_t, Handle, Handle, Handle* outParams,
                       Handle* callResult) override {
        if (outParams) *outParams = kNullHandle;
        if (callResult) *callResult = kNullHandle;
        return kEFail;
    }
    HResult next(Handle, std::int32_t, std::uint32_t, Handle*, std::uint32_t* returned) override {
        // The count is cleared so that no element of the handle array, which is not written, is
        // taken for a returned object. The failing code also ends a loop that tests only failed(),
        // which kWbemSFalse with its value of 1 would not.
        if (returned) *returned = 0;
        return kEFail;
    }
    HResult getMethod(Handle, const char16_t*, std::int32_t, Handle* inSignature, Handle* outSignature) override {
        if (inSignature) *inSignature = kNullHandle;
        if (outSignature) *outSignature = kNullHandle;
        return kEFail;
    }
    HResult spawnInstance(Handle, std::int32_t, Handle* instance) override {
        if (instance) *instance = kNullHandle;
        return kEFail;
    }
    HResult get(Handle, const char16_t*, std::int32_t, Variant*, std::int32_t*, std::int32_t*) override {
        // The variant is not written, so a caller that clears it afterwards must have initialised
        // it before this call.
        return kEFail;
    }
    HResult put(Handle, const char16_t*, std::int32_t, const Variant*, std::int32_t) override { return kEFail; }
    std::uint32_t release(Handle) override { return 0; }
    const char16_t* sysAllocString(const char16_t*) override { return nullptr; }
    void sysFreeString(const char16_t*) override {}
    // Unlike the rest of this area, the two variant calls do their work: callers initialise and
    // clear variants around calls that fail, and need a defined empty value in between.
    void variantInit(Variant* value) override {
        if (value) *value = Variant{};
    }
    // Only resets the structure and frees nothing. That suffices for this area, because
    // sysAllocString and get never hand out a string or array that a variant could own.
    HResult variantClear(Variant* value) override {
        if (value) *value = Variant{};
        return kSOk;
    }
    HResult safeArrayGetLBound(Handle, std::uint32_t, std::int32_t*) override { return kEFail; }
    HResult safeArrayGetUBound(Handle, std::uint32_t, std::int32_t*) override { return kEFail; }
    // The pointer is cleared along with the failure, so a caller that tests the pointer instead of
    // the result also sees that there is no data to read.
    HResult safeArrayAccessData(Handle, void** data) override {
        if (data) *data = nullptr;
        return kEFail;
    }
    HResult safeArrayUnaccessData(Handle) override { return kEFail; }
};

class NullLoader final : public LoaderApi {
public:
    Handle loadLibrary(const char*) override { return kNullHandle; }
    void* getProcAddress(Handle, const char*) override { return nullptr; }
    int freeLibrary(Handle) override { return 0; }
    Handle getModuleHandle(const char*) override { return kNullHandle; }
    Handle loadLibraryEx(const char16_t*, std::uint32_t) override { return kNullHandle; }
    std::uint32_t getModuleFileName(Handle, char16_t*, std::uint32_t) override { return 0; }
    int getModuleHandleEx(std::uint32_t, const void*, Handle* module) override {
        if (module) *module = kNullHandle;
        return 0;
    }
};

// Zero is how both conversions report failure, since a successful one counts at least one
// character. The output buffers are not written, not even with a terminator.
class NullText final : public TextApi {
public:
    int wideCharToMultiByte(std::uint32_t, std::uint32_t, const char16_t*, int, char*, int, const char*,
                            int*) override {
        return 0;
    }
    int multiByteToWideChar(std::uint32_t, std::uint32_t, const char*, int, char16_t*, int) override { return 0; }
};

// A thread of the standard library, joined before the call returns.
class NullThread final : public ThreadApi {
public:
    // The one area that does real work. The join means that the task has finished when 1 is
    // returned, so param may point to the caller's local variables. A 0 means that the thread
    // could not be started and the task did not run. An exception that escapes the task itself is
    // not caught here: it ends the process through std::terminate.
    int runOnThreadAndWait(Task task, void* param) override {
        try {
            std::thread(task, param).join();
            return 1;
        } catch (const std::system_error&) {
            return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
};

}  // namespace

// The first call builds the ten areas and then the System that points to them; later calls return
// the same object. Function-local statics are initialised once even when several threads make the
// first call together.
const System& nullSystem() {
    // Never destroyed: process-wide objects of the library may still call
    // the platform from their destructors at exit.
    static NullDisplay* const display = new NullDisplay;
    static NullDpi* const dpi = new NullDpi;
    static NullGdi* const gdi = new NullGdi;
    static NullColor* const color = new NullColor;
    static NullDeviceSetup* const setup = new NullDeviceSetup;
    static NullRegistry* const registry = new NullRegistry;
    static NullWmi* const wmi = new NullWmi;
    static NullLoader* const loader = new NullLoader;
    static NullText* const text = new NullText;
    static NullThread* const thread = new NullThread;
    static const System null{display, dpi, gdi, color, setup, registry, wmi, loader, text, thread};
    return null;
}

}  // namespace ov::platform
