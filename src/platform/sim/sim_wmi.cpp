/*
 * Plays the COM, WMI and Automation calls through which a client reads monitors' EDID blocks, from
 * records that a test adds. Handles index objects_, where an entry holds its kind and its position
 * in the data. A client goes from locator to services, takes a monitor's path from an enumerated
 * instance, spawns input parameters from the method's signature, puts BlockId into them, executes
 * the method and gets the block from the output object. Strings and arrays handed out stay in
 * tables until freed. The public calls lock mutex_, the internal helpers expect it held, and
 * breaches of ownership rules collect in misuses_.
 */
#include "platform/sim/sim_wmi.h"

#include <cstring>

namespace ov::sim {

using namespace platform;

namespace {

// Matched without regard to case where a call names the class or the method, unlike property
// names, which get and put compare exactly.
constexpr char16_t kClassName[] = u"WmiMonitorDescriptorMethods";
constexpr char16_t kMethodName[] = u"WmiGetMonitorRawEEdidV1Block";

}  // namespace

// ---- Values and builder -----------------------------------------------------

WmiValue WmiValue::ofText(std::u16string text) {
    WmiValue v;
    v.vt = kVtBstr;
    v.str = std::move(text);
    return v;
}

WmiValue WmiValue::ofByte(std::uint8_t value) {
    WmiValue v;
    v.vt = kVtUi1;
    v.ui1 = value;
    return v;
}

// The lower bound shifts the index range that the safe array calls report; it does not change the
// bytes.
WmiValue WmiValue::ofBytes(std::vector<std::uint8_t> bytes, std::int32_t lowerBound) {
    WmiValue v;
    v.vt = kVtArray | kVtUi1;
    v.array = std::move(bytes);
    v.lowerBound = lowerBound;
    return v;
}

// Sets the tag and leaves the payload at its defaults. For a tag that is not text, byte or array,
// fill hands out the tag with an empty payload.
WmiValue WmiValue::ofType(std::uint16_t vt) {
    WmiValue v;
    v.vt = vt;
    return v;
}

WmiMonitor& SimWmi::addMonitor(const std::u16string& instanceName,
                               const std::vector<std::vector<std::uint8_t>>& blocks) {
    // Built before the lock is taken, so the mutex is held only while the finished monitor is
    // stored.
    WmiMonitor m;
    m.instanceName = WmiValue::ofText(instanceName);
    std::u16string escaped;
    for (char16_t c : instanceName) {
        // Backslashes and quotes are escaped inside the quoted key of the object path: DISPLAY\ABC
        // becomes DISPLAY\\ABC. execMethod finds the monitor by this text, so a client has to pass
        // on the path as it received it.
        if (c == u'\\' || c == u'"') escaped += u'\\';
        escaped += c;
    }
    m.path = WmiValue::ofText(u"\\\\SIMHOST\\ROOT\\WMI:WmiMonitorDescriptorMethods.InstanceName=\"" + escaped + u"\"");
    // The first block gets type 1 and the others 255, so three blocks are typed 1, 255, 255. The
    // position in the list is the BlockId that selects a block.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        m.blocks.push_back({WmiValue::ofByte(i == 0 ? 1 : 255), WmiValue::ofBytes(blocks[i])});
    std::lock_guard lock(mutex_);
    monitors.push_back(std::move(m));
    return monitors.back();
}

WmiMonitor& SimWmi::addMonitor(const std::string& instanceName,
                               const std::vector<std::vector<std::uint8_t>>& blocks) {
    return addMonitor(utf8ToUtf16(instanceName), blocks);
}

// Cuts at 128-byte steps and lets the last block be short: 300 bytes give blocks of 128, 128 and
// 44. Empty input gives no blocks.
std::vector<std::vector<std::uint8_t>> SimWmi::blocksOf(const std::vector<std::uint8_t>& edid) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::size_t i = 0; i < edid.size(); i += 128)
        blocks.emplace_back(edid.begin() + static_cast<std::ptrdiff_t>(i),
                            edid.begin() + static_cast<std::ptrdiff_t>(std::min(edid.size(), i + 128)));
    return blocks;
}

