/*
 * orvel2.h - the C interface of liborvel2.
 *
 * liborvel2 tells calibration and colour-management software about the
 * screens of the machine: display adapters and monitors, each monitor's
 * parsed EDID, display scale, the ICC profile associated with a monitor and
 * the graphics card's gamma ramp.
 *
 * Rules that hold for every function:
 *   - No function reports an error other than by its result. A null handle
 *     gives the zero value of the result (0, 0.0, null, a zero rectangle,
 *     {0.0, 0.0}); an index at or past the end gives null.
 *   - Boolean results are an int that is 1 or 0.
 *   - Screen handles belong to the library and stay valid until the next
 *     OvFindScreens or OvReleaseScreens. EDID handles of a screen live as
 *     long as the screen; EDID handles made by OvCreateEdidFromBytes belong
 *     to the caller until OvReleaseEdid.
 *   - Texts returned point into records and live as long as they do.
 *   - The screen, profile and gamma functions take no lock: the caller
 *     serialises them. The value-type functions, the EDID readers and
 *     OvCreateEdidFromBytes use no shared state.
 *
 * Usable from C99 and C++. Every function uses the C calling convention and
 * is exported under its plain, undecorated name.
 */
#ifndef ORVEL2_H
#define ORVEL2_H

#include <stdint.h>

#if defined(_WIN32)
#  define OV_CALL __cdecl
#  if defined(ORVEL2_BUILDING)
#    define OV_API __declspec(dllexport)
#  elif defined(ORVEL2_STATIC)
#    define OV_API
#  else
#    define OV_API __declspec(dllimport)
#  endif
#else
#  define OV_CALL
#  if defined(ORVEL2_BUILDING) || defined(ORVEL2_STATIC)
#    define OV_API __attribute__((visibility("default")))
#  else
#    define OV_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Value types -------------------------------------------------------- */

/* A position in desktop coordinates, in pixels; may be negative. */
typedef struct OvPoint {
    int32_t x;
    int32_t y;
} OvPoint;

/* An extent in pixels. */
typedef struct OvSize {
    int32_t width;
    int32_t height;
} OvSize;

/* A half-open rectangle: columns x .. x+width-1, rows y .. y+height-1. */
typedef struct OvRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
} OvRect;

/* Scale factors; 1.0 is 96 dots per inch. */
typedef struct OvScale {
    double x;
    double y;
} OvScale;

/* Physical size of a monitor's image area, in millimetres. */
typedef struct OvScreenSize {
    double width;
    double height;
} OvScreenSize;

/* One colour of the chromaticity record: 18 doubles, of which only the
 * eleventh (x) and the twelfth (y) are set; all others are 0.0. */
typedef struct OvChromaticityEntry {
    double unused0[10];
    double x;
    double y;
    double unused1[6];
} OvChromaticityEntry;

/* CIE 1931 chromaticity of the primaries and the white point; reserved is
 * always all zero. */
typedef struct OvChromaticity {
    OvChromaticityEntry red;
    OvChromaticityEntry green;
    OvChromaticityEntry blue;
    OvChromaticityEntry white;
    OvChromaticityEntry reserved;
} OvChromaticity;

/* Kinds of OvManufactureYear. */
#define OV_MANUFACTURE_YEAR_NONE 0  /* no usable date */
#define OV_MANUFACTURE_YEAR_WEEK 1  /* week and year of manufacture */
#define OV_MANUFACTURE_YEAR_MODEL 2 /* year is the model year */

typedef struct OvManufactureYear {
    int32_t kind;
    int32_t year;
    int32_t week;
} OvManufactureYear;

/* Opaque handles. */
typedef struct OvScreenHandle_* OvScreenRef;
typedef struct OvEdidHandle_* OvEdidRef;

