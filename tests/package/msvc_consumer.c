/*
 * A program built as Visual C++ builds one (clang in MSVC mode, lld-link)
 * against a release archive's include/orvel2.h and lib/orvel2.lib alone:
 * the import library for MSVC's linker works, and the two compilers agree
 * on how the value types cross the interface. Structs go by value in both
 * directions: 8 bytes (OvPoint, OvSize), 12 (OvManufactureYear, returned),
 * 16 (OvRect, OvScale, OvScreenSize) and the 720-byte OvChromaticity
 * (returned); the 32-bit compilers differ most there.
 *
 * It needs no C run time and no Windows SDK: it declares the three
 * functions of kernel32.dll that it calls and brings its own memset and
 * memcpy. Exit code 0 when every answer is the one expected, 1 otherwise;
 * one line per check on standard output.
 */
#include <orvel2.h>

#define WINAPI __stdcall
__declspec(dllimport) void* WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                           void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);

/* What the compiler may call for struct copies, and the marker that a
 * program uses floating point, both normally from the C run time. */
void* memset(void* to, int value, __SIZE_TYPE__ n);
void* memcpy(void* to, const void* from, __SIZE_TYPE__ n);
void* memset(void* to, int value, __SIZE_TYPE__ n)
{
    volatile unsigned char* p = (volatile unsigned char*)to;
    while (n--) *p++ = (unsigned char)value;
    return to;
}
void* memcpy(void* to, const void* from, __SIZE_TYPE__ n)
{
    volatile unsigned char* p = (volatile unsigned char*)to;
    const unsigned char* q = (const unsigned char*)from;
    while (n--) *p++ = *q++;
    return to;
}
int _fltused = 1;

static int failures = 0;

static void say(const char* text)
{
    unsigned long n = 0, written = 0;
    while (text[n]) ++n;
    WriteFile(GetStdHandle((unsigned long)-11), text, n, &written, 0);
}

static void check(int holds, const char* what)
{
    say(holds ? "ok: " : "FAIL: ");
    say(what);
    say("\n");
    if (!holds) ++failures;
}

static int same_bytes(const void* a, const void* b, unsigned long n)
{
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    while (n--)
        if (*p++ != *q++) return 0;
    return 1;
}

/* Ten-bit chromaticity coordinates of the EDID below: red, green, blue,
 * white, x then y. */
static const unsigned coordinates[8] = {655, 338, 307, 645, 154, 61, 320, 337};

/* A base block that parses: the header, manufacturer "ABC", week 10 of
 * 2020, 60 x 34 cm, the coordinates above, one detailed timing of
 * 2560x1440, and the checksum. */
static void make_edid(unsigned char* e)
{
    static const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    unsigned sum = 0;
    int i;
    memset(e, 0, 128);
    memcpy(e, header, 8);
    e[8] = 0x04;
    e[9] = 0x43;
    e[16] = 10;
    e[17] = 30;
    e[18] = 1;
    e[19] = 4;
    e[21] = 60;
    e[22] = 34;
    for (i = 0; i < 8; ++i) {
        unsigned low = coordinates[i] & 3u;
        e[27 + i] = (unsigned char)(coordinates[i] >> 2);
        /* Bytes 25 and 26 hold the two low bits of four coordinates each,
         * the first in the top two bits. */
        e[25 + i / 4] |= (unsigned char)(low << (6 - 2 * (i % 4)));
    }
    e[54] = 0x10; /* pixel clock, any non-zero value */
    e[55] = 0x27;
    e[56] = 0x00; /* 2560 = 0xA00 */
    e[58] = 0xA0;
    e[59] = 0xA0; /* 1440 = 0x5A0 */
    e[61] = 0x50;
    for (i = 0; i < 127; ++i) sum += e[i];
    e[127] = (unsigned char)(256u - (sum & 0xFFu));
}

