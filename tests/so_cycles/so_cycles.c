/* Drives the shipped liborvel2.so through many OvFindScreens and
 * OvReleaseScreens cycles and checks that its memory holds flat: after the
 * cycles, the heap in use and the process's resident size are what they were
 * after the first thousand, give or take the allocator's own bookkeeping
 * (a few KiB, however many the cycles: a leak of one small allocation per
 * cycle would be a megabyte and more).
 *
 *   ov_so_cycles [CYCLES]      (default 100,000)
 */
#define _GNU_SOURCE
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvel2.h"

static long residentKiB(void) {
    FILE* f = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    if (!f) return -1;
    while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmRSS:", 6) == 0) kib = strtol(line + 6, NULL, 10);
    fclose(f);
    return kib;
}

static int cycles(long n) {
    long i;
    for (i = 0; i < n; ++i) {
        if (OvFindScreens() < 0) return 0;
        OvReleaseScreens();
    }
    return 1;
}

int main(int argc, char** argv) {
    const long n = argc > 1 ? atol(argv[1]) : 100000L;
#if defined(__SANITIZE_ADDRESS__)
    /* The sanitizer keeps freed memory in quarantine and counts the heap
     * itself: neither figure says anything about the library here. */
    (void)n;
    printf("skipped: the memory figures mean nothing under AddressSanitizer\n");
    return 77;
#endif
    size_t heapBefore, heapAfter;
    long rssBefore, rssAfter;
    /* The first cycles make what lives for the process (the manager's
     * first allocation, the run time's thread caches). */
    if (!cycles(1000)) return 1;
    heapBefore = mallinfo2().uordblks;
    rssBefore = residentKiB();
    if (!cycles(n)) return 1;
    heapAfter = mallinfo2().uordblks;
    rssAfter = residentKiB();
    printf("%ld cycles: heap in use %zu -> %zu bytes, resident %ld -> %ld KiB\n", n, heapBefore, heapAfter,
           rssBefore, rssAfter);
    if (heapAfter > heapBefore + 16384) {
        printf("FAIL: the heap grew by %zu bytes\n", heapAfter - heapBefore);
        return 1;
    }
    if (rssBefore < 0 || rssAfter - rssBefore > 256) {
        printf("FAIL: the resident size grew by %ld KiB\n", rssAfter - rssBefore);
        return 1;
    }
    return 0;
}
