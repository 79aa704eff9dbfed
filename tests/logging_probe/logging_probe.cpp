// A program that uses liborvel2.dll as any caller does (beside itself, by
// its import library), makes the library log, and tells which
// libtolvane2.dll the library loaded, if any; then which one the ordinary
// DLL search, the current folder included, would have found. The logging
// tests start it from folders that hold one.
#include <windows.h>

#include <cstdio>

#include "orvel2.h"

namespace {

void report(const char* what, HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    if (module && GetModuleFileNameW(module, path, MAX_PATH)) std::printf("%s: %ls\n", what, path);
    else std::printf("%s: none\n", what);
}

}  // namespace

int main() {
    OvFindScreens();  // the library logs the enumeration
    report("library", GetModuleHandleA("libtolvane2.dll"));
    HMODULE ordinary = LoadLibraryA("libtolvane2.dll");
    report("ordinary search", ordinary);
    if (ordinary) FreeLibrary(ordinary);
    OvReleaseScreens();
    std::fflush(stdout);
    return 0;
}
