// Win32 COM and management-service area: ole32, oleaut32 and the WMI
// interfaces. A COM reference is the interface pointer's value; automation
// strings are the BSTRs themselves; a value keeps its VARIANT in `native`.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>

#include <cstring>
#include <vector>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

// nativeOf treats the bytes of `native` as a VARIANT in place, so oleaut32 writes straight into
// the caller's value; a larger VARIANT would overrun it.
static_assert(sizeof(VARIANT) <= sizeof(Variant::native), "a VARIANT fits the portable value");
static_assert(alignof(VARIANT) <= alignof(Variant), "the portable value is aligned for a VARIANT");
// toGuid copies sizeof(GUID) bytes from one type to the other, which needs equal sizes.
static_assert(sizeof(GUID) == sizeof(Guid), "GUIDs have the platform's layout");
static_assert(sizeof(OLECHAR) == sizeof(char16_t), "OLE texts are UTF-16");

// A handle carries the pointer's value and no type, so T must be the interface or structure the
// handle was made from. No reference is added, and the caller's count stays as it was.
template <typename T>
T* as(Handle h) { return reinterpret_cast<T*>(h); }

template <typename T>
Handle toHandle(T* p) { return reinterpret_cast<Handle>(p); }

// A byte copy avoids reading a Guid through an unrelated type.
GUID toGuid(const Guid& g) {
    GUID out;
    std::memcpy(&out, &g, sizeof out);
    return out;
}

