// Helpers of the tests that run against real servers and programs: what a
// shell command prints, and a screen's profile through the two-call protocol.
#pragma once

#include <cstdio>
#include <string>

#include "orvel2.h"

namespace ov::live {

// Standard output of a shell command; empty when it cannot be started.
inline std::string run(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// The screen's profile text, empty when it has none.
inline std::string screenProfile(OvScreenRef s) {
    unsigned n = 0;
    if (!OvGetScreenProfile(s, nullptr, &n) || n == 0) return "";
    std::string text(n, '\0');
    if (!OvGetScreenProfile(s, text.data(), &n)) return "";
    text.resize(n - 1);
    return text;
}

}  // namespace ov::live
