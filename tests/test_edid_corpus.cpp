// Real EDIDs: every file of the corpus parses, and each field whose meaning
// is the same in both agrees with the reference values an independent
// decoder printed. Where the parser's rule differs from the decoder's
// convention, the parser's rule holds; the differences are these:
//
// | field                 | decoder prints                          | the parser gives                        |
// |-----------------------|-----------------------------------------|-----------------------------------------|
// | serial id 01 01 01 01 | 16843009                                | 0                                       |
// | serial id 00 00 00 00 | no serial line (null)                   | 0                                       |
// | week byte 0           | "Made in: Y", no week                   | kind 1, week 0                          |
// | week byte 55 to 254   | "Made in: week W of Y"                  | kind 0, year 0, week 0                  |
// | 0xFC / 0xFF text      | cut at the first non-printable byte     | cut only at a line feed or a zero byte: |
// |                       |                                         | the decoder's text is a prefix          |
// | 0xFF text empty       | an empty string                         | serial id in decimal, 8 digits or more  |
// | image size            | aspect ratio or "variable" for some     | bytes 21 and 22 as centimetres always   |
// |                       | byte combinations (not compared)        |                                         |
// | chromaticity          | 4 decimals, truncated                   | the exact 10-bit value / 1024           |
// | interlaced DTD        | frame height (twice the stored lines)   | the stored (field) lines                |
// | DTD below 10 MHz      | not decoded, its bytes printed          | a timing like any other: its size is    |
// |                       |                                         | read from the printed bytes             |
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "edid/edid.h"
#include "edid_text_printer.h"
#include "platform/sim/sim_core.h"

namespace {

// ---- A small JSON reader, enough for the reference file ---------------------

struct Json {
    // Only the members that belong to the kind are filled. The others keep their defaults, so a
    // null reads as false, 0, an empty text and no items.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;  // String, and the number's own digits
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // A missing key, or a lookup in something that is no object, gives a shared null value instead
    // of an error. Lookups can therefore be chained and looped over without checks, as in
    // record["text_issues"].items. If a key occurs twice, the first one counts.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        for (const auto& m : members)
            if (m.first == key) return m.second;
        return none;
    }
    bool isNull() const { return kind == Null; }
    // Fit only for values in the range of int; a 32-bit serial id has to be read from text
    // instead.
    int integer() const { return static_cast<int>(number); }
};

// A recursive descent reader with one position, p_, that each function moves past what it has
// read. Input that breaks the expected structure ends in an exception, which fails the running
// test.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}

    // Reads one value and leaves p_ right behind it. Text after the outermost value is not looked
    // at.
    Json value() {
        skip();
        Json v;
        if (p_ >= s_.size()) throw std::runtime_error("unexpected end");
        const char c = s_[p_];
        if (c == '{') {
            v.kind = Json::Object;
            ++p_;
            skip();
            // peek() also consumes the bracket, so an empty object is complete at this point and
            // can be returned at once.
            if (peek('}')) return v;
            do {
                skip();
                std::string key = string();
                skip();
                expect(':');
                v.members.emplace_back(std::move(key), value());
                skip();
            } while (accept(','));
            expect('}');
        } else if (c == '[') {
            v.kind = Json::Array;
            ++p_;
            skip();
            if (peek(']')) return v;
            // The comma operator skips white space behind each item before looking for the next
            // comma; value() skips the white space in front of an item itself.
            do v.items.push_back(value());
            while ((skip(), accept(',')));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::String;
            v.text = string();
        } else if (s_.compare(p_, 4, "null") == 0) {
            // The kind is already Null by default, so only the position moves.
            p_ += 4;
        } else if (s_.compare(p_, 4, "true") == 0) {
            v.kind = Json::Bool;
            v.boolean = true;
            p_ += 4;
        } else if (s_.compare(p_, 5, "false") == 0) {
            v.kind = Json::Bool;
            p_ += 5;
        } else {
            v.kind = Json::Number;
            const std::size_t start = p_;
            while (p_ < s_.size() && std::string("+-.eE0123456789").find(s_[p_]) != std::string::npos) ++p_;
            // The digits are kept as written because the serial id and the failure messages use
            // them rather than the double.
            v.text = s_.substr(start, p_ - start);
            v.number = std::strtod(v.text.c_str(), nullptr);
        }
        return v;
    }

