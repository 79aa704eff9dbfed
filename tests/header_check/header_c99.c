/* The public header compiled as strict C99, calling the shared library. */
#include "orvel2.h"

#include <stdio.h>

int main(void) {
    OvRect rect = OvRectMake(-1920, 0, 1920, 1080);
    OvScale one = OvScaleOne();
    int failures = 0;

    if (OvLibraryVersion() != 33817600) {
        printf("OvLibraryVersion gave %d\n", OvLibraryVersion());
        ++failures;
    }
    /* Starting at -1920 with width 1920, the rectangle ends at -1920 + 1920 = 0, and that edge is
       exclusive: x = -1 lies inside, x = 0 outside. */
    if (!OvRectContainsPoint(rect, OvPointMake(-1, 500)) || OvRectContainsPoint(rect, OvPointMake(0, 500))) {
        printf("OvRectContainsPoint is wrong across the interface\n");
        ++failures;
    }
    /* Reading the fields directly also checks the struct layout; 1.0 is exact in binary, so !=
       suffices. */
    if (!OvScaleEqual(one, OvScaleMake(1.0, 1.0)) || one.x != 1.0 || one.y != 1.0) {
        printf("OvScale does not cross the interface intact\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
