/*
 * Keeps registry keys and values in memory and answers open, query, get and close calls on them
 * with Win32 error codes. Builder calls and API calls meet in one map, keys_, indexed by a root
 * and a path that normalise and lower have brought into one form, so both sides find the same
 * entry. An opened handle stores only such an index in openKeys_; resolve joins it with an
 * optional subkey on each use, and the caller then looks the key up afresh. An API call goes
 * through core_.enter before anything else, and the result of enter decides whether that call is
 * made to fail.
 */
#include "platform/sim/sim_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ov::sim {

using namespace platform;

namespace {
// The low 16 bits of the flags hold the type restriction; getValue refuses a call that leaves all
// of them clear.
constexpr std::uint32_t kRrfRtAny = 0xFFFF;
// The REG_QWORD bit 0x40 together with the REG_BINARY bit 0x08, so a binary value passes the type
// test as well and is then held to 8 bytes.
constexpr std::uint32_t kRrfRtQword = 0x48;
constexpr std::uint32_t kRrfZeroOnFailure = 0x20000000;

// The lowest nibble comes out first, so digits are inserted at the front. The do-while writes one
// digit even for zero: 0 gives "0x0" and 0x20019 gives "0x20019".
std::string hex(std::uint32_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return "0x" + out;
}

// The RRF_RT_* bit that admits a value type.
std::uint32_t typeMask(std::uint32_t type) {
    // A type outside this list maps to 0, which no flags can match, so getValue answers
    // kErrorUnsupportedType for it.
    switch (type) {
    case 0: return 0x01;   // REG_NONE
    case 1: return 0x02;   // REG_SZ
    case 2: return 0x04;   // REG_EXPAND_SZ
    case 3: return 0x08;   // REG_BINARY
    case 4: return 0x10;   // REG_DWORD
    case 7: return 0x20;   // REG_MULTI_SZ
    case 11: return 0x40;  // REG_QWORD
    default: return 0;
    }
}

// A root counts as open without an entry in openKeys_, so it must be tested before that table is
// consulted.
bool isRoot(Handle h) { return h == kHkeyCurrentUser || h == kHkeyLocalMachine; }

// The value's bytes into the caller's buffer with the real size protocol:
// a null buffer asks for the size, a short one gets ERROR_MORE_DATA.
std::int32_t deliver(const SimRegValue& v, void* data, std::uint32_t* size) {
    const auto needed = static_cast<std::uint32_t>(v.bytes.size());
    // With both pointers null the call still succeeds: the caller learns only that the value
    // exists.
    if (!data) {
        if (size) *size = needed;
        return kErrorSuccess;
    }
    if (!size) return kErrorInvalidParameter;
    // The buffer stays untouched here. A 10-byte value read with *size 4 sets *size to 10, so the
    // caller can retry with enough room.
    if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (needed) std::memcpy(data, v.bytes.data(), needed);
    *size = needed;
    return kErrorSuccess;
}
}  // namespace

