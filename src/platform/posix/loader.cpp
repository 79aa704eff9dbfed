// Run-time loading on POSIX hosts: dlopen, dlsym, dlclose.
#include "platform/posix/loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace ov::platform {

namespace {

// Only handles this loader handed out reach dlsym and dlclose: a module
// loaded while another system was installed (a test's simulated machine)
// may be given back here, and its handle means nothing to the host.
class DlLoader final : public LoaderApi {
public:
    Handle loadLibrary(const char* name) override {
        if (!name) return kNullHandle;
        void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!module) return kNullHandle;
        const auto handle = reinterpret_cast<Handle>(module);
        std::lock_guard<std::mutex> lock(mutex_);
        ++references_[handle];
        return handle;
    }
    void* getProcAddress(Handle module, const char* name) override {
        if (!name || !known(module)) return nullptr;
        return dlsym(reinterpret_cast<void*>(module), name);
    }
    int freeLibrary(Handle module) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto entry = references_.find(module);
            if (entry == references_.end()) return 0;
            if (--entry->second == 0) references_.erase(entry);
        }
        return dlclose(reinterpret_cast<void*>(module)) == 0 ? 1 : 0;
    }
    // Only the modules this loader loaded are known by name here.
    Handle getModuleHandle(const char* name) override {
        if (!name) return kNullHandle;
        void* module = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
        if (!module) return kNullHandle;
        dlclose(module);
        const auto handle = reinterpret_cast<Handle>(module);
        return known(handle) ? handle : kNullHandle;
    }

    // Windows' own calls: this host has none.
    Handle loadLibraryEx(const char16_t*, std::uint32_t) override { return kNullHandle; }
    std::uint32_t getModuleFileName(Handle, char16_t*, std::uint32_t) override { return 0; }
    int getModuleHandleEx(std::uint32_t, const void*, Handle* module) override {
        if (module) *module = kNullHandle;
        return 0;
    }

private:
    bool known(Handle module) {
        std::lock_guard<std::mutex> lock(mutex_);
        return references_.count(module) != 0;
    }

    std::mutex mutex_;
    std::map<Handle, unsigned> references_;
};

}  // namespace

LoaderApi& posixLoader() {
    static DlLoader* const loader = new DlLoader;
    return *loader;
}

}  // namespace ov::platform
