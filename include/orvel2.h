/*
 * orvel2.h - the C interface of liborvel2.
 *
 * liborvel2 tells calibration and colour-management software about the
 * screens of the machine: display adapters and monitors, each monitor's
 * parsed EDID, display scale, the ICC profile associated with a monitor and
 * the graphics card's gamma ramp. docs/api.md is the guide to it; the
 * contract of each function is here, above its declaration.
 *
 * Every contract has the same parts, in this order:
 *   Returns   what the result is. Boolean results are an int that is 1 or 0.
 *   Null      the result for a null handle or pointer argument (the zero value
 *             of the result: 0, 0.0, NULL, a zero rectangle or size,
 *             {0.0, 0.0}). An index at or past the end gives NULL.
 *   Owner     for results that point into the library: who owns what they
 *             point to, and until when it stays valid.
 *   Threads   "any": uses no shared state and may be called from any thread,
 *             as long as the record it reads is not destroyed meanwhile.
 *             "serialised": takes no lock; the caller serialises it with every
 *             other serialised function, and no thread may use a handle
 *             while another runs OvFindScreens or OvReleaseScreens.
 *
 * Rules that hold for every function:
 *   - No function reports an error other than by its result, and no
 *     exception leaves the library. A failing system call narrows a result
 *     (a screen without EDID, an adapter left out); it never aborts.
 *   - A stale handle (a screen handle after the next OvFindScreens or
 *     OvReleaseScreens, an EDID handle after its record is gone) cannot be
 *     told from a valid one: using it is undefined. Only null is checked.
 *   - Screen handles, screen EDID handles and the texts of both belong to the
 *     library and stay valid until the next OvFindScreens or
 *     OvReleaseScreens. EDID handles made by OvCreateEdidFromBytes, and their
 *     texts, belong to the caller until OvReleaseEdid.
 *   - Texts returned are zero-terminated, must be neither freed nor changed,
 *     and are the monitor's bytes (EDID texts) or UTF-8 (paths).
 *   - The library keeps one process-wide screen manager, created empty by the
 *     first function that needs it ("creates the manager" below) and
 *     destroyed only by OvReleaseScreens.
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
/* These compute from their arguments alone: they never touch the screen
 * manager, allocate nothing and cannot fail. Threads: any, for all of them. */

/* Returns 33817600 (0x02040400): version 2.4.4.0, one byte per component,
 * most significant first. */
OV_API int OV_CALL OvLibraryVersion(void);

/* Returns {0, 0}. */
OV_API OvPoint OV_CALL OvPointZero(void);
/* Returns {x, y}. */
OV_API OvPoint OV_CALL OvPointMake(int x, int y);
/* Returns 1 when both fields are equal. */
OV_API int OV_CALL OvPointEqual(OvPoint a, OvPoint b);
/* Returns {0, 0}. */
OV_API OvSize OV_CALL OvSizeZero(void);
/* Returns {width, height}. */
OV_API OvSize OV_CALL OvSizeMake(int width, int height);
/* Returns 1 when both fields are equal. */
OV_API int OV_CALL OvSizeEqual(OvSize a, OvSize b);
/* Returns {0, 0, 0, 0}. */
OV_API OvRect OV_CALL OvRectZero(void);
/* Returns {x, y, width, height}. */
OV_API OvRect OV_CALL OvRectMake(int x, int y, int width, int height);
/* Returns 1 when all four fields are equal. */
OV_API int OV_CALL OvRectEqual(OvRect a, OvRect b);
/* Returns 1 when rect.x <= point.x < rect.x + rect.width and
 * rect.y <= point.y < rect.y + rect.height, computed without overflow: the
 * right and bottom edges do not belong to the rectangle, and a rectangle
 * with a width or height of 0 or less contains nothing. */
OV_API int OV_CALL OvRectContainsPoint(OvRect rect, OvPoint point);
/* Returns {1.0, 1.0}. */
OV_API OvScale OV_CALL OvScaleOne(void);
/* Returns {x, y}. */
OV_API OvScale OV_CALL OvScaleMake(double x, double y);
/* Returns 1 when both differences are strictly below 0.000001; 0 when a NaN
 * is involved. */