std::string SimRegistry::lower(std::string text) {
    // tolower is undefined for negative arguments other than EOF, and a plain char above 0x7F may
    // be negative, hence the cast.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Splits at backslashes and keeps the non-empty components, so leading, trailing and doubled
// separators vanish: "\Software\\Foo\" becomes "Software\Foo". Without this one key could sit in
// keys_ under several spellings. Letter case is kept, because the stored path shows it; lower is
// applied separately for the index.
std::string SimRegistry::normalise(const std::string& path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('\\', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(path, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

// Returns the key at path, creating it when absent. The reference survives later insertions, since
// std::map does not move its elements, but not the removal of the key.
SimRegKey& SimRegistry::ensureKey(Handle root, const std::string& path) {
    const std::string norm = normalise(path);
    // Every parent exists too, so that opening any prefix succeeds.
    std::size_t pos = 0;
    for (;;) {
        const std::size_t next = norm.find('\\', pos);
        // The search resumes after the last separator while the substring starts at 0, so the
        // prefixes grow: "A\B\C" yields "A", then "A\B", then "A\B\C".
        const std::string part = norm.substr(0, next);
        KeyId id{root, lower(part)};
        // A key that exists is left alone and keeps its values and its first spelling.
        if (!keys_.count(id)) keys_.emplace(id, SimRegKey{root, part, {}});
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    // For an empty path the loop has already made this entry, as its single turn used "" as the
    // prefix.
    KeyId rootId{root, ""};
    if (!keys_.count(rootId)) keys_.emplace(rootId, SimRegKey{root, "", {}});
    // The last turn of the loop guarantees this entry, so at cannot throw.
    return keys_.at(KeyId{root, lower(norm)});
}

void SimRegistry::createKey(Handle root, const std::string& path) { ensureKey(root, path); }

void SimRegistry::setValue(Handle root, const std::string& path, const std::string& name, std::uint32_t type,
                           std::vector<std::uint8_t> bytes) {
    auto& key = ensureKey(root, path);
    auto& v = key.values[lower(name)];
    // Overwriting a value under another letter case keeps the first spelling; the type and bytes
    // are replaced.
    if (v.name.empty()) v.name = name;
    v.type = type;
    v.bytes = std::move(bytes);
}

void SimRegistry::setDword(Handle root, const std::string& path, const std::string& name, std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    // Least significant byte first, as Windows stores a REG_DWORD: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    setValue(root, path, name, kRegDword, std::move(bytes));
}

void SimRegistry::setString(Handle root, const std::string& path, const std::string& name,
                            const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The terminator counts towards the size that queries report, so "abc" needs 4 bytes.
    bytes.push_back(0);
    setValue(root, path, name, kRegSz, std::move(bytes));
}

// A missing key or value is ignored. The key itself stays even when its last value goes.
void SimRegistry::removeValue(Handle root, const std::string& path, const std::string& name) {
    auto it = keys_.find(KeyId{root, lower(normalise(path))});
    if (it != keys_.end()) it->second.values.erase(lower(name));
}

// Handles already opened on a removed key stay open; a query through one finds no entry in keys_
// and gets kErrorFileNotFound.
void SimRegistry::removeKey(Handle root, const std::string& path) {
    const std::string id = lower(normalise(path));
    for (auto it = keys_.begin(); it != keys_.end();) {
        // Requiring a backslash after the prefix spares siblings: removing "a\b" takes "a\b\c" but
        // leaves "a\bc".
        const bool below = it->first.first == root &&
                           (it->first.second == id ||
                            (it->first.second.size() > id.size() && it->first.second.compare(0, id.size(), id) == 0 &&
                             it->first.second[id.size()] == '\\'));
        // erase returns the following element; incrementing the erased iterator would be
        // undefined.
        it = below ? keys_.erase(it) : std::next(it);
    }
}

bool SimRegistry::hasKey(Handle root, const std::string& path) const {
    return keys_.count(KeyId{root, lower(normalise(path))}) != 0;
}

// The pointer refers to the stored value: a later setValue on the same name shows through it, and
// removing the value or its key ends its life.
const SimRegValue* SimRegistry::findValue(Handle root, const std::string& path, const std::string& name) const {
    auto it = keys_.find(KeyId{root, lower(normalise(path))});
    if (it == keys_.end()) return nullptr;
    auto v = it->second.values.find(lower(name));
    return v == it->second.values.end() ? nullptr : &v->second;
}

// Success means only that the handle is valid. The key named by id may not exist, so callers still
// look it up in keys_.
bool SimRegistry::resolve(Handle key, const char* subKey, KeyId& id) const {
    if (isRoot(key)) {
        id = KeyId{key, ""};
    } else {
        auto it = openKeys_.find(key);
        // The handle must be known here and still be open as a key in the core.
        if (it == openKeys_.end() || !core_.isOpen(key, kind::key)) return false;
        id = it->second;
    }
    if (subKey && *subKey) {
        const std::string sub = lower(normalise(subKey));
        // A key opened at "Software" with subkey "Foo\Bar" gives "software\foo\bar". A subkey of
        // backslashes alone collapses to nothing and names the key itself.
        if (!sub.empty()) id.second = id.second.empty() ? sub : id.second + "\\" + sub;
    }
    return true;
}

std::string SimRegistry::describeKey(Handle key) const {
    if (key == kHkeyCurrentUser) return "HKEY_CURRENT_USER";
    if (key == kHkeyLocalMachine) return "HKEY_LOCAL_MACHINE";
    return describeHandle(key);
}

// options and access are only reported to the core; they have no influence on the result. Opening
// copies nothing from the key, so later builder changes are visible through the handle.
std::int32_t SimRegistry::openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access,
                                    Handle* result) {
    const bool fail = core_.enter("RegOpenKeyExA", joinArgs({describeKey(key), describe(subKey),
                                                             describeNumber(options), hex(access),
                                                             describe(static_cast<const void*>(result))}));
    // The result is cleared before the remaining tests, so a call that fails after this point
    // leaves a null handle and not a stale one.
    if (!result) return kErrorInvalidParameter;
    *result = kNullHandle;
    if (fail) return kErrorAccessDenied;
    KeyId id;
    if (!resolve(key, subKey, id)) return kErrorInvalidHandle;
    // The roots exist on every machine, even with nothing written below them.
    if (!id.second.empty() && !keys_.count(id)) return kErrorFileNotFound;
    const Handle h = core_.openHandle(kind::key);
    openKeys_[h] = id;
    *result = h;
    return kErrorSuccess;
}

std::int32_t SimRegistry::queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved,
                                       std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    const bool fail = core_.enter(
        "RegQueryValueExA",
        joinArgs({describeKey(key), describe(valueName), describe(static_cast<const void*>(reserved)),
                  describe(static_cast<const void*>(type)), describe(static_cast<const void*>(data)),
                  size ? describeNumber(*size) : std::string("null")}));
    if (fail) return kErrorAccessDenied;
    if (reserved) return kErrorInvalidParameter;
    KeyId id;
    if (!resolve(key, nullptr, id)) return kErrorInvalidHandle;
    auto k = keys_.find(id);
    if (k == keys_.end()) return kErrorFileNotFound;
    // A null name and an empty one both mean the key's default value, stored under "".
    auto v = k->second.values.find(lower(valueName ? valueName : ""));
    if (v == k->second.values.end()) return kErrorFileNotFound;
    if (data && !size) return kErrorInvalidParameter;
    // Written before delivery, so a size query or a buffer that is too short still learns the
    // type.
    if (type) *type = v->second.type;
    return deliver(v->second, data, size);
}

// The table entry goes only after the core has accepted the close; when enter makes the call fail,
// the handle stays usable.
std::int32_t SimRegistry::closeKey(Handle key) {
    const bool fail = core_.enter("RegCloseKey", describeKey(key));
    if (fail) return kErrorInvalidHandle;
    if (isRoot(key)) return kErrorSuccess;
    if (!core_.closeHandle(key, kind::key)) return kErrorInvalidHandle;
    openKeys_.erase(key);
    return kErrorSuccess;
}

std::int32_t SimRegistry::getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags,
                                   std::uint32_t* type, void* data, std::uint32_t* size) {
    const bool fail = core_.enter(
        "RegGetValueA", joinArgs({describeKey(key), describe(subKey), describe(value), hex(flags),
                                  describe(static_cast<const void*>(type)), describe(data),
                                  size ? describeNumber(*size) : std::string("null")}));
    // Taken before deliver can overwrite *size. For a 10-byte value and a 4-byte buffer, deliver
    // sets *size to 10, and zeroing that many bytes would run past the buffer.
    const std::uint32_t capacity = size ? *size : 0;
    auto finish = [&](std::int32_t rc) {
        if (rc != kErrorSuccess && (flags & kRrfZeroOnFailure) && data && capacity)
            std::memset(data, 0, capacity);
        return rc;
    };
    // These argument errors come before the forced failure and bypass finish, so the buffer is not
    // zeroed even when the flag asks for it.
    if ((flags & kRrfRtAny) == 0 || (data && !size)) return kErrorInvalidParameter;
    if (fail) return finish(kErrorAccessDenied);
    KeyId id;
    if (!resolve(key, subKey, id)) return finish(kErrorInvalidHandle);
    auto k = keys_.find(id);
    if (k == keys_.end()) return finish(kErrorFileNotFound);
    auto v = k->second.values.find(lower(value ? value : ""));
    if (v == k->second.values.end()) return finish(kErrorFileNotFound);
    const SimRegValue& found = v->second;
    // The type is reported even when the restriction then rejects it.
    if (type) *type = found.type;
    if (!(flags & typeMask(found.type))) return finish(kErrorUnsupportedType);
    // A REG_BINARY value passes RRF_RT_DWORD / RRF_RT_QWORD only at that size.
    if (found.type == kRegBinary) {
        // The comparison is exact: a restriction that is neither of the two combined masks puts no
        // size condition on binary data.
        const std::uint32_t restrict = flags & kRrfRtAny;
        const std::size_t expect = restrict == kRrfRtDword ? 4 : restrict == kRrfRtQword ? 8 : 0;
        if (expect && found.bytes.size() != expect) return finish(kErrorDatatypeMismatch);
    }
    // A short buffer passes through finish as kErrorMoreData, so the zero-on-failure flag applies
    // to it too.
    return finish(deliver(found, data, size));
}

}  // namespace ov::sim
