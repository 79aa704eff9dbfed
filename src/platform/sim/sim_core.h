// The heart of the simulated machine: the journal of calls, fault injection
// and the accounting of open handles. Every simulated area records each call
// here and asks whether it is to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/sim/sim_utf.h"
#include "platform/system.h"

namespace ov::sim {

using platform::DevInfoData;
using platform::DevMode;
using platform::DisplayDevice;
using platform::Guid;
using platform::Handle;
using platform::HResult;
using platform::IcmEnumProc;
using platform::OsVersionInfo;
using platform::Variant;

// An index of the elements of a container that tests may change directly,
// by a key of each: find answers in constant time the first element with
// the key, as a scan from the front would. The index is rebuilt when the
// container's size changes; a hit is checked against its element, and a miss
// or a stale hit is answered by the scan, so a changed element is still found
// (only an element given an earlier element's key since the index was built
// is found after that element).
// keyOf(element) gives a pointer to the element's key, or null for none.
template <class Key, class Hash = std::hash<Key>>
class FirstMatchIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    template <class Container, class KeyOf>
    std::size_t find(const Container& elements, const Key& key, KeyOf keyOf) {
        if (indexed_ != elements.size()) {
            positions_.clear();
            for (std::size_t i = 0; i < elements.size(); ++i)
                if (const Key* k = keyOf(elements[i])) positions_.emplace(*k, i);
            indexed_ = elements.size();
        }
        const auto hit = positions_.find(key);
        if (hit != positions_.end()) {
            const Key* k = keyOf(elements[hit->second]);
            if (k && *k == key) return hit->second;
        }
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (const Key* k = keyOf(elements[i]); k && *k == key) return i;
        return npos;
    }

private:
    std::unordered_map<Key, std::size_t, Hash> positions_;
    std::size_t indexed_ = npos;
};

// Kinds of handle the machine accounts for.
namespace kind {
inline constexpr std::string_view dc = "dc";                  // device contexts (GetDC, CreateDCA)
inline constexpr std::string_view key = "key";                // registry keys
inline constexpr std::string_view deviceInfoSet = "devinfo";  // SetupDi device information sets
inline constexpr std::string_view machine = "machine";        // configuration-manager connections
inline constexpr std::string_view com = "com";                // COM references
inline constexpr std::string_view bstr = "bstr";              // automation strings
inline constexpr std::string_view safeArray = "safearray";    // safe arrays owned by variants
inline constexpr std::string_view module = "module";          // loaded modules (one per load)
inline constexpr std::string_view comApartment = "com-init";  // successful CoInitializeEx not yet undone
}  // namespace kind

struct Call {
    std::string name;  // the platform function, e.g. "RegOpenKeyExA"
    std::string args;  // its arguments, as describe() writes them, joined by ", "
};

// Text forms of arguments for the journal.
std::string describe(const char* text);      // the text, or "null"
std::string describe(const char16_t* text);  // the text as UTF-8, or "null"
std::string describe(std::string_view text);
std::string describe(const void* pointer);   // "null" or "ptr"
std::string describeHandle(Handle h);        // "0", or "h:<decimal>"
std::string describe(const Guid& g);         // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case
std::string describe(const Guid* g);         // the same, or "null"
template <typename T>
std::string describeNumber(T value) { return std::to_string(value); }

// Joins described arguments with ", ".
std::string joinArgs(std::initializer_list<std::string> parts);

// The system's comparison of names that ignore case: only a to z fold. A
// null text equals nothing.
template <typename Char>
bool equalsIgnoringCase(const Char* a, std::type_identity_t<std::basic_string_view<Char>> b) {
    if (!a) return false;
    const auto fold = [](Char c) { return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - 32) : c; };
    std::size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return !a[i] && i == b.size();
}

class SimCore {
public:
    // Records a call in the journal; true when the call is to fail.
    bool enter(std::string_view name, std::string args = {});

    std::vector<Call> journal() const;
    std::vector<std::string> callNames() const;
    std::size_t callCount(std::string_view name) const;
    void clearJournal();

    // Fault injection. Names are the platform functions' names.
    void failAlways(std::string name);
    // Fails the n-th call (1-based) of that name counted from now.
    void failNth(std::string name, std::size_t n);
    // Fails the n-th call (1-based) of any name counted from now.
    void failCallNumber(std::size_t n);
    void clearFaults();

    // Handle accounting. Counts are references: a handle opened twice (a
    // module loaded twice) counts twice until closed twice.
    Handle openHandle(std::string_view kind);
    // Opens one more reference to a handle value the caller chose (module
    // handles keep their value across loads).
    void addReference(Handle h, std::string_view kind);
    // Closes one reference of h; false when h is not an open handle of that kind.
    bool closeHandle(Handle h, std::string_view kind);
    bool isOpen(Handle h, std::string_view kind) const;
    std::size_t openCount(std::string_view kind) const;
    std::size_t totalOpen() const;
    // Kind -> number still open, for failure messages.
    std::map<std::string, std::size_t> openHandles() const;

private:
    mutable std::recursive_mutex mutex_;
    std::vector<Call> journal_;
    std::map<std::string, std::size_t, std::less<>> callsByName_;
    std::map<std::string, std::size_t, std::less<>> failAt_;  // name -> absolute call count to fail at
    std::vector<std::string> failAlways_;
    std::size_t totalCalls_ = 0;
    std::size_t failTotalAt_ = 0;
    struct OpenEntry {
        std::string kind;
        std::size_t references;
    };
    std::map<Handle, OpenEntry> open_;
    Handle nextHandle_ = 0x1000;
};

}  // namespace ov::sim
