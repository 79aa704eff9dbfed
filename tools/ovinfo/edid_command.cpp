// ovinfo edid: decodes EDID files through the library's exported functions,
// and with the calibration decode beside it.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "edid/edid_checksum.h"
#include "edid_decode/edid_decode.h"
#include "ovinfo.h"

namespace ovinfo {

namespace {

// Two lower-case digits without a prefix, so callers add "0x" where they want it. The mask keeps
// the low eight bits: a sum of 0x1f3 prints as "f3".
std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
    return text;
}

// The mask keeps an id at four digits even when a negative int was cast to unsigned: -1 prints as
// 0xffff and not as eight digits.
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

// snprintf rounds to the given decimals and cuts at the buffer, so a huge value loses its tail
// instead of overrunning the 64 characters.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Asks for the size first, then lets the library copy into a buffer of that size. A size or a
// copied count of zero or less gives an empty vector, and the result is cut to what was really
// copied.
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
        // Week 0 has its own wording, as "week 0 of 2021" would read like a real week; the result
        // is "in 2021 (week not given)".
        if (date.week == 0) return "in " + std::to_string(date.year) + " (week not given)";
        return "week " + std::to_string(date.week) + " of " + std::to_string(date.year);
    case OV_MANUFACTURE_YEAR_MODEL:
        return "model year " + std::to_string(date.year);
    default:
        return "not given";
    }
}

// The JSON counterpart of dateText: fixed words that a program can compare. A kind other than week
// or model becomes "none".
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
    // Starts at block 1, because whyInvalid judges the base block. With 300 bytes, block 1 covers
    // 128 to 255 and gets its checksum tested, while block 2 at 256 has only 44 bytes and is noted
    // as incomplete.
    for (std::size_t offset = 128; offset < bytes.size(); offset += 128) {
        std::size_t block = offset / 128;
        if (offset + 128 > bytes.size()) {
            notes.push_back("extension block " + std::to_string(block) + " is incomplete (" +
                            std::to_string(bytes.size() - offset) + " bytes)");
            // A partial block must not reach byteSum, which is told to add up a whole block and
            // would read past the end of the vector.
            break;
        }
        // The last byte of a block is chosen so that the whole block, that byte included, sums to
        // 0 modulo 256. No stored checksum needs to be picked out for the test.
        if (ov::edid::byteSum(bytes.data() + offset, ov::edid::kBlockLength) != 0)
            notes.push_back("extension block " + std::to_string(block) + " has a wrong checksum");
    }
    return notes;
}

// One input on its way from reading to output, whether it came from a file, standard input or a
// screen. An empty error means that no check so far has failed; edidCommand adds its own error if
// the library refuses the bytes. When error is set, unreadable picks the exit code: kExitInput if
// the data could not be read, kExitFailed if it was read but is no valid EDID.
struct Decoded {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;      // why the file is no valid EDID
    bool unreadable = false;
};

// Reads up to limit bytes more into content; false on a read error.
bool readUpTo(std::istream& in, std::string& content, std::size_t limit) {
    char chunk[8192];
    // The limit counts everything in content, including what an earlier call left there. That lets
    // readEdidInput call again with a higher limit and carry on where the first call stopped. A
    // short last chunk sets the stream's end state, which ends the loop.
    while (content.size() < limit && in) {
        in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - content.size())));
        // read may deliver less than was asked for at the end of the input; gcount tells how much
        // of chunk is valid.
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the input sets eofbit and failbit and is normal here; only badbit counts
    // as a failed read.
    return !in.bad();
}

std::string tooLarge() {
    return "larger than an EDID can be (" + std::to_string(kMaxEdidBytes) + " bytes, 256 blocks)";
}

