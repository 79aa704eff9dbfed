// ovinfo edid: decodes EDID files through the library's exported functions.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "ovinfo.h"

namespace ovinfo {

namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool allHex(std::string_view token) {
    if (token.empty()) return false;
    for (char c : token)
        if (!isHexDigit(c)) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

std::vector<std::string> tokensOf(std::string line) {
    // hexdump -C shows the characters between bars; C arrays separate with commas.
    if (auto bar = line.find('|'); bar != std::string::npos) line.erase(bar);
    for (char& c : line)
        if (c == ',' || c == ';' || c == '{' || c == '}') c = ' ';
    std::vector<std::string> tokens;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) word.erase(0, 2);
        tokens.push_back(word);
    }
    return tokens;
}

struct DumpLine {
    std::optional<std::size_t> offset;  // the line's leading offset
    std::vector<std::uint8_t> bytes;
    bool bareOffset = false;            // the offset has no colon (hexdump -C, od)
    bool hex = false;                   // a line of the dump (possibly only an offset)
};

// One line of a dump; hex is false when the line is no hex line. After lines
// with bare offsets, a line of one such number is the closing offset.
DumpLine lineBytes(const std::string& line, bool bareOffsetsSeen) {
    DumpLine result;
    std::vector<std::string> tokens = tokensOf(line);
    std::size_t first = 0;
    if (!tokens.empty()) {
        const std::string& lead = tokens[0];
        bool colon = lead.size() > 1 && lead.back() == ':';
        std::string digits = colon ? lead.substr(0, lead.size() - 1) : lead;
        // hexdump -C and od start with an offset of another width than the data.
        bool bare = !colon && lead.size() >= 6 && lead.size() <= 8 && allHex(lead) &&
                    (tokens.size() > 1 ? tokens[1].size() != lead.size() : bareOffsetsSeen);
        if ((colon && allHex(digits)) || bare) {
            first = 1;
            result.offset = std::stoul(digits, nullptr, 16);
            result.bareOffset = bare;
        }
    }
    if (first >= tokens.size()) {
        result.hex = result.offset.has_value();
        return result;
    }
    if (!allHex(tokens[first]) || tokens[first].size() % 2 != 0) return result;
    result.hex = true;
    const std::size_t width = tokens[first].size();
    for (std::size_t i = first; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        // A token of another width starts a column of characters (xxd).
        if (token.size() != width || !allHex(token)) break;
        for (std::size_t k = 0; k + 1 < token.size(); k += 2)
            result.bytes.push_back(static_cast<std::uint8_t>(hexValue(token[k]) * 16 + hexValue(token[k + 1])));
    }
    return result;
}

bool looksLikeText(std::string_view content) {
    for (unsigned char c : content)
        if (!(c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
    return !content.empty();
}

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
    return text;
}

std::string hex16(unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFFu);
    return text;
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::vector<std::uint8_t> bytesOf(OvEdidRef edid) {
    int size = OvGetEdidByteSize(edid);
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!bytes.empty()) {
        int copied = OvGetEdidByteData(edid, bytes.data(), static_cast<unsigned>(bytes.size()));
        bytes.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    }
    return bytes;
}

std::string dateText(const OvManufactureYear& date) {
    switch (date.kind) {
    case OV_MANUFACTURE_YEAR_WEEK:
        if (date.week == 0) return "in " + std::to_string(date.year) + " (week not given)";
        return "week " + std::to_string(date.week) + " of " + std::to_string(date.year);
    case OV_MANUFACTURE_YEAR_MODEL:
        return "model year " + std::to_string(date.year);
    default:
        return "not given";
    }
}

const char* dateKind(int kind) {
    switch (kind) {
    case OV_MANUFACTURE_YEAR_WEEK: return "week";
    case OV_MANUFACTURE_YEAR_MODEL: return "model";
    default: return "none";
    }
}

// Notes on parts of the EDID that the library does not use but a reader
// may want to know about: extension blocks with a wrong checksum.
std::vector<std::string> extensionNotes(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> notes;
    for (std::size_t offset = 128; offset < bytes.size(); offset += 128) {
        std::size_t block = offset / 128;
        if (offset + 128 > bytes.size()) {
            notes.push_back("extension block " + std::to_string(block) + " is incomplete (" +
                            std::to_string(bytes.size() - offset) + " bytes)");
            break;
        }
        unsigned sum = 0;
        for (std::size_t i = offset; i < offset + 128; ++i) sum += bytes[i];
        if (sum % 256 != 0)
            notes.push_back("extension block " + std::to_string(block) + " has a wrong checksum");
    }
    return notes;
}

struct Decoded {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;      // why the file is no valid EDID
    bool unreadable = false;
};

Decoded decodeFile(const std::string& path, std::istream& in) {
    Decoded result;
    result.name = path == "-" ? "(standard input)" : path;
    std::string content;
    if (!readWholeFile(path, in, content)) {
        result.error = "cannot be read";
        result.unreadable = true;
        return result;
    }
    result.bytes = edidBytesOf(content, result.error);
    if (result.error.empty()) result.error = whyInvalid(result.bytes);
    return result;
}

}  // namespace

