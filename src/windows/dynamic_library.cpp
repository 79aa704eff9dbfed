/*
 * Keeps one module handle per object and frees it on unload or destruction. The Shcore class adds
 * a function pointer looked up after loading: loaded means a module is held, ready that the
 * function was found too. The shared instance loads itself on access.
 */
#include "windows/dynamic_library.h"

#include "support/module_search.h"

using ov::platform::kNullHandle;

OvDynamicLibrary::~OvDynamicLibrary() { OvDynamicLibrary::unload(); }

bool OvDynamicLibrary::load(const std::string& name) {
    // A module already held satisfies the call whatever name is passed.
    if (module != kNullHandle) return true;
    ov::platform::LoaderApi& loader = *ov::platform::system().loader;
    ov::platform::Handle h = loadFromTrustedFolders(name);
    for (std::size_t i = 0; h == kNullHandle && i < searchDirectories.size(); ++i) {
        std::string path = searchDirectories[i];
        // Only the backslash separates: "dir/" still gets one behind it.
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += name;
        h = loader.loadLibrary(path.c_str());
    }
    if (h != kNullHandle) {
        module = h;
        loaded = true;
    }
    return module != kNullHandle;
}

void OvDynamicLibrary::unload() {
    if (module != kNullHandle) {
        ov::platform::system().loader->freeLibrary(module);
        module = kNullHandle;
    }
    ready = false;
    loaded = false;
}

// The base destructor unloads again, finds a null handle and frees nothing twice.
OvDllShcore::~OvDllShcore() { OvDllShcore::unload(); }

bool OvDllShcore::load(const std::string& name) {
    if (OvDynamicLibrary::load(name)) {
        ready = true;
        GetDpiForMonitor = reinterpret_cast<ov::platform::GetDpiForMonitorFn>(
            ov::platform::system().loader->getProcAddress(module, "GetDpiForMonitor"));
        if (!GetDpiForMonitor) ready = false;
    }
    return loaded && ready;
}

void OvDllShcore::unload() {
    OvDynamicLibrary::unload();
    GetDpiForMonitor = nullptr;
}

OvDllShcore& OvDllShcore::get() {
    static OvDllShcore instance;
    // A failed load is retried on the next call; a module lacking the function stays loaded, so it
    // is not.
    if (!instance.loaded) instance.load("Shcore.dll");
    return instance;
}
