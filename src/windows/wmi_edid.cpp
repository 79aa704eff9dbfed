// EDIDs from the management service: every instance of
// "WmiMonitorDescriptorMethods" is asked for its blocks one at a time.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "windows/edid_sources.h"
#include "support/scoped_handle.h"
#include "support/text.h"

namespace {

using namespace ov::platform;

constexpr char16_t kClassName[] = u"WmiMonitorDescriptorMethods";
constexpr char16_t kMethodName[] = u"WmiGetMonitorRawEEdidV1Block";
constexpr unsigned kMaxBlocks = 256;  // BlockId is a byte

// A text handed to the service, as an automation string.
class Bstr {
public:
    Bstr(WmiApi& api, const char16_t* text) : api_(api), text_(api.sysAllocString(text)) {
        if (!text_) throw std::bad_alloc();
    }
    ~Bstr() { api_.sysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    const char16_t* get() const { return text_; }

private:
    WmiApi& api_;
    const char16_t* text_;
};

// A value read from the service: initialised before the read, cleared after use.
class Value {
public:
    explicit Value(WmiApi& api) : api_(api) { api_.variantInit(&value_); }
    ~Value() { api_.variantClear(&value_); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    Variant* get() { return &value_; }
    const Variant& operator*() const { return value_; }

private:
    WmiApi& api_;
    Variant value_{};
};

// COM for this thread, undone only when it was done.
class Apartment {
public:
    explicit Apartment(WmiApi& api) : api_(api) {
        initialised_ = !failed(api_.coInitializeEx(nullptr, kCoinitMultithreaded));
    }
    ~Apartment() {
        if (initialised_) api_.coUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    WmiApi& api_;
    bool initialised_ = false;
};

// The services of "ROOT\WMI" and the locator that made them.
class WmiConnection {
public:
    explicit WmiConnection(WmiApi& api) : locator_(api), services_(api) {}
    ~WmiConnection() {
        services_.reset();
        locator_.reset();
    }
    WmiConnection(const WmiConnection&) = delete;
    WmiConnection& operator=(const WmiConnection&) = delete;

    bool connect(WmiApi& api) {
        const HResult security = api.coInitializeSecurity(nullptr, -1, nullptr, nullptr, kRpcCAuthnLevelDefault,
                                                          kRpcCImpLevelImpersonate, nullptr, kEoacNone, nullptr);
        // A process that set its security before is fine as it is.
        if (failed(security) && security != kRpcETooLate) return false;
        if (failed(api.coCreateInstance(kClsidWbemLocator, kNullHandle, kClsctxInprocServer, kIidIWbemLocator,
                                        locator_.out())))
            return false;
        {
            Bstr resource(api, u"ROOT\\WMI");
            if (failed(api.connectServer(locator_.get(), resource.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                         kNullHandle, services_.out())))
                return false;
        }
        return !failed(api.coSetProxyBlanket(services_.get(), kRpcCAuthnWinnt, kRpcCAuthzNone, nullptr,
                                             kRpcCAuthnLevelCall, kRpcCImpLevelImpersonate, nullptr, kEoacNone));
    }