// Returns a copy, so the caller can read it after the lock is gone while other threads add
// entries.
std::vector<std::string> SimWmi::misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

std::size_t SimWmi::textsNotAllocated() const {
    std::lock_guard lock(mutex_);
    return textsNotAllocated_;
}

std::vector<std::thread::id> SimWmi::coInitializeThreads() const {
    std::lock_guard lock(mutex_);
    return initThreads_;
}

// ---- Internals ----------------------------------------------------------------

void SimWmi::misuse(std::string what) { misuses_.push_back(std::move(what)); }

// Opens the core handle and the table entry together; release ends both. Callers hold mutex_.
Handle SimWmi::openObject(Object object) {
    const Handle h = core_.openHandle(kind::com);
    objects_.emplace(h, object);
    return h;
}

// Returns null in two cases but records a misuse only for a handle that is not in the table. A
// held reference of the wrong kind is left to the caller, which answers with its own error code.
SimWmi::Object* SimWmi::find(Handle h, Kind kind, const char* call) {
    auto it = objects_.find(h);
    if (it == objects_.end()) {
        misuse(std::string(call) + " on a reference that is not held: " + describeHandle(h));
        return nullptr;
    }
    return it->second.kind == kind ? &it->second : nullptr;
}

// Returns a zero-terminated copy, owned by strings_ under its own address until freeString. Each
// copy has a core handle, so an unfreed string remains as an open handle.
const char16_t* SimWmi::allocString(const std::u16string& text) {
    auto copy = std::make_unique<char16_t[]>(text.size() + 1);
    std::memcpy(copy.get(), text.data(), text.size() * sizeof(char16_t));
    copy[text.size()] = 0;
    // The address is taken before the move empties copy; moving the unique_ptr does not move the
    // characters, so the address stays good.
    const char16_t* p = copy.get();
    strings_.emplace(p, std::make_pair(core_.openHandle(kind::bstr), std::move(copy)));
    return p;
}

// Looks up the address and not the content: equal text at another address is not found and gives
// false.
bool SimWmi::freeString(const char16_t* text) {
    auto it = strings_.find(text);
    if (it == strings_.end()) return false;
    core_.closeHandle(it->second.first, kind::bstr);
    strings_.erase(it);
    return true;
}

// Counts a text argument that did not come from allocString, such as a plain literal passed where
// a BSTR is expected. The call itself carries on; null is not counted.
void SimWmi::checkText(const char16_t* text) {
    if (text && !strings_.count(text)) ++textsNotAllocated_;
}

// Gives the caller its own copy of a property, to be freed through variantClear. The target must
// have been initialised, since its tag is read first.
HResult SimWmi::fill(const WmiValue& source, Variant* value) {
    // The copy goes ahead all the same. Whatever the value held is overwritten without being
    // freed, so a string or array in it stays allocated.
    if (value->vt != kVtEmpty) misuse("IWbemClassObject::Get into a value that was not cleared");
    value->vt = source.vt;
    value->bVal = 0;
    value->bstrVal = nullptr;
    value->parray = kNullHandle;
    if (source.vt == kVtBstr) {
        // A fresh allocation on each call, so getting the same property twice takes two clears.
        value->bstrVal = allocString(source.str);
    } else if (source.vt == kVtUi1) {
        value->bVal = source.ui1;
    } else if (source.vt & kVtArray) {
        const Handle a = core_.openHandle(kind::safeArray);
        // The bytes are copied, so a client that writes through the data pointer does not alter
        // the monitor.
        arrays_.emplace(a, SafeArray{source.array, source.lowerBound, 0});
        value->parray = a;
    }
    return kSOk;
}

// ---- COM ----------------------------------------------------------------------

HResult SimWmi::coInitializeEx(void* reserved, std::uint32_t coinit) {
    std::lock_guard lock(mutex_);
    // Recorded before the outcome is known, so threads whose call fails are listed too.
    initThreads_.push_back(std::this_thread::get_id());
    if (core_.enter("CoInitializeEx", joinArgs({describe(reserved), describeNumber(coinit)}))) return kEFail;
    // S_FALSE also counts as a success that needs its own CoUninitialize, as COM requires. Other
    // results leave no apartment to close.
    if (coInitResult_ == kSOk || coInitResult_ == kSFalse)
        apartments_.emplace_back(core_.openHandle(kind::comApartment), std::this_thread::get_id());
    return coInitResult_;
}