bool readWholeFile(const std::string& path, std::istream& in, std::string& content) {
    if (path == "-") {
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::optional<std::vector<std::uint8_t>> decodeHexDump(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> previous;  // the last line's bytes, for hexdump's "*"
    bool inDump = false, repeat = false, bareOffsets = false;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string trimmed = line;
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t\r") + 1);
        if (inDump && trimmed == "*") {
            repeat = true;
            continue;
        }
        DumpLine found = lineBytes(line, bareOffsets);
        bareOffsets = bareOffsets || found.bareOffset;
        if (found.hex && (!found.bytes.empty() || (inDump && found.offset))) {
            // hexdump -C leaves out repeated lines; the offset says how many.
            if (repeat && found.offset && !previous.empty())
                while (bytes.size() + previous.size() <= *found.offset && bytes.size() < *found.offset)
                    bytes.insert(bytes.end(), previous.begin(), previous.end());
            repeat = false;
            if (found.bytes.empty()) break;  // the closing offset
            bytes.insert(bytes.end(), found.bytes.begin(), found.bytes.end());
            previous = found.bytes;
            inDump = true;
            continue;
        }
        // The dump is the first run of hex lines; what follows (the decoded
        // text of an EDID tool, the next output of xrandr) is not read.
        // A blank line inside a block is tolerated.
        if (inDump && !(trimmed.empty() && bytes.size() % 128 != 0)) break;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::vector<std::uint8_t> edidBytesOf(std::string_view content, std::string& error) {
    error.clear();
    if (!looksLikeText(content)) return std::vector<std::uint8_t>(content.begin(), content.end());
    std::optional<std::vector<std::uint8_t>> dump = decodeHexDump(content);
    if (!dump) {
        error = "holds text but no hex dump of EDID bytes";
        return {};
    }
    return *dump;
}

std::string whyInvalid(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 128)
        return "too short: " + std::to_string(bytes.size()) + " bytes, an EDID has at least 128";
    static const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] != header[i]) {
            std::string seen;
            for (int k = 0; k < 8; ++k) seen += (k ? " " : "") + hexByte(bytes[k]);
            return "wrong header: bytes 0-7 are " + seen + ", an EDID starts with 00 ff ff ff ff ff ff 00";
        }
    }
    unsigned sum = 0;
    for (int i = 0; i < 128; ++i) sum += bytes[i];
    if (sum % 256 != 0) {
        unsigned right = (bytes[127] + 256 - sum % 256) % 256;
        return "wrong checksum: the base block sums to 0x" + hexByte(sum) + " modulo 256, not 0 (byte 127 is 0x" +
               hexByte(bytes[127]) + ", 0x" + hexByte(right) + " would be right)";
    }
    return "";
}

std::string printable(const char* text) {
    if (!text) return "(none)";
    std::string out;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += "\\x" + hexByte(c);
        }
    }
    return out;
}

std::string hexLines(const std::vector<std::uint8_t>& bytes, const std::string& indent) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out += indent;
        out += hexByte(bytes[i]);
        if (i % 16 == 15 || i + 1 == bytes.size()) out += "\n";
        else out += ' ';
    }
    return out;
}

Json edidToJson(OvEdidRef edid) {
    auto chromaticity = OvGetEdidChromaticity(edid);
    auto point = [](const OvChromaticityEntry& e) { return Json{{"x", e.x}, {"y", e.y}}; };
    OvSize resolution = OvGetEdidPreferredResolution(edid);
    OvScreenSize size = OvGetEdidScreenSize(edid);
    OvManufactureYear date = OvGetEdidManufactureYear(edid);
    std::vector<std::uint8_t> bytes = bytesOf(edid);
    std::string hex;
    for (std::uint8_t b : bytes) hex += hexByte(b);
    const char* name = OvGetEdidProductName(edid);
    const char* serial = OvGetEdidSerialNumber(edid);
    const char* maker = OvGetEdidManufacturer(edid);
    return Json{
        {"manufacturer", maker ? maker : ""},
        {"manufacturerId", OvGetEdidManufacturerId(edid)},
        {"productId", OvGetEdidProductId(edid)},
        {"serialId", OvGetEdidSerialId(edid)},
        {"serialNumber", serial ? serial : ""},
        {"productName", name ? name : ""},
        {"preferredResolution", {{"width", resolution.width}, {"height", resolution.height}}},
        {"screenSizeMm", {{"width", size.width}, {"height", size.height}}},
        {"manufactureYear", {{"kind", dateKind(date.kind)}, {"year", date.year}, {"week", date.week}}},
        {"chromaticity",
         {{"red", point(chromaticity.red)},
          {"green", point(chromaticity.green)},
          {"blue", point(chromaticity.blue)},
          {"white", point(chromaticity.white)}}},
        {"quellinMonitor", OvIsEdidQuellinMonitor(edid) == 1},
        {"byteSize", OvGetEdidByteSize(edid)},
        {"bytes", hex},
    };
}

