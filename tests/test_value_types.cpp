/*
 * Exercises the version number and the plain value types of the C interface: points, sizes,
 * rectangles, scales and screen sizes. Values come from the Make, Zero and One functions or from
 * brace initialisers, and go to the Equal functions or to the containment function, which answer 1
 * or 0 as an int. The integer types are held to exact equality, the two floating types to equality
 * within a tolerance. No state is shared between the tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "orvel2.h"

// A caller compares the number with the release it was built against: it is
// the package's version (the one pkg-config, the .so and the DLL's version
// resource carry), one byte per part, the first part in the top byte.
TEST(Version, IsThePackageVersionOneBytePerPart) {
    unsigned parts[4] = {};
    // All four parts must convert, since a missing one would stay 0 and the number built below
    // would fail for a misleading reason.
    ASSERT_EQ(std::sscanf(OV_PROJECT_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 4)
        << OV_PROJECT_VERSION;
    const unsigned expected = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    EXPECT_EQ(static_cast<unsigned>(OvLibraryVersion()), expected) << "package version " << OV_PROJECT_VERSION;
    // The check above follows the macro; this literal does not, so raising the package version
    // means editing it here as well.
    EXPECT_EQ(OvLibraryVersion(), 0x02040400) << "the release this interface describes";
}

TEST(RectContainsPoint, HalfOpenEdges) {
    struct Case {
        OvRect rect;
        OvPoint point;
        int expected;
    };
    // Left and top edges belong to the rectangle, right and bottom edges do not: with x 0 and
    // width 1920, 1919 is inside and 1920 is outside. Adjoining rectangles therefore never share a
    // point. A zero or negative width or height contains nothing. In the last two rows INT_MIN +
    // INT_MAX is -1, so -2 is the last x inside.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {0, 0}, 1},
        {{0, 0, 1920, 1080}, {1919, 1079}, 1},
        {{0, 0, 1920, 1080}, {1920, 0}, 0},
        {{0, 0, 1920, 1080}, {0, 1080}, 0},
        {{0, 0, 1920, 1080}, {-1, 0}, 0},
        {{-1920, 0, 1920, 1080}, {-1, 500}, 1},
        {{-1920, 0, 1920, 1080}, {0, 500}, 0},
        {{5, 5, 0, 10}, {5, 5}, 0},
        {{5, 5, 10, 0}, {5, 5}, 0},
        {{5, 5, -3, 10}, {5, 5}, 0},
        // Sums past INT_MAX: the far edge lies beyond every int.
        {{INT_MAX - 10, 0, 100, 10}, {INT_MAX, 5}, 1},
        {{0, INT_MAX - 1, 10, INT_MAX}, {5, INT_MAX}, 1},
        {{INT_MIN, INT_MIN, INT_MAX, 1}, {-2, INT_MIN}, 1},
        {{INT_MIN, INT_MIN, INT_MAX, 1}, {-1, INT_MIN}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OvRectContainsPoint(c.rect, c.point), c.expected)
            << "rect {" << c.rect.x << ", " << c.rect.y << ", " << c.rect.width << ", " << c.rect.height
            << "} point {" << c.point.x << ", " << c.point.y << "}";
    }
}

TEST(ValueTypes, MakeZeroAndExactEquality) {
    const OvSize s = OvSizeMake(800, 600);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(OvSizeEqual(s, OvSizeMake(600, 800)), 0);
    EXPECT_EQ(OvSizeEqual(OvSizeZero(), OvSizeMake(0, 0)), 1);
    EXPECT_EQ(OvPointEqual(OvPointMake(-3, 4), OvPointMake(-3, 4)), 1);
    EXPECT_EQ(OvPointEqual(OvPointZero(), OvPointMake(0, 1)), 0);
    EXPECT_EQ(OvRectEqual(OvRectMake(1, 2, 3, 4), OvRectMake(1, 2, 3, 5)), 0);
    EXPECT_EQ(OvRectEqual(OvRectZero(), OvRectMake(0, 0, 0, 0)), 1);
    const OvScale one = OvScaleOne();
    EXPECT_EQ(one.x, 1.0);
    EXPECT_EQ(one.y, 1.0);
    const OvScreenSize z = OvScreenSizeZero();
    EXPECT_EQ(z.width, 0.0);
    EXPECT_EQ(OvScreenSizeMake(470.0, 270.0).height, 270.0);
}

// The answers are those of |a - b| < tolerance, with 0.000001 for scales and 0.01 for screen
// sizes; a difference equal to the tolerance is already unequal. NaN makes that comparison false,
// and so does infinity, because inf - inf is NaN.
TEST(ValueTypes, FloatingEqualityIsStrictAndNanIsUnequal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(OvScaleEqual(OvScaleMake(0, 0), OvScaleMake(0.0000005, 0)), 1);
    EXPECT_EQ(OvScaleEqual(OvScaleMake(0, 0), OvScaleMake(0.000001, 0)), 0);
    EXPECT_EQ(OvScaleEqual(OvScaleMake(nan, 1), OvScaleMake(nan, 1)), 0);
    EXPECT_EQ(OvScaleEqual(OvScaleMake(inf, 1), OvScaleMake(inf, 1)), 0);
    EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(0, 0), OvScreenSizeMake(0.005, 0)), 1);
    EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(0, 0), OvScreenSizeMake(0.01, 0)), 0);
    EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(0, nan), OvScreenSizeMake(0, nan)), 0);
}

// Each comparison looks at every field: values that differ in one field
// alone compare unequal, whichever field it is.
TEST(ValueTypes, EqualityLooksAtEveryField) {
    const OvRect r = OvRectMake(1, 2, 3, 4);
    EXPECT_EQ(OvRectEqual(r, OvRectMake(1, 2, 3, 4)), 1);
    // 9 occurs in no field of r, so each entry differs from it in exactly one place.
    const OvRect oneFieldOff[] = {OvRectMake(9, 2, 3, 4), OvRectMake(1, 9, 3, 4), OvRectMake(1, 2, 9, 4),
                                  OvRectMake(1, 2, 3, 9)};
    for (const OvRect& o : oneFieldOff)
        EXPECT_EQ(OvRectEqual(r, o), 0) << o.x << ", " << o.y << ", " << o.width << " x " << o.height;

    EXPECT_EQ(OvSizeEqual(OvSizeMake(800, 600), OvSizeMake(801, 600)), 0) << "width alone";
    EXPECT_EQ(OvSizeEqual(OvSizeMake(800, 600), OvSizeMake(800, 601)), 0) << "height alone";
    EXPECT_EQ(OvPointEqual(OvPointMake(-3, 4), OvPointMake(3, 4)), 0) << "x alone";
    EXPECT_EQ(OvPointEqual(OvPointMake(-3, 4), OvPointMake(-3, -4)), 0) << "y alone";
    EXPECT_EQ(OvScaleEqual(OvScaleMake(1.5, 1.25), OvScaleMake(1.25, 1.25)), 0) << "x alone";
    EXPECT_EQ(OvScaleEqual(OvScaleMake(1.5, 1.25), OvScaleMake(1.5, 1.5)), 0) << "y alone";
    EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(600.0, 340.0), OvScreenSizeMake(601.0, 340.0)), 0) << "width alone";
    EXPECT_EQ(OvScreenSizeEqual(OvScreenSizeMake(600.0, 340.0), OvScreenSizeMake(600.0, 341.0)), 0)
        << "height alone";
}
