// The public header compiled as strict C++11, calling the shared library.
#include "orvel2.h"

#include <cstdio>

int main() {
    const OvRect rect = OvRectMake(0, 0, 1920, 1080);
    const OvScreenSize size = OvScreenSizeMake(597.0, 336.0);
    int failures = 0;
    if (OvLibraryVersion() != 33817600) {
        std::printf("OvLibraryVersion gave %d\n", OvLibraryVersion());
        ++failures;
    }
    // The right edge is 0 + 1920 = 1920 and exclusive, so the point at x = 1920 must fall outside.
    if (!OvRectEqual(rect, OvRectMake(0, 0, 1920, 1080)) || OvRectContainsPoint(rect, OvPointMake(1920, 0))) {
        std::printf("OvRect does not cross the interface intact\n");
        ++failures;
    }
    // The widths differ by 0.005 and must still count as equal, so this fails if the comparison
    // becomes exact.
    if (!OvScreenSizeEqual(size, OvScreenSizeMake(597.005, 336.0))) {
        std::printf("OvScreenSize does not cross the interface intact\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
