/*
 * A small client of liborvel2: the library's version, the screens it finds
 * and, for each EDID file named on the command line, the monitor it
 * describes.
 */
#include <stdio.h>
#include <stdlib.h>

#include <orvel2.h>

/* A text of the library, or what stands for it when there is none: printf
 * must never be given NULL for %s. */
static const char* text_of(const char* text, const char* none)
{
    return text ? text : none;
}

static void print_edid(OvEdidRef edid)
{
    OvSize resolution = OvGetEdidPreferredResolution(edid);
    OvScreenSize size = OvGetEdidScreenSize(edid);
    OvManufactureYear made = OvGetEdidManufactureYear(edid);

    printf("    monitor %s %04x \"%s\", serial \"%s\"\n", text_of(OvGetEdidManufacturer(edid), "?"),
           (unsigned)OvGetEdidProductId(edid), text_of(OvGetEdidProductName(edid), ""),
           text_of(OvGetEdidSerialNumber(edid), ""));
    printf("    %dx%d preferred, %.0f x %.0f mm", (int)resolution.width, (int)resolution.height, size.width,
           size.height);
    if (made.kind == OV_MANUFACTURE_YEAR_WEEK)
        printf(", made in week %d of %d", (int)made.week, (int)made.year);
    else if (made.kind == OV_MANUFACTURE_YEAR_MODEL)
        printf(", model year %d", (int)made.year);
    printf("\n");
}

static int print_edid_file(const char* path)
{
    /* At most 4096 bytes are read, which is 32 blocks of 128; of a longer file only that much is
       parsed and counted in the size printed. */
    unsigned char bytes[4096];
    size_t length;
    OvEdidRef edid;
    FILE* file = fopen(path, "rb");

    if (!file) {
        fprintf(stderr, "%s: cannot be read\n", path);
        return 0;
    }
    length = fread(bytes, 1, sizeof bytes, file);
    fclose(file);

    /* The record belongs to us until OvReleaseEdid. */
    edid = OvCreateEdidFromBytes(bytes, (int)length);
    if (!edid) {
        fprintf(stderr, "%s: not a valid EDID\n", path);
        return 0;
    }
    printf("%s: %d bytes\n", path, OvGetEdidByteSize(edid));
    print_edid(edid);
    OvReleaseEdid(edid);
    return 1;
}

int main(int argc, char** argv)
{
    int version = OvLibraryVersion();
    int count, i, ok = 1;

    printf("liborvel2 %d.%d.%d.%d\n", (version >> 24) & 0xFF, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
           version & 0xFF);

    count = OvFindScreens();
    printf("%d screen(s)\n", count);
    for (i = 0; i < count; ++i) {
        /* Screen handles and their EDIDs stay valid until the next
         * OvFindScreens or OvReleaseScreens. */
        OvScreenRef screen = OvGetScreenAtIndex((unsigned)i);
        OvRect bounds = OvGetScreenBounds(screen);
        OvEdidRef edid = OvGetScreenEdid(screen);
        /* The adapter's name on Windows, the RandR output's on Linux. */
        const char* name = OvGetWindowsScreenDeviceName(screen);
        if (!name)
            name = OvGetX11ScreenDisplayName(screen);
        printf("  %d: %s at %d,%d %dx%d, %d bpp%s\n", i, text_of(name, "(unnamed)"), (int)bounds.x,
               (int)bounds.y, (int)bounds.width, (int)bounds.height, OvGetScreenColorDepth(screen),
               OvIsScreenPrimary(screen) ? ", primary" : "");
        if (edid)
            print_edid(edid);
    }
    OvReleaseScreens();

    for (i = 1; i < argc; ++i)
        ok &= print_edid_file(argv[i]);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
