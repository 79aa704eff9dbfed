// Run-time loaded modules: the library never links against optional system
// libraries, it loads them when first needed.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"

class OvDynamicLibrary {
public:
    OvDynamicLibrary() = default;
    virtual ~OvDynamicLibrary();
    OvDynamicLibrary(const OvDynamicLibrary&) = delete;
    OvDynamicLibrary& operator=(const OvDynamicLibrary&) = delete;

    // Loads the module from the trusted folders, then from each search directory.
    virtual bool load(const std::string& name);
    virtual void unload();

    std::vector<std::string> searchDirectories;  // tried after the trusted folders; empty in this library
    ov::platform::Handle module = ov::platform::kNullHandle;
    bool ready = false;
    bool loaded = false;
};

class OvDllShcore : public OvDynamicLibrary {
public:
    OvDllShcore() = default;
    ~OvDllShcore() override;

    bool load(const std::string& name) override;
    void unload() override;

    // The process-wide instance; tries to load "Shcore.dll" while not loaded.
    static OvDllShcore& get();

    ov::platform::GetDpiForMonitorFn GetDpiForMonitor = nullptr;
};