// An EDID file, read no further than the largest EDID or its hex dump can
// be: binary input stops after kMaxEdidBytes + 1 bytes, text after
// kMaxEdidText + 1 characters, unless the dump ended before.
void readEdidInput(std::istream& in, Decoded& result) {
    std::string content;
    // The one byte beyond the maximum tells an input of exactly the largest size, which is
    // accepted, from a longer one, which is refused below.
    bool read = readUpTo(in, content, kMaxEdidBytes + 1);
    // Editors on Windows start text with a byte-order mark.
    if (read && withoutByteOrderMark(content).size() != content.size())
        content.erase(0, content.size() - withoutByteOrderMark(content).size());
    // Only text is read further, since a hex dump spends several characters on each byte. The
    // decision rests on the first part alone, with the byte-order mark already removed.
    if (read && looksLikeText(content)) read = readUpTo(in, content, kMaxEdidText + 1);
    if (!read) {
        result.error = "cannot be read";
        result.unreadable = true;
        return;
    }
    // True when more was read than the kind of input allows, which means that content may be only
    // the beginning of the input. The text limit is tested on its own; the lower limit for bytes
    // applies only to content that is not text.
    const bool cut = content.size() > kMaxEdidText || (!looksLikeText(content) && content.size() > kMaxEdidBytes);
    std::size_t dumpEnd = 0;
    result.bytes = edidBytesOf(content, result.error, &dumpEnd);
    // A dump that ended before the cut is whole; the text after it is not read.
    if (cut && !(looksLikeText(content) && result.error.empty() && dumpEnd < content.size())) {
        result.bytes.clear();
        // Replaces whatever error edidBytesOf reported, because a complaint about content that was
        // cut off in the middle would mislead the user.
        result.error = tooLarge();
    } else if (result.error.empty() && result.bytes.size() > kMaxEdidBytes) {
        // Input within the reading limits can still decode to too many bytes, for example a dump
        // written with few separators. A dump that ended before the cut comes through here as
        // well, so its size is checked too.
        result.bytes.clear();
        result.error = tooLarge();
    }
}

Decoded decodeFile(const std::string& path, std::istream& in) {
    Decoded result;
    result.name = path == "-" ? "(standard input)" : path;
    if (path == "-") {
        readEdidInput(in, result);
    } else {
        // A directory opens as a stream and reads as empty: it is refused
        // first, as the system would refuse to read it.
        std::error_code error;
        std::ifstream file;
        // The overload with an error code does not throw. For a missing path it returns false, and
        // the open below then fails and supplies the reason.
        const bool directory = std::filesystem::is_directory(path, error);
        // Cleared before the open so that an old value is not reported as the cause. The stream
        // need not set errno when it fails, so the message adds a reason only if there is one.
        errno = directory ? EISDIR : 0;
        if (!directory) file.open(path, std::ios::binary);
        if (directory || !file) {
            result.error = "cannot be read";
            if (errno) result.error += std::string(": ") + std::strerror(errno);
            result.unreadable = true;
            return result;
        }
        readEdidInput(file, result);
    }
    // Validity is judged only if reading and hex decoding succeeded; otherwise the first cause
    // would be hidden behind a "too short" message for the empty bytes.
    if (result.error.empty()) result.error = whyInvalid(result.bytes);
    return result;
}

namespace dec = ov::edid_decode;

// A missing value becomes null and not 0, so that a reader of the JSON can tell "not given" from a
// real zero.
Json optionalNumber(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }
Json optionalNumber(const std::optional<unsigned>& value) { return value ? Json(*value) : Json(nullptr); }

// Goes through a C string, so the text ends at the first zero byte even if raw is longer.
std::string textOf(const std::string& raw) { return printable(raw.c_str()); }

std::string joined(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string out;
    // The separator is left out as long as out is empty, so empty items at the front add nothing:
    // "" and "a" give "a".
    for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
    return out;
}

Json timingToJson(const dec::Timing& t) {
    return Json{{"source", dec::sourceName(t.source)},
                {"block", t.block},
                {"width", t.width},
                {"height", t.height},
                {"interlaced", t.interlaced},
                {"preferred", t.preferred},
                {"refreshHz", t.refreshHz},
                {"pixelClockKHz", t.pixelClockKHz},
                {"imageSizeMm", {{"width", t.imageWidthMm}, {"height", t.imageHeightMm}}}};
}

std::string timingText(const dec::Timing& t) {
    std::string text = std::to_string(t.width) + " x " + std::to_string(t.height) + (t.interlaced ? "i" : "") +
                       " at " + fixed(t.refreshHz, 3) + " Hz";
    // Says that the rate of an interlaced timing counts fields and not whole frames. Below, block
    // 0 is the base block and is not mentioned; only timings from extension blocks name their
    // block.
    if (t.interlaced) text += " (fields)";
    return text + ", " + dec::sourceName(t.source) + (t.block ? " in block " + std::to_string(t.block) : "");
}