#if defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(OvPoint) == 8, "OvPoint layout");
static_assert(sizeof(OvSize) == 8, "OvSize layout");
static_assert(sizeof(OvRect) == 16, "OvRect layout");
static_assert(sizeof(OvScale) == 16, "OvScale layout");
static_assert(sizeof(OvScreenSize) == 16, "OvScreenSize layout");
static_assert(sizeof(OvChromaticityEntry) == 144, "OvChromaticityEntry layout");
static_assert(sizeof(OvChromaticity) == 720, "OvChromaticity layout");
static_assert(sizeof(OvManufactureYear) == 12, "OvManufactureYear layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(OvPoint) == 8, "OvPoint layout");
_Static_assert(sizeof(OvSize) == 8, "OvSize layout");
_Static_assert(sizeof(OvRect) == 16, "OvRect layout");
_Static_assert(sizeof(OvScale) == 16, "OvScale layout");
_Static_assert(sizeof(OvScreenSize) == 16, "OvScreenSize layout");
_Static_assert(sizeof(OvChromaticityEntry) == 144, "OvChromaticityEntry layout");
_Static_assert(sizeof(OvChromaticity) == 720, "OvChromaticity layout");
_Static_assert(sizeof(OvManufactureYear) == 12, "OvManufactureYear layout");
#else
typedef char ov_check_point_size[sizeof(OvPoint) == 8 ? 1 : -1];
typedef char ov_check_rect_size[sizeof(OvRect) == 16 ? 1 : -1];
typedef char ov_check_chromaticity_size[sizeof(OvChromaticity) == 720 ? 1 : -1];
typedef char ov_check_year_size[sizeof(OvManufactureYear) == 12 ? 1 : -1];
#endif

/* ---- Value types and version -------------------------------------------- */

/* 33817600 (0x02040400): version 2.4.4.0, one byte per component. */
OV_API int OV_CALL OvLibraryVersion(void);

OV_API OvPoint OV_CALL OvPointZero(void);
OV_API OvPoint OV_CALL OvPointMake(int x, int y);
OV_API int OV_CALL OvPointEqual(OvPoint a, OvPoint b);
OV_API OvSize OV_CALL OvSizeZero(void);
OV_API OvSize OV_CALL OvSizeMake(int width, int height);
OV_API int OV_CALL OvSizeEqual(OvSize a, OvSize b);
OV_API OvRect OV_CALL OvRectZero(void);
OV_API OvRect OV_CALL OvRectMake(int x, int y, int width, int height);
OV_API int OV_CALL OvRectEqual(OvRect a, OvRect b);
/* Half-open: the right and bottom edges do not belong to the rectangle. */
OV_API int OV_CALL OvRectContainsPoint(OvRect rect, OvPoint point);
OV_API OvScale OV_CALL OvScaleOne(void);
OV_API OvScale OV_CALL OvScaleMake(double x, double y);
/* Equal when both differences are strictly below 0.000001. */
OV_API int OV_CALL OvScaleEqual(OvScale a, OvScale b);
OV_API OvScreenSize OV_CALL OvScreenSizeZero(void);
OV_API OvScreenSize OV_CALL OvScreenSizeMake(double width, double height);
/* Equal when both differences are strictly below 0.01 mm. */
OV_API int OV_CALL OvScreenSizeEqual(OvScreenSize a, OvScreenSize b);

/* ---- Screens ------------------------------------------------------------ */

OV_API int OV_CALL OvSupportsScreen(void);
/* Enumerates afresh; invalidates every earlier screen and EDID handle. */
OV_API int OV_CALL OvFindScreens(void);
OV_API int OV_CALL OvGetScreenCount(void);
OV_API OvScreenRef OV_CALL OvGetScreenAtIndex(unsigned int index);
OV_API OvScreenRef OV_CALL OvGetScreenForMonitor(const char* serialNumber, const char* productName);
OV_API int OV_CALL OvGetScreenCountForMonitor(const char* serialNumber, const char* productName);
OV_API OvScreenRef OV_CALL OvGetScreenForMonitorAtIndex(const char* serialNumber, const char* productName,
                                                        unsigned int index);
OV_API OvScreenRef OV_CALL OvGetScreenForPoint(OvPoint point);
OV_API int OV_CALL OvGetScreenCountForPoint(OvPoint point);
OV_API OvScreenRef OV_CALL OvGetScreenForPointAtIndex(OvPoint point, unsigned int index);
OV_API void OV_CALL OvReleaseScreens(void);
OV_API int OV_CALL OvGetX11ScreenEventBase(void);

OV_API const char* OV_CALL OvGetWindowsScreenDeviceName(OvScreenRef screen);
OV_API const char* OV_CALL OvGetWindowsScreenDeviceId(OvScreenRef screen);
OV_API uint32_t OV_CALL OvGetMacScreenDisplayId(OvScreenRef screen);
OV_API uint32_t OV_CALL OvGetMacScreenDisplayLocation(OvScreenRef screen);
OV_API const char* OV_CALL OvGetX11ScreenDisplayName(OvScreenRef screen);
OV_API OvRect OV_CALL OvGetScreenBounds(OvScreenRef screen);
OV_API int OV_CALL OvGetScreenColorDepth(OvScreenRef screen);
OV_API double OV_CALL OvGetScreenRefreshRate(OvScreenRef screen);
OV_API int OV_CALL OvIsScreenPrimary(OvScreenRef screen);
OV_API int OV_CALL OvIsScreenMirroring(OvScreenRef screen);
OV_API int OV_CALL OvGetScreenRotation(OvScreenRef screen);
OV_API OvScale OV_CALL OvGetScreenScale(OvScreenRef screen);
OV_API OvSize OV_CALL OvGetScreenRenderingSize(OvScreenRef screen);
OV_API OvEdidRef OV_CALL OvGetScreenEdid(OvScreenRef screen);
OV_API OvScale OV_CALL OvGetScreenPixelRatio(OvScreenRef screen);

/* ---- EDID records ------------------------------------------------------- */

OV_API int OV_CALL OvIsEdidQuellinMonitor(OvEdidRef edid);
OV_API int OV_CALL OvGetEdidManufacturerId(OvEdidRef edid);
OV_API int OV_CALL OvGetEdidProductId(OvEdidRef edid);
OV_API uint32_t OV_CALL OvGetEdidSerialId(OvEdidRef edid);
OV_API const char* OV_CALL OvGetEdidManufacturer(OvEdidRef edid);
OV_API const char* OV_CALL OvGetEdidProductName(OvEdidRef edid);
OV_API const char* OV_CALL OvGetEdidSerialNumber(OvEdidRef edid);
OV_API OvSize OV_CALL OvGetEdidPreferredResolution(OvEdidRef edid);
OV_API OvChromaticity OV_CALL OvGetEdidChromaticity(OvEdidRef edid);
OV_API OvScreenSize OV_CALL OvGetEdidScreenSize(OvEdidRef edid);
OV_API OvManufactureYear OV_CALL OvGetEdidManufactureYear(OvEdidRef edid);
OV_API int OV_CALL OvGetEdidByteSize(OvEdidRef edid);
OV_API int OV_CALL OvGetEdidByteData(OvEdidRef edid, void* buffer, unsigned int size);
/* Null for null data, a length of 0 or less, or bytes that are no valid EDID. */
OV_API OvEdidRef OV_CALL OvCreateEdidFromBytes(const void* data, int length);
/* Destroys a record made by OvCreateEdidFromBytes; leaves a current screen's
 * record alone. */
OV_API void OV_CALL OvReleaseEdid(OvEdidRef edid);

/* ---- Colour profiles ---------------------------------------------------- */

OV_API int OV_CALL OvSupportsScreenProfile(OvScreenRef screen);
/* Two-call protocol: with a null buffer *length receives the bytes needed
 * (terminator included); with a buffer, at most *length bytes are written. */
OV_API int OV_CALL OvGetScreenProfile(OvScreenRef screen, char* buffer, unsigned int* length);
/* Installs and associates the profile (UTF-8 path) with every monitor of the
 * screen's adapter; a null path disassociates the current profile. */
OV_API int OV_CALL OvSetScreenProfile(OvScreenRef screen, const char* profilePath);

/* ---- Gamma ramps (three arrays of 256 doubles, 1.0 is full scale) -------- */

OV_API int OV_CALL OvSupportsScreenGraphicsCardGamma(OvScreenRef screen);
OV_API int OV_CALL OvGetScreenGraphicsCardGamma(OvScreenRef screen, double* red, double* green, double* blue);
OV_API int OV_CALL OvSetScreenGraphicsCardGamma(OvScreenRef screen, const double* red, const double* green,
                                                const double* blue);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL2_H */
