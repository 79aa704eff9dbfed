// Value types and version: plain functions without state.
#include <cmath>
#include <cstdint>

#include "orvel2.h"

extern "C" {

OV_API int OV_CALL OvLibraryVersion(void) { return 0x02040400; }

OV_API OvPoint OV_CALL OvPointZero(void) { return OvPoint{0, 0}; }
OV_API OvPoint OV_CALL OvPointMake(int x, int y) { return OvPoint{x, y}; }
OV_API int OV_CALL OvPointEqual(OvPoint a, OvPoint b) { return a.x == b.x && a.y == b.y ? 1 : 0; }

OV_API OvSize OV_CALL OvSizeZero(void) { return OvSize{0, 0}; }
OV_API OvSize OV_CALL OvSizeMake(int width, int height) { return OvSize{width, height}; }
OV_API int OV_CALL OvSizeEqual(OvSize a, OvSize b) { return a.width == b.width && a.height == b.height ? 1 : 0; }

OV_API OvRect OV_CALL OvRectZero(void) { return OvRect{0, 0, 0, 0}; }
OV_API OvRect OV_CALL OvRectMake(int x, int y, int width, int height) { return OvRect{x, y, width, height}; }
OV_API int OV_CALL OvRectEqual(OvRect a, OvRect b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height ? 1 : 0;
}

OV_API int OV_CALL OvRectContainsPoint(OvRect rect, OvPoint point) {
    // The far edges in 64 bits: x + width must not overflow for rectangles
    // near the ends of the int range.
    const std::int64_t right = std::int64_t{rect.x} + rect.width;
    const std::int64_t bottom = std::int64_t{rect.y} + rect.height;
    return rect.x <= point.x && point.x < right && rect.y <= point.y && point.y < bottom ? 1 : 0;
}

OV_API OvScale OV_CALL OvScaleOne(void) { return OvScale{1.0, 1.0}; }
OV_API OvScale OV_CALL OvScaleMake(double x, double y) { return OvScale{x, y}; }
// A NaN difference fails the < test, so the result is 0.
OV_API int OV_CALL OvScaleEqual(OvScale a, OvScale b) {
    return std::fabs(a.x - b.x) < 0.000001 && std::fabs(a.y - b.y) < 0.000001 ? 1 : 0;
}

OV_API OvScreenSize OV_CALL OvScreenSizeZero(void) { return OvScreenSize{0.0, 0.0}; }
OV_API OvScreenSize OV_CALL OvScreenSizeMake(double width, double height) { return OvScreenSize{width, height}; }
OV_API int OV_CALL OvScreenSizeEqual(OvScreenSize a, OvScreenSize b) {
    return std::fabs(a.width - b.width) < 0.01 && std::fabs(a.height - b.height) < 0.01 ? 1 : 0;
}

}  // extern "C"