private:
    void skip() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
    }
    bool accept(char c) {
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Consumes the character on a match, exactly like accept(); the empty object and empty array
    // cases depend on that.
    bool peek(char c) { return accept(c); }
    void expect(char c) {
        if (!accept(c)) throw std::runtime_error(std::string("expected ") + c);
    }
    unsigned hex4() {
        const unsigned v = static_cast<unsigned>(std::stoul(s_.substr(p_, 4), nullptr, 16));
        p_ += 4;
        return v;
    }
    static void utf8(std::string& out, unsigned c) { ov::sim::appendUtf8(out, c); }
    std::string string() {
        expect('"');
        std::string out;
        // Only an unescaped quote ends the loop, because the character after a backslash is
        // consumed inside the body.
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            c = s_[p_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned u = hex4();
                // Characters above U+FFFF come as two escapes that must be joined before encoding.
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
                // half with no second escape behind it is passed on unchanged.
                if (u >= 0xD800 && u <= 0xDBFF && s_.compare(p_, 2, "\\u") == 0) {
                    p_ += 2;
                    u = 0x10000 + ((u - 0xD800) << 10) + (hex4() - 0xDC00);
                }
                utf8(out, u);
                break;
            }
            default: out += c; break;  // \" \\ \/
            }
        }
        expect('"');
        return out;
    }

    // Only a reference, so the string must live as long as the reader.
    const std::string& s_;
    std::size_t p_ = 0;
};

using corpus::readFile;

// The reference file, read once for the whole run.
const std::vector<Json>& reference() {
    // The lambda runs on the first call only. If the file cannot be read the list is empty, which
    // the test catches through its record count.
    static const std::vector<Json> records = [] {
        std::vector<Json> list;
        std::string all;
        if (!readFile(corpus::path("reference.jsonl"), all)) return list;
        std::istringstream lines(all);
        std::string line;
        // Each line holds one complete JSON value. The reader refers to this buffer, but it is a
        // temporary that is gone before the next line overwrites it.
        while (std::getline(lines, line))
            if (!line.empty()) list.push_back(JsonReader(line).value());
        return list;
    }();
    return records;
}

