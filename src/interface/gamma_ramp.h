// The gamma ramp as the interface hands it to a screen record: three arrays
// (red, green, blue) of kGammaRampSize doubles, 1.0 being full scale.
//
// The interface checks the caller's arrays before a record sees them
// (interface/color_api.cpp), so a record's gamma operations always receive
// three arrays of this size, never null: a backend only converts between
// them and its platform's own ramp.
#pragma once

namespace ov {

inline constexpr int kGammaRampSize = 256;

}  // namespace ov
