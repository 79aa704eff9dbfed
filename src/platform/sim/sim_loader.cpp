/*
 * Keeps a list of simulated modules and answers the loading, symbol lookup and version calls from
 * it. The constructor seeds three modules whose entry points are plain functions; these find the
 * installed machine at call time and forward to its loader or dpi area. A load goes through
 * search() and load(), which adds a reference in the core, and freeLibrary() drops one, so the
 * core's open handles decide whether a module that isn't preloaded counts as loaded. Calls made
 * through the platform interface enter the core first, which can make them fail before any state
 * changes. Log messages sit apart under their own mutex.
 */
#include "platform/sim/sim_loader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/sim/sim_dpi.h"
#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_utf.h"
#include "support/logger.h"

namespace ov::sim {

using namespace platform;

namespace {
// Values that no real module can have (not 64 KiB aligned), so that a stale
// simulated handle given to a real loader finds nothing.
constexpr Handle kFirstModule = 0x0F000010;
// Stands for the program itself and has no record in modules_, so getProcAddress() finds nothing
// for it.
constexpr Handle kExeModule = 0x0E000010;
// The cast goes through the unsigned literal because the value has its top bit set; as a signed
// status it is negative, which callers read as failure.
constexpr std::int32_t kStatusUnsuccessful = static_cast<std::int32_t>(0xC0000001u);
constexpr std::int32_t kStatusInvalidParameter = static_cast<std::int32_t>(0xC000000Du);

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool equalNames(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// A path's folder and file name; the folder is empty for a bare name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    // Only the last backslash splits: "D:\x\a.dll" gives "D:\x" and "a.dll". A forward slash stays
    // part of the file name.
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// As on Windows, a name without extension means a ".dll".
std::string withExtension(const std::string& name) {
    // Any dot counts as an extension, so "Shcore" becomes "Shcore.dll" while "a.b" stays as it is.
    // The caller passes the file part only, so that a dot in a folder name doesn't matter.
    return name.find('.') == std::string::npos ? name + ".dll" : name;
}

// ---- fake entry points ------------------------------------------------------

std::int32_t OV_WINAPI fakeRtlGetVersion(OsVersionInfo* info) {
    // The machine is looked up on each call, so a pointer obtained earlier follows whichever
    // machine is installed now; with none installed the call reports failure.
    SimMachine* m = currentMachine();
    return m ? m->loader.rtlGetVersion(info) : kStatusUnsuccessful;
}

HResult OV_WINAPI fakeGetDpiForMonitor(void* monitor, int dpiType, std::uint32_t* x, std::uint32_t* y) {
    SimMachine* m = currentMachine();
    return m ? m->dpi.getDpiForMonitor(monitor, dpiType, x, y) : kEFail;
}

void* fakeGetLogger() {
    SimMachine* m = currentMachine();
    return m ? m->loader.tolvaneGetLogger() : nullptr;
}

void fakeLog(void* logger, const char* name, int level, const char* message) {
    // Without an installed machine the message is dropped.
    if (SimMachine* m = currentMachine()) m->loader.tolvaneLog(logger, name, level, message);
}

// The entry points this library never calls: harmless.
int fakeNoop() { return 0; }

template <typename F>
void* entry(F f) {
    // The signature is lost here, so whoever calls the pointer must cast it back to the right
    // function type.
    return reinterpret_cast<void*>(f);
}
}  // namespace

SimLoader::SimLoader(SimCore& core, SimDpi& dpi) : core_(core), dpi_(dpi), nextModule_(kFirstModule) {
    // Each module copies its folder, so changing systemFolder or applicationFolder later doesn't
    // move these three. They receive the handles 0x0F000010, 0x0F000020 and 0x0F000030.
    addModule("ntdll.dll", {{"RtlGetVersion", entry(&fakeRtlGetVersion)}}, true, systemFolder);
    addModule("Shcore.dll", {{"GetDpiForMonitor", entry(&fakeGetDpiForMonitor)}}, false, systemFolder);
    addModule(tolvane::kLoggingLibraryName, loggingEntryPoints(), false);
}

std::map<std::string, void*> SimLoader::loggingEntryPoints() {
    // A fresh map is built on each call, so a caller can erase entries from its copy without
    // touching any machine.
    std::map<std::string, void*> e;
    for (const char* name : {"tolvane_create", "tolvane_release", "tolvane_set_output_dir",
                             "tolvane_set_output_level", "tolvane_set_enabled_console_out", "tolvane_set_pool_size",
                             "tolvane_set_rotation", "tolvane_sync"})
        e[name] = entry(&fakeNoop);
    e["tolvane_get_logger"] = entry(&fakeGetLogger);
    e["tolvane_log"] = entry(&fakeLog);
    return e;
}

SimModule* SimLoader::lookup(const std::string& name) {
    const auto [folder, file] = splitPath(name);
    // A bare name matches in any folder, and the module added first wins. The pointer returned
    // goes into the vector, so a later addModule() may invalidate it.
    for (auto& m : modules_)
        if (m.present && equalNames(m.name, file) && (folder.empty() || equalNames(m.folder, folder))) return &m;
    return nullptr;
}

SimModule* SimLoader::inFolder(const std::string& name, const std::string& folder) {
    for (auto& m : modules_)
        if (m.present && equalNames(m.name, name) && equalNames(m.folder, folder)) return &m;
    return nullptr;
}

const SimModule* SimLoader::findModule(const std::string& name) const {
    return const_cast<SimLoader*>(this)->lookup(name);
}

SimModule* SimLoader::byHandle(Handle h) {
    // Removed modules are matched too, since a handle may outlive the module's removal.
    for (auto& m : modules_)
        if (m.handle == h) return &m;
    return nullptr;
}

std::string SimLoader::describeModule(Handle h) {
    if (h == kExeModule) return "exe";
    if (h == libraryModule) return "liborvel2.dll";
    const SimModule* m = byHandle(h);
    return m ? m->name : describeHandle(h);
}

void SimLoader::addModule(const std::string& name, std::map<std::string, void*> entries, bool preloaded,
                          const std::string& folder) {
    auto [pathFolder, file] = splitPath(name);
    // A folder inside the name wins over the folder argument. When both are empty, the loop below
    // takes the first module of that file name wherever it lies.
    const std::string place = !pathFolder.empty() ? pathFolder : folder;
    for (auto& m : modules_) {
        if (equalNames(m.name, file) && (place.empty() || equalNames(m.folder, place))) {
            m.entries = std::move(entries);
            m.preloaded = preloaded;
            // A removed record is revived with its old handle, so references still open apply to
            // it again.
            m.present = true;
            return;
        }
    }
    modules_.push_back(SimModule{file, place.empty() ? applicationFolder : place, std::move(entries), preloaded, true,
                                 nextModule_});
    // Handles are never reused, because records stay in the list after removal.
    nextModule_ += 0x10;
}

void SimLoader::removeModule(const std::string& name) {
    // Kept as a record so that handles still open stay accountable.
    if (SimModule* m = lookup(name)) {
        m->present = false;
        m->entries.clear();
        m->preloaded = false;
    }
}

Handle SimLoader::load(SimModule* m) {
    if (!m) return kNullHandle;
    // Checked before the reference is added, so a refused load leaves nothing to free.
    if (equalNames(m->name, "Shcore.dll") && dpi_.shcore == ShcoreMode::absent) return kNullHandle;
    // Every successful load adds one reference to the same handle and needs its own freeLibrary().
    core_.addReference(m->handle, kind::module);
    return m->handle;
}

Handle SimLoader::search(const std::string& name, std::uint32_t flags) {
    const auto [folder, file] = splitPath(name);
    const std::string wanted = withExtension(file);
    // A path with a folder names one file: neither the flags nor a loaded module of the same name
    // elsewhere is considered.
    if (!folder.empty()) return load(inFolder(wanted, folder));
    // A module of that name already in the process is the one loaded.
    for (auto& m : modules_)
        if (m.present && equalNames(m.name, wanted) && (m.preloaded || core_.isOpen(m.handle, kind::module)))
            return load(&m);
    // The order of this list is the search order. Non-zero flags bring in just the folders they
    // name, so the current folder is reached with flags 0 alone.
    std::vector<const std::string*> folders;
    if (flags == 0) folders = {&applicationFolder, &systemFolder, &currentFolder};
    if (flags & kLoadLibrarySearchApplicationDir) folders.push_back(&applicationFolder);
    if (flags & kLoadLibrarySearchSystem32) folders.push_back(&systemFolder);
    for (const std::string* f : folders)
        if (SimModule* m = inFolder(wanted, *f)) return load(m);
    return kNullHandle;
}

Handle SimLoader::loadLibrary(const char* name) {
    if (core_.enter("LoadLibraryA", describe(name)) || !name) return kNullHandle;
    return search(name, 0);
}

Handle SimLoader::loadLibraryEx(const char16_t* name, std::uint32_t flags) {
    if (core_.enter("LoadLibraryExW", joinArgs({describe(name), describeNumber(flags)})) || !name) return kNullHandle;
    return search(utf16ToUtf8(name), flags);
}

std::uint32_t SimLoader::getModuleFileName(Handle module, char16_t* buffer, std::uint32_t size) {
    if (core_.enter("GetModuleFileNameW", joinArgs({describeModule(module), describeNumber(size)}))) return 0;
    std::string path;
    if (module == kNullHandle || module == kExeModule) {
        path = applicationFolder + "\\calibrator.exe";
    } else if (module == libraryModule) {
        path = libraryFolder + "\\liborvel2.dll";
    } else if (const SimModule* m = byHandle(module); m && core_.isOpen(m->handle, kind::module)) {
        path = m->folder + "\\" + m->name;
    } else {
        return 0;
    }
    if (!buffer || size == 0) return 0;
    // The length is counted in UTF-16 units, not in the bytes of the UTF-8 path.
    const std::u16string wide = utf8ToUtf16(path);
    // A path that does not fit is cut, terminated, and its length given as size.
    const std::size_t copied = std::min<std::size_t>(wide.size(), size - 1);
    std::copy_n(wide.begin(), copied, buffer);
    buffer[copied] = u'\0';
    // A result equal to size means the path was cut. For a path of 5 units, size 6 returns 5 with
    // everything copied, while size 5 copies 4 units and the terminator and returns 5.
    return wide.size() < size ? static_cast<std::uint32_t>(wide.size()) : size;
}

int SimLoader::getModuleHandleEx(std::uint32_t flags, const void* nameOrAddress, Handle* module) {
    if (core_.enter("GetModuleHandleExW", joinArgs({describeNumber(flags), describe(nameOrAddress)}))) {
        if (module) *module = kNullHandle;
        return 0;
    }
    if (!module) return 0;
    *module = (flags & kGetModuleHandleExFromAddress) && nameOrAddress ? libraryModule : kNullHandle;
    return *module != kNullHandle;
}

void* SimLoader::getProcAddress(Handle module, const char* name) {
    if (core_.enter("GetProcAddress", joinArgs({describeModule(module), describe(name)})) || !name)
        return nullptr;
    SimModule* m = byHandle(module);
    // A module removed while still loaded keeps its handle but resolves nothing.
    if (!m || !m->present) return nullptr;
    // An unloaded module has no entry points any more.
    if (!m->preloaded && !core_.isOpen(m->handle, kind::module)) return nullptr;
    if (equalNames(m->name, "Shcore.dll") && dpi_.shcore == ShcoreMode::withoutGetDpiForMonitor &&
        std::strcmp(name, "GetDpiForMonitor") == 0)
        return nullptr;
    auto it = m->entries.find(name);
    // Export names are compared exactly, unlike module names.
    return it == m->entries.end() ? nullptr : it->second;
}

int SimLoader::freeLibrary(Handle module) {
    if (core_.enter("FreeLibrary", describeModule(module))) return 0;
    if (!core_.closeHandle(module, kind::module)) {
        ++unbalancedFrees_;
        return 0;
    }
    return 1;
}

Handle SimLoader::getModuleHandle(const char* name) {
    if (core_.enter("GetModuleHandleA", describe(name))) return kNullHandle;
    if (!name) return kExeModule;
    SimModule* m = lookup(name);
    if (!m) return kNullHandle;
    // The condition covers both sides of the "or": a preloaded or open module gives its handle. No
    // reference is added, so this result needs no freeLibrary().
    return m->preloaded || core_.isOpen(m->handle, kind::module) ? m->handle : kNullHandle;
}

void SimLoader::setOsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
    osMajor_ = major;
    osMinor_ = minor;
    osBuild_ = build;
    // Setting a version also undoes an earlier setOsVersionUnreadable().
    osReadable_ = true;
}

void SimLoader::setOsVersionUnreadable() { osReadable_ = false; }

std::int32_t SimLoader::rtlGetVersion(OsVersionInfo* info) {
    const bool fail = core_.enter(
        "RtlGetVersion", info ? describeNumber(info->dwOSVersionInfoSize) : std::string("null"));
    if (fail || !osReadable_) return kStatusUnsuccessful;
    // The caller must fill in the size before the call. Both accepted sizes get the same fields
    // written, those of OsVersionInfo.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OsVersionInfo) && info->dwOSVersionInfoSize != 284))
        return kStatusInvalidParameter;
    info->dwMajorVersion = osMajor_;
    info->dwMinorVersion = osMinor_;
    info->dwBuildNumber = osBuild_;
    info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
    return 0;
}

void* SimLoader::tolvaneGetLogger() {
    std::lock_guard lock(logMutex_);
    ++getLoggerCalls_;
    // The address is unique to this loader, so a recorded handle can be compared with it to tell
    // which machine handed it out.
    return &loggerHandle_;
}

void SimLoader::tolvaneLog(void* logger, const char* name, int level, const char* message) {
    std::lock_guard lock(logMutex_);
    // Null texts become empty strings, since building a std::string from a null pointer is
    // undefined.
    log_.push_back(LogMessage{name ? name : "", level, message ? message : "", logger});
}

std::vector<LogMessage> SimLoader::logMessages() const {
    std::lock_guard lock(logMutex_);
    // The copy is made while the lock is held, so the caller can read it while other threads keep
    // logging.
    return log_;
}

void SimLoader::clearLogMessages() {
    std::lock_guard lock(logMutex_);
    // The count of getLogger calls is left as it is.
    log_.clear();
}

std::size_t SimLoader::getLoggerCalls() const {
    std::lock_guard lock(logMutex_);
    return getLoggerCalls_;
}

}  // namespace ov::sim
