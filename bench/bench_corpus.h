// The real EDIDs of the corpus beside the repository, read once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace bench {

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