Json modeToJson(const dec::Mode& m) {
    return Json{{"width", m.width}, {"height", m.height}, {"interlaced", m.interlaced}, {"refreshHz", m.refreshHz}};
}

std::string modeText(const dec::Mode& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height) + (m.interlaced ? "i" : "") + "@" +
           std::to_string(m.refreshHz);
}

std::string videoCodeText(const dec::VideoCode& c) {
    // The mode is used only if the code is known. decodeToJson keeps the same rule and leaves out
    // the mode's keys for an unknown code.
    std::string text = std::to_string(c.vic) + (c.known ? ": " + modeText(c.mode) : std::string(": unknown"));
    if (c.native) text += " native";
    if (c.ycbcr420Only) text += " 4:2:0 only";
    return text;
}

std::string luminanceText(const std::optional<double>& value) {
    // Small values need the extra decimals: 0.0005 prints as "0.0005 cd/m2", where one decimal
    // would show 0.0. A value of 400 prints as "400.0 cd/m2".
    return value ? fixed(*value, *value < 10 ? 4 : 1) + " cd/m2" : std::string("not given");
}

// Turns the whole decode into one JSON object. The lists are built first and joined at the end;
// nested braces whose entries all are pairs starting with a string become objects, so adding an
// entry of another shape would turn that object into an array.
Json decodeToJson(const dec::Decode& d) {
    // The keys depend on the kind: a real size has widthCm and heightCm, a ratio has aspectRatio,
    // and an undefined size has nothing but its kind.
    Json size = {{"kind", dec::kindName(d.screenSize.kind)}};
    if (d.screenSize.kind == dec::ScreenSize::Kind::Size)
        size.update({{"widthCm", d.screenSize.widthCm}, {"heightCm", d.screenSize.heightCm}});
    else if (d.screenSize.kind != dec::ScreenSize::Kind::Undefined)
        size["aspectRatio"] = d.screenSize.aspectRatio;
    // This list and those below start as explicit arrays, so that an empty one is written as []
    // and not as null.
    Json timings = Json::array();
    for (const dec::Timing& t : d.timings) timings.push_back(timingToJson(t));
    Json hdr = Json::array();
    for (const dec::HdrStaticMetadata& h : d.hdr)
        hdr.push_back({{"block", h.block},
                       {"sdrGamma", h.sdrGamma},
                       {"hdrGamma", h.hdrGamma},
                       {"pq", h.pq},
                       {"hlg", h.hlg},
                       {"staticMetadataType1", h.staticMetadataType1},
                       {"maxLuminance", optionalNumber(h.maxLuminance)},
                       {"maxFrameAverageLuminance", optionalNumber(h.maxFrameAverageLuminance)},
                       {"minLuminance", optionalNumber(h.minLuminance)}});
    Json colorimetry = Json::array();
    for (const dec::Colorimetry& c : d.colorimetry)
        colorimetry.push_back({{"block", c.block}, {"formats", c.formats}, {"metadataProfiles", c.metadataProfiles}});
    Json parameters = Json::array();
    for (const dec::DisplayParameters& p : d.displayParameters)
        parameters.push_back({{"block", p.block},
                              {"imageSizeMm", {{"width", p.imageWidthMm}, {"height", p.imageHeightMm}}},
                              {"nativePixels", {{"width", p.widthPixels}, {"height", p.heightPixels}}},
                              {"maxLuminanceFull", optionalNumber(p.maxLuminanceFull)},
                              {"maxLuminance10Percent", optionalNumber(p.maxLuminance10Percent)},
                              {"minLuminance", optionalNumber(p.minLuminance)},
                              {"bitDepth", optionalNumber(p.bitDepth)},
                              {"gamma", optionalNumber(p.gamma)}});
    Json tiles = Json::array();
    for (const dec::TileTopology& t : d.tiles)
        tiles.push_back({{"block", t.block},
                         {"tiles", {{"horizontal", t.horizontalTiles}, {"vertical", t.verticalTiles}}},
                         {"location", {{"horizontal", t.horizontalLocation}, {"vertical", t.verticalLocation}}},
                         {"tileSize", {{"width", t.tileWidth}, {"height", t.tileHeight}}},
                         {"singleEnclosure", t.singleEnclosure}});
    Json limits = Json::array();
    for (const dec::RangeLimits& r : d.rangeLimits)
        limits.push_back({{"minVerticalHz", r.minVerticalHz},
                          {"maxVerticalHz", r.maxVerticalHz},
                          {"minHorizontalKHz", r.minHorizontalKHz},
                          {"maxHorizontalKHz", r.maxHorizontalKHz},
                          {"maxPixelClockMHz", r.maxPixelClockMHz},
                          {"timingSupport", r.timingSupport}});
    Json established = Json::array();
    for (const dec::EstablishedTiming& t : d.establishedTimings) {
        // The mode's fields and the extra keys lie side by side in one object, so an extra key
        // must not share a name with one that modeToJson sets.
        Json mode = modeToJson(t.mode);
        mode["iii"] = t.iii;
        established.push_back(mode);
    }
    Json standard = Json::array();
    for (const dec::StandardTiming& t : d.standardTimings) {
        Json mode = modeToJson(t.mode);
        mode["block"] = t.block;
        mode["aspectRatio"] = t.aspectRatio;
        standard.push_back(mode);
    }
    Json videoCodes = Json::array();
    for (const dec::VideoCode& c : d.videoCodes) {
        Json code = {{"block", c.block}, {"vic", c.vic}, {"native", c.native}, {"ycbcr420Only", c.ycbcr420Only}};
        if (c.known) {
            // Merges width, height, interlaced and refreshHz into the entry. Readers of the JSON
            // must expect these keys and aspectRatio to be absent when a code is unknown.
            code.update(modeToJson(c.mode));
            code["aspectRatio"] = c.aspectRatio;
        }
        videoCodes.push_back(code);
    }
    Json blocks = Json::array();
    for (const dec::Block& b : d.blocks)
        blocks.push_back({{"block", b.index},
                          {"tag", b.tag},
                          {"kind", b.kind},
                          {"version", b.version},
                          {"checksum", b.checksum},
                          {"checksumOk", b.checksumOk},
                          {"checksumExpected", b.checksumExpected}});
    return Json{
        {"edidVersion", std::to_string(d.version) + "." + std::to_string(d.revision)},
        {"input", d.digital ? "digital" : "analog"},
        {"bitDepth", optionalNumber(d.bitDepth)},
        {"interface", d.interface.empty() ? Json(nullptr) : Json(d.interface)},
        {"gamma", optionalNumber(d.gamma)},
        {"colourFormats", d.colourFormats},
        {"displayColourType", d.displayColourType.empty() ? Json(nullptr) : Json(d.displayColourType)},
        {"srgbDefault", d.srgbDefault},
        {"preferredTimingNative", d.preferredTimingNative},
        {"continuousFrequency", d.continuousFrequency},
        {"screenSize", size},
        {"nativeTiming", d.nativeTiming ? timingToJson(*d.nativeTiming) : Json(nullptr)},
        {"timings", timings},
        {"fillerSlots", d.fillerSlots},
        {"rangeLimits", limits},
        {"establishedTimings", established},
        {"standardTimings", standard},
        {"videoCodes", videoCodes},
        {"productNames", d.productNames},
        {"serialTexts", d.serialTexts},
        {"alphanumericTexts", d.alphanumericTexts},
        {"hdrStaticMetadata", hdr},
        {"colorimetry", colorimetry},
        {"displayParameters", parameters},
        {"tiles", tiles},
        {"blocks", blocks},
        {"extensions", {{"announced", d.extensionsAnnounced}, {"present", d.extensionsPresent}}},
        {"trailingBytes", d.trailingBytes},
    };
}

