// Memory over many OvFindScreens / OvReleaseScreens cycles of the shipped
// liborvel2.so, against whatever display $DISPLAY names (none: no
// connection at all). The heap in use (malloc's own count, exact to the
// byte) and the open descriptors are measured after a warm-up and again at
// the end: any growth fails. Resident memory is printed too; it moves by a
// few pages as code and data are first touched, so it is not judged.
//
//   ov_bench_x11_cycles [CYCLES]     (default 100000)
#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvel2.h"

namespace {

long residentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kib;
}

int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

int cycle() {
    const int count = OvFindScreens();
    for (int i = 0; i < count; ++i) (void)OvGetScreenEdid(OvGetScreenAtIndex(static_cast<unsigned>(i)));
    OvReleaseScreens();
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const long cycles = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    const long warmUp = cycles / 10 > 0 ? cycles / 10 : 1;
    int screens = 0;
    for (long i = 0; i < warmUp; ++i) screens = cycle();
    const long before = residentKiB();
    const std::size_t heapBefore = heapInUse();
    const int fdsBefore = openDescriptors();
    for (long i = warmUp; i < cycles; ++i) screens = cycle();
    const long after = residentKiB();
    const std::size_t heapAfter = heapInUse();
    const int fdsAfter = openDescriptors();
    std::printf("%ld cycles, %d screen(s), after %ld and at the end: heap in use %zu and %zu bytes, "
                "descriptors %d and %d, resident %ld and %ld KiB\n",
                cycles, screens, warmUp, heapBefore, heapAfter, fdsBefore, fdsAfter, before, after);
    const bool flat = heapAfter <= heapBefore && fdsAfter <= fdsBefore;
    std::printf("%s\n", flat ? "flat: no growth" : "GROWTH");
    return flat ? 0 : 1;
}