OV_API int OV_CALL OvScaleEqual(OvScale a, OvScale b);
/* Returns {0.0, 0.0}. */
OV_API OvScreenSize OV_CALL OvScreenSizeZero(void);
/* Returns {width, height}. */
OV_API OvScreenSize OV_CALL OvScreenSizeMake(double width, double height);
/* Returns 1 when both differences are strictly below 0.01 mm; 0 when a NaN
 * is involved. */
OV_API int OV_CALL OvScreenSizeEqual(OvScreenSize a, OvScreenSize b);

/* ---- Screens ------------------------------------------------------------ */
/* The screen list is in the order the system enumerates adapters and their
 * monitors: one screen for each active monitor of an adapter attached to the
 * desktop. On Linux the screens are the X server's RandR outputs that are
 * connected and drive a CRTC, in RandR's order; docs/linux.md gives every
 * Linux answer. */

/* Returns 1: screens are supported on this platform.
 * Threads: any; does not touch the screen manager. */
OV_API int OV_CALL OvSupportsScreen(void);

/* Enumerates the screens afresh and returns how many there are (0 when the
 * enumeration fails as a whole, e.g. when memory runs out). Every earlier
 * screen handle, screen EDID handle and their texts become invalid. On
 * Windows it blocks the caller while the management-service query runs on a
 * worker thread of its own. Creates the manager.
 * Threads: serialised. */
OV_API int OV_CALL OvFindScreens(void);

/* Returns the number of screens in the current list; 0 before any
 * OvFindScreens. Creates the manager.
 * Threads: serialised. */
OV_API int OV_CALL OvGetScreenCount(void);

/* Returns the screen at index of the current list; NULL at or past the end
 * (a negative int passed as the index is a huge unsigned one). Creates the
 * manager.
 * Owner: the library; valid until the next OvFindScreens or OvReleaseScreens.
 * Threads: serialised. */
OV_API OvScreenRef OV_CALL OvGetScreenAtIndex(unsigned int index);

/* Returns the first screen of the list that matches the monitor (as
 * OvGetScreenForMonitorAtIndex with index 0), or NULL. Creates the manager.
 * Null: NULL for a null serialNumber or productName.
 * Owner: the library; valid until the next OvFindScreens or OvReleaseScreens.
 * Threads: serialised. */
OV_API OvScreenRef OV_CALL OvGetScreenForMonitor(const char* serialNumber, const char* productName);

/* Returns the number of screens that match the monitor. A screen matches
 * when its EDID's serial number equals serialNumber exactly and the part of
 * its EDID's product name before the first "-" equals the part of
 * productName before its first "-"; a screen without EDID never matches.
 * Creates the manager.
 * Null: 0 for a null serialNumber or productName.
 * Threads: serialised. */
OV_API int OV_CALL OvGetScreenCountForMonitor(const char* serialNumber, const char* productName);

/* Returns the index-th screen that matches the monitor (see
 * OvGetScreenCountForMonitor), in list order; NULL at or past the last
 * match. Creates the manager.
 * Null: NULL for a null serialNumber or productName.
 * Owner: the library; valid until the next OvFindScreens or OvReleaseScreens.
 * Threads: serialised. */
OV_API OvScreenRef OV_CALL OvGetScreenForMonitorAtIndex(const char* serialNumber, const char* productName,
                                                        unsigned int index);

/* Returns the first screen whose bounds contain the point (as
 * OvRectContainsPoint), or NULL. Creates the manager.
 * Owner: the library; valid until the next OvFindScreens or OvReleaseScreens.
 * Threads: serialised. */
OV_API OvScreenRef OV_CALL OvGetScreenForPoint(OvPoint point);

/* Returns the number of screens whose bounds contain the point (mirrored
 * screens share their bounds). Creates the manager.
 * Threads: serialised. */
OV_API int OV_CALL OvGetScreenCountForPoint(OvPoint point);

/* Returns the index-th screen whose bounds contain the point, in list
 * order; NULL at or past the last one. Creates the manager.
 * Owner: the library; valid until the next OvFindScreens or OvReleaseScreens.
 * Threads: serialised. */