void printDecode(std::ostream& out, const dec::Decode& d, const std::string& indent) {
    // Sets each value in a column 22 characters after the indent. resize pads a short label but
    // would also cut a longer one, so new labels must stay below that width. An empty label
    // continues the row above.
    auto row = [&](const char* label, const std::string& value) {
        std::string padded = label;
        padded.resize(22, ' ');
        out << indent << padded << value << "\n";
    };
    row("EDID version", std::to_string(d.version) + "." + std::to_string(d.revision));
    std::string input = d.digital ? "digital" : "analog";
    if (d.bitDepth) input += ", " + std::to_string(*d.bitDepth) + " bits per primary";
    // An interface called "undefined" tells a reader nothing and is dropped here, while the JSON
    // keeps it.
    if (!d.interface.empty() && d.interface != "undefined") input += ", " + d.interface;
    row("input", input);
    row("gamma", d.gamma ? fixed(*d.gamma, 2) : std::string("not given (in an extension)"));
    if (!d.colourFormats.empty()) row("colour formats", joined(d.colourFormats));
    else row("colour type", d.displayColourType);
    row("sRGB default", d.srgbDefault ? "yes" : "no");
    if (d.nativeTiming) {
        row("native timing", timingText(*d.nativeTiming));
        // Both dimensions must be nonzero; otherwise the row is left out instead of showing a size
        // of 0 mm.
        if (d.nativeTiming->imageWidthMm && d.nativeTiming->imageHeightMm)
            row("image size", std::to_string(d.nativeTiming->imageWidthMm) + " x " +
                                  std::to_string(d.nativeTiming->imageHeightMm) + " mm (native timing)");
    } else {
        row("native timing", "(none)");
    }
    switch (d.screenSize.kind) {
    case dec::ScreenSize::Kind::Size:
        row("screen size", std::to_string(d.screenSize.widthCm) + " x " + std::to_string(d.screenSize.heightCm) + " cm");
        break;
    case dec::ScreenSize::Kind::LandscapeRatio:
        row("aspect ratio", fixed(d.screenSize.aspectRatio, 2) + ":1 (landscape, no size given)");
        break;
    case dec::ScreenSize::Kind::PortraitRatio:
        // A portrait ratio is below 1, so it is inverted to be readable: 0.5625 gives 1 / 0.5625 =
        // 1.78 and prints as "1:1.78".
        row("aspect ratio", "1:" + fixed(1 / d.screenSize.aspectRatio, 2) + " (portrait, no size given)");
        break;
    case dec::ScreenSize::Kind::Undefined:
        row("screen size", "not given");
        break;
    }
    for (const dec::RangeLimits& r : d.rangeLimits) {
        std::string text = std::to_string(r.minVerticalHz) + "-" + std::to_string(r.maxVerticalHz) + " Hz vertical, " +
                           std::to_string(r.minHorizontalKHz) + "-" + std::to_string(r.maxHorizontalKHz) +
                           " kHz horizontal";
        // A maximum of 0 is treated as no limit given and is not printed.
        if (r.maxPixelClockMHz) text += ", pixel clock up to " + std::to_string(r.maxPixelClockMHz) + " MHz";
        row("range limits", text + " (" + r.timingSupport + ")");
    }
    bool firstRow = true;
    for (const dec::Timing& t : d.timings) {
        row(firstRow ? "detailed timings" : "", timingText(t));
        firstRow = false;
    }
    // Lists of modes, several to a row.
    auto rows = [&](const char* label, const std::vector<std::string>& items) {
        constexpr std::size_t kPerRow = 6;
        // Fourteen items give rows of 6, 6 and 2. The min keeps the end iterator inside the list
        // for the last row, and an empty list prints no row at all, not even its label.
        for (std::size_t i = 0; i < items.size(); i += kPerRow) {
            std::vector<std::string> part(items.begin() + static_cast<std::ptrdiff_t>(i),
                                          items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + kPerRow)));
            row(i == 0 ? label : "", joined(part));
        }
    };
    std::vector<std::string> established, standard, codes;
    for (const dec::EstablishedTiming& t : d.establishedTimings) established.push_back(modeText(t.mode));
    for (const dec::StandardTiming& t : d.standardTimings)
        standard.push_back(modeText(t.mode) + (t.block ? " (block " + std::to_string(t.block) + ")" : ""));
    for (const dec::VideoCode& c : d.videoCodes) codes.push_back(videoCodeText(c));
    rows("established timings", established);
    rows("standard timings", standard);
    rows("video codes", codes);
    for (const std::string& t : d.productNames) row("product name", "\"" + textOf(t) + "\"");
    for (const std::string& t : d.serialTexts) row("serial text", "\"" + textOf(t) + "\"");
    for (const std::string& t : d.alphanumericTexts) row("alphanumeric text", "\"" + textOf(t) + "\"");
    for (const dec::HdrStaticMetadata& h : d.hdr) {
        std::vector<std::string> eotfs;
        if (h.sdrGamma) eotfs.push_back("SDR gamma");
        if (h.hdrGamma) eotfs.push_back("HDR gamma");
        if (h.pq) eotfs.push_back("PQ (SMPTE ST 2084)");
        if (h.hlg) eotfs.push_back("HLG");
        row("HDR transfer", joined(eotfs) + (h.staticMetadataType1 ? "; static metadata type 1" : ""));
        // One value is enough for the row, and the missing ones then read "not given". With none
        // of the three the row would say nothing and is skipped.
        if (h.maxLuminance || h.maxFrameAverageLuminance || h.minLuminance)
            row("HDR luminance", "max " + luminanceText(h.maxLuminance) + ", frame average " +
                                     luminanceText(h.maxFrameAverageLuminance) + ", min " + luminanceText(h.minLuminance));
    }
    for (const dec::Colorimetry& c : d.colorimetry) row("colorimetry", c.formats.empty() ? "(none)" : joined(c.formats));
    for (const dec::DisplayParameters& p : d.displayParameters) {
        row("native luminance", "max " + luminanceText(p.maxLuminanceFull) + " (full), " +
                                    luminanceText(p.maxLuminance10Percent) + " (10 %), min " +
                                    luminanceText(p.minLuminance));
        std::string native = std::to_string(p.widthPixels) + " x " + std::to_string(p.heightPixels) + ", " +
                             fixed(p.imageWidthMm, 1) + " x " + fixed(p.imageHeightMm, 1) + " mm";
        if (p.bitDepth) native += ", " + std::to_string(*p.bitDepth) + " bits";
        if (p.gamma) native += ", gamma " + fixed(*p.gamma, 2);
        row("native format", native);
    }
    for (const dec::TileTopology& t : d.tiles)
        row("tile", std::to_string(t.horizontalTiles) + " x " + std::to_string(t.verticalTiles) + " tiles, this one at " +
                        std::to_string(t.horizontalLocation) + "," + std::to_string(t.verticalLocation) + ", " +
                        std::to_string(t.tileWidth) + " x " + std::to_string(t.tileHeight) + " pixels");
    for (const dec::Block& b : d.blocks) {
        // A CTA-861 block prints as "CTA-861 revision 3", another kind as its name followed by the
        // plain version. Without a version neither the word nor a space is added.
        std::string version = b.version.empty() ? "" : (b.kind == "CTA-861" ? " revision " : " ") + b.version;
        std::string text = std::to_string(b.index) + " " + b.kind + version +
                           ", checksum 0x" + hexByte(b.checksum);
        text += b.checksumOk ? " ok" : " wrong (0x" + hexByte(b.checksumExpected) + " would be right)";
        row(b.index == 0 ? "blocks" : "", text);
    }
    std::string extensions = std::to_string(d.extensionsAnnounced) + " announced, " +
                             std::to_string(d.extensionsPresent) + " present";
    if (d.trailingBytes) extensions += ", " + std::to_string(d.trailingBytes) + " bytes after the last whole block";
    row("extensions", extensions);
}