// Mismatches per field, with the first few examples.
class Tally {
public:
    // Call this for passing comparisons too, since the report gives failures out of all checks of
    // a field. The number of failures is complete, while only the first five examples are kept so
    // that one broken rule does not flood the output.
    void check(bool ok, const std::string& field, const std::string& file, const std::string& detail) {
        ++checked_[field];
        if (ok) return;
        auto& list = failures_[field];
        if (list.size() < 5) list.push_back(file + ": " + detail);
        ++failed_[field];
    }
    void report() const {
        // check() adds a field to failed_ and failures_ together, so at() finds its entry. Each
        // field gives one non-fatal failure, which lets a single run show all fields that differ.
        for (const auto& f : failed_) {
            std::string examples;
            for (const auto& e : failures_.at(f.first)) examples += "\n    " + e;
            ADD_FAILURE() << f.first << ": " << f.second << " of " << checked_.at(f.first) << " files differ"
                          << examples;
        }
    }
    // A field that was never checked counts as 0, so a comparison that was skipped throughout can
    // be noticed.
    std::size_t checked(const std::string& field) const {
        auto it = checked_.find(field);
        return it == checked_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, std::size_t> checked_, failed_;
    std::map<std::string, std::vector<std::string>> failures_;
};

// How many files each rule of the table above applied to, for the record.
std::map<std::string, std::size_t>& rulesApplied() {
    // The counts outlive a single test run, which is why the test clears them before it starts.
    static std::map<std::string, std::size_t> counts;
    return counts;
}
void applied(const char* rule) { ++rulesApplied()[rule]; }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

bool decoderComplained(const Json& record, const std::string& field, const std::string& complaint) {
    // The complaint has to begin with this text; rfind with position 0 tests only the start of the
    // string.
    const std::string wanted = "Block 0, Base EDID: " + field + ": " + complaint;
    for (const Json& i : record["text_issues"].items)
        if (i.text.rfind(wanted, 0) == 0) return true;
    return false;
}

// The decoder's 4-decimal chromaticity string as an integer: "0.6972" -> 6972.
long tenThousandths(const std::string& text) { return std::lround(std::strtod(text.c_str(), nullptr) * 10000); }

// The sizes are long long so that the products compared in expectedPreferred() cannot overflow for
// the values read here.
struct Size {
    long long width, height;
    bool preferred;
};

// Active size of an 18-byte DTD the decoder left undecoded, from its bytes.
bool undecodedTiming(const std::string& hexBytes, Size& out) {
    std::istringstream in(hexBytes);
    std::vector<unsigned> b;
    std::string word;
    while (in >> word) b.push_back(static_cast<unsigned>(std::stoul(word, nullptr, 16)));
    // A zero in the first two bytes, the pixel clock, marks a descriptor that holds something
    // other than a timing, so it gives no candidate.
    if (b.size() != 18 || (b[0] == 0 && b[1] == 0)) return false;
    // The low eight bits have a byte of their own and the upper four sit in the high half of
    // another. With b[2] = 0x80 and b[4] = 0x70 the width is 0x780 = 1920; with b[5] = 0x38 and
    // b[7] = 0x40 the height is 0x438 = 1080.
    out = {static_cast<long long>(b[2] | ((b[4] >> 4) << 8)), static_cast<long long>(b[5] | ((b[7] >> 4) << 8)), false};
    return true;
}

// The preferred-resolution rule applied to the decoder's timings.
OvSize expectedPreferred(const Json& r) {
    // Candidates are gathered in the order of the EDID, base timings first and then at most one
    // DisplayID timing. The order matters because it decides between equal areas.
    std::vector<Size> candidates;
    for (const Json& d : r["base_dtds"].items) {
        Size s{};
        // A null width means that the decoder printed the raw bytes instead of a timing.
        if (d["width"].isNull()) {
            applied("DTD below 10 MHz");
            if (undecodedTiming(d["undecoded"].text, s)) candidates.push_back(s);
            continue;
        }
        const long long height = d["height"].integer();
        if (d["interlaced"].boolean) applied("interlaced DTD");
        // The decoder prints the frame height, so an interlaced 1080 becomes the stored 540 lines.
        // Base timings are never marked preferred and compete by area alone.
        candidates.push_back({d["width"].integer(), d["interlaced"].boolean ? height / 2 : height, false});
    }
    // The first DisplayID block whose block and section checksums are right.
    std::map<int, bool> blockChecksumOk;
    for (const Json& b : r["blocks"].items) blockChecksumOk[b["block"].integer()] = b["checksum_ok"].boolean;
    for (const Json& block : r["displayid"].items) {
        const int number = block["block"].integer();
        // A block number missing from the map is entered as false, so a block without a known
        // checksum result is passed over like one with a wrong checksum.
        if (!blockChecksumOk[number] || !block["section_checksum_ok"].boolean) continue;
        const auto& dataBlocks = block["data_blocks"].items;
        // Only the first data block of the section counts; a timing block further back is ignored.
        if (!dataBlocks.empty() && dataBlocks[0].text == "Video Timing Modes Type 1 - Detailed Timings Data Block") {
            for (const Json& t : r["displayid_type1_timings"].items) {
                if (t["block"].integer() != number) continue;
                candidates.push_back({t["width"].integer(), t["height"].integer(), t["preferred"].boolean});
                // Just the first timing of this block is a candidate, even if a later one is
                // marked preferred.
                break;
            }
        }
        // The search ends at the first block with good checksums, whether or not it gave a timing.
        break;
    }
    // The first preferred candidate wins whatever its size. Otherwise the largest area wins, and
    // the strict comparison keeps the earlier of two equal ones. Without candidates the result
    // stays 0 x 0.
    Size result{0, 0, false};
    for (const Size& c : candidates) {
        if (c.preferred) return OvSize{static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.height)};
        if (c.width * c.height > result.width * result.height) result = c;
    }
    return OvSize{static_cast<std::int32_t>(result.width), static_cast<std::int32_t>(result.height)};
}

