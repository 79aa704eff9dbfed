// Simulated loader area of the machine: modules by name with their entry
// points. Every machine starts with "ntdll.dll" (preloaded, RtlGetVersion),
// "Shcore.dll" (GetDpiForMonitor, answered by SimDpi) and the logging library
// (its ten entry points; tolvane_log records into logMessages()). The fake
// entry points are plain functions: they find their machine through
// currentMachine().
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/sim_core.h"
#include "platform/system.h"

namespace ov::sim {

class SimDpi;

// A message as the simulated logging library received it.
struct LogMessage {
    std::string logger;
    int level = 0;
    std::string text;
    void* handle = nullptr;  // the logger handle it came with
};
inline bool operator==(const LogMessage& a, const LogMessage& b) {
    return a.logger == b.logger && a.level == b.level && a.text == b.text;
}

struct SimModule {
    std::string name;                      // the file name, without its folder
    std::string folder;                    // where the file lies
    std::map<std::string, void*> entries;  // by exact export name
    bool preloaded = false;                // in the process before anyone loads it (GetModuleHandleA finds it)
    bool present = true;                   // false once removed: no longer loadable
    Handle handle = 0;                     // the same value for every load
};

class SimLoader : public platform::LoaderApi {
public:
    SimLoader(SimCore& core, SimDpi& dpi);

    Handle loadLibrary(const char* name) override;
    void* getProcAddress(Handle module, const char* name) override;
    int freeLibrary(Handle module) override;
    Handle getModuleHandle(const char* name) override;
    // Searches as Windows does for the flags: a bare name that is loaded
    // already is that module; then the program's folder
    // (kLoadLibrarySearchApplicationDir), the system folder
    // (kLoadLibrarySearchSystem32); with no flags, as LoadLibraryA: the
    // program's folder, the system folder and the current folder. A full
    // path is that file.
    Handle loadLibraryEx(const char16_t* name, std::uint32_t flags) override;
    // The exe's path for the null module (and the handle GetModuleHandleA(NULL)
    // gives), liborvel2.dll's for libraryModule, a loaded module's own.
    std::uint32_t getModuleFileName(Handle module, char16_t* buffer, std::uint32_t size) override;
    // With kGetModuleHandleExFromAddress, any address is in liborvel2.dll.
    int getModuleHandleEx(std::uint32_t flags, const void* nameOrAddress, Handle* module) override;

    // The folders of the machine's files.
    std::string applicationFolder = "C:\\Program Files\\Calibrator";
    std::string libraryFolder = "C:\\Program Files\\Calibrator\\orvel2";  // where liborvel2.dll lies
    std::string systemFolder = "C:\\windows\\system32";
    std::string currentFolder = "C:\\Users\\Public\\Downloads";
    static constexpr Handle libraryModule = 0x0D000010;

    // Builder. Names are case-insensitive; a name with a folder
    // ("D:\\x\\a.dll") places the file there, a bare one in the folder given,
    // else in the program's folder. Adding a module of an existing name (in
    // the same folder, when one is given) replaces its entry points.
    void addModule(const std::string& name, std::map<std::string, void*> entries, bool preloaded,
                   const std::string& folder = "");
    void removeModule(const std::string& name);
    const SimModule* findModule(const std::string& name) const;

    // The ten entry points of the simulated logging library, for tests that
    // build a module with some of them missing.
    static std::map<std::string, void*> loggingEntryPoints();

    // RtlGetVersion answers this version (10.0.19045 by default) ...
    void setOsVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build);
    // ... or fails with STATUS_UNSUCCESSFUL.
    void setOsVersionUnreadable();
    struct OsVersion {
        std::uint32_t major, minor, build;
        bool readable;
    };
    OsVersion osVersion() const { return {osMajor_, osMinor_, osBuild_, osReadable_}; }

    std::vector<LogMessage> logMessages() const;
    void clearLogMessages();
    // How often tolvane_get_logger was called.
    std::size_t getLoggerCalls() const;
    // FreeLibrary calls on a handle with no load outstanding.
    std::size_t unbalancedFrees() const { return unbalancedFrees_; }

    // Used by the fake entry points.
    std::int32_t rtlGetVersion(OsVersionInfo* info);
    void* tolvaneGetLogger();
    void tolvaneLog(void* logger, const char* name, int level, const char* message);

private:
    SimModule* lookup(const std::string& name);
    SimModule* inFolder(const std::string& name, const std::string& folder);
    Handle load(SimModule* m);
    Handle search(const std::string& name, std::uint32_t flags);
    SimModule* byHandle(Handle h);
    std::string describeModule(Handle h);

    SimCore& core_;
    SimDpi& dpi_;
    std::vector<SimModule> modules_;
    Handle nextModule_;
    std::size_t unbalancedFrees_ = 0;
    std::uint32_t osMajor_ = 10, osMinor_ = 0, osBuild_ = 19045;
    bool osReadable_ = true;
    mutable std::mutex logMutex_;
    std::vector<LogMessage> log_;
    std::size_t getLoggerCalls_ = 0;
    int loggerHandle_ = 0;  // its address is the logger handle
};

}  // namespace ov::sim