HResult SimWmi::coInitializeSecurity(void* securityDescriptor, std::int32_t authServiceCount, void* authServices,
                                     void* reserved1, std::uint32_t authnLevel, std::uint32_t impLevel,
                                     void* authList, std::uint32_t capabilities, void* reserved3) {
    std::lock_guard lock(mutex_);
    if (core_.enter("CoInitializeSecurity",
                    joinArgs({describe(securityDescriptor), describeNumber(authServiceCount), describe(authServices),
                              describe(reserved1), describeNumber(authnLevel), describeNumber(impLevel),
                              describe(authList), describeNumber(capabilities), describe(reserved3)})))
        return kEFail;
    // Succeeds once for this object, whichever thread calls. A forced failure returns earlier and
    // leaves the one success available.
    if (securityInitialized_) return kRpcETooLate;
    securityInitialized_ = true;
    return kSOk;
}

HResult SimWmi::coCreateInstance(const Guid& clsid, Handle outer, std::uint32_t context, const Guid& iid,
                                 Handle* object) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("CoCreateInstance", joinArgs({describe(clsid), describeHandle(outer),
                                                                describeNumber(context), describe(iid)}));
    // Tested after enter, so the core sees the call even with a null output pointer. From here on
    // a failing call leaves a null handle.
    if (!object) return kEPointer;
    *object = kNullHandle;
    if (fail) return kEFail;
    // An unknown class and a request for aggregation get the same answer; the interface is checked
    // only after both.
    if (!(clsid == kClsidWbemLocator) || outer != kNullHandle) return kRegdbEClassNotReg;
    if (!(iid == kIidIWbemLocator)) return kENoInterface;
    *object = openObject({Kind::locator});
    return kSOk;
}

HResult SimWmi::coSetProxyBlanket(Handle proxy, std::uint32_t authnService, std::uint32_t authzService,
                                  const char16_t* serverPrincipalName, std::uint32_t authnLevel,
                                  std::uint32_t impLevel, void* authInfo, std::uint32_t capabilities) {
    std::lock_guard lock(mutex_);
    if (core_.enter("CoSetProxyBlanket",
                    joinArgs({describeHandle(proxy), describeNumber(authnService), describeNumber(authzService),
                              describe(serverPrincipalName), describeNumber(authnLevel), describeNumber(impLevel),
                              describe(authInfo), describeNumber(capabilities)})))
        return kEFail;
    // Accepts services references alone. The blanket settings are reported to the core and not
    // stored.
    if (!find(proxy, Kind::services, "CoSetProxyBlanket")) return kEInvalidArg;
    return kSOk;
}

void SimWmi::coUninitialize() {
    std::lock_guard lock(mutex_);
    core_.enter("CoUninitialize");
    // Uninitialising must happen on the thread that initialised, so only this thread's entries are
    // considered, the newest first.
    const auto self = std::this_thread::get_id();
    for (auto it = apartments_.rbegin(); it != apartments_.rend(); ++it) {
        if (it->second == self) {
            core_.closeHandle(it->first, kind::comApartment);
            // base() of a reverse iterator points one element further on, so next(it).base() is
            // the forward iterator to *it. Returning at once matters, because erase invalidates
            // the loop's iterators.
            apartments_.erase(std::next(it).base());
            return;
        }
    }
    misuse("CoUninitialize without a successful CoInitializeEx on this thread");
}

// ---- The service ------------------------------------------------------------------

HResult SimWmi::connectServer(Handle locator, const char16_t* networkResource, const char16_t* user,
                              const char16_t* password, const char16_t* locale, std::int32_t securityFlags,
                              const char16_t* authority, Handle context, Handle* services) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter(
        "IWbemLocator::ConnectServer",
        joinArgs({describeHandle(locator), describe(networkResource), describe(user), describe(password),
                  describe(locale), describeNumber(securityFlags), describe(authority), describeHandle(context)}));
    if (!services) return kEPointer;
    *services = kNullHandle;
    if (fail) return kWbemEFailed;
    if (!find(locator, Kind::locator, "IWbemLocator::ConnectServer")) return kWbemEInvalidParameter;
    // The text arguments are checked for allocation only after the locator has proved valid; apart
    // from the namespace, their content does not affect the result.
    checkText(networkResource);
    checkText(user);
    checkText(password);
    checkText(locale);
    checkText(authority);
    if (!equalsIgnoringCase(networkResource, u"ROOT\\WMI")) return kWbemEInvalidNamespace;
    *services = openObject({Kind::services});
    return kSOk;
}