OV_API OvScreenRef OV_CALL OvGetScreenForPointAtIndex(OvPoint point, unsigned int index);

/* Destroys the manager, its screens and their EDID records; every screen
 * handle, screen EDID handle and their texts become invalid. Harmless when
 * repeated or when there is no manager; records made by
 * OvCreateEdidFromBytes are left alone.
 * Threads: serialised. */
OV_API void OV_CALL OvReleaseScreens(void);

/* Returns RandR's first event number on Linux while the manager exists; 0 on
 * Windows and when there is no manager. Never creates the manager.
 * Threads: serialised. */
OV_API int OV_CALL OvGetX11ScreenEventBase(void);

/* Readers of one screen. A text returned is owned by the screen and valid
 * as long as the screen handle is. */

/* Returns the display adapter's device name, e.g. "\\.\DISPLAY1"; NULL on
 * Linux.
 * Null: NULL.
 * Owner: the screen. Threads: serialised. */
OV_API const char* OV_CALL OvGetWindowsScreenDeviceName(OvScreenRef screen);

/* Returns the monitor's device identifier, e.g.
 * "MONITOR\DEL41A1\{4d36e96e-e325-11ce-bfc1-08002be10318}\0001"; NULL on
 * Linux.
 * Null: NULL.
 * Owner: the screen. Threads: serialised. */
OV_API const char* OV_CALL OvGetWindowsScreenDeviceId(OvScreenRef screen);

/* Returns 0 on Windows and Linux.
 * Null: 0. Threads: serialised. */
OV_API uint32_t OV_CALL OvGetMacScreenDisplayId(OvScreenRef screen);

/* Returns 0 on Windows and Linux.
 * Null: 0. Threads: serialised. */
OV_API uint32_t OV_CALL OvGetMacScreenDisplayLocation(OvScreenRef screen);

/* Returns the RandR output's name on Linux, e.g. "DP-1"; NULL on Windows.
 * Null: NULL.
 * Owner: the screen. Threads: serialised. */
OV_API const char* OV_CALL OvGetX11ScreenDisplayName(OvScreenRef screen);

/* Returns the screen's rectangle on the desktop, in pixels; it may start left
 * of or above 0.
 * Null: {0, 0, 0, 0}. Threads: serialised. */
OV_API OvRect OV_CALL OvGetScreenBounds(OvScreenRef screen);

/* Returns the colour depth in bits per pixel.
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvGetScreenColorDepth(OvScreenRef screen);

/* Returns the refresh rate in hertz; 0.0 when the system reports none.
 * Null: 0.0. Threads: serialised. */
OV_API double OV_CALL OvGetScreenRefreshRate(OvScreenRef screen);

/* Returns 1 for a screen at the desktop origin (on Linux: the output RandR
 * names primary, else every screen at the origin).
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvIsScreenPrimary(OvScreenRef screen);

/* Returns 1 when another screen of the list has the same bounds.
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvIsScreenMirroring(OvScreenRef screen);

/* Returns the rotation in degrees: 0, 90, 180 or 270.
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvGetScreenRotation(OvScreenRef screen);

/* Returns the display scale; 1.0 is 96 dots per inch (on Linux the server's
 * Xft.dpi / 96, the same for every screen).
 * Null: {0.0, 0.0}, not the {1.0, 1.0} of OvScaleOne. Threads: serialised. */
OV_API OvScale OV_CALL OvGetScreenScale(OvScreenRef screen);

/* Returns the width and height of the screen's bounds.
 * Null: {0, 0}. Threads: serialised. */
OV_API OvSize OV_CALL OvGetScreenRenderingSize(OvScreenRef screen);

/* Returns the EDID record of the screen's monitor; NULL when none was found.
 * Null: NULL.
 * Owner: the screen; valid as long as the screen handle. Passing it to
 * OvReleaseEdid does nothing. Threads: serialised. */
OV_API OvEdidRef OV_CALL OvGetScreenEdid(OvScreenRef screen);