static void check_value_types(void)
{
    OvPoint p = OvPointMake(3, -4);
    OvPoint q = OvPointMake(3, -5);
    OvSize s = OvSizeMake(1920, 1080);
    OvRect r = OvRectMake(-10, 20, 300, 400);
    OvScale k = OvScaleMake(1.25, 1.5);
    OvScreenSize z = OvScreenSizeMake(597.5, 336.25);

    check(p.x == 3 && p.y == -4, "OvPointMake returns its 8 bytes");
    check(OvPointEqual(p, OvPointMake(3, -4)) == 1 && OvPointEqual(p, q) == 0, "OvPointEqual takes two 8-byte structs");
    check(s.width == 1920 && s.height == 1080, "OvSizeMake returns its 8 bytes");
    check(OvSizeEqual(s, OvSizeMake(1920, 1080)) == 1 && OvSizeEqual(s, OvSizeMake(1080, 1920)) == 0,
          "OvSizeEqual takes two 8-byte structs");
    check(r.x == -10 && r.y == 20 && r.width == 300 && r.height == 400, "OvRectMake returns its 16 bytes");
    check(OvRectEqual(r, OvRectMake(-10, 20, 300, 400)) == 1 && OvRectEqual(r, OvRectMake(-10, 20, 300, 401)) == 0,
          "OvRectEqual takes two 16-byte structs");
    check(OvRectContainsPoint(r, OvPointMake(-10, 20)) == 1 && OvRectContainsPoint(r, OvPointMake(290, 420)) == 0,
          "OvRectContainsPoint takes a 16-byte and an 8-byte struct");
    check(k.x == 1.25 && k.y == 1.5, "OvScaleMake returns its 16 bytes");
    check(OvScaleEqual(k, OvScaleMake(1.25, 1.5)) == 1 && OvScaleEqual(k, OvScaleOne()) == 0,
          "OvScaleEqual takes two 16-byte structs");
    check(z.width == 597.5 && z.height == 336.25, "OvScreenSizeMake returns its 16 bytes");
    check(OvScreenSizeEqual(z, OvScreenSizeMake(597.5, 336.25)) == 1 &&
              OvScreenSizeEqual(z, OvScreenSizeMake(597.5, 336.5)) == 0,
          "OvScreenSizeEqual takes two 16-byte structs");
}

static void check_edid(void)
{
    unsigned char bytes[128];
    OvEdidRef edid;
    OvManufactureYear year;
    OvChromaticity got, want;
    OvChromaticityEntry* entries[4];
    OvSize resolution;
    OvScreenSize size;
    int i;

    make_edid(bytes);
    edid = OvCreateEdidFromBytes(bytes, (int)sizeof bytes);
    check(edid != 0, "OvCreateEdidFromBytes parses the EDID");
    if (!edid) return;

    year = OvGetEdidManufactureYear(edid);
    check(year.kind == OV_MANUFACTURE_YEAR_WEEK && year.year == 2020 && year.week == 10,
          "OvGetEdidManufactureYear returns its 12 bytes (week 10 of 2020)");
    resolution = OvGetEdidPreferredResolution(edid);
    check(resolution.width == 2560 && resolution.height == 1440,
          "OvGetEdidPreferredResolution returns its 8 bytes (2560x1440)");
    size = OvGetEdidScreenSize(edid);
    check(size.width == 600.0 && size.height == 340.0, "OvGetEdidScreenSize returns its 16 bytes (600 x 340 mm)");

    memset(&want, 0, sizeof want);
    entries[0] = &want.red;
    entries[1] = &want.green;
    entries[2] = &want.blue;
    entries[3] = &want.white;
    for (i = 0; i < 4; ++i) {
        entries[i]->x = coordinates[2 * i] / 1024.0;
        entries[i]->y = coordinates[2 * i + 1] / 1024.0;
    }
    memset(&got, 0xA5, sizeof got);
    got = OvGetEdidChromaticity(edid);
    check(same_bytes(&got, &want, sizeof want),
          "OvGetEdidChromaticity returns its 720 bytes (four coordinates pairs, every other double zero)");
    OvReleaseEdid(edid);
}

void start(void)
{
    check(sizeof(OvChromaticity) == 720 && sizeof(OvManufactureYear) == 12 && sizeof(OvRect) == 16,
          "the header's structs have their sizes in MSVC mode");
    check(OvLibraryVersion() == 0x02040400, "OvLibraryVersion is 2.4.4.0");
    check_value_types();
    check_edid();
    say(failures ? "the MSVC-mode consumer saw wrong answers\n" : "the MSVC-mode consumer saw every answer right\n");
    ExitProcess(failures ? 1u : 0u);
}