HResult SimWmi::getObject(Handle services, const char16_t* objectPath, std::int32_t flags, Handle context,
                          Handle* object, Handle* callResult) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IWbemServices::GetObject",
                                  joinArgs({describeHandle(services), describe(objectPath), describeNumber(flags),
                                            describeHandle(context), describe(static_cast<const void*>(callResult))}));
    // Both outputs are optional here and are cleared before any failure can return. callResult is
    // not set to anything else later.
    if (object) *object = kNullHandle;
    if (callResult) *callResult = kNullHandle;
    if (fail) return kWbemEFailed;
    if (!find(services, Kind::services, "IWbemServices::GetObject")) return kWbemEInvalidParameter;
    checkText(objectPath);
    // With the class absent or another path requested the answer is the same, kWbemENotFound.
    if (!classPresent_ || !equalsIgnoringCase(objectPath, kClassName)) return kWbemENotFound;
    if (object) *object = openObject({Kind::classObject});
    return kSOk;
}

HResult SimWmi::execQuery(Handle services, const char16_t* language, const char16_t* query, std::int32_t flags,
                          Handle context, Handle* enumerator) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IWbemServices::ExecQuery",
                                  joinArgs({describeHandle(services), describe(language), describe(query),
                                            describeNumber(flags), describeHandle(context)}));
    if (!enumerator) return kEPointer;
    *enumerator = kNullHandle;
    if (fail) return kWbemEFailed;
    if (!find(services, Kind::services, "IWbemServices::ExecQuery")) return kWbemEInvalidParameter;
    checkText(language);
    checkText(query);
    if (!equalsIgnoringCase(language, u"WQL")) return kWbemEInvalidQueryType;
    // Only this one query text is understood; spacing has to match, case does not.
    if (!equalsIgnoringCase(query, u"SELECT * FROM WmiMonitorDescriptorMethods")) return kWbemEInvalidQuery;
    Object e{Kind::enumerator};
    // An absent class does not fail the query: the cursor starts at the end of the list instead of
    // at 0.
    e.position = classPresent_ ? 0 : monitors.size();
    *enumerator = openObject(e);
    return kSOk;
}

HResult SimWmi::execMethod(Handle services, const char16_t* objectPath, const char16_t* methodName,
                           std::int32_t flags, Handle context, Handle inParams, Handle* outParams,
                           Handle* callResult) {
    std::lock_guard lock(mutex_);
    const Object* in = nullptr;
    {
        // Looked up directly because the block number is needed for the enter call below; find
        // would record a misuse before the call itself had been reported.
        auto it = objects_.find(inParams);
        if (it != objects_.end() && it->second.kind == Kind::inParams) in = &it->second;
    }
    const std::string block = in && in->hasBlockId ? describeNumber(static_cast<int>(in->blockId)) : "unset";
    const bool fail = core_.enter("IWbemServices::ExecMethod",
                                  joinArgs({describeHandle(services), describe(objectPath), describe(methodName),
                                            describeNumber(flags), describeHandle(context),
                                            "BlockId=" + block, describe(static_cast<const void*>(callResult))}));
    if (outParams) *outParams = kNullHandle;
    if (callResult) *callResult = kNullHandle;
    if (fail) return kWbemEFailed;
    if (!find(services, Kind::services, "IWbemServices::ExecMethod")) return kWbemEInvalidParameter;
    // Only a handle that is not held counts as misuse. A held object of another kind leaves in
    // null and ends in kWbemEInvalidParameter further down.
    if (!objects_.count(inParams)) misuse("IWbemServices::ExecMethod with input parameters that are not held");
    checkText(objectPath);
    checkText(methodName);
    if (!equalsIgnoringCase(methodName, kMethodName)) return kWbemEInvalidMethod;
    if (!in || !in->hasBlockId) return kWbemEInvalidParameter;
    // The first monitor with that object path, found through an index.
    const std::size_t i = objectPath ? pathIndex_.find(monitors, std::u16string(objectPath),
                                                       [](const WmiMonitor& m) {
                                                           // A path that a test has given another type offers
                                                           // no text to the index.
                                                           return m.path.vt == kVtBstr ? &m.path.str : nullptr;
                                                       })
                                     : pathIndex_.npos;
    if (i == pathIndex_.npos) return kWbemENotFound;
    // With two blocks, BlockId 0 and 1 are accepted and 2 is refused.
    if (in->blockId >= monitors[i].blocks.size()) return kWbemEInvalidParameter;
    Object out{Kind::outParams};
    // The result stores positions and not the data, so a later get reads the block as it is at
    // that moment.
    out.monitor = i;
    out.block = in->blockId;
    if (outParams) *outParams = openObject(out);
    return kSOk;
}

