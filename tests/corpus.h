// The EDID corpus that the tests read (tests/data/edid-corpus): OV_CORPUS_DIR
// holds reference.jsonl and the raw EDIDs in bin/ and bad/. Data that cannot
// be read is a failure naming its path: the byte and listing helpers throw,
// which fails the test that asked (gtest reports the exception), so no test
// goes on to index bytes that are not there or passes on an empty list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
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

// The bytes of a file; never empty.
inline std::vector<std::uint8_t> bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("test data missing: " + file.string());
    std::vector<std::uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (out.empty()) throw std::runtime_error("test data empty: " + file.string());
    return out;
}

// The bytes of bin/<name>; never empty.
inline std::vector<std::uint8_t> edidFile(const std::string& name) { return bytes(path("bin/" + name)); }

// The regular files of a directory of the corpus ("bin", "bad"); never empty.
inline std::vector<std::filesystem::path> files(const std::string& directory) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path(directory), ec))
        if (entry.is_regular_file()) out.push_back(entry.path());
    if (out.empty()) throw std::runtime_error("test data missing: no files in " + path(directory));
    return out;
}

}  // namespace corpus