/* Returns the pixel ratio: the same as the scale, except when display
 * scaling is turned off (the desktop window manager's "UseDpiScaling" is 0):
 * the scale is then {1.0, 1.0} and the pixel ratio the system-wide scale.
 * Null: {0.0, 0.0}, not the {1.0, 1.0} of OvScaleOne. Threads: serialised. */
OV_API OvScale OV_CALL OvGetScreenPixelRatio(OvScreenRef screen);

/* ---- EDID records ------------------------------------------------------- */
/* The readers take either kind of EDID handle: a screen's (OvGetScreenEdid)
 * or the caller's (OvCreateEdidFromBytes). Texts end before a line feed or
 * a zero byte and are otherwise untrimmed; they are owned by the record and
 * valid as long as it is. The readers use no shared state. */

/* Returns 1 when the manufacturer code is one of the library maker's own
 * codes "QLA", "QLB", "QLC" or "QLD" (case counts).
 * Null: 0. Threads: any. */
OV_API int OV_CALL OvIsEdidQuellinMonitor(OvEdidRef edid);

/* Returns the manufacturer id, 0 to 65535: EDID byte 8 + 256 x byte 9.
 * Null: 0. Threads: any. */
OV_API int OV_CALL OvGetEdidManufacturerId(OvEdidRef edid);

/* Returns the product code, 0 to 65535: bytes 10 and 11, little-endian.
 * Null: 0. Threads: any. */
OV_API int OV_CALL OvGetEdidProductId(OvEdidRef edid);

/* Returns the serial id: bytes 12 to 15, little-endian; 0 when all four
 * bytes are 01.
 * Null: 0. Threads: any. */
OV_API uint32_t OV_CALL OvGetEdidSerialId(OvEdidRef edid);

/* Returns the three letters of the manufacturer code of bytes 8 and 9;
 * codes outside A to Z give "@", "[", "\", "]", "^" or "_".
 * Null: NULL.
 * Owner: the record. Threads: any. */
OV_API const char* OV_CALL OvGetEdidManufacturer(OvEdidRef edid);

/* Returns the text of the product-name descriptor (0xFC); "" when there is
 * none.
 * Null: NULL.
 * Owner: the record. Threads: any. */
OV_API const char* OV_CALL OvGetEdidProductName(OvEdidRef edid);

/* Returns the text of the serial-number descriptor (0xFF); without one, the
 * serial id in decimal with at least 8 digits.
 * Null: NULL.
 * Owner: the record. Threads: any. */
OV_API const char* OV_CALL OvGetEdidSerialNumber(OvEdidRef edid);

/* Returns the preferred resolution: a DisplayID timing marked preferred,
 * else the largest detailed timing; {0, 0} when there is none.
 * Null: {0, 0}. Threads: any. */
OV_API OvSize OV_CALL OvGetEdidPreferredResolution(OvEdidRef edid);

/* Returns the CIE 1931 x and y of red, green, blue and white, each n/1024.
 * Null: all 0.0. Threads: any. */
OV_API OvChromaticity OV_CALL OvGetEdidChromaticity(OvEdidRef edid);

/* Returns the image size in millimetres (the EDID's centimetres x 10).
 * Null: {0.0, 0.0}. Threads: any. */
OV_API OvScreenSize OV_CALL OvGetEdidScreenSize(OvEdidRef edid);

/* Returns the date of manufacture or the model year (see
 * OV_MANUFACTURE_YEAR_*); kind 0 with year and week 0 when there is none.
 * Null: {0, 0, 0}. Threads: any. */
OV_API OvManufactureYear OV_CALL OvGetEdidManufactureYear(OvEdidRef edid);

/* Returns the number of bytes of the record, extension blocks included (128,
 * 256, ...).
 * Null: 0. Threads: any. */
OV_API int OV_CALL OvGetEdidByteSize(OvEdidRef edid);

/* Copies the first min(size, byte size) bytes of the record into buffer and
 * returns that number.
 * Null: 0, and nothing copied, for a null handle, a null buffer or a size of
 * 0. Threads: any. */