HResult SimWmi::next(Handle enumerator, std::int32_t timeout, std::uint32_t count, Handle* objects,
                     std::uint32_t* returned) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IEnumWbemClassObject::Next",
                                  joinArgs({describeHandle(enumerator), describeNumber(timeout), describeNumber(count)}));
    if (!objects || !returned) return kEPointer;
    *returned = 0;
    // Clears the slots asked for, so those left unfilled hold null handles. The array must have
    // room for count entries.
    for (std::uint32_t i = 0; i < count; ++i) objects[i] = kNullHandle;
    if (fail) return kWbemEFailed;
    // e stays in use while openObject adds entries in the loop, so objects_ must be a container
    // that keeps element addresses on insertion.
    Object* e = find(enumerator, Kind::enumerator, "IEnumWbemClassObject::Next");
    if (!e) return kWbemEInvalidParameter;
    // Three monitors read with count 2 give two instances and kSOk, then one instance and
    // kWbemSFalse. The cursor lives in the enumerator, so each enumerator advances on its own.
    while (*returned < count && e->position < monitors.size()) {
        Object inst{Kind::instance};
        inst.monitor = e->position++;
        objects[(*returned)++] = openObject(inst);
    }
    return *returned == count ? kSOk : kWbemSFalse;
}

HResult SimWmi::getMethod(Handle object, const char16_t* name, std::int32_t flags, Handle* inSignature,
                          Handle* outSignature) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IWbemClassObject::GetMethod",
                                  joinArgs({describeHandle(object), describe(name), describeNumber(flags),
                                            describe(static_cast<const void*>(inSignature)),
                                            describe(static_cast<const void*>(outSignature))}));
    if (inSignature) *inSignature = kNullHandle;
    if (outSignature) *outSignature = kNullHandle;
    if (fail) return kWbemEFailed;
    if (!find(object, Kind::classObject, "IWbemClassObject::GetMethod")) return kWbemEInvalidParameter;
    checkText(name);
    if (!equalsIgnoringCase(name, kMethodName)) return kWbemENotFound;
    // A signature is opened only for an output the caller supplied, and each one needs its own
    // release.
    if (inSignature) *inSignature = openObject({Kind::inSignature});
    if (outSignature) *outSignature = openObject({Kind::outSignature});
    return kSOk;
}

HResult SimWmi::spawnInstance(Handle object, std::int32_t flags, Handle* instance) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IWbemClassObject::SpawnInstance",
                                  joinArgs({describeHandle(object), describeNumber(flags)}));
    if (!instance) return kEPointer;
    *instance = kNullHandle;
    if (fail) return kWbemEFailed;
    // Only the input signature can be spawned; the class object itself is refused. The new
    // parameters start without a BlockId, and execMethod rejects them until put has set one.
    if (!find(object, Kind::inSignature, "IWbemClassObject::SpawnInstance")) return kWbemEInvalidParameter;
    *instance = openObject({Kind::inParams});
    return kSOk;
}

