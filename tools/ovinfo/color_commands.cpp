// ovinfo profile and ovinfo gamma: the colour functions of a screen, and the
// calibration curves of profiles.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

#include "calibration.h"
#include "windows/gamma_scale.h"
#include "machine.h"
#include "ovinfo.h"
#include "platform/system.h"

namespace ovinfo {

namespace {

// Profiles are read whole; none a calibration tool writes comes near this.
constexpr std::size_t kProfileLimit = 64u << 20;

// The index order is shared with channelsOf, so entry c here names the channel at position c
// there. parseRampFile also looks these words up as JSON keys, so changing one changes the
// accepted file format as well as the messages.
const char* const kChannelNames[3] = {"red", "green", "blue"};

// The result holds pointers into the ramp passed in, not copies: that ramp has to outlive the
// array. The overload for a mutable ramp lets parseRampFile fill the channels by index.
std::array<const Channel*, 3> channelsOf(const Ramp& ramp) { return {&ramp.red, &ramp.green, &ramp.blue}; }
std::array<Channel*, 3> channelsOf(Ramp& ramp) { return {&ramp.red, &ramp.green, &ramp.blue}; }

// Six decimals are enough for a ramp printed by gammaGet to be read back without changing a word:
// rounding is off by at most 0.0000005, which at full scale 65535 is about 0.03 of a word, well
// under the half that wordOf rounds away.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// The full scale of the system's ramp words, by the rule the library
// applies to the system's build number.
double systemFullScale() {
    namespace p = ov::platform;
    // The X11 case has to be decided first, since the steps after it ask the Windows loader for a
    // module. From there on, whatever cannot be found or fails gives the default scale instead of
    // an error, so callers get a usable number in each case.
    const p::System& s = p::system();
    // An X server's ramp words always have full scale 65535.
    if (s.x11) return ov::color::kGammaFullScaleFullWords;
    const p::Handle ntdll = s.loader->getModuleHandle("ntdll.dll");
    if (ntdll == p::kNullHandle || ntdll == p::kInvalidHandle) return ov::color::kGammaFullScaleDefault;
    // RtlGetVersion is looked up at run time and reports the real build number, which the
    // documented version calls may hide from a program whose manifest does not name the running
    // system.
    auto rtlGetVersion = reinterpret_cast<p::RtlGetVersionFn>(s.loader->getProcAddress(ntdll, "RtlGetVersion"));
    if (!rtlGetVersion) return ov::color::kGammaFullScaleDefault;
    p::OsVersionInfo info;
    std::memset(&info, 0, sizeof info);
    // The call reads this field to learn which form of the structure it was given, so it has to be
    // set after the memset and before the call.
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion returns an NTSTATUS, where 0 is success; after another value the build number
    // cannot be relied on.
    if (rtlGetVersion(&info) != 0) return ov::color::kGammaFullScaleDefault;
    return ov::color::gammaFullScaleOfBuild(info.dwBuildNumber);
}

// The word the library writes for a value: scale x value + 0.5 cut toward
// zero. -1 when that is no word (the library would keep its low 16 bits).
long wordOf(double scale, double value) {
    // At scale 65535, value 0.5 gives 32767.5 + 0.5 = 32768, and 1.0 gives 65535.5, cut to 65535.
    // A value less than half a word below zero still lands on word 0.
    const double x = scale * value + 0.5;
    // The test is written as a negated range so that NaN, for which both comparisons are false,
    // also ends in -1. It must come before the cast, because converting a double that does not fit
    // a long is undefined.
    if (!(x >= 0.0 && x < 65536.0)) return -1;
    return static_cast<long>(x);
}
// The way back from wordOf: a value read from the card is a word divided by the scale, and
// rounding to nearest removes the error of that division. There is no range check here.
long wordRead(double scale, double value) { return std::lround(scale * value); }

// "" when every value gives a word at this full scale, else the first that
// does not.
std::string outOfRange(const Ramp& ramp, double scale) {
    // Channels are searched in the order red, green, blue, and the first bad entry ends the
    // search. The limit is the largest word, not 1.0, so with a full scale below 65535 values
    // slightly above 1 still pass.
    auto channels = channelsOf(ramp);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < 256; ++i) {
            const double v = (*channels[c])[i];
            if (wordOf(scale, v) >= 0) continue;
            std::string text = std::string(kChannelNames[c]) + " entry " + std::to_string(i) + " is " + number(v);
            // NaN has to be tested before the sign: NaN < 0 is false, so it would otherwise be
            // reported as above the largest word.
            if (std::isnan(v)) return text + ", not a number";
            if (v < 0) return text + ", below 0";
            return text + ": above the largest word, 65535, which is " + number(65535.0 / scale) +
                   " at this system's full scale of " + std::to_string(static_cast<long>(scale));
        }
    return "";
}

// An Argyll calibration file, as dispwin -s and dispcal write it: CGATS
// text that starts with "CAL", a data format naming RGB_I, RGB_R, RGB_G and
// RGB_B, and 256 sets of values from 0 to 1, RGB_I running i/255. "" on
// success, else what is wrong.
std::string parseCalFile(const std::string& content, Ramp& ramp) {
    // A small state machine over lines: keywords are handled in kHeader, column names collected in
    // kFormat, values read in kData, and the first END_DATA stops the loop, so later tables are
    // not read. The ramp is filled as sets arrive, so after an error it may be partly overwritten
    // and must not be used.
    std::istringstream lines(content);
    std::vector<std::string> fields;
    long sets = -1;
    std::size_t entry = 0, lineNumber = 0;
    int columns[4] = {-1, -1, -1, -1};  // RGB_I, RGB_R, RGB_G, RGB_B
    enum { kHeader, kFormat, kData, kEnded } part = kHeader;
    for (std::string line; part != kEnded && std::getline(lines, line);) {
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // Splitting at white space also drops the carriage return of a CRLF file. Quotes stay part
        // of the token, which is why COLOR_REP is compared with \"RGB\" including its quotes.
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) tokens.push_back(word);
        // Blank lines and comments are skipped in each state, but they were already counted, so
        // the line numbers in messages match the file.
        if (tokens.empty() || tokens[0][0] == '#') continue;
        if (part == kFormat) {
            // The format block returns to kHeader because NUMBER_OF_SETS and BEGIN_DATA are still
            // to come. Names are appended line by line, so the list may span several lines.
            if (tokens[0] == "END_DATA_FORMAT") part = kHeader;
            else fields.insert(fields.end(), tokens.begin(), tokens.end());
            continue;
        }
        if (part == kData) {
            if (tokens[0] == "END_DATA") {
                part = kEnded;
                continue;
            }
            // This check is what makes the lookups through columns valid: those are positions in
            // fields, so a row with as many tokens as fields has a token at each of them.
            if (tokens.size() != fields.size())
                return where + std::to_string(tokens.size()) + " values, the data format names " +
                       std::to_string(fields.size());
            // Must come before the row is stored, since entry indexes channels of 256 values.
            if (entry >= 256) return where + "more than the 256 sets NUMBER_OF_SETS gives";
            double values[4];
            for (int k = 0; k < 4; ++k) {
                const std::string& word = tokens[static_cast<std::size_t>(columns[k])];
                char* end = nullptr;
                values[k] = std::strtod(word.c_str(), &end);
                // A leftover character means that the word was not wholly a number. The finite
                // test additionally rejects "nan", "inf" and numbers too large for a double, which
                // strtod accepts without leaving anything over.
                if (*end || !std::isfinite(values[k])) return where + "\"" + word + "\" is not a number";
            }
            // Neighbouring sets lie 1/255, about 0.0039, apart, so a tolerance of 0.0001 forgives
            // rounded decimals yet catches a missing, repeated or misplaced row. Set 1, for
            // example, must have an RGB_I near 0.003922.
            if (std::fabs(values[0] - static_cast<double>(entry) / 255.0) > 1e-4)
                return where + "RGB_I is " + number(values[0]) + ", set " + std::to_string(entry) + " lies at " +
                       number(static_cast<double>(entry) / 255.0) + " (entry/255)";
            ramp.red[entry] = values[1];
            ramp.green[entry] = values[2];
            ramp.blue[entry] = values[3];
            ++entry;
            continue;
        }
        // Keywords not named in this chain are passed over, so other header lines do no harm. A
        // file without COLOR_REP is accepted too; the value is checked when the keyword is there.
        if (tokens[0] == "BEGIN_DATA_FORMAT") {
            part = kFormat;
        } else if (tokens[0] == "COLOR_REP") {
            if (tokens.size() < 2 || tokens[1] != "\"RGB\"")
                return where + "COLOR_REP is " + (tokens.size() < 2 ? "empty" : tokens[1]) + "; a display's is \"RGB\"";
        } else if (tokens[0] == "NUMBER_OF_SETS") {
            char* end = nullptr;
            sets = tokens.size() == 2 ? std::strtol(tokens[1].c_str(), &end, 10) : -1;
            // The order of the two tests matters: without exactly one value, end is still null,
            // but sets is then -1 and the first test keeps *end from being evaluated. With one
            // value, *end catches trailing text such as "256x".
            if (sets != 256 || *end)
                return where + "NUMBER_OF_SETS is " + (tokens.size() == 2 ? tokens[1] : std::string("missing")) +
                       "; a ramp has 256 entries";
        } else if (tokens[0] == "BEGIN_DATA") {
            // Columns are found by name, so their order is free and extra ones are allowed: for
            // the format RGB_R RGB_I RGB_G RGB_B the columns become 1, 0, 2, 3. This needs the
            // format block to come before BEGIN_DATA.
            const char* names[4] = {"RGB_I", "RGB_R", "RGB_G", "RGB_B"};
            for (int k = 0; k < 4; ++k) {
                auto at = std::find(fields.begin(), fields.end(), names[k]);
                if (at == fields.end()) return where + "the data format names no " + names[k];
                columns[k] = static_cast<int>(at - fields.begin());
            }
            if (sets != 256) return where + "no NUMBER_OF_SETS 256 before the data";
            part = kData;
        }
    }
    // Tested before the count, so a file cut off after its 256th set is still refused for lacking
    // END_DATA.
    if (part != kEnded) return "ends before the END_DATA of its table";
    if (entry != 256) return "holds " + std::to_string(entry) + " sets, a ramp has 256";
    return "";
}