// The raw bytes of a sound EDID to a file ("-": standard output, as
// binary), and on standard output what was written where.
int saveEdid(const Decoded& input, const std::string& path, Streams io) {
    // Nothing is written for an input with an error, so an existing file at path is not replaced
    // by bytes that failed a check.
    if (!input.error.empty()) {
        io.err << "ovinfo: " << input.name << ": " << input.error << "\n";
        return input.unreadable ? kExitInput : kExitFailed;
    }
    std::string reason;
    // The view only borrows the vector's memory as characters, without a copy or a conversion;
    // input must stay alive and unchanged until writeOutput returns.
    if (!writeOutput(path, std::string_view(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()),
                     io.out, reason)) {
        io.err << "ovinfo edid: " << path << ": cannot be written (" << reason << ")\n";
        return kExitInput;
    }
    // With "-" the EDID itself went to standard output, and a message there would be mixed into
    // its bytes.
    if (path != "-")
        io.out << input.name << ": " << input.bytes.size() << " bytes written to " << path << "\n";
    return kExitOk;
}

}  // namespace

// An empty result means valid. The length test must come first, because the header and checksum
// tests read bytes up to 127 without looking at the size again. Only the base block decides;
// faults in extension blocks are left to extensionNotes and do not make the EDID invalid.
std::string whyInvalid(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 128)
        return "too short: " + std::to_string(bytes.size()) + " bytes, an EDID has at least 128";
    static const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) {
        if (bytes[i] != header[i]) {
            // Shows all eight bytes and not just the first wrong one, so that a shifted or foreign
            // file can be recognised from the message.
            std::string seen;
            for (int k = 0; k < 8; ++k) seen += (k ? " " : "") + hexByte(bytes[k]);
            return "wrong header: bytes 0-7 are " + seen + ", an EDID starts with 00 ff ff ff ff ff ff 00";
        }
    }
    const unsigned sum = ov::edid::byteSum(bytes.data(), ov::edid::kBlockLength);
    if (sum != 0) {
        // The checksum byte is itself part of the sum, so the excess is taken off it. With byte
        // 127 at 0x02 and a sum of 0x05, (2 + 256 - 5) % 256 is 0xfd: the other bytes add up to 3,
        // and 3 + 0xfd is 0 modulo 256. The added 256 keeps the difference from going below zero.
        unsigned right = (bytes[127] + 256 - sum % 256) % 256;
        return "wrong checksum: the base block sums to 0x" + hexByte(sum) + " modulo 256, not 0 (byte 127 is 0x" +
               hexByte(bytes[127]) + ", 0x" + hexByte(right) + " would be right)";
    }
    return "";
}