    Handle services() const { return services_.get(); }

private:
    ov::ComReference locator_;
    ov::ComReference services_;
};

// Reads a property; false on a failed read.
bool getProperty(WmiApi& api, Handle object, const char16_t* name, Value& value) {
    Bstr text(api, name);
    return !failed(api.get(object, text.get(), 0, value.get(), nullptr, nullptr));
}

// Reads a text property; false on a failed read or a value that is not text.
bool getText(WmiApi& api, Handle object, const char16_t* name, std::string& text) {
    Value value(api);
    if (!getProperty(api, object, name, value) || (*value).vt != kVtBstr) return false;
    text = ov::wideToUtf8((*value).bstrVal);
    return true;
}

// Appends the elements of a one-dimensional byte array; false when the array
// cannot be read.
bool appendBytes(WmiApi& api, Handle array, Bytes& out) {
    if (array == kNullHandle) return false;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    if (failed(api.safeArrayGetLBound(array, 1, &lower)) || failed(api.safeArrayGetUBound(array, 1, &upper)))
        return false;
    if (upper < lower) return true;
    const auto count = static_cast<std::size_t>(static_cast<std::int64_t>(upper) - lower + 1);
    void* data = nullptr;
    if (failed(api.safeArrayAccessData(array, &data))) return false;
    // A locked array cannot be cleared, so the lock goes whatever happens here.
    struct Unaccess {
        WmiApi& api;
        Handle array;
        ~Unaccess() { api.safeArrayUnaccessData(array); }
    } unaccess{api, array};
    if (!data) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count);
    return true;
}

// The joined blocks of one instance; false on an error of the service.
bool readBlocks(WmiApi& api, Handle services, Handle inParams, const std::string& path, Bytes& joined) {
    const ov::WideString widePath = ov::utf8ToWide(path.c_str());
    for (unsigned k = 0; k < kMaxBlocks; ++k) {
        {
            Variant id{};
            api.variantInit(&id);
            id.vt = kVtUi1;
            id.bVal = static_cast<std::uint8_t>(k);
            Bstr name(api, u"BlockId");
            if (failed(api.put(inParams, name.get(), 0, &id, 0))) return false;
        }
        ov::ComReference outParams(api);
        HResult hr;
        {
            Bstr objectPath(api, widePath.c_str());
            Bstr method(api, kMethodName);
            hr = api.execMethod(services, objectPath.get(), method.get(), 0, kNullHandle, inParams,
                                outParams.out(), nullptr);
        }
        if (failed(hr)) break;  // no block of that number: the instance's blocks end

        std::uint8_t type = 0;
        {
            Value value(api);
            if (!getProperty(api, outParams.get(), u"BlockType", value) || (*value).vt != kVtUi1) return false;
            type = (*value).bVal;
        }
        if (type != 1 && type != 255) continue;
        Value content(api);
        if (!getProperty(api, outParams.get(), u"BlockContent", content) ||
            (*content).vt != (kVtArray | kVtUi1))
            return false;
        if (!appendBytes(api, (*content).parray, joined)) return false;
    }
    return true;
}

bool run(WmiApi& api, EdidMap& map) {
    Apartment apartment(api);
    WmiConnection connection(api);
    if (!connection.connect(api)) return false;
    const Handle services = connection.services();

    ov::ComReference classObject(api);
    ov::ComReference inSignature(api);
    ov::ComReference inParams(api);
    ov::ComReference enumerator(api);
    {
        Bstr name(api, kClassName);
        if (failed(api.getObject(services, name.get(), 0, kNullHandle, classObject.out(), nullptr))) return false;
    }
    {
        Bstr name(api, kMethodName);
        if (failed(api.getMethod(classObject.get(), name.get(), 0, inSignature.out(), nullptr))) return false;
    }
    if (failed(api.spawnInstance(inSignature.get(), 0, inParams.out()))) return false;
    {
        Bstr language(api, u"WQL");
        Bstr query(api, u"SELECT * FROM WmiMonitorDescriptorMethods");
        if (failed(api.execQuery(services, language.get(), query.get(), kWbemFlagForwardOnlyReturnImmediately,
                                 kNullHandle, enumerator.out())))
            return false;
    }

    for (;;) {
        ov::ComReference instance(api);
        std::uint32_t returned = 0;
        const HResult hr = api.next(enumerator.get(), kWbemInfinite, 1, instance.out(), &returned);
        if (failed(hr) || returned != 1) break;

        std::string path;
        std::string name;
        if (!getText(api, instance.get(), u"__PATH", path)) return false;
        if (!getText(api, instance.get(), u"InstanceName", name)) return false;

        Bytes joined;
        if (!readBlocks(api, services, inParams.get(), path, joined)) return false;
        std::unique_ptr<OvEdid> edid(parseEdid(joined));
        if (edid) map[name] = std::move(edid);
    }
    return true;
}

}  // namespace

bool readWmiEdids(EdidMap* map) {
    if (!map) return false;
    try {
        return run(*ov::platform::system().wmi, *map);
    } catch (...) {
        // Memory ran out somewhere in the run; every reference is released by now.
        return false;
    }
}
