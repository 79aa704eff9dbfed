// The EDID corpus that the tests read: OV_CORPUS_DIR holds reference.jsonl
// and the raw EDIDs in bin/.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace corpus {

// A file of the corpus by its path inside it ("reference.jsonl", "bin/x.bin").
inline std::string path(const std::string& name) { return std::string(OV_CORPUS_DIR) + "/" + name; }

// The whole file; false when it cannot be read.
inline bool readFile(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The bytes of bin/<name>, empty when it cannot be read.
inline std::vector<std::uint8_t> edidFile(const std::string& name) {
    std::ifstream in(path("bin/" + name), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace corpus
