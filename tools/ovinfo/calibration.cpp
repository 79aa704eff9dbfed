// vcgt tags: a table of 1 or 3 channels of any number of 1- or 2-byte
// entries, or a formula (gamma, minimum, maximum per channel). Little CMS
// opens the profile and hands over the tag's bytes; the two forms are read
// here, since the library's own reader refuses one-channel tables.
#include "calibration.h"

#include <cmath>
#include <memory>
#include <vector>

#include <lcms2.h>

namespace ovinfo {

namespace {

constexpr cmsTagSignature kVcgt = static_cast<cmsTagSignature>(0x76636774);  // 'vcgt'

// Little CMS reports why it refuses a profile through a context's handler.
void keepMessage(cmsContext context, cmsUInt32Number, const char* text) {
    // The user data is the message of the Profile that made the context. Only the first text is
    // kept, as later ones tend to be consequences of it.
    auto* message = static_cast<std::string*>(cmsGetContextUserData(context));
    if (message && message->empty() && text) *message = text;
}

// Owns a Little CMS context and the profile opened in it. A null handle means that the bytes were
// refused, and why() then tells the reason. It cannot be copied: the context keeps the address of
// message, and two owners would free the same handles.
struct Profile {
    std::string message;
    cmsContext context = nullptr;
    cmsHPROFILE handle = nullptr;
    explicit Profile(std::string_view bytes) {
        context = cmsCreateContext(nullptr, &message);
        if (!context) return;
        // Installed before the open, whose complaint is the one to catch.
        cmsSetLogErrorHandlerTHR(context, keepMessage);
        handle = cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    }
    ~Profile() {
        // The profile goes before the context it was opened in.
        if (handle) cmsCloseProfile(handle);
        if (context) cmsDeleteContext(context);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
    std::string why() const {
        return "not an ICC profile" + (message.empty() ? std::string() : " (" + message + ")");
    }
};

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
unsigned be16(const std::uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }
// Signed 16.16 fixed point: 0x00018000 is 1.5. The cast to a signed type is what makes 0xFFFF8000
// come out as -0.5 and not as 65535.5.
double s15Fixed16(const std::uint8_t* p) { return static_cast<std::int32_t>(be32(p)) / 65536.0; }

// Entry i of 256 from a table of n values, linearly between its neighbours.
double resampled(const std::vector<double>& table, int i) {
    if (table.size() == 1) return table[0];
    // Maps 0..255 onto 0..n-1, so that both ends meet exactly. For n = 1024, entry 128 falls at
    // 513.51, between entries 513 and 514. A table of 256 is taken over unchanged.
    const double position = i * static_cast<double>(table.size() - 1) / 255.0;
    const auto below = static_cast<std::size_t>(position);
    // Entry 255 lands on the last value, which has no neighbour above to read.
    if (below + 1 >= table.size()) return table.back();
    const double t = position - static_cast<double>(below);
    return table[below] + (table[below + 1] - table[below]) * t;
}

// Returns "" or the reason. On a reason the ramp may be partly filled, for instance when only the
// blue gamma is bad, so callers must not use it then.
std::string readTag(const std::vector<std::uint8_t>& tag, Calibration& calibration) {
    // The tag's type signature and reserved word, then the form.
    if (tag.size() < 12 || be32(tag.data()) != 0x76636774u) return "its vcgt tag is not of the vcgt type";
    const std::uint32_t form = be32(tag.data() + 8);
    Channel* channels[3] = {&calibration.ramp.red, &calibration.ramp.green, &calibration.ramp.blue};
    if (form == 0) {
        if (tag.size() < 18) return "its vcgt table is cut short";
        const unsigned count = be16(tag.data() + 12), entries = be16(tag.data() + 14), size = be16(tag.data() + 16);
        if (count != 1 && count != 3) return "its vcgt table has " + std::to_string(count) + " channels, not 1 or 3";
        if (size != 1 && size != 2) return "its vcgt table has entries of " + std::to_string(size) + " bytes, not 1 or 2";
        if (entries == 0) return "its vcgt table has no entries";
        // The values start at byte 18. Three channels of 256 two-byte entries need 18 + 1536 =
        // 1554 bytes. A longer tag is accepted.
        const std::size_t need = 18 + std::size_t{count} * entries * size;
        if (tag.size() < need)
            return "its vcgt table is cut short: " + std::to_string(tag.size()) + " bytes, " + std::to_string(need) +
                   " needed";
        const double full = size == 2 ? 65535.0 : 255.0;
        for (unsigned c = 0; c < 3; ++c) {
            // Channels lie one after another; with 256 two-byte entries blue starts at 18 + 1024 =
            // 1042. A single channel is read three times from offset 0, so all colours get the
            // same curve.
            const std::uint8_t* data = tag.data() + 18 + std::size_t{count == 3 ? c : 0} * entries * size;
            std::vector<double> table(entries);
            for (unsigned k = 0; k < entries; ++k) table[k] = (size == 2 ? be16(data + 2 * k) : data[k]) / full;
            for (int i = 0; i < 256; ++i) (*channels[c])[static_cast<std::size_t>(i)] = resampled(table, i);
        }
        calibration.form = "table of " + std::to_string(count) + (count == 1 ? " channel" : " channels") + " x " +
                           std::to_string(entries) + " entries of " + std::to_string(8 * size) + " bits";
        return "";
    }
    if (form == 1) {
        // The form field ends at byte 12, and three channels of three 4-byte numbers follow.
        if (tag.size() < 12 + 36) return "its vcgt formula is cut short";
        std::string terms;
        for (unsigned c = 0; c < 3; ++c) {
            const std::uint8_t* p = tag.data() + 12 + 12 * c;
            const double gamma = s15Fixed16(p), low = s15Fixed16(p + 4), high = s15Fixed16(p + 8);
            // At entry 0 a gamma of 0 would give pow(0, 0) = 1, and a negative one infinity.
            if (!(gamma > 0.0)) return "its vcgt formula has the gamma " + std::to_string(gamma) + ", not above 0";
            for (int i = 0; i < 256; ++i)
                (*channels[c])[static_cast<std::size_t>(i)] = low + (high - low) * std::pow(i / 255.0, gamma);
        }
        calibration.form = "formula (gamma, minimum, maximum per channel)";
        return "";
    }
    return "its vcgt tag has the unknown form " + std::to_string(form);
}

}  // namespace

Ramp linearRamp() {
    Ramp ramp;
    for (std::size_t i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<double>(i) / 255.0;
    return ramp;
}

std::string whyNotAProfile(std::string_view bytes) {
    Profile profile(bytes);
    return profile.handle ? "" : profile.why();
}

// Bytes that are no profile leave calibration as it was. Otherwise it is reset to the linear ramp
// first, so a profile without the tag is a success with present false and a usable ramp.
std::string readCalibration(std::string_view bytes, Calibration& calibration) {
    Profile profile(bytes);
    if (!profile.handle) return profile.why();
    calibration = Calibration{};
    calibration.ramp = linearRamp();
    if (!cmsIsTag(profile.handle, kVcgt)) return "";
    // Without a buffer the call only tells the tag's size; the second call has to deliver just as
    // many bytes.
    const cmsUInt32Number size = cmsReadRawTag(profile.handle, kVcgt, nullptr, 0);
    std::vector<std::uint8_t> tag(size);
    if (size == 0 || cmsReadRawTag(profile.handle, kVcgt, tag.data(), size) != size)
        return "its vcgt tag cannot be read";
    // Set before the contents are read, so a malformed tag counts as present and the returned text
    // tells what is wrong with it.
    calibration.present = true;
    return readTag(tag, calibration);
}

}  // namespace ovinfo
