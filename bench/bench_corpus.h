// The real EDIDs of the test corpus (tests/data/edid-corpus), read once, and what
// the benchmarks share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

// The least of the repetitions: the run least disturbed by the rest of the
// machine, which ratios of two benchmarks need.
inline double minimum(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

inline const std::vector<std::vector<std::uint8_t>>& corpus() {
    static const std::vector<std::vector<std::uint8_t>> edids = [] {
        std::vector<std::filesystem::path> paths;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(OV_CORPUS_DIR "/bin", ec))
            if (entry.is_regular_file()) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return edids;
}

}  // namespace bench