// Reads a ramp file: the JSON of "gamma get --json", an Argyll .cal file,
// or 256 lines of one value, three (red green blue) or four (entry red green
// blue, as "gamma get" prints them). "" on success, else what is wrong.
std::string parseRampFile(std::string content, Ramp& ramp) {
    // The parameter is a copy because a leading byte order mark is cut off here. It would
    // otherwise hide the "CAL" or "{" by which the format is recognised, or spoil the first
    // number.
    content.erase(0, content.size() - withoutByteOrderMark(content).size());
    std::size_t start = content.find_first_not_of(" \t\r\n");
    // "CAL" has to stand as a whole word, at the end of the content or before white space, so a
    // longer word that merely begins with it goes on to the other formats.
    if (start != std::string::npos && content.compare(start, 3, "CAL") == 0 &&
        (start + 3 == content.size() || std::isspace(static_cast<unsigned char>(content[start + 3]))))
        return parseCalFile(content, ramp);
    if (start != std::string::npos && content[start] == '{') {
        // With exceptions turned off, a syntax error yields a discarded value rather than a throw.
        // A document that starts with "{" and parses is an object, so the lookups by key below are
        // valid.
        Json doc = Json::parse(content, nullptr, false);
        if (doc.is_discarded()) return "not valid JSON";
        // The version may be left out, but one that is present must be an integer this program
        // knows. The other fields written by gammaGet, such as screen and fullScale, are not
        // consulted.
        if (auto v = doc.find("version");
            v != doc.end() && !(v->is_number_integer() && v->get<long long>() >= 1 && v->get<long long>() <= kJsonVersion))
            return "\"version\" must be 1 to " + std::to_string(kJsonVersion);
        auto channels = channelsOf(ramp);
        for (std::size_t c = 0; c < 3; ++c) {
            const char* name = kChannelNames[c];
            auto it = doc.find(name);
            if (it == doc.end() || !it->is_array() || it->size() != 256)
                return std::string("\"") + name + "\" must be an array of 256 numbers";
            for (std::size_t i = 0; i < 256; ++i) {
                // Only the type is checked here. Whether the values fit the system's words is left
                // to outOfRange, which gammaCommand calls before it writes the ramp.
                if (!(*it)[i].is_number()) return std::string("\"") + name + "\"[" + std::to_string(i) + "] is not a number";
                (*channels[c])[i] = (*it)[i].get<double>();
            }
        }
        return "";
    }
    std::istringstream lines(content);
    std::size_t entry = 0, lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // A comment may start anywhere in a line. This also removes the "# gamma ramp of" heading
        // that gammaGet prints, so its output can be fed back as a file.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<double> values;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            double v = std::strtod(word.c_str(), &end);
            // Unlike the calibration reader, this lets "nan" and "inf" through, as strtod consumes
            // them whole; outOfRange refuses them later.
            if (*end) return where + "\"" + word + "\" is not a number";
            values.push_back(v);
        }
        if (values.empty()) continue;
        if (values.size() == 2 || values.size() > 4)
            return where + "needs one value, three (red green blue) or four (entry red green blue)";
        if (entry >= 256) return where + "more than 256 entries";
        if (values.size() == 4) {
            // The comparison is exact because entry numbers are whole. It exposes a lost, doubled
            // or reordered line, which a count of 256 alone could miss.
            if (values[0] != static_cast<double>(entry))
                return where + "the entry number is " + number(values[0]) + ", " + std::to_string(entry) + " comes here";
            values.erase(values.begin());
        }
        // By now the entry number is gone, so values holds either one or three numbers. A single
        // value is used for the three channels alike, giving a grey curve.
        ramp.red[entry] = values[0];
        ramp.green[entry] = values.size() == 3 ? values[1] : values[0];
        ramp.blue[entry] = values.size() == 3 ? values[2] : values[0];
        ++entry;
    }
    if (entry != 256) return "holds " + std::to_string(entry) + " entries, a ramp has 256";
    return "";
}

