// Hex dumps of EDIDs: plain hex, "0x" lists and C arrays, xrandr --verbose,
// xxd, hexdump -C with its "*" lines, and an EDID decoder's hex form.
#include "hex_dump.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>

namespace ovinfo {

namespace {

constexpr std::uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Every dump form prints 16 bytes a line (xrandr as one token of 32 digits);
// what follows them on a line is a column of characters (xxd, hexdump -C).
constexpr std::size_t kBytesPerLine = 16;

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool allHex(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), isHexDigit);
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
    std::optional<std::uint64_t> offset;  // the line's leading offset, when it has one
    bool offsetTooLarge = false;          // more digits than 64 bits hold
    std::string offsetDigits;
    std::vector<std::uint8_t> bytes;
    bool bareOffset = false;              // the offset has no colon (hexdump -C, od)
    bool hex = false;                     // a line of the dump (possibly only an offset)
    std::string oddToken;                 // hex digits among the bytes that make no whole byte
};

// One line of a dump; hex is false when the line is no hex line. After lines
// with bare offsets, a line of one such number is the closing offset.
DumpLine lineBytes(const std::string& line, bool bareOffsetsSeen) {
    DumpLine result;
    std::vector<std::string> tokens = tokensOf(line);
    std::size_t first = 0;
    if (!tokens.empty()) {
        const std::string& lead = tokens[0];
        const bool colon = lead.size() > 1 && lead.back() == ':';
        const std::string digits = colon ? lead.substr(0, lead.size() - 1) : lead;
        // hexdump -C and od start with an offset of another width than the data.
        const bool bare = !colon && lead.size() >= 6 && lead.size() <= 8 && allHex(lead) &&
                          (tokens.size() > 1 ? tokens[1].size() != lead.size() : bareOffsetsSeen);
        if ((colon && allHex(digits)) || bare) {
            first = 1;
            result.offsetDigits = digits;
            const std::size_t significant = digits.size() - std::min(digits.size(), digits.find_first_not_of('0'));
            std::uint64_t value = 0;
            if (significant > 16) result.offsetTooLarge = true;
            else
                for (char c : digits) value = value * 16 + static_cast<std::uint64_t>(hexValue(c));
            result.offset = value;
            result.bareOffset = bare;
        }
    }
    if (first >= tokens.size()) {
        result.hex = result.offset.has_value();
        return result;
    }
    const std::string& head = tokens[first];
    if (!allHex(head)) return result;
    if (head.size() % 2 != 0) {
        // Not a line of the dump by itself; inside one, a fault of it.
        result.oddToken = head;
        return result;
    }
    result.hex = true;
    const std::size_t width = head.size();
    for (std::size_t i = first; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (result.bytes.size() < kBytesPerLine && token.size() % 2 != 0 && allHex(token)) {
            result.oddToken = token;
            break;
        }
        // A token of another width starts a column of characters (xxd).
        if (token.size() != width || !allHex(token)) break;
        for (std::size_t k = 0; k + 1 < token.size(); k += 2)
            result.bytes.push_back(static_cast<std::uint8_t>(hexValue(token[k]) * 16 + hexValue(token[k + 1])));
    }
    return result;
}

// A line as a message quotes it: trimmed, cut short, bytes that are no
// printable ASCII as '?'.
std::string quoted(std::string_view line) {
    std::string text(line.substr(0, 40));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return "\"" + text + (line.size() > 40 ? "...\"" : "\"");
}

std::string trimmed(std::string_view line) {
    const std::size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return "";
    const std::size_t end = line.find_last_not_of(" \t\r");
    return std::string(line.substr(begin, end + 1 - begin));
}

}  // namespace

bool looksLikeText(std::string_view content) {
    for (unsigned char c : content)
        if (!(c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7F))) return false;
    return !content.empty();
}

std::string_view withoutByteOrderMark(std::string_view content) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return content.substr(0, kMark.size()) == kMark ? content.substr(kMark.size()) : content;
}

