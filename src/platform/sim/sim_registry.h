// Simulated registry area of the machine: keys under the predefined roots,
// values with their types and bytes, and the size protocols of the real calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

struct SimRegValue {
    std::string name;  // as first written
    std::uint32_t type = platform::kRegNone;
    std::vector<std::uint8_t> bytes;
};

struct SimRegKey {
    Handle root = 0;
    std::string path;                            // as first written, "" for the root itself
    std::map<std::string, SimRegValue> values;   // by lower-cased name
};

class SimRegistry : public platform::RegistryApi {
public:
    explicit SimRegistry(SimCore& core) : core_(core) {}

    std::int32_t openKeyEx(Handle key, const char* subKey, std::uint32_t options, std::uint32_t access,
                           Handle* result) override;
    std::int32_t queryValueEx(Handle key, const char* valueName, std::uint32_t* reserved, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* size) override;
    std::int32_t closeKey(Handle key) override;
    std::int32_t getValue(Handle key, const char* subKey, const char* value, std::uint32_t flags,
                          std::uint32_t* type, void* data, std::uint32_t* size) override;

    // Builder. root is kHkeyLocalMachine or kHkeyCurrentUser; paths and names
    // are case-insensitive, components joined by backslashes. Writing a value
    // creates its key and every parent.
    void createKey(Handle root, const std::string& path);
    void setValue(Handle root, const std::string& path, const std::string& name, std::uint32_t type,
                  std::vector<std::uint8_t> bytes);
    void setDword(Handle root, const std::string& path, const std::string& name, std::uint32_t value);
    // A REG_SZ value: the text and its terminating zero.
    void setString(Handle root, const std::string& path, const std::string& name, const std::string& text);
    void removeValue(Handle root, const std::string& path, const std::string& name);
    // Removes the key and everything below it.
    void removeKey(Handle root, const std::string& path);

    bool hasKey(Handle root, const std::string& path) const;
    // The value, or null.
    const SimRegValue* findValue(Handle root, const std::string& path, const std::string& name) const;
    // Every key, by (root, lower-cased path), for machine files.
    const std::map<std::pair<Handle, std::string>, SimRegKey>& keys() const { return keys_; }

private:
    using KeyId = std::pair<Handle, std::string>;  // root, lower-cased normalised path

    static std::string normalise(const std::string& path);
    static std::string lower(std::string text);
    SimRegKey& ensureKey(Handle root, const std::string& path);
    // The key a handle (a predefined root or an opened key) names, with subKey
    // appended; false when the handle is not valid.
    bool resolve(Handle key, const char* subKey, KeyId& id) const;
    std::string describeKey(Handle key) const;

    SimCore& core_;
    std::map<KeyId, SimRegKey> keys_;
    std::map<Handle, KeyId> openKeys_;
};

}  // namespace ov::sim