// The profile's calibration; false with a message when the file cannot be
// read (exit 3) or is no usable profile (exit 1).
int loadCalibration(const std::string& path, Streams io, Calibration& calibration) {
    std::string bytes, reason;
    if (!readInput(path, io.in, bytes, reason, kProfileLimit)) {
        io.err << "ovinfo gamma: " << path << ": " << reason << "\n";
        return kExitInput;
    }
    // A profile without a vcgt tag is not a problem here: it leaves calibration.present false, and
    // its ramp is then reported as the linear one.
    if (std::string problem = readCalibration(bytes, calibration); !problem.empty()) {
        io.err << "ovinfo gamma: " << path << ": " << problem << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

bool readRamp(OvScreenRef screen, Ramp& ramp, Streams io) {
    // The library fills the arrays in place, each with room for 256 values. The message is printed
    // here, so callers just return the exit code.
    if (OvGetScreenGraphicsCardGamma(screen, ramp.red.data(), ramp.green.data(), ramp.blue.data())) return true;
    io.err << "ovinfo gamma: the gamma ramp of " << screenLabel(screen) << " cannot be read\n";
    return false;
}

int gammaGet(OvScreenRef screen, const Options& options, Streams io) {
    Ramp ramp;
    if (!readRamp(screen, ramp, io)) return kExitFailed;
    // The scale found here is used for display and does not alter the values. At full scale 65535
    // the largest word reads exactly 1.0, so a value above 1 proves that the library divided by
    // the smaller default, and the loop corrects the scale accordingly.
    double scale = systemFullScale();
    for (const Channel* c : channelsOf(ramp))
        for (double v : *c)
            if (v > 1.0) scale = ov::color::kGammaFullScaleDefault;  // only this scale reads above 1
    if (options.json) {
        io.out << jsonText({{"version", kJsonVersion},
                            {"screen", screenIndex(screen)},
                            {"fullScale", static_cast<long>(scale)},
                            {"red", ramp.red},
                            {"green", ramp.green},
                            {"blue", ramp.blue}})
               << "\n";
        return kExitOk;
    }
    const long full = static_cast<long>(scale);
    io.out << "# gamma ramp of " << screenLabel(screen) << ": entry red green blue; 1.0 is full scale, the word "
           << full << "\n";
    for (std::size_t i = 0; i < 256; ++i)
        io.out << i << " " << number(ramp.red[i]) << " " << number(ramp.green[i]) << " " << number(ramp.blue[i]) << "\n";
    return kExitOk;
}

int gammaSet(OvScreenRef screen, const Ramp& ramp, Streams io) {
    // The caller must have passed the ramp through outOfRange first; nothing here stops a value
    // that does not fit a word.
    if (!OvSetScreenGraphicsCardGamma(screen, ramp.red.data(), ramp.green.data(), ramp.blue.data())) {
        io.err << "ovinfo gamma: the graphics card of " << screenLabel(screen) << " did not take the ramp\n";
        return kExitFailed;
    }
    return kExitOk;
}

// The loaded ramp against a profile's: the largest difference in words, and
// whether it lies within what the card keeps. Cards that keep 8 bits read
// back each word as (word >> 8) x 257.
int gammaVerify(OvScreenRef screen, const std::string& path, const Calibration& calibration, const Options& options,
                Streams io) {
    Ramp loaded;
    if (!readRamp(screen, loaded, io)) return kExitFailed;
    const double scale = systemFullScale();
    auto want = channelsOf(calibration.ramp);
    auto got = channelsOf(loaded);
    // Starting at -1 makes the first entry count as the largest so far even when its difference is
    // 0. The position and both words are therefore filled in for a perfect match as well, which
    // then reports red entry 0.
    long largest = -1, expectedWord = 0, loadedWord = 0;
    std::size_t atChannel = 0, atEntry = 0;
    bool eightBits = true, withinEightBits = true;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < 256; ++i) {
            // The profile's values are not range-checked for verify, so this can be -1. Such an
            // entry cannot count as explained by 8 bits, hence the e >= 0 test below.
            const long e = wordOf(scale, (*want[c])[i]);
            const long l = wordRead(scale, (*got[c])[i]);
            const long d = std::labs(e - l);
            if (d > largest) {
                largest = d;
                atChannel = c;
                atEntry = i;
                expectedWord = e;
                loadedWord = l;
            }
            eightBits = eightBits && l % 257 == 0;
            // Expected word 4660, for example, has the high byte 18, so an 8-bit card reads back
            // 18 x 257 = 4626. The difference of 34 is accepted, while a loaded 4625 or 4627 is
            // not. One entry off the pattern clears the flag for the whole ramp.
            withinEightBits = withinEightBits && e >= 0 && l == (e >> 8) * 257;
        }
    const bool exact = largest == 0;
    const bool within = exact || (eightBits && withinEightBits);
    // 8 bits only when they explain the difference: an identity ramp of
    // i x 257 looks the same on any card.
    const int precision = !exact && within ? 8 : 16;
    if (options.json) {
        io.out << jsonText({{"version", kJsonVersion},
                            {"screen", screenIndex(screen)},
                            {"profile", path},
                            {"calibration", calibration.present ? Json(calibration.form) : Json(nullptr)},
                            {"fullScale", static_cast<long>(scale)},
                            {"largestDifference", largest},
                            {"at",
                             {{"channel", kChannelNames[atChannel]},
                              {"entry", atEntry},
                              {"expected", expectedWord},
                              {"loaded", loadedWord}}},
                            {"precisionBits", precision},
                            {"withinPrecision", within}})
               << "\n";
    } else {
        io.out << screenLabel(screen) << " against " << path << " ("
               << (calibration.present ? "vcgt " + calibration.form : std::string("no vcgt tag: the linear ramp"))
               << ")\n";
        io.out << "largest difference: " << largest << (largest == 1 ? " word" : " words");
        if (largest > 0)
            io.out << " (" << kChannelNames[atChannel] << " entry " << atEntry << ": " << loadedWord << " loaded, "
                   << expectedWord << " expected)";
        io.out << "\n";
        if (exact) io.out << "matches exactly\n";
        else if (within) io.out << "within the system's precision (the card keeps 8 bits of each word)\n";
        else io.out << "NOT within the system's precision\n";
    }
    // A ramp that differs only by the card's 8 bits succeeds like an exact one; scripts that need
    // the distinction have to read the output.
    return within ? kExitOk : kExitFailed;
}

// The bytes of a file as the system sees it: the simulated machine's files
// when one is installed, else the host's. A file of the host that the
// machine lacks is told apart from one that is nowhere.
bool systemFile(const std::string& path, Streams io, std::string& bytes, std::string& reason) {
    if (!machineInstalled()) return readInput(path, io.in, bytes, reason, kProfileLimit);
    if (machineFile(path, bytes)) return true;
    // Passing an error_code selects the filesystem calls that do not throw, so a path that cannot
    // be examined ends in the last branch instead of an exception.
    std::error_code error;
    // Directories are tested first because they also exist, and would otherwise be reported as
    // host files the machine lacks.
    if (path != "-" && std::filesystem::is_directory(path, error)) {
        reason = systemReason(EISDIR);
    } else if (path != "-" && std::filesystem::exists(path, error)) {
        reason = "no file of the machine: the machine's files are listed under color.files of its machine file, "
                 "and this host's files are not among them";
    } else {
        reason = systemReason(ENOENT);
    }
    return false;
}

// A profile's bytes as the system reads them, checked to be an ICC
// profile, and its calibration when wanted (else a malformed vcgt tag is
// the system's business); the code to exit with when not.
int systemProfile(const std::string& path, const char* command, Streams io, Calibration* calibration) {
    std::string bytes, reason;
    if (!systemFile(path, io, bytes, reason)) {
        io.err << "ovinfo " << command << ": " << path << ": " << reason << "\n";
        return kExitInput;
    }
    // The system would refuse a file that is none without saying why.
    if (std::string why = whyNotAProfile(bytes); !why.empty()) {
        io.err << "ovinfo " << command << ": " << path << ": " << why << "\n";
        return kExitFailed;
    }
    // A null calibration means that the caller does not want the curves, so the vcgt tag is not
    // examined. Otherwise the calibration is filled for the caller to use after kExitOk.
    if (!calibration) return kExitOk;
    if (std::string problem = readCalibration(bytes, *calibration); !problem.empty()) {
        io.err << "ovinfo " << command << ": " << path << ": " << problem << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

// The path of the profile the system associates with a screen; "" when none.
std::string associatedProfile(OvScreenRef screen) {
    // Two calls are needed: with a null buffer the library reports the length, and the second call
    // fetches the path. A failure of either looks the same to callers as a screen without a
    // profile.
    unsigned length = 0;
    if (!OvGetScreenProfile(screen, nullptr, &length) || length == 0) return "";
    // The extra zeroed byte guarantees a terminator whether or not the reported length includes
    // one; the returned string ends at the first zero.
    std::vector<char> buffer(length + 1, '\0');
    if (!OvGetScreenProfile(screen, buffer.data(), &length)) return "";
    return buffer.data();
}

std::string loadedText(OvScreenRef screen, const std::string& path, const Calibration& calibration) {
    if (calibration.present)
        return screenLabel(screen) + ": loaded the calibration curves of " + path + " (vcgt " + calibration.form + ")";
    return screenLabel(screen) + ": " + path + " has no calibration curves (no vcgt tag); loaded the linear ramp";
}

}  // namespace

int profileCommand(const Options& options, Streams io) {
    const std::vector<std::string>& w = options.words;
    std::string action = w.size() > 1 ? w[1] : "";
    const bool withPath = action == "set" || action == "install";
    if (!((action == "get" && w.size() == 2) || (withPath && w.size() == 3) || (action == "clear" && w.size() == 2))) {
        io.err << "ovinfo profile: use get, set PATH, install PATH or clear (ovinfo profile --help)\n";
        return kExitUsage;
    }
    const std::string command = "profile " + action;
    // Refused before a file is read or a screen looked up; get changes nothing, so it is still
    // allowed.
    if (action != "get" && options.bundledMachine) return refuseWithoutDisplay(io, command);
    // What is to be installed is checked before anything changes.
    Calibration calibration;
    if (withPath) {
        // set passes null and so takes a profile whose calibration is malformed, whereas install
        // needs the curves and stops on such a file.
        if (int exit = systemProfile(w[2], "profile", io, action == "install" ? &calibration : nullptr); exit != kExitOk) return exit;
        if (action == "install")
            if (std::string problem = outOfRange(calibration.ramp, systemFullScale()); !problem.empty()) {
                io.err << "ovinfo profile: " << w[2] << ": " << problem << "\n";
                return kExitUsage;
            }
    }
    int exit = kExitOk;
    // When no screen results, chosenScreen has put the code to return into exit.
    OvScreenRef screen = chosenScreen(options, io, "profile", exit);
    if (!screen) return exit;
    if (!OvSupportsScreenProfile(screen)) {
        io.err << "ovinfo profile: " << screenLabel(screen) << " has no colour profiles\n";
        return kExitFailed;
    }
    // Has to be known before the profile is installed, or install would leave the profile in place
    // with no way to load its curves.
    if (action == "install" && !OvSupportsScreenGraphicsCardGamma(screen)) {
        io.err << "ovinfo profile: the gamma ramp of " << screenLabel(screen)
               << " cannot be set, so its calibration cannot be loaded; profile set installs the profile alone\n";
        return kExitFailed;
    }
    if (action == "get") {
        const std::string path = associatedProfile(screen);
        if (options.json) {
            io.out << jsonText({{"version", kJsonVersion},
                                {"screen", screenIndex(screen)},
                                {"profile", path.empty() ? Json(nullptr) : Json(path)},
                                {"source", profileSourceOf(screen) ? Json(profileSourceOf(screen)) : Json(nullptr)}})
                   << "\n";
        } else {
            io.out << (path.empty() ? "(no profile)" : path) << "\n";
        }
        return kExitOk;
    }
    if (withPath) {
        if (!OvSetScreenProfile(screen, w[2].c_str())) {
            io.err << "ovinfo profile: " << w[2] << ": the system did not install and associate it\n";
            return kExitFailed;
        }
        if (action == "set") return kExitOk;
        // The profile is already associated at this point and is not taken back if the card
        // refuses the ramp, so the message says that the installation itself succeeded.
        if (!OvSetScreenGraphicsCardGamma(screen, calibration.ramp.red.data(), calibration.ramp.green.data(),
                                          calibration.ramp.blue.data())) {
            io.err << "ovinfo profile: installed " << w[2] << ", but the graphics card of " << screenLabel(screen)
                   << " did not take its calibration\n";
            return kExitFailed;
        }
        io.out << screenLabel(screen) << ": installed " << w[2] << "\n" << loadedText(screen, w[2], calibration) << "\n";
        return kExitOk;
    }
    // Nothing to clear is no failure; a profile that stays is, whatever the
    // library answers (it answers 1 also when the system kept the profile).
    const std::string before = associatedProfile(screen);
    if (before.empty()) {
        io.out << screenLabel(screen) << ": has no profile\n";
        return kExitOk;
    }
    const bool cleared = OvSetScreenProfile(screen, nullptr) != 0;
    // The path is read again and compared with the earlier one. If the system puts a different
    // profile in its place, that counts as cleared.
    if (!cleared || associatedProfile(screen) == before) {
        io.err << "ovinfo profile: the system did not clear the profile of " << screenLabel(screen) << " (" << before
               << ")\n";
        return kExitFailed;
    }
    return kExitOk;
}

// A compositor puts its own ramp back when the program that set one ends.
int holdRamp(OvScreenRef screen, const Options& options, Streams io) {
    if (!options.hold) {
        io.out << screenLabel(screen) << ": the compositor keeps this ramp only while ovinfo runs; --hold keeps it "
                  "until interrupted\n";
        return kExitOk;
    }
    // Flushed because the wait that follows may last indefinitely and buffered text would not show
    // until it ends.
    io.out << screenLabel(screen) << ": holding the ramp until interrupted (Ctrl-C)\n" << std::flush;
#if !defined(_WIN32)
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    // The signals have to be blocked before sigwait, which takes them while they are pending. Left
    // unblocked, they would by default end the process before the closing message and the normal
    // exit code.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    int signal = 0;
    sigwait(&stop, &signal);
    io.out << screenLabel(screen) << ": released the ramp\n";
#endif
    return kExitOk;
}

int gammaCommand(const Options& options, Streams io) {
    const std::vector<std::string>& w = options.words;
    std::string action = w.size() > 1 ? w[1] : "";
    // The inequality of the two has_value results demands exactly one of --gamma and --file for
    // set: neither and both are refused. load is valid with or without a profile, verify only with
    // one.
    bool valid = (w.size() == 2 && (action == "get" || action == "reset" || action == "load" ||
                                    (action == "set" && (options.gamma.has_value() != options.file.has_value())))) ||
                 (w.size() == 3 && (action == "load" || action == "verify"));
    if (valid && action != "set" && (options.gamma || options.file)) valid = false;
    if (!valid) {
        io.err << "ovinfo gamma: use get, set --gamma G, set --file F, load [PROFILE], verify PROFILE or reset "
                  "(ovinfo gamma --help)\n";
        return kExitUsage;
    }
    if (action != "get" && action != "verify" && options.bundledMachine)
        return refuseWithoutDisplay(io, "gamma " + action);
    // What is to be written is checked before the screens are touched.
    Ramp ramp = linearRamp();
    // The ramp starts out linear, which is what reset writes; the branches below replace it for
    // the other actions that already know their source.
    Calibration calibration;
    std::string profile = w.size() == 3 ? w[2] : "";
    if (action == "set" && options.file) {
        std::string content, reason;
        if (!readInput(*options.file, io.in, content, reason, 1u << 20)) {
            io.err << "ovinfo gamma: " << *options.file << ": " << reason << "\n";
            return kExitInput;
        }
        if (std::string problem = parseRampFile(content, ramp); !problem.empty()) {
            io.err << "ovinfo gamma: " << *options.file << ": " << problem << "\n";
            return kExitInput;
        }
    } else if (action == "set") {
        // Entry i becomes (i/255) to the power 1/G. With G = 2.2, entry 128 is 0.502 to the power
        // 0.4545, about 0.731, so midtones get brighter, while entries 0 and 255 stay at 0 and 1
        // for a positive G.
        for (std::size_t i = 0; i < 256; ++i)
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = std::pow(static_cast<double>(i) / 255.0, 1.0 / *options.gamma);
    } else if (!profile.empty()) {
        if (int exit = loadCalibration(profile, io, calibration); exit != kExitOk) return exit;
        ramp = calibration.ramp;
    }
    // load without a profile is left out because its ramp is not known until the screen is chosen;
    // it has its own check further down. get and verify write nothing.
    if (action != "get" && action != "verify" && (action != "load" || !profile.empty())) {
        if (std::string problem = outOfRange(ramp, systemFullScale()); !problem.empty()) {
            io.err << "ovinfo gamma: " << (profile.empty() ? options.file.value_or("the ramp") : profile) << ": "
                   << problem << "\n";
            return kExitUsage;
        }
    }
    int exit = kExitOk;
    OvScreenRef screen = chosenScreen(options, io, "gamma", exit);
    if (!screen) return exit;
    if (action == "get") return gammaGet(screen, options, io);
    if (action == "verify") return gammaVerify(screen, profile, calibration, options, io);
    if (action == "load" && profile.empty()) {
        // The profile the system associates with the screen, as the system
        // keeps it.
        profile = associatedProfile(screen);
        if (profile.empty()) {
            io.err << "ovinfo gamma: " << screenLabel(screen)
                   << " has no associated profile (profile get); name one: gamma load PROFILE\n";
            return kExitFailed;
        }
        // This path comes from the system, so the file is read through systemProfile, which looks
        // in the simulated machine when one is installed; loadCalibration would look for it among
        // the host's files.
        if (int result = systemProfile(profile, "gamma", io, &calibration); result != kExitOk) return result;
        ramp = calibration.ramp;
        if (std::string problem = outOfRange(ramp, systemFullScale()); !problem.empty()) {
            io.err << "ovinfo gamma: " << profile << ": " << problem << "\n";
            return kExitUsage;
        }
    }
    // set, reset and both forms of load meet here, each with a ramp that has passed outOfRange.
    // The messages after it are printed only once the card has taken the ramp; set prints none.
    if (int result = gammaSet(screen, ramp, io); result != kExitOk) return result;
    if (action == "load") io.out << loadedText(screen, profile, calibration) << "\n";
    else if (action == "reset") io.out << screenLabel(screen) << ": loaded the linear ramp\n";
    if (std::string(screenSource(screen)) == "wayland") return holdRamp(screen, options, io);
    return kExitOk;
}

}  // namespace ovinfo
