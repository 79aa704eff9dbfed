// ovinfo's command line: options, help, and the system a command runs on.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "machine_file/machine_file.h"
#include "ovinfo.h"
#include "platform/sim/sim_machine.h"
#include "verbose.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace ovinfo {

extern const char kEmbeddedMachineName[];
extern const unsigned char kEmbeddedMachine[];
extern const std::size_t kEmbeddedMachineSize;

namespace {

const char* const kMainHelp =
    "usage: ovinfo [OPTIONS] [COMMAND] [ARGUMENTS]\n"
    "\n"
    "What the display system of this machine says, through liborvel2.\n"
    "\n"
    "commands:\n"
    "  screens                      every screen and its monitor's EDID (the default)\n"
    "  edid FILE...                 decode EDID files (binary or hex dump; - is standard input)\n"
    "  profile get|set PATH|clear   the ICC profile of a screen\n"
    "  gamma get|set|reset          the graphics card's gamma ramp of a screen\n"
    "  dump-machine FILE            describe this system as a machine file (- is standard output)\n"
    "  help [COMMAND]               this text, or a command's\n"
    "\n"
    "options:\n"
    "  --machine FILE   run against the simulated machine that FILE describes\n"
    "  --json           print JSON instead of text\n"
    "  --verbose        show the library's log messages on standard error\n"
    "  --screen N       the screen of profile and gamma (default 0)\n"
    "  --help           help of the command\n"
    "\n"
    "exit codes: 0 done; 1 the library refused, or a file is no valid EDID;\n"
    "2 usage error or a value out of range; 3 a file cannot be read or a machine\n"
    "file is malformed; 4 no screen with that index.\n"
    "\n"
    "Off Windows, without --machine, ovinfo runs against a bundled example machine.\n";

const char* const kScreensHelp =
    "usage: ovinfo [--machine FILE] [--json] [--verbose] screens\n"
    "\n"
    "Finds the screens (OvFindScreens) and prints, for each, its index, bounds,\n"
    "colour depth, refresh rate, rotation, scale, pixel ratio, primary and\n"
    "mirroring flags, adapter name and monitor id, and a summary of its\n"
    "monitor's EDID. --json prints the same with every EDID field.\n";

const char* const kEdidHelp =
    "usage: ovinfo [--json] edid FILE...\n"
    "\n"
    "Decodes each file through OvCreateEdidFromBytes and prints every field of\n"
    "the record. A file is raw binary, or a hex dump as EDID tools print it\n"
    "(plain hex, 0x lists, xrandr --verbose, hexdump -C, xxd); the first run of\n"
    "hex lines is read. - reads standard input. A file that is no valid EDID\n"
    "gets a message saying why (too short, header, checksum) and exit code 1.\n";

const char* const kProfileHelp =
    "usage: ovinfo [--machine FILE] [--screen N] profile get|set PATH|clear\n"
    "\n"
    "get    prints the path of the profile associated with the screen's monitor\n"
    "set    installs PATH into the system's colour directory and associates it\n"
    "       with every monitor of the screen's adapter\n"
    "clear  disassociates the current profile\n";

const char* const kGammaHelp =
    "usage: ovinfo [--machine FILE] [--screen N] [--json] gamma get\n"
    "       ovinfo [--machine FILE] [--screen N] gamma set --gamma G | --file F\n"
    "       ovinfo [--machine FILE] [--screen N] gamma reset\n"
    "\n"
    "get    prints the graphics card's ramp: 256 entries of red, green, blue,\n"
    "       1.0 being full scale\n"
    "set    --gamma G writes the ramp (i/255)^(1/G), G > 0; --file F writes\n"
    "       the ramp in F: 256 lines of three values (or one for all three), or\n"
    "       the JSON that gamma get --json prints. Values outside 0..1 are\n"
    "       refused (the library does not clamp them).\n"
    "reset  writes the identity ramp\n";

const char* const kDumpHelp =
    "usage: ovinfo [--machine FILE] dump-machine FILE\n"
    "\n"
    "Writes a machine file describing everything the library reads on this\n"
    "system: adapters, modes, monitors, management-service instances, registry\n"
    "devices and EDIDs, DPI sources, colour directory and profiles, gamma\n"
    "ramps and the OS version. --machine FILE on any host reproduces it.\n";

const char* helpOf(const std::string& command) {
    if (command == "screens") return kScreensHelp;
    if (command == "edid") return kEdidHelp;
    if (command == "profile") return kProfileHelp;
    if (command == "gamma") return kGammaHelp;
    if (command == "dump-machine") return kDumpHelp;
    return nullptr;
}

// Parses the options anywhere on the line; false with a message on error.
bool parse(const std::vector<std::string>& args, Options& options, std::ostream& err) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                err << "ovinfo: " << name << " needs a value\n";
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--json") {
            options.json = true;
        } else if (a == "--verbose" || a == "-v") {
            options.verbose = true;
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--machine") {
            const std::string* v = value("--machine");
            if (!v) return false;
            options.machine = *v;
        } else if (a == "--file") {
            const std::string* v = value("--file");
            if (!v) return false;
            options.file = *v;
        } else if (a == "--screen") {
            const std::string* v = value("--screen");
            if (!v) return false;
            char* end = nullptr;
            unsigned long n = std::strtoul(v->c_str(), &end, 10);
            if (v->empty() || *end || (*v)[0] == '-' || n > 0xFFFFFFFFul) {
                err << "ovinfo: --screen needs a screen index (0, 1, ...), not \"" << *v << "\"\n";
                return false;
            }
            options.screen = static_cast<unsigned>(n);
        } else if (a == "--gamma") {
            const std::string* v = value("--gamma");
            if (!v) return false;
            char* end = nullptr;
            double g = std::strtod(v->c_str(), &end);
            if (v->empty() || *end || !std::isfinite(g) || g <= 0.0) {
                err << "ovinfo: --gamma needs a number greater than 0, not \"" << *v << "\"\n";
                return false;
            }
            options.gamma = g;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            err << "ovinfo: unknown option " << a << " (ovinfo --help lists them)\n";
            return false;
        } else {
            options.words.push_back(a);
        }
    }
    return true;
}