// Text from a display can hold any byte, so only printable ASCII goes out unchanged and the rest
// becomes \x and two digits; a newline prints as \x0a and cannot break a row. A backslash is
// doubled, which keeps a literal "\x0a" in the text distinct from an escaped newline. A null
// pointer gives "(none)".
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
        // The line ends after 16 bytes or after the last byte, whichever comes first, so 20 bytes
        // give lines of 16 and 4. Each line closes with a newline and has no trailing space; no
        // bytes give an empty string.
        if (i % 16 == 15 || i + 1 == bytes.size()) out += "\n";
        else out += ' ';
    }
    return out;
}

// Collects what the library's functions report for one EDID. The strings are copied into the
// result, so it stays valid after the caller releases edid.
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
    // Null and empty both read "(none)" without quotes, so the words cannot be taken for a product
    // name. The JSON gives an empty string in both cases.
    row("product name", name && *name ? "\"" + printable(name) + "\"" : std::string("(none)"));
    row("preferred resolution", resolution.width || resolution.height
                                    ? std::to_string(resolution.width) + " x " + std::to_string(resolution.height)
                                    : std::string("(none)"));
    row("screen size", fixed(size.width, 0) + " x " + fixed(size.height, 0) + " mm");
    row("manufactured", dateText(OvGetEdidManufactureYear(edid)));
    row("chromaticity", "red " + xy(c.red) + ", green " + xy(c.green));
    row("", "blue " + xy(c.blue) + ", white " + xy(c.white));
    row("maker's own monitor", OvIsEdidQuellinMonitor(edid) ? "yes" : "no");
    // Rounds up so that a partial block counts: 300 bytes give 427 / 128 = 3 blocks, and 128 bytes
    // give 255 / 128 = 1.
    std::size_t blocks = (bytes.size() + 127) / 128;
    row("bytes", std::to_string(OvGetEdidByteSize(edid)) + " (" + std::to_string(blocks) +
                     (blocks == 1 ? " block)" : " blocks)"));
    for (const std::string& note : extensionNotes(bytes)) row("note", note);
}