OV_API int OV_CALL OvGetEdidByteData(OvEdidRef edid, void* buffer, unsigned int size);

/* Returns a new record parsed from length bytes at data; the bytes are
 * copied, so data may be freed at once. Extension blocks are kept; their
 * checksums play no part. NULL for fewer than 128 bytes, a wrong header or a
 * wrong base-block checksum. Nothing is logged; the screen manager is not
 * touched.
 * Null: NULL for null data or a length of 0 or less.
 * Owner: the caller, until it passes the record to OvReleaseEdid (once).
 * OvFindScreens and OvReleaseScreens never touch it. Threads: any. */
OV_API OvEdidRef OV_CALL OvCreateEdidFromBytes(const void* data, int length);

/* Destroys a record made by OvCreateEdidFromBytes. Does nothing for the
 * record of a screen of the current list; never creates the manager.
 * Null: does nothing.
 * Threads: serialised (it looks at the current screen list). */
OV_API void OV_CALL OvReleaseEdid(OvEdidRef edid);

/* ---- Colour profiles ---------------------------------------------------- */

/* Returns 1 on Windows, and on Linux while the X server answers: the
 * screen's profile can be read and replaced.
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvSupportsScreenProfile(OvScreenRef screen);

/* Delivers the name of the first profile the system associates with the
 * screen's adapter (on Windows the path of the installed copy in the colour
 * directory; on Linux a file that holds the screen's profile property), in a
 * two-call protocol. With a null buffer, *length receives
 * the bytes needed, terminating zero included. With a buffer, *length bytes
 * of it are zero-filled and at most that many bytes of the name copied
 * (zero-terminated only when the buffer is large enough); *length is left
 * unchanged. Returns 1 when the screen has a profile and its length or name
 * was delivered; 0 when it has none (nothing is written then).
 * Null: 0 for a null screen or a null length.
 * Threads: serialised. */
OV_API int OV_CALL OvGetScreenProfile(OvScreenRef screen, char* buffer, unsigned int* length);

/* Installs the profile at profilePath (UTF-8) into the system's colour
 * directory, replacing an earlier installation of the same file, and
 * associates it with every monitor of the screen's adapter. Returns 1 when
 * it was installed and associated with at least one monitor. With a null
 * profilePath, disassociates the screen's current profile from those
 * monitors and returns 1 when the screen has no profile left (or had none),
 * 0 when the system kept it. The file must be an ICC profile the system
 * accepts; the library does not check it beforehand. On Linux the file's
 * bytes become the screen's profile property of the X server instead, and
 * what is no ICC profile is refused.
 * Null: 0 for a null screen.
 * Threads: serialised. */
OV_API int OV_CALL OvSetScreenProfile(OvScreenRef screen, const char* profilePath);

/* ---- Gamma ramps -------------------------------------------------------- */
/* A ramp is three arrays of 256 doubles (red, green, blue), entry i for input
 * level i, 1.0 being the card's full scale. */

/* Returns 1 when the card's ramp can be read and written back; the check
 * runs once per screen record (on Linux: the CRTC has a ramp).
 * Null: 0. Threads: serialised. */
OV_API int OV_CALL OvSupportsScreenGraphicsCardGamma(OvScreenRef screen);

/* Reads the card's ramp into red, green and blue (any of them may be NULL to
 * skip that colour); returns 1 when the ramp was read.
 * Null: 0 for a null screen. Threads: serialised. */
OV_API int OV_CALL OvGetScreenGraphicsCardGamma(OvScreenRef screen, double* red, double* green, double* blue);

/* Writes red, green and blue to the card; returns 1 when the card took the
 * ramp. Values are not clamped: one outside 0..1 is written as the low 16
 * bits of its scaled integer (on Linux they are clamped to 0..1 and
 * resampled to the CRTC's ramp size). Nothing restores an earlier ramp.
 * Null: 0 for a null screen or any null array. Threads: serialised. */
OV_API int OV_CALL OvSetScreenGraphicsCardGamma(OvScreenRef screen, const double* red, const double* green,
                                                const double* blue);

#ifdef __cplusplus
}
#endif

#endif /* ORVEL2_H */
