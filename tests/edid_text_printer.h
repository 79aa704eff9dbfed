// How test failure messages show a record's texts: quoted, with zero bytes
// and other unprintable bytes escaped, as gtest shows a std::string. The
// library itself has no stream output.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "edid/edid.h"

inline void PrintTo(const EdidText& text, std::ostream* out) { *out << ::testing::PrintToString(std::string(text)); }