HResult SimWmi::get(Handle object, const char16_t* name, std::int32_t flags, Variant* value, std::int32_t* type,
                    std::int32_t* flavor) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("IWbemClassObject::Get",
                                  joinArgs({describeHandle(object), describe(name), describeNumber(flags),
                                            describe(static_cast<const void*>(type)),
                                            describe(static_cast<const void*>(flavor))}));
    if (fail) return kWbemEFailed;
    // Two kinds of object have properties, so the lookup is done here and not through find, which
    // accepts a single kind.
    auto it = objects_.find(object);
    if (it == objects_.end()) {
        misuse("IWbemClassObject::Get on a reference that is not held: " + describeHandle(object));
        return kWbemEInvalidParameter;
    }
    if (!value || !name) return kWbemEInvalidParameter;
    const Object& o = it->second;
    const std::u16string_view n(name);
    // The stored position is checked again on each read, because it refers into a list and does
    // not hold the monitor itself.
    if (o.kind == Kind::instance && o.monitor < monitors.size()) {
        const WmiMonitor& m = monitors[o.monitor];
        if (n == u"__PATH") return fill(m.path, value);
        if (n == u"InstanceName") return fill(m.instanceName, value);
    } else if (o.kind == Kind::outParams && o.monitor < monitors.size() &&
               o.block < monitors[o.monitor].blocks.size()) {
        const WmiBlock& b = monitors[o.monitor].blocks[o.block];
        if (n == u"BlockType") return fill(b.type, value);
        if (n == u"BlockContent") return fill(b.content, value);
    }
    // Reached for an unknown property, for an object kind without readable properties and for a
    // position out of range. type and flavor are not written on any path.
    return kWbemENotFound;
}

HResult SimWmi::put(Handle object, const char16_t* name, std::int32_t flags, const Variant* value,
                    std::int32_t type) {
    std::lock_guard lock(mutex_);
    std::string shown = "null";
    if (value) {
        shown = "vt=" + describeNumber(value->vt);
        // bVal is meaningful only under the byte tag, so other types show their tag alone.
        if (value->vt == kVtUi1) shown += " " + describeNumber(static_cast<int>(value->bVal));
    }
    const bool fail = core_.enter("IWbemClassObject::Put", joinArgs({describeHandle(object), describe(name),
                                                                     describeNumber(flags), shown,
                                                                     describeNumber(type)}));
    if (fail) return kWbemEFailed;
    Object* o = find(object, Kind::inParams, "IWbemClassObject::Put");
    if (!o) return kWbemEInvalidParameter;
    // The property name is judged before the value, so a wrong name with a wrong type gives
    // kWbemENotFound.
    if (!name || std::u16string_view(name) != u"BlockId") return kWbemENotFound;
    // The value has to be tagged as an unsigned byte; a number under another integer tag is not
    // converted.
    if (!value || value->vt != kVtUi1) return kWbemETypeMismatch;
    // Putting again replaces the number, so one parameter object can serve several execMethod
    // calls.
    o->hasBlockId = true;
    o->blockId = value->bVal;
    return kSOk;
}

// A handle stands for exactly one reference: the first release drops the object and answers 0, and
// a second one is a misuse. The result of enter is ignored, so release cannot be made to fail.
std::uint32_t SimWmi::release(Handle object) {
    std::lock_guard lock(mutex_);
    core_.enter("IUnknown::Release", describeHandle(object));
    auto it = objects_.find(object);
    if (it == objects_.end()) {
        misuse("IUnknown::Release of a reference that is not held: " + describeHandle(object));
        return 0;
    }
    objects_.erase(it);
    core_.closeHandle(object, kind::com);
    return 0;
}

// ---- Automation -----------------------------------------------------------------

const char16_t* SimWmi::sysAllocString(const char16_t* text) {
    std::lock_guard lock(mutex_);
    // A forced failure looks like exhausted memory to the caller. A null text also gives null,
    // without an allocation.
    if (core_.enter("SysAllocString", describe(text))) return nullptr;
    if (!text) return nullptr;
    return allocString(text);
}

void SimWmi::sysFreeString(const char16_t* text) {
    std::lock_guard lock(mutex_);
    core_.enter("SysFreeString", describe(text));
    // Freeing null does nothing, as in Windows. Freeing twice is caught because the first call
    // removed the address from strings_.
    if (text && !freeString(text)) misuse("SysFreeString of a string that is not allocated");
}