bool needsSystem(const std::string& command) { return command != "edid" && command != "help"; }

// The system a command runs on: a simulated machine while it lives, else the
// process's default.
class Target {
public:
    // Loads the machine; false with a message when it cannot.
    bool loadFile(const std::string& path, std::ostream& err) {
        machine_ = std::make_unique<ov::sim::SimMachine>();
        try {
            ov::machine_file::loadFile(path, *machine_);
        } catch (const ov::machine_file::MachineFileError& e) {
            err << "ovinfo: " << path << ": ";
            if (!e.pointer().empty()) err << e.pointer() << ": ";
            err << e.what() << "\n";
            return false;
        }
        use_ = std::make_unique<ov::sim::ScopedMachine>(*machine_);
        return true;
    }
    bool loadEmbedded(std::ostream& err) {
        machine_ = std::make_unique<ov::sim::SimMachine>();
        try {
            ov::machine_file::load(std::string_view(reinterpret_cast<const char*>(kEmbeddedMachine), kEmbeddedMachineSize),
                                   *machine_);
        } catch (const ov::machine_file::MachineFileError& e) {
            err << "ovinfo: the bundled machine " << kEmbeddedMachineName << ": " << e.pointer() << ": " << e.what() << "\n";
            return false;
        }
        use_ = std::make_unique<ov::sim::ScopedMachine>(*machine_);
        return true;
    }
    void useCurrent(ov::sim::SimMachine* machine) { current_ = machine; }
    ov::sim::SimMachine* machine() const { return machine_ ? machine_.get() : current_; }
    ~Target() {
        // Screen records must not outlive the machine they were read from.
        OvReleaseScreens();
        use_.reset();
        machine_.reset();
    }

private:
    std::unique_ptr<ov::sim::SimMachine> machine_;
    std::unique_ptr<ov::sim::ScopedMachine> use_;
    ov::sim::SimMachine* current_ = nullptr;
};

}  // namespace

int run(const std::vector<std::string>& args, Streams io) {
#if defined(_WIN32)
    // EDID files arrive on standard input as binary too.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    Options options;
    if (!parse(args, options, io.err)) return kExitUsage;
    if (options.words.empty()) options.words.push_back("screens");
    const std::string command = options.words[0];

    if (command == "help" || (options.help && command == "screens" && args.size() == 1)) {
        const char* text = options.words.size() > 1 ? helpOf(options.words[1]) : nullptr;
        io.out << (text ? text : kMainHelp);
        return kExitOk;
    }
    if (options.help) {
        const char* text = helpOf(command);
        io.out << (text ? text : kMainHelp);
        return text || command == "screens" ? kExitOk : kExitUsage;
    }
    if (!helpOf(command)) {
        io.err << "ovinfo: unknown command \"" << command << "\" (ovinfo --help lists them)\n";
        return kExitUsage;
    }

    // The system: a machine file, else a simulated machine the caller has
    // installed (the tests do), else the host's, which off Windows is the
    // bundled example machine.
    Target target;
    if (options.machine) {
        if (!target.loadFile(*options.machine, io.err)) return kExitInput;
    } else if (ov::sim::currentMachine()) {
        target.useCurrent(ov::sim::currentMachine());
    } else if (needsSystem(command)) {
#if !defined(_WIN32)
        if (!target.loadEmbedded(io.err)) return kExitInput;
        // Said on standard error when the output is JSON, so that it stays clean.
        (options.json || command == "dump-machine" ? io.err : io.out)
            << "(no Windows display system on this host: showing the bundled example machine "
            << kEmbeddedMachineName << "; --machine FILE runs against another)\n";
#endif
    }
    VerboseLog verbose(options.verbose, target.machine(), io.err);

    int exit = kExitOk;
    if (command == "screens") exit = screensCommand(options, io);
    else if (command == "edid") exit = edidCommand(options, io);
    else if (command == "profile") exit = profileCommand(options, io);
    else if (command == "gamma") exit = gammaCommand(options, io);
    else if (command == "dump-machine") exit = dumpMachineCommand(options, io);
    verbose.flush();
    return exit;
}

}  // namespace ovinfo