HexDump readHexDump(std::string_view text) {
    // The lines and where each starts.
    std::vector<std::string_view> lines;
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find('\n', at);
        if (next == std::string_view::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
        starts.push_back(at);
        at = next + 1;
    }
    HexDump dump;
    dump.end = text.size();
    auto fail = [&](std::size_t index, const std::string& why) {
        dump.bytes.clear();
        dump.error = "line " + std::to_string(index + 1) + ": " + why;
        return dump;
    };
    std::vector<std::uint8_t>& bytes = dump.bytes;
    std::vector<std::uint8_t> previous;  // the last line's bytes, for hexdump's "*"
    bool inDump = false, repeat = false, bareOffsets = false, blank = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line(lines[n]);
        const std::string trim = trimmed(line);
        if (inDump && trim == "*") {
            repeat = true;
            continue;
        }
        DumpLine found = lineBytes(line, bareOffsets);
        bareOffsets = bareOffsets || found.bareOffset;
        if (!found.oddToken.empty() && (inDump || found.hex))
            return fail(n, "\"" + found.oddToken.substr(0, 20) + (found.oddToken.size() > 20 ? "..." : "") +
                               "\" has an odd number of hex digits; a byte takes two");
        // After a blank line, a base block's header starts the next EDID.
        const bool nextEdid = blank && bytes.size() % 128 == 0 && found.bytes.size() >= 8 &&
                              std::equal(kHeader, kHeader + 8, found.bytes.begin());
        if (found.hex && !nextEdid && (!found.bytes.empty() || (inDump && found.offset))) {
            if (found.offset && (found.offsetTooLarge || *found.offset > kMaxEdidBytes))
                return fail(n, "the offset " + found.offsetDigits.substr(0, 20) +
                                   (found.offsetDigits.size() > 20 ? "..." : "") + " lies past the largest EDID (" +
                                   std::to_string(kMaxEdidBytes) + " bytes)");
            // hexdump -C leaves out repeated lines; the offset says how many.
            if (repeat && found.offset && !previous.empty())
                while (bytes.size() + previous.size() <= *found.offset)
                    bytes.insert(bytes.end(), previous.begin(), previous.end());
            repeat = false;
            blank = false;
            if (found.bytes.empty()) {  // the closing offset
                dump.end = n + 1 < lines.size() ? starts[n + 1] : text.size();
                break;
            }
            bytes.insert(bytes.end(), found.bytes.begin(), found.bytes.end());
            previous = found.bytes;
            inDump = true;
            continue;
        }
        // The dump is the first run of hex lines, blank lines between its
        // blocks included (an EDID decoder's hex form); what follows (the
        // decoded text, the next output of xrandr, a second EDID) is not read.
        if (inDump && trim.empty()) {
            blank = true;
            continue;
        }
        if (inDump) {
            // Inside a block, a line of something else before more of the
            // block is a fault of the dump, not its end.
            if (bytes.size() % 128 != 0 && !nextEdid) {
                for (std::size_t k = n + 1; k < lines.size(); ++k) {
                    const std::string later(lines[k]);
                    if (trimmed(later).empty()) continue;
                    if (!lineBytes(later, bareOffsets).bytes.empty())
                        return fail(n, quoted(trim) + " is no line of hex bytes, yet the dump goes on after it (" +
                                           std::to_string(bytes.size()) + " bytes before it, within block " +
                                           std::to_string(bytes.size() / 128) + ")");
                    break;
                }
            }
            dump.end = starts[n];
            break;
        }
    }
    return dump;
}

std::vector<std::uint8_t> edidBytesOf(std::string_view content, std::string& error, std::size_t* dumpEnd) {
    error.clear();
    if (dumpEnd) *dumpEnd = content.size();
    const std::string_view text = withoutByteOrderMark(content);
    if (!looksLikeText(text)) return std::vector<std::uint8_t>(content.begin(), content.end());
    HexDump dump = readHexDump(text);
    if (dumpEnd) *dumpEnd = dump.end + (content.size() - text.size());
    if (!dump.error.empty()) {
        error = "malformed hex dump: " + dump.error;
        return {};
    }
    if (dump.bytes.empty()) error = "holds text but no hex dump of EDID bytes";
    return std::move(dump.bytes);
}

}  // namespace ovinfo