// Does not look at the old contents, which may be uninitialised memory; nothing they refer to is
// freed.
void SimWmi::variantInit(Variant* value) {
    std::lock_guard lock(mutex_);
    core_.enter("VariantInit");
    if (!value) return;
    value->vt = kVtEmpty;
    value->bVal = 0;
    value->bstrVal = nullptr;
    value->parray = kNullHandle;
}

// Frees what the value owns and leaves it empty, so clearing it a second time is harmless.
// Returning early on a failure or a lock keeps the tag and the payload in place.
HResult SimWmi::variantClear(Variant* value) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("VariantClear", value ? "vt=" + describeNumber(value->vt) : "null");
    if (!value) return kEInvalidArg;
    if (fail) return kEFail;  // the value keeps what it owns
    if (value->vt == kVtBstr) {
        if (value->bstrVal && !freeString(value->bstrVal)) misuse("VariantClear of a string that is not allocated");
    } else if (value->vt & kVtArray) {
        auto it = arrays_.find(value->parray);
        if (it == arrays_.end()) {
            // A null array handle under an array tag is accepted and simply reset; only a handle
            // that names no live array is a misuse.
            if (value->parray) misuse("VariantClear of a safe array that does not exist");
        } else if (it->second.locks > 0) {
            // The value still owns the array, so the caller can unlock it and clear again.
            return kDispEArrayIsLocked;
        } else {
            core_.closeHandle(value->parray, kind::safeArray);
            arrays_.erase(it);
        }
    }
    value->vt = kVtEmpty;
    value->bVal = 0;
    value->bstrVal = nullptr;
    value->parray = kNullHandle;
    return kSOk;
}

HResult SimWmi::safeArrayGetLBound(Handle array, std::uint32_t dimension, std::int32_t* bound) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SafeArrayGetLBound", joinArgs({describeHandle(array), describeNumber(dimension)}));
    if (fail) return kEFail;
    auto it = arrays_.find(array);
    if (it == arrays_.end() || !bound) return kEInvalidArg;
    // Dimensions count from 1, and these arrays have a single one.
    if (dimension != 1) return kDispEBadIndex;
    *bound = it->second.lowerBound;
    return kSOk;
}

// The upper bound is inclusive: 128 bytes give 127 with lower bound 0 and 128 with lower bound 1.
// An empty array gives one less than its lower bound, so upper - lower + 1 is the length in each
// case.
HResult SimWmi::safeArrayGetUBound(Handle array, std::uint32_t dimension, std::int32_t* bound) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SafeArrayGetUBound", joinArgs({describeHandle(array), describeNumber(dimension)}));
    if (fail) return kEFail;
    auto it = arrays_.find(array);
    if (it == arrays_.end() || !bound) return kEInvalidArg;
    if (dimension != 1) return kDispEBadIndex;
    *bound = it->second.lowerBound + static_cast<std::int32_t>(it->second.bytes.size()) - 1;
    return kSOk;
}

HResult SimWmi::safeArrayAccessData(Handle array, void** data) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SafeArrayAccessData", describeHandle(array));
    if (fail) return kEFail;
    auto it = arrays_.find(array);
    if (it == arrays_.end() || !data) return kEInvalidArg;
    // Locks nest and are counted. While the count is above zero variantClear refuses to free the
    // array, which keeps the data pointer valid.
    ++it->second.locks;
    *data = it->second.bytes.data();
    return kSOk;
}

HResult SimWmi::safeArrayUnaccessData(Handle array) {
    std::lock_guard lock(mutex_);
    const bool fail = core_.enter("SafeArrayUnaccessData", describeHandle(array));
    if (fail) return kEFail;
    auto it = arrays_.find(array);
    if (it == arrays_.end()) return kEInvalidArg;
    // Stopping here keeps the count from going below zero, where a later lock would no longer
    // protect the array from being cleared.
    if (it->second.locks == 0) {
        misuse("SafeArrayUnaccessData without SafeArrayAccessData");
        return kEInvalidArg;
    }
    --it->second.locks;
    return kSOk;
}

}  // namespace ov::sim