// Pads with zeros to eight digits, so 1234 becomes "00001234", and longer numbers are kept whole.
// The largest value has ten digits, which fits the buffer.
std::string decimal8(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lu", static_cast<unsigned long>(v));
    return buf;
}

void compareText(Tally& tally, const Json& r, const std::string& file, const std::string& field, const char* refKey,
                 const std::string& ours, bool isSerial, std::uint32_t serialId) {
    const auto& list = r[refKey].items;
    // Only the first descriptor of a kind is compared. Without one, the product name must be empty
    // and the serial number must be the decimal serial id, so an id of 0 gives "00000000".
    if (list.empty()) {
        const std::string expected = isSerial ? decimal8(serialId) : "";
        tally.check(ours == expected, field, file, "none printed, got " + quoted(ours));
        return;
    }
    const std::string& printed = list[0].text;
    // This case has to come before the empty one. A text whose very first byte is not printable is
    // printed as empty although the parser keeps its bytes, so it must not be held to the decimal
    // serial id.
    if (decoderComplained(r, field, "Non-printable character")) {
        applied("text with a non-printable byte");
        tally.check(ours.rfind(printed, 0) == 0, field, file, quoted(printed) + " is no prefix of " + quoted(ours));
    } else if (printed.empty() && isSerial) {
        applied("0xFF text empty");
        tally.check(ours == decimal8(serialId), field, file, "empty text, got " + quoted(ours));
    } else {
        tally.check(ours == printed, field, file, quoted(printed) + " vs " + quoted(ours));
    }
}

}  // namespace

