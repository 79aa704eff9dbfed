/*
 * Reports failure and leaves the map untouched, whatever it is given.
 */
#include "edid/edid_sources.h"

bool readWmiEdids(EdidMap* map) {
    (void)map;
    return false;
}