// One line for lists, built from the library's values alone. A null edid is answered before any
// library call; a missing name, resolution or date is left out instead of being reported as
// missing, as printEdid does.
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
    // Raw display text may hold invalid UTF-8, for which dump throws by default. With replace,
    // such bytes become the replacement character and the rest of the report survives.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Works in three stages: it settles the options, gathers all inputs with their errors, then either
// saves one EDID or reports on each. A bad input does not stop the others. The first word is the
// command itself, so words must not be empty here.
int edidCommand(const Options& options, Streams io) {
    std::vector<std::string> files(options.words.begin() + 1, options.words.end());
    std::vector<Decoded> inputs;
    if (options.screen) {
        if (!files.empty()) {
            io.err << "ovinfo edid: give files or --screen, not both\n";
            return kExitUsage;
        }
        Decoded screen;
        int exit = kExitOk;
        // On failure the exit code comes from screenEdidBytes through its last argument, and this
        // function adds no message of its own.
        if (!screenEdidBytes(options, io, screen.name, screen.bytes, exit)) return exit;
        screen.error = whyInvalid(screen.bytes);
        inputs.push_back(std::move(screen));
    } else if (files.empty()) {
        io.err << "ovinfo edid: name at least one file (- reads standard input), or a screen with --screen\n";
        return kExitUsage;
    }
    // Up to here a screen is in inputs and file names are only in files, so the sum counts every
    // source once. The test has to stay before the loop that decodes files into inputs, or each
    // file would count twice.
    if (options.save && inputs.size() + files.size() != 1) {
        io.err << "ovinfo edid: --save writes one EDID: name one file or a screen\n";
        return kExitUsage;
    }
    if (options.save && options.json) {
        io.err << "ovinfo edid: --save writes the EDID's bytes; it prints no JSON\n";
        return kExitUsage;
    }
    for (const std::string& path : files) inputs.push_back(decodeFile(path, io.in));
    // front is valid because the check above left exactly one input.
    if (options.save) return saveEdid(inputs.front(), *options.save, io);
    int exit = kExitOk;
    Json reports = Json::array();
    bool first = true;
    for (Decoded& file : inputs) {
        OvEdidRef edid = nullptr;
        if (file.error.empty()) {
            // The library has the last word: bytes that passed whyInvalid can still be refused,
            // which shows as a null reference and is reported like any other error.
            edid = OvCreateEdidFromBytes(file.bytes.data(), static_cast<int>(file.bytes.size()));
            if (!edid) file.error = "not accepted by the library";
        }
        if (!edid) {
            io.err << "ovinfo: " << file.name << ": " << file.error << "\n";
            // An unreadable input outranks an invalid one, whatever their order. Invalid,
            // unreadable, invalid gives kExitFailed, then kExitInput, and the last one leaves
            // kExitInput in place.
            exit = file.unreadable ? kExitInput : (exit == kExitOk ? kExitFailed : exit);
            // The error also goes into the JSON, so each input has an entry there and a reader can
            // match entries to files without the error stream.
            if (options.json) reports.push_back({{"version", kJsonVersion}, {"file", file.name}, {"error", file.error}});
            continue;
        }
        const dec::Decode decoded = dec::decode(file.bytes);
        if (options.json) {
            Json report = {{"version", kJsonVersion}, {"file", file.name}};
            report.update(edidToJson(edid));
            std::vector<std::string> notes = extensionNotes(file.bytes);
            if (!notes.empty()) report["notes"] = notes;
            report["decode"] = decodeToJson(decoded);
            reports.push_back(report);
        } else {
            // The blank line stands between reports. first is cleared only after a successful
            // report, so failed inputs at the start do not cause an empty line at the top.
            if (!first) io.out << "\n";
            io.out << file.name << "\n";
            io.out << "  Library record\n";
            printEdid(io.out, edid, "    ");
            io.out << "  Calibration decode\n";
            printDecode(io.out, decoded, "    ");
            io.out << "  Bytes\n" << hexLines(file.bytes, "    ");
        }
        first = false;
        // Must come after the last use of edid in this pass. The error path above continues only
        // with a null edid, so it has nothing to release.
        OvReleaseEdid(edid);
    }
    // Printed once after the loop, so the output is a single array even for one file, and failed
    // inputs do not break its syntax.
    if (options.json) io.out << jsonText(reports) << "\n";
    return exit;
}

}  // namespace ovinfo