TEST(EdidCorpus, EveryFileParsesAndAgreesWithTheReferenceDecoder) {
    const std::vector<Json>& records = reference();
    // Stops here if the reference is missing or incomplete, since a loop over no records would
    // compare nothing. The total also appears at the end of the test, and it is the sum of the two
    // folder counts there; all of them change with the corpus.
    ASSERT_EQ(records.size(), 1465u) << "reference.jsonl at " << corpus::path("");

    Tally tally;
    rulesApplied().clear();
    std::size_t inBin = 0, inBad = 0;
    for (const Json& r : records) {
        const std::string file = r["file"].text;
        (file.rfind("bad/", 0) == 0 ? inBad : inBin) += 1;
        std::string raw;
        // An unreadable file or a wrong length means the corpus does not match its reference, so
        // the test stops instead of counting a parser mismatch.
        ASSERT_TRUE(readFile(corpus::path(file), raw)) << file;
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(r["length"].integer())) << file;
        const Bytes bytes(raw.begin(), raw.end());
        std::unique_ptr<OvEdid> e(parseEdid(bytes));
        tally.check(e != nullptr, "parses", file, "rejected");
        // A rejected file is recorded once under "parses"; there are no fields left to compare.
        if (!e) continue;
        tally.check(e->bytes == bytes, "bytes", file, "not the whole file");

        tally.check(e->manufacturer == r["manufacturer"].text, "manufacturer", file,
                    r["manufacturer"].text + " vs " + e->manufacturer);
        tally.check(e->productId == r["product_code"].integer(), "product code", file,
                    r["product_code"].text + " vs " + std::to_string(e->productId));

        const Json& serial = r["serial_id"];
        // Converted from the printed digits because values up to 4294967295 do not fit the int
        // that integer() returns.
        const std::uint32_t printedSerial =
            serial.isNull() ? 0u : static_cast<std::uint32_t>(std::strtoul(serial.text.c_str(), nullptr, 10));
        // 0x01010101 is the 16843009 of the table, which the parser treats as no serial id.
        const std::uint32_t expectedSerial = printedSerial == 0x01010101u ? 0u : printedSerial;
        if (serial.isNull()) applied("serial id 00 00 00 00");
        if (printedSerial == 0x01010101u) applied("serial id 01 01 01 01");
        tally.check(e->serialId == expectedSerial, "serial id", file,
                    (serial.isNull() ? "null" : serial.text) + " vs " + std::to_string(e->serialId));

        // The starting value is also the expected result when no branch below sets a date, as for
        // a week byte of 60. A model year is tested first, then a week, and a year on its own
        // comes last.
        OvManufactureYear date{0, 0, 0};
        if (!r["model_year"].isNull()) {
            date = {OV_MANUFACTURE_YEAR_MODEL, r["model_year"].integer(), 0};
        } else if (!r["week"].isNull()) {
            const int week = r["week"].integer();
            if (week <= 54)
                date = {OV_MANUFACTURE_YEAR_WEEK, r["year"].integer(), week};
            else
                applied("week byte 55 to 254");
        } else if (!r["year"].isNull()) {
            applied("week byte 0");
            date = {OV_MANUFACTURE_YEAR_WEEK, r["year"].integer(), 0};
        }
        const OvManufactureYear& got = e->manufactureYear;
        tally.check(got.kind == date.kind && got.year == date.year && got.week == date.week, "date", file,
                    r["date_line"].text + " vs {" + std::to_string(got.kind) + ", " + std::to_string(got.year) +
                        ", " + std::to_string(got.week) + "}");

        compareText(tally, r, file, "Display Product Name", "display_product_name", e->productName, false, 0);
        // The expected id is passed rather than the parsed one, so a wrong serialId cannot hide a
        // wrong fallback text.
        compareText(tally, r, file, "Display Product Serial Number", "display_product_serial", e->serialNumber, true,
                    expectedSerial);

        const Json& size = r["max_image_size_cm"];
        if (size.isNull()) applied("image size not printed");
        if (!size.isNull()) {
            // The reference holds centimetres and the record millimetres, so 60 x 34 has to match
            // 600.0 x 340.0.
            const double w = size.items[0].integer() * 10.0, h = size.items[1].integer() * 10.0;
            tally.check(e->screenSize.width == w && e->screenSize.height == h, "image size", file,
                        std::to_string(w) + " x " + std::to_string(h) + " vs " + std::to_string(e->screenSize.width) +
                            " x " + std::to_string(e->screenSize.height));
        }

        const Json& chroma = r["chromaticity"];
        const OvChromaticity chromaticity = e->chromaticity;
        // Pairs each key of the reference with its entry. The pointers lead into the local copy
        // above, which lives until the end of this round.
        const std::pair<const char*, const OvChromaticityEntry*> entries[] = {
            {"red", &chromaticity.red},
            {"green", &chromaticity.green},
            {"blue", &chromaticity.blue},
            {"white", &chromaticity.white}};
        bool chromaOk = true;
        std::string chromaDetail;
        for (const auto& [name, entry] : entries) {
            const Json& xy = chroma[name];
            // Rounding down repeats the decoder's truncation: 655 / 1024 is 0.6396484, which gives
            // 6396 and matches the printed "0.6396". Rounding to nearest would be off by one for
            // many values.
            const long x = static_cast<long>(std::floor(entry->x * 10000)), y = static_cast<long>(std::floor(entry->y * 10000));
            // The count is tested first because a missing entry reads as null with no items, and
            // indexing it would go out of bounds.
            if (xy.items.size() != 2 || tenThousandths(xy.items[0].text) != x || tenThousandths(xy.items[1].text) != y) {
                chromaOk = false;
                chromaDetail += std::string(name) + " ";
            }
        }
        tally.check(chromaOk, "chromaticity", file, chromaDetail);

        const OvSize preferred = expectedPreferred(r);
        tally.check(e->preferredResolution.width == preferred.width && e->preferredResolution.height == preferred.height,
                    "preferred resolution", file,
                    std::to_string(preferred.width) + "x" + std::to_string(preferred.height) + " vs " +
                        std::to_string(e->preferredResolution.width) + "x" +
                        std::to_string(e->preferredResolution.height));
    }
    EXPECT_EQ(inBin, 1420u);
    EXPECT_EQ(inBad, 45u);
    // Confirms that the loop reached the parser for each record.
    EXPECT_EQ(tally.checked("parses"), 1465u);
    // Mismatches become test failures only here, so an early return from the loop would drop those
    // collected so far.
    tally.report();
    // The cast fits the count to %lu, as size_t is not unsigned long on every platform.
    for (const auto& [rule, files] : rulesApplied()) std::printf("[ rule     ] %s: %lu\n", rule.c_str(), static_cast<unsigned long>(files));
}