void printEdid(std::ostream& out, OvEdidRef edid, const std::string& indent) {
    auto row = [&](const char* label, const std::string& value) {
        std::string padded = label;
        padded.resize(22, ' ');
        out << indent << padded << value << "\n";
    };
    int manufacturerId = OvGetEdidManufacturerId(edid);
    int productId = OvGetEdidProductId(edid);
    std::uint32_t serialId = OvGetEdidSerialId(edid);
    OvSize resolution = OvGetEdidPreferredResolution(edid);
    OvScreenSize size = OvGetEdidScreenSize(edid);
    OvChromaticity c = OvGetEdidChromaticity(edid);
    auto xy = [](const OvChromaticityEntry& e) { return fixed(e.x, 4) + " " + fixed(e.y, 4); };
    std::vector<std::uint8_t> bytes = bytesOf(edid);

    row("manufacturer", printable(OvGetEdidManufacturer(edid)) + " (id " + hex16(static_cast<unsigned>(manufacturerId)) + ")");
    row("product id", std::to_string(productId) + " (" + hex16(static_cast<unsigned>(productId)) + ")");
    row("serial id", std::to_string(serialId) + " (" + hex32(serialId) + ")");
    row("serial number", "\"" + printable(OvGetEdidSerialNumber(edid)) + "\"");
    const char* name = OvGetEdidProductName(edid);
    row("product name", name && *name ? "\"" + printable(name) + "\"" : std::string("(none)"));
    row("preferred resolution", resolution.width || resolution.height
                                    ? std::to_string(resolution.width) + " x " + std::to_string(resolution.height)
                                    : std::string("(none)"));
    row("screen size", fixed(size.width, 0) + " x " + fixed(size.height, 0) + " mm");
    row("manufactured", dateText(OvGetEdidManufactureYear(edid)));
    row("chromaticity", "red " + xy(c.red) + ", green " + xy(c.green));
    row("", "blue " + xy(c.blue) + ", white " + xy(c.white));
    row("maker's own monitor", OvIsEdidQuellinMonitor(edid) ? "yes" : "no");
    std::size_t blocks = (bytes.size() + 127) / 128;
    row("bytes", std::to_string(OvGetEdidByteSize(edid)) + " (" + std::to_string(blocks) +
                     (blocks == 1 ? " block)" : " blocks)"));
    out << hexLines(bytes, indent + "  ");
    for (const std::string& note : extensionNotes(bytes)) row("note", note);
}

std::string edidSummary(OvEdidRef edid) {
    if (!edid) return "no EDID";
    std::string text = printable(OvGetEdidManufacturer(edid)) + " " +
                       hex16(static_cast<unsigned>(OvGetEdidProductId(edid)));
    const char* name = OvGetEdidProductName(edid);
    if (name && *name) text += " \"" + printable(name) + "\"";
    text += " serial \"" + printable(OvGetEdidSerialNumber(edid)) + "\"";
    OvScreenSize size = OvGetEdidScreenSize(edid);
    text += ", " + fixed(size.width, 0) + "x" + fixed(size.height, 0) + " mm";
    OvSize resolution = OvGetEdidPreferredResolution(edid);
    if (resolution.width || resolution.height)
        text += ", " + std::to_string(resolution.width) + "x" + std::to_string(resolution.height);
    OvManufactureYear date = OvGetEdidManufactureYear(edid);
    if (date.kind != OV_MANUFACTURE_YEAR_NONE) text += ", " + dateText(date);
    return text;
}

std::string jsonText(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

int edidCommand(const Options& options, Streams io) {
    std::vector<std::string> files(options.words.begin() + 1, options.words.end());
    if (files.empty()) {
        io.err << "ovinfo edid: name at least one file (- reads standard input)\n";
        return kExitUsage;
    }
    int exit = kExitOk;
    Json reports = Json::array();
    bool first = true;
    for (const std::string& path : files) {
        Decoded file = decodeFile(path, io.in);
        OvEdidRef edid = nullptr;
        if (file.error.empty()) {
            edid = OvCreateEdidFromBytes(file.bytes.data(), static_cast<int>(file.bytes.size()));
            if (!edid) file.error = "not accepted by the library";
        }
        if (!edid) {
            io.err << "ovinfo: " << file.name << ": " << file.error << "\n";
            exit = file.unreadable ? kExitInput : (exit == kExitOk ? kExitFailed : exit);
            if (options.json) reports.push_back({{"file", file.name}, {"error", file.error}});
            continue;
        }
        if (options.json) {
            Json report = {{"file", file.name}};
            report.update(edidToJson(edid));
            std::vector<std::string> notes = extensionNotes(file.bytes);
            if (!notes.empty()) report["notes"] = notes;
            reports.push_back(report);
        } else {
            if (!first) io.out << "\n";
            io.out << file.name << "\n";
            printEdid(io.out, edid, "  ");
        }
        first = false;
        OvReleaseEdid(edid);
    }
    if (options.json) io.out << jsonText(reports) << "\n";
    return exit;
}

}  // namespace ovinfo