// Only the pointer's type changes: nothing is allocated, so there is nothing to free afterwards.
BSTR toBstr(const char16_t* text) { return reinterpret_cast<BSTR>(const_cast<char16_t*>(text)); }
LPCWSTR toWide(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

VARIANT* nativeOf(Variant* value) { return reinterpret_cast<VARIANT*>(value->native); }

// The portable members from the VARIANT, which keeps ownership.
void reflect(Variant* value) {
    const VARIANT* v = nativeOf(value);
    value->vt = V_VT(v);
    // A member that does not fit the current type is reset, so nothing from an earlier type
    // survives in a reused value.
    value->bVal = value->vt == VT_UI1 ? V_UI1(v) : 0;
    // This is the VARIANT's own string, not a copy; it is valid only until the value is cleared or
    // overwritten.
    value->bstrVal = value->vt == VT_BSTR ? reinterpret_cast<const char16_t*>(V_BSTR(v)) : nullptr;
    // VT_ARRAY is a flag added to the element type: a byte array is 0x2011 and gives its SAFEARRAY
    // here. With VT_BYREF also set (0x6011) the union holds a pointer to the array pointer
    // instead, so the handle stays null.
    value->parray = (value->vt & VT_ARRAY) && !(value->vt & VT_BYREF) ? toHandle(V_ARRAY(v)) : kNullHandle;
}

// Stateless forwarding to COM: HRESULTs go back unchanged, and the one code made here is put's
// E_INVALIDARG. Results are received in native locals that start null and are copied out after the
// call whether or not it succeeded, so a caller sees a null handle rather than an old one when
// nothing was made. Handles received this way are references the caller must give back through
// release.
class Win32Wmi final : public WmiApi {
public:
    // S_FALSE, for a thread that is already initialised, is a success too and needs its own
    // coUninitialize.
    HResult coInitializeEx(void* reserved, std::uint32_t coinit) override { return ::CoInitializeEx(reserved, coinit); }

    HResult coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices,
                                 void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel, void* authList,
                                 std::uint32_t capabilities, void* reserved3) override {
        return ::CoInitializeSecurity(static_cast<PSECURITY_DESCRIPTOR>(securityDescriptor), authServiceCount,
                                      static_cast<SOLE_AUTHENTICATION_SERVICE*>(authServices), reserved1, authnLevel,
                                      impLevel, authList, capabilities, reserved3);
    }

    HResult coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid,
                             Handle* object) override {
        const GUID c = toGuid(clsid);
        const GUID i = toGuid(iid);
        void* created = nullptr;
        const HRESULT hr = ::CoCreateInstance(c, as<IUnknown>(outer), context, i, &created);
        // Stored on failure as well, when `created` is null.
        if (object) *object = toHandle(created);
        return hr;
    }

    HResult coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService,
                              const char16_t* serverPrincipalName, std::uint32_t authnLevel, std::uint32_t impLevel,
                              void* authInfo, std::uint32_t capabilities) override {
        return ::CoSetProxyBlanket(as<IUnknown>(proxy), authnService, authzService,
                                   reinterpret_cast<OLECHAR*>(const_cast<char16_t*>(serverPrincipalName)), authnLevel,
                                   impLevel, authInfo, capabilities);
    }

    void coUninitialize() override { ::CoUninitialize(); }

    HResult connectServer(Handle locator, const char16_t* networkResource, const char16_t* user,
                          const char16_t* password, const char16_t* locale, std::int32_t securityFlags,
                          const char16_t* authority, Handle context, Handle* services) override {
        IWbemServices* made = nullptr;
        // An absent `services` is passed on as null, which leaves it to WMI to refuse the call
        // instead of making a connection nobody could release.
        const HRESULT hr = as<IWbemLocator>(locator)->ConnectServer(
            toBstr(networkResource), toBstr(user), toBstr(password), toBstr(locale), securityFlags, toBstr(authority),
            as<IWbemContext>(context), services ? &made : nullptr);
        if (services) *services = toHandle(made);
        return hr;
    }

    HResult getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context,
                      Handle* object, Handle* callResult) override {
        IWbemClassObject* got = nullptr;
        IWbemCallResult* result = nullptr;
        // A caller passes `object` for a synchronous call or `callResult` for a semisynchronous
        // one; the one left out reaches WMI as null.
        const HRESULT hr = as<IWbemServices>(services)->GetObject(toBstr(objectPath), flags, as<IWbemContext>(context),
                                                                  object ? &got : nullptr,
                                                                  callResult ? &result : nullptr);
        if (object) *object = toHandle(got);
        if (callResult) *callResult = toHandle(result);
        return hr;
    }

    HResult execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags,
                      Handle context, Handle* enumerator) override {
        IEnumWbemClassObject* made = nullptr;
        const HRESULT hr = as<IWbemServices>(services)->ExecQuery(toBstr(language), toBstr(query), flags,
                                                                  as<IWbemContext>(context),
                                                                  enumerator ? &made : nullptr);
        if (enumerator) *enumerator = toHandle(made);
        return hr;
    }

    HResult execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName, std::int32_t flags,
                       Handle context, Handle inParams, Handle* outParams, Handle* callResult) override {
        IWbemClassObject* out = nullptr;
        IWbemCallResult* result = nullptr;
        // The in-parameters are only lent to the call: the caller still owns `inParams` and
        // releases it afterwards.
        const HRESULT hr = as<IWbemServices>(services)->ExecMethod(
            toBstr(objectPath), toBstr(methodName), flags, as<IWbemContext>(context), as<IWbemClassObject>(inParams),
            outParams ? &out : nullptr, callResult ? &result : nullptr);
        if (outParams) *outParams = toHandle(out);
        if (callResult) *callResult = toHandle(result);
        return hr;
    }

    HResult next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects,
                 std::uint32_t* returned) override {
        // Handles are not interface pointers, so the batch lands in a temporary array first. Its
        // slots start null: if 5 objects are asked for and 2 are left, `n` is 2 and objects[2] to
        // objects[4] become null handles.
        std::vector<IWbemClassObject*> got(count, nullptr);
        ULONG n = 0;
        const HRESULT hr = as<IEnumWbemClassObject>(enumerator)->Next(timeout, count, got.data(), &n);
        // The whole of `count` is written, not just the returned part, so `objects` must have room
        // for `count` entries.
        if (objects)
            for (std::uint32_t i = 0; i < count; ++i) objects[i] = toHandle(got[i]);
        if (returned) *returned = n;
        return hr;
    }

    HResult getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature,
                      Handle* outSignature) override {
        IWbemClassObject* in = nullptr;
        IWbemClassObject* out = nullptr;
        // A method without in or out parameters has no signature object on that side, and its
        // handle is then null although the call succeeded.
        const HRESULT hr = as<IWbemClassObject>(object)->GetMethod(toWide(name), flags, inSignature ? &in : nullptr,
                                                                   outSignature ? &out : nullptr);
        if (inSignature) *inSignature = toHandle(in);
        if (outSignature) *outSignature = toHandle(out);
        return hr;
    }

    HResult spawnInstance(Handle object, std::int32_t flags, Handle* instance) override {
        IWbemClassObject* made = nullptr;
        const HRESULT hr = as<IWbemClassObject>(object)->SpawnInstance(flags, instance ? &made : nullptr);
        if (instance) *instance = toHandle(made);
        return hr;
    }

    HResult get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type,
                std::int32_t* flavor) override {
        // CIMTYPE and LONG are `long`, a different type from std::int32_t although the size is the
        // same, so the results pass through locals.
        CIMTYPE t = 0;
        LONG f = 0;
        const HRESULT hr = as<IWbemClassObject>(object)->Get(toWide(name), flags, value ? nativeOf(value) : nullptr,
                                                             type ? &t : nullptr, flavor ? &f : nullptr);
        // Runs after a failed call too, and then reads whatever the VARIANT already held; the
        // value must therefore have been through variantInit before. What Get stored belongs to
        // the caller, who frees it with variantClear.
        if (value) reflect(value);
        if (type) *type = t;
        if (flavor) *flavor = f;
        return hr;
    }

    HResult put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value,
                std::int32_t type) override {
        // The value stays the caller's: the VARIANT only borrows a text.
        VARIANT v;
        ::VariantInit(&v);
        // The VARIANT is built from the portable members, not from `native`, so a caller can fill
        // in `vt` and `bVal` or `bstrVal` by hand. A null value is passed on as a null pointer.
        if (value) {
            switch (value->vt) {
            case VT_EMPTY:
            case VT_NULL:
                break;
            case VT_UI1:
                V_UI1(&v) = value->bVal;
                break;
            case VT_BSTR:
                V_BSTR(&v) = toBstr(value->bstrVal);
                break;
            default:
                // Other types, arrays among them, are refused before WMI is called; `v` owns
                // nothing yet, so there is nothing to undo.
                return E_INVALIDARG;
            }
            // After VariantInit the type is VT_EMPTY, so it has to be set for the payload to
            // count. `v` must not be cleared on the way out: VariantClear would free the caller's
            // string.
            V_VT(&v) = value->vt;
        }
        return as<IWbemClassObject>(object)->Put(toWide(name), flags, value ? &v : nullptr, type);
    }

    // Gives the count that is left; the handle must not be used again once the caller's own
    // reference is gone.
    std::uint32_t release(Handle object) override { return as<IUnknown>(object)->Release(); }

    // Makes a length-prefixed copy that the caller frees with sysFreeString. A null text gives
    // null, and so does a lack of memory.
    const char16_t* sysAllocString(const char16_t* text) override {
        return reinterpret_cast<const char16_t*>(::SysAllocString(toWide(text)));
    }

    // For texts from sysAllocString; null is ignored. A `bstrVal` filled in by reflect is freed by
    // variantClear instead, and freeing it here as well would free it twice.
    void sysFreeString(const char16_t* text) override { ::SysFreeString(toBstr(text)); }

    // Sets the type to empty without freeing anything, so on a value that still owns a string or
    // an array it would leak them.
    void variantInit(Variant* value) override {
        ::VariantInit(nativeOf(value));
        reflect(value);
    }

    HResult variantClear(Variant* value) override {
        const HRESULT hr = ::VariantClear(nativeOf(value));
        // After a successful clear the type is VT_EMPTY, so this drops `bstrVal` and `parray`,
        // which would otherwise point at freed memory. If the clear failed, they show what the
        // VARIANT still holds.
        reflect(value);
        return hr;
    }

    // Dimensions count from 1. Both bounds are inclusive, so a lower bound of 0 and an upper bound
    // of 127 mean 128 elements.
    HResult safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        LONG b = 0;
        const HRESULT hr = ::SafeArrayGetLBound(as<SAFEARRAY>(array), dimension, &b);
        if (bound) *bound = b;
        return hr;
    }

    HResult safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) override {
        LONG b = 0;
        const HRESULT hr = ::SafeArrayGetUBound(as<SAFEARRAY>(array), dimension, &b);
        if (bound) *bound = b;
        return hr;
    }

    // Locks the array and gives a pointer to its elements; the pointer is good until the matching
    // safeArrayUnaccessData, and the array cannot be destroyed while it is locked.
    HResult safeArrayAccessData(Handle array, void** data) override {
        return ::SafeArrayAccessData(as<SAFEARRAY>(array), data);
    }

    HResult safeArrayUnaccessData(Handle array) override { return ::SafeArrayUnaccessData(as<SAFEARRAY>(array)); }
};

}  // namespace

WmiApi& wmi() {
    static Win32Wmi instance;
    return instance;
}

}  // namespace ov::win32
