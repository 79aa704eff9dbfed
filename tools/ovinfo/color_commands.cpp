// ovinfo profile and ovinfo gamma: the colour functions of a screen.
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ovinfo.h"

namespace ovinfo {

namespace {

using Channel = std::array<double, 256>;
struct Ramp {
    Channel red{}, green{}, blue{};
};

// The screen that --screen names, after a fresh enumeration; null with a
// message when there is none.
OvScreenRef chosenScreen(const Options& options, Streams io, const char* command) {
    unsigned index = options.screen.value_or(0);
    int count = OvFindScreens();
    OvScreenRef screen = OvGetScreenAtIndex(index);
    if (!screen)
        io.err << "ovinfo " << command << ": no screen " << index << " (" << count
               << (count == 1 ? " screen" : " screens") << " found)\n";
    return screen;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Reads the ramp file: the JSON of "gamma get --json", or 256 lines of one
// or three numbers. "" on success, else what is wrong.
std::string parseRampFile(const std::string& content, Ramp& ramp) {
    std::size_t start = content.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && content[start] == '{') {
        Json doc = Json::parse(content, nullptr, false);
        if (doc.is_discarded()) return "not valid JSON";
        for (auto [name, channel] : {std::pair{"red", &ramp.red}, {"green", &ramp.green}, {"blue", &ramp.blue}}) {
            auto it = doc.find(name);
            if (it == doc.end() || !it->is_array() || it->size() != 256)
                return std::string("\"") + name + "\" must be an array of 256 numbers";
            for (std::size_t i = 0; i < 256; ++i) {
                if (!(*it)[i].is_number()) return std::string("\"") + name + "\"[" + std::to_string(i) + "] is not a number";
                (*channel)[i] = (*it)[i].get<double>();
            }
        }
        return "";
    }
    std::istringstream lines(content);
    std::size_t entry = 0, lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<double> values;
        for (std::string word; words >> word;) {
            char* end = nullptr;
            double v = std::strtod(word.c_str(), &end);
            if (*end) return "line " + std::to_string(lineNumber) + ": \"" + word + "\" is not a number";
            values.push_back(v);
        }
        if (values.empty()) continue;
        if (values.size() != 1 && values.size() != 3)
            return "line " + std::to_string(lineNumber) + ": needs one value or three (red green blue)";
        if (entry >= 256) return "line " + std::to_string(lineNumber) + ": more than 256 entries";
        ramp.red[entry] = values[0];
        ramp.green[entry] = values.size() == 3 ? values[1] : values[0];
        ramp.blue[entry] = values.size() == 3 ? values[2] : values[0];
        ++entry;
    }
    if (entry != 256) return "holds " + std::to_string(entry) + " entries, a ramp has 256";
    return "";
}

// "" when every value lies in 0..1, else the first one that does not.
std::string outOfRange(const Ramp& ramp) {
    for (auto [name, channel] : {std::pair{"red", &ramp.red}, {"green", &ramp.green}, {"blue", &ramp.blue}})
        for (std::size_t i = 0; i < 256; ++i) {
            double v = (*channel)[i];
            if (!(v >= 0.0 && v <= 1.0))
                return std::string(name) + " entry " + std::to_string(i) + " is " + number(v);
        }
    return "";
}

int gammaGet(OvScreenRef screen, const Options& options, Streams io) {
    Ramp ramp;
    if (!OvGetScreenGraphicsCardGamma(screen, ramp.red.data(), ramp.green.data(), ramp.blue.data())) {
        io.err << "ovinfo gamma: the gamma ramp of this screen cannot be read\n";
        return kExitFailed;
    }
    if (options.json) {
        io.out << jsonText({{"screen", options.screen.value_or(0)},
                            {"red", ramp.red}, {"green", ramp.green}, {"blue", ramp.blue}})
               << "\n";
        return kExitOk;
    }
    io.out << "# entry red green blue (1.0 is full scale)\n";
    for (std::size_t i = 0; i < 256; ++i)
        io.out << i << " " << number(ramp.red[i]) << " " << number(ramp.green[i]) << " " << number(ramp.blue[i]) << "\n";
    return kExitOk;
}

int gammaSet(OvScreenRef screen, const Ramp& ramp, Streams io) {
    if (!OvSetScreenGraphicsCardGamma(screen, ramp.red.data(), ramp.green.data(), ramp.blue.data())) {
        io.err << "ovinfo gamma: the graphics card did not take the ramp\n";
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int profileCommand(const Options& options, Streams io) {
    const std::vector<std::string>& w = options.words;
    std::string action = w.size() > 1 ? w[1] : "";
    if (!((action == "get" && w.size() == 2) || (action == "set" && w.size() == 3) ||
          (action == "clear" && w.size() == 2))) {
        io.err << "ovinfo profile: use get, set PATH or clear (ovinfo profile --help)\n";
        return kExitUsage;
    }
    OvScreenRef screen = chosenScreen(options, io, "profile");
    if (!screen) return kExitNoScreen;
    if (!OvSupportsScreenProfile(screen)) {
        io.err << "ovinfo profile: this screen has no colour profiles\n";
        return kExitFailed;
    }
    if (action == "get") {
        unsigned length = 0;
        std::string path;
        if (OvGetScreenProfile(screen, nullptr, &length) && length > 0) {
            std::vector<char> buffer(length + 1, '\0');
            if (OvGetScreenProfile(screen, buffer.data(), &length)) path = buffer.data();
        }
        if (options.json) {
            io.out << jsonText({{"screen", options.screen.value_or(0)},
                                {"profile", path.empty() ? Json(nullptr) : Json(path)}})
                   << "\n";
        } else {
            io.out << (path.empty() ? "(no profile)" : path) << "\n";
        }
        return kExitOk;
    }
    if (action == "set") {
        if (!OvSetScreenProfile(screen, w[2].c_str())) {
            io.err << "ovinfo profile: " << w[2] << " could not be installed and associated\n";
            return kExitFailed;
        }
        return kExitOk;
    }
    OvSetScreenProfile(screen, nullptr);
    return kExitOk;
}

int gammaCommand(const Options& options, Streams io) {
    const std::vector<std::string>& w = options.words;
    std::string action = w.size() > 1 ? w[1] : "";
    bool valid = w.size() == 2 && (action == "get" || action == "reset" ||
                                   (action == "set" && (options.gamma.has_value() != options.file.has_value())));
    if (!valid) {
        io.err << "ovinfo gamma: use get, set --gamma G, set --file F or reset (ovinfo gamma --help)\n";
        return kExitUsage;
    }
    // Check what is to be written before touching the screens.
    Ramp ramp;
    if (action == "set" && options.file) {
        std::string content;
        if (!readWholeFile(*options.file, io.in, content)) {
            io.err << "ovinfo gamma: " << *options.file << ": cannot be read\n";
            return kExitInput;
        }
        if (std::string problem = parseRampFile(content, ramp); !problem.empty()) {
            io.err << "ovinfo gamma: " << *options.file << ": " << problem << "\n";
            return kExitInput;
        }
        if (std::string problem = outOfRange(ramp); !problem.empty()) {
            io.err << "ovinfo gamma: " << *options.file << ": " << problem
                   << "; ramp values must lie between 0 and 1\n";
            return kExitUsage;
        }
    } else if (action != "get") {
        double exponent = action == "set" ? 1.0 / *options.gamma : 1.0;
        for (std::size_t i = 0; i < 256; ++i) {
            double v = std::pow(static_cast<double>(i) / 255.0, exponent);
            ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
        }
    }
    OvScreenRef screen = chosenScreen(options, io, "gamma");
    if (!screen) return kExitNoScreen;
    if (action == "get") return gammaGet(screen, options, io);
    return gammaSet(screen, ramp, io);
}

}  // namespace ovinfo
