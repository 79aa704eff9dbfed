// ovinfo's command line: options, help, and the system a command runs on.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "machine.h"
#include "ovinfo.h"
#if !defined(_WIN32)
#include "wayland/screen_wayland.h"
#include "x11/screen_x11.h"
#endif
#include "verbose.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace ovinfo {

namespace {

// The Windows ovinfo.exe runs on the system alone, through liborvel2.dll:
// its help names no --machine. Machine files are read by the native ovinfo.
#if defined(_WIN32)
#define OVINFO_MACHINE_USAGE ""
#else
// A macro and not a constant, because the help texts splice it between adjacent string literals,
// which the compiler joins into one. The trailing space belongs to it: where it is empty, the
// usage lines still read with single spaces.
#define OVINFO_MACHINE_USAGE "[--machine FILE] "
#endif

// Printed by a bare "ovinfo help" and by --help without a command. Each branch of the last #if
// carries its own closing semicolon, so text added after it has to go into both. The exit codes
// listed here are the contract that runCommand and run keep through the kExit constants. The
// backslashes are doubled for C++: the user sees \\.\DISPLAY2.
const char* const kMainHelp =
    "usage: ovinfo [OPTIONS] [COMMAND] [ARGUMENTS]\n"
    "\n"
    "What the display system of this machine says, through liborvel2.\n"
    "\n"
    "commands:\n"
    "  screens                      every screen, its monitor's EDID, what can be changed (the default)\n"
    "  edid FILE...                 decode EDID files (binary or hex dump; - is standard input)\n"
    "  find --point X,Y             the screens that contain a desktop point\n"
    "  find --monitor SERIAL[,NAME] the screens of a monitor, by its EDID serial number and name\n"
    "  profile get|set|install|clear  the ICC profile of a screen\n"
    "  gamma get|set|load|verify|reset  the graphics card's gamma ramp of a screen\n"
    "  dump-machine FILE            describe this system as a machine file (- is standard output)\n"
    "  help [COMMAND]               this text, or a command's\n"
    "\n"
    "options:\n"
#if !defined(_WIN32)
    "  --machine FILE   run against the simulated machine that FILE describes (- reads standard input)\n"
#endif
    "  --json           print JSON instead of text\n"
    "  --verbose, -v    show the library's log messages on standard error\n"
    "  --hold           gamma set, load, reset on Wayland: keep the ramp until interrupted\n"
    "  --screen S       the screen of edid, profile and gamma: its index, adapter name\n"
    "                   (\\\\.\\DISPLAY2 or DISPLAY2) or monitor id, as screens lists them (default 0)\n"
    "  --help, -h       help of the command\n"
    "  --version, -V    the versions of ovinfo and the library\n"
    "An option's value follows it or an = (--screen=1); -- ends the options.\n"
    "\n"
    "exit codes: 0 done; 1 the library refused, there is no display to change, a\n"
    "file is no valid EDID or profile, a verified ramp differs, or memory ran out;\n"
    "2 usage error or a value out of range; 3 a file cannot be read or written\n"
    "(standard output included) or is malformed; 4 no such screen (or none on\n"
    "the X display).\n"
    "\n"
#if defined(_WIN32)
    "ovinfo.exe runs on this system through the liborvel2.dll beside it.\n";
#else
    "Without --machine, ovinfo shows the screens of the session's Wayland\n"
    "compositor, else of the X server that $DISPLAY names; when that display\n"
    "gives no screens, ovinfo says why on standard error and exits with code 4.\n"
    "When neither answers ($DISPLAY not set), the commands that read show a\n"
    "bundled example machine and say so on standard error; those that change a\n"
    "screen (gamma set, load and reset, profile set, install and clear) refuse\n"
    "with exit code 1, and --machine FILE tries them on a machine file.\n";
#endif

const char* const kScreensHelp =
    "usage: ovinfo " OVINFO_MACHINE_USAGE "[--json] [--verbose] screens\n"
    "\n"
    "Finds the screens (OvFindScreens) and prints, for each, its index, bounds,\n"
    "colour depth, refresh rate, rotation, scale, pixel ratio, primary and\n"
    "mirroring flags, adapter name and monitor id, whether its profile and its\n"
    "gamma ramp can be changed, and a summary of its monitor's EDID; then each\n"
    "adapter with the ids of its monitors. --json prints the same with every\n"
    "EDID field.\n";

// The first form names no --machine because decoding a file touches no display system; needsSystem
// draws the same line by asking for a system only when --screen is given.
const char* const kEdidHelp =
    "usage: ovinfo [--json] edid FILE...\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--json] --screen S edid\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "edid (--screen S | FILE) --save OUT\n"
    "\n"
    "Decodes each file through OvCreateEdidFromBytes and prints every field of\n"
    "the record, then ovinfo's own decode of the bytes for calibration: input,\n"
    "gamma, the native timing, the range limits (the refresh rates the display\n"
    "accepts), every detailed timing, the established and standard timings, the\n"
    "CTA-861 video codes, HDR and colour data, tiles and each block's checksum.\n"
    "A file is raw binary, or a hex dump as EDID tools print it\n"
    "(plain hex, 0x lists, xrandr --verbose, hexdump -C, xxd); the first run of\n"
    "hex lines is read. - reads standard input. A file that is no valid EDID\n"
    "gets a message saying why (too short, header, checksum, a malformed line of\n"
    "a dump) and exit code 1; one that cannot be read (a directory too), 3.\n"
    "With --screen, decodes the EDID of that screen's monitor.\n"
    "--save OUT writes the EDID's raw bytes to OUT (- is standard output)\n"
    "instead of decoding them: a screen's, or a hex dump's as binary.\n";

const char* const kFindHelp =
    "usage: ovinfo " OVINFO_MACHINE_USAGE "[--json] find --point X,Y\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--json] find --monitor SERIAL[,NAME]\n"
    "\n"
    "--point    the screens whose desktop rectangle contains the point\n"
    "           (OvGetScreenForPointAtIndex); mirrored screens all contain it\n"
    "--monitor  the screens whose monitor's EDID has this serial number and\n"
    "           product name (OvGetScreenForMonitorAtIndex; names agree up to\n"
    "           their first -); without NAME, the serial number alone\n"
    "\n"
    "Prints index, adapter and monitor id of each; exit code 4 when none matches.\n";

// The closing semicolon stands alone after the #endif because the last literal is conditional;
// moved onto a text line, it would either cut off the --machine sentence or be missing on Windows.
const char* const kProfileHelp =
    "usage: ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--json] profile get\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] profile set|install PATH\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] profile clear\n"
    "\n"
    "get      prints the path of the profile associated with the screen's monitor\n"
    "set      installs PATH into the system's colour directory and associates it\n"
    "         with every monitor of the screen's adapter; a PATH that cannot be\n"
    "         read exits with 3, a file that is no ICC profile with 1\n"
    "install  set, then loads the profile's calibration curves into the\n"
    "         screen's gamma ramp, as gamma load does\n"
    "clear    disassociates the current profile\n"
#if !defined(_WIN32)
    "With --machine, PATH names a file of the machine (its color.files).\n"
#endif
    ;

// By the formula given under set, a G above 1 brightens the middle of the ramp and leaves both
// ends alone: with G = 2.2, entry 128 becomes (128/255)^(1/2.2), about 0.731, while entries 0 and
// 255 stay 0 and 1. The range 0.1 to 10 is repeated in kGammaMin, kGammaMax and the message in
// parse; change them together.
const char* const kGammaHelp =
    "usage: ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--json] gamma get\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--hold] gamma set --gamma G | --file F\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--hold] gamma load [PROFILE]\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--json] gamma verify PROFILE\n"
    "       ovinfo " OVINFO_MACHINE_USAGE "[--screen S] [--hold] gamma reset\n"
    "\n"
    "get     prints the graphics card's ramp: 256 lines of entry, red, green,\n"
    "        blue, 1.0 being full scale (the word 65280 or 65535, as the system\n"
    "        fixes it; the header line names it)\n"
    "set     --gamma G writes the ramp (i/255)^(1/G), G from 0.1 to 10; --file F\n"
    "        writes the ramp in F (- is standard input): what gamma get prints, as\n"
    "        text or JSON, 256 lines of three values or one for all three, or an\n"
    "        Argyll .cal file (as dispwin -s saves it). The same words are written\n"
    "        back. A value that gives no word (below 0, above 65535 / full scale)\n"
    "        is refused before anything is written: on Windows the library would\n"
    "        keep the word's low 16 bits, on Linux it clamps to 0..1.\n"
    "load    writes the calibration curves of an ICC profile (its vcgt tag, a\n"
    "        table or a formula, resampled to 256 entries); a profile without\n"
    "        them loads the linear ramp and says so. Without PROFILE, the profile\n"
    "        associated with the screen (profile get)\n"
    "verify  compares the loaded ramp with the profile's curves: the largest\n"
    "        difference in ramp words, and whether it lies within what the card\n"
    "        keeps (some keep only 8 bits of each word); exit code 1 when not\n"
    "reset   writes the linear ramp i/255\n"
    "\n"
    "A Wayland compositor keeps a ramp only while the program that set it runs:\n"
    "there set, load and reset say so, and --hold keeps ovinfo running, and the\n"
    "ramp loaded, until it is interrupted (Ctrl-C).\n";

const char* const kDumpHelp =
    "usage: ovinfo " OVINFO_MACHINE_USAGE "dump-machine FILE\n"
    "\n"
    "Writes a machine file describing everything the library reads on this\n"
    "system: adapters, modes, monitors, management-service instances, registry\n"
    "devices and EDIDs, DPI sources, colour directory and profiles, gamma\n"
#if defined(_WIN32)
    "ramps and the OS version. The native (Linux) ovinfo's --machine FILE\n"
    "reproduces it.\n";
#else
    "ramps and the OS version. --machine FILE on any host reproduces it.\n";
#endif

const char* const kHelpHelp =
    "usage: ovinfo help [COMMAND]\n"
    "       ovinfo COMMAND --help\n"
    "\n"
    "Prints ovinfo's help, or the help of COMMAND: screens, edid, find,\n"
    "profile, gamma, dump-machine or help.\n";

// Returns static text, or null for a name it doesn't know. runCommand also uses it as the test of
// whether a command exists, so a new command must be listed here or it is refused before it is
// dispatched. The match is exact and case-sensitive, and the empty string gives null.
const char* helpOf(const std::string& command) {
    if (command == "help") return kHelpHelp;
    if (command == "screens") return kScreensHelp;
    if (command == "edid") return kEdidHelp;
    if (command == "find") return kFindHelp;
    if (command == "profile") return kProfileHelp;
    if (command == "gamma") return kGammaHelp;
    if (command == "dump-machine") return kDumpHelp;
    return nullptr;
}

// Both ends are accepted. At 0.1 the middle entry of the ramp, (128/255)^10, is about 0.001; at 10
// it is (128/255)^0.1, about 0.93.
constexpr double kGammaMin = 0.1, kGammaMax = 10.0;

// Parses the options anywhere on the line; false with a message on error.
bool parse(const std::vector<std::string>& args, Options& options, std::ostream& err) {
    // Set by "--" and never cleared: from there on even "--json" is an operand, which lets a file
    // name begin with a dash.
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand because commands take it as standard input or output. An empty
        // argument is kept as an operand too, not dropped, so the operands after it keep their
        // positions.
        if (operandsOnly || arg == "-" || arg.empty() || arg[0] != '-') {
            options.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        // --name=value and --name value.
        std::string name = arg;
        // Optional, so that "--json=" (a value that is empty) differs from "--json" (no value):
        // the first is refused by flag, the second accepted.
        std::optional<std::string> inlineValue;
        // rfind with position 0 tests only the start of the argument, so just long options are
        // split; "-v=1" stays whole and ends up as an unknown option. The split is at the first =,
        // so "--file=a=b" gives the name "--file" and the value "a=b".
        if (auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        // For options that are on or off. False means the message has been written, and parse
        // stops there.
        auto flag = [&](bool& target) {
            if (inlineValue) {
                err << "ovinfo: " << name << " takes no value\n";
                return false;
            }
            target = true;
            return true;
        };
        // For options that need a value: the inline one if there is one, else the next argument.
        // That argument is taken as it stands, even with a leading dash, so "--point -1920,0"
        // works without an =.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 >= args.size()) {
                err << "ovinfo: " << name << " needs a value\n";
                return std::nullopt;
            }
            // Advances the loop's own index, captured by reference; without that the value would
            // be seen again as an operand or option.
            return args[++i];
        };
        if (name == "--json") {
            if (!flag(options.json)) return false;
        } else if (name == "--verbose" || name == "-v") {
            if (!flag(options.verbose)) return false;
        } else if (name == "--help" || name == "-h") {
            if (!flag(options.help)) return false;
        } else if (name == "--version" || name == "-V") {
            if (!flag(options.version)) return false;
        } else if (name == "--hold") {
            if (!flag(options.hold)) return false;
        } else if (name == "--machine" || name == "--file" || name == "--screen" || name == "--point" ||
                   name == "--monitor" || name == "--save") {
            // The values are stored as text, without looking into a point or a monitor's serial
            // number; a repeated option replaces the earlier value.
            std::optional<std::string> v = value();
            if (!v) return false;
            if (name == "--machine") options.machine = *v;
            else if (name == "--save") options.save = *v;
            else if (name == "--file") options.file = *v;
            else if (name == "--point") options.point = *v;
            else if (name == "--monitor") options.monitor = *v;
            else if (v->empty()) {
                // Only --screen gets this far down the chain, the other names having been handled
                // above. It is the one option here whose empty value is refused at once; for the
                // others the empty text is stored.
                err << "ovinfo: --screen needs a screen index, adapter name or monitor id\n";
                return false;
            } else options.screen = *v;
        } else if (name == "--gamma") {
            std::optional<std::string> v = value();
            if (!v) return false;
            // Beyond these the ramp is all but black or all but white: no
            // screen is calibrated so.
            char* end = nullptr;
            // strtod stops at the first character it can't use, so end shows whether the whole
            // text was a number: "2.2x" leaves it at the x and is refused.
            double g = std::strtod(v->c_str(), &end);
            // The range is written as a negated "inside" test so that "nan", which strtod accepts,
            // is refused: every comparison with it is false. The form g < kGammaMin || g >
            // kGammaMax would let it through.
            if (v->empty() || *end || !(g >= kGammaMin && g <= kGammaMax)) {
                err << "ovinfo: --gamma needs a number from 0.1 to 10, not \"" << *v << "\"\n";
                return false;
            }
            options.gamma = g;
        } else {
            err << "ovinfo: unknown option " << name << " (ovinfo --help lists them)\n";
            return false;
        }
    }
    return true;
}

// Needs at least one word. runCommand sees to that: it adds "screens" to an empty line, or returns
// early when help was asked for. Decoding an EDID file works without a display, so edid counts
// only with --screen.
bool needsSystem(const Options& options) {
    const std::string& command = options.words[0];
    return (command != "edid" || options.screen) && command != "help";
}

#if !defined(_WIN32)
// Whether the command changes a screen (checked again, with its usage, by
// the command itself).
bool changesScreen(const Options& options) {
    const std::vector<std::string>& w = options.words;
    // A missing action becomes "", which matches none of the names below, so a bare "gamma" counts
    // as not changing anything.
    const std::string action = w.size() > 1 ? w[1] : "";
    if (w[0] == "gamma") return action == "set" || action == "load" || action == "reset";
    if (w[0] == "profile") return action == "set" || action == "install" || action == "clear";
    return false;
}
#endif

std::string libraryVersion() {
    const auto v = static_cast<unsigned>(OvLibraryVersion());
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFFu) + "." + std::to_string((v >> 8) & 0xFFu) +
           "." + std::to_string(v & 0xFFu);
}

// Settles help and unknown commands first, so that neither loads a machine nor opens a display,
// then chooses the system, then dispatches. The options are taken by reference because the default
// command and bundledMachine are written back into them.
int runCommand(Options& options, Streams io) {
    // Not done with --help, so that "ovinfo --help" still has no words and prints the main text,
    // not the help of screens.
    if (options.words.empty() && !options.help) options.words.push_back("screens");
    const std::string command = options.words.empty() ? "" : options.words[0];
    if (command == "help") {
        if (options.words.size() > 2) {
            io.err << "ovinfo help: name one command\n";
            return kExitUsage;
        }
        // "ovinfo help" prints the main text, while "ovinfo help --help" prints the help of the
        // help command itself.
        if (options.words.size() == 1) {
            io.out << (options.help ? kHelpHelp : kMainHelp);
            return kExitOk;
        }
        const char* text = helpOf(options.words[1]);
        if (!text) {
            io.err << "ovinfo help: no command \"" << options.words[1] << "\" (ovinfo --help lists them)\n";
            return kExitUsage;
        }
        io.out << text;
        return kExitOk;
    }
    // Comes before any check of the command's own arguments, so "ovinfo gamma --help" works
    // however incomplete the rest of the line is.
    if (options.help) {
        const char* text = options.words.empty() ? kMainHelp : helpOf(command);
        if (!text) {
            io.err << "ovinfo: unknown command \"" << command << "\" (ovinfo --help lists them)\n";
            return kExitUsage;
        }
        io.out << text;
        return kExitOk;
    }
    // After this, command is one of the names in helpOf other than help. The dispatch below relies
    // on it, as it has no branch for an unknown name.
    if (!helpOf(command)) {
        io.err << "ovinfo: unknown command \"" << command << "\" (ovinfo --help lists them)\n";
        return kExitUsage;
    }

    // The system: a machine file, else a simulated machine the caller has
    // installed (the tests do), else the host's, which off Windows is the
    // bundled example machine.
    Machine machine;
    // An explicit file wins over a machine the caller has installed, and it is loaded whether or
    // not the command needs a system: a file that fails to load ends even "edid FILE" with
    // kExitInput.
    if (options.machine) {
        if (!machine.loadFile(*options.machine, io.in, io.err)) return kExitInput;
    } else if (!machineInstalled() && needsSystem(options)) {
#if !defined(_WIN32)
        // The compositor's screens, else the X server's when $DISPLAY names
        // a display: the library opens the one connection, and one that
        // gives no screens is reported by the command (with the library's
        // reason). Without either, a command that would change a screen
        // refuses, and needs no note about the example machine.
        if (!ovWaylandSession() && !ovX11DisplayAvailable()) {
            // The second argument is whether to print the note about the example machine. "gamma
            // get" gets the note; "gamma set" doesn't.
            if (!machine.loadBundled(io.err, !changesScreen(options))) return kExitInput;
            // The commands receive only the options and the streams, so this flag carries the
            // choice of system on to them.
            options.bundledMachine = true;
        }
#endif
    }
    VerboseLog verbose(options.verbose, io.err);

    // Each name here must also be in helpOf. One that is only there would pass the check above,
    // match no branch and end with kExitOk, having done nothing.
    int exit = kExitOk;
    if (command == "screens") exit = screensCommand(options, io);
    else if (command == "edid") exit = edidCommand(options, io);
    else if (command == "find") exit = findCommand(options, io);
    else if (command == "profile") exit = profileCommand(options, io);
    else if (command == "gamma") exit = gammaCommand(options, io);
    else if (command == "dump-machine") exit = dumpMachineCommand(options, io);
    // Done before returning, so that the log is out before run flushes standard output and
    // possibly reports that it can't be written.
    verbose.flush();
    return exit;
}

}  // namespace

// Apart from runCommand's own returns, every path meets again at the flush near the end, usage
// errors and --version included, so the check for lost output covers them all. On Windows standard
// input is switched to binary before anything reads it: text mode would turn CR LF pairs into LF
// and take the byte 0x1A for the end of the file.
int run(const std::vector<std::string>& args, Streams io) {
#if defined(_WIN32)
    // EDID files arrive on standard input as binary too.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    Options options;
    int exit = kExitOk;
    if (!parse(args, options, io.err)) {
        exit = kExitUsage;
#if defined(_WIN32)
    } else if (options.save == "-" && (std::fflush(stdout), _setmode(_fileno(stdout), _O_BINARY) == -1)) {
        // In text mode each 0x0A byte of the EDID would go out as 0x0D 0x0A, so a refused switch
        // stops the tool before the command runs. The flush in the condition comes first so that
        // text already buffered leaves in the mode it was written in.
        io.err << "ovinfo: standard output cannot take binary bytes\n";
        exit = kExitInput;
#endif
    } else if (options.version) {
        // --version wins over --help and over any command on the line, which is then neither run
        // nor checked.
        io.out << "ovinfo " << OVINFO_VERSION << " (liborvel2 " << libraryVersion() << ")\n";
    } else {
        // Nothing a command meets may end the tool unreported: what is left
        // (memory running out) is reported with the command.
        try {
            exit = runCommand(options, io);
        } catch (const std::bad_alloc&) {
            // Caught ahead of std::exception, its base class, whose handler would otherwise take
            // it if it stood first.
            io.err << "ovinfo: out of memory\n";
            exit = kExitFailed;
        } catch (const std::exception& e) {
            // runCommand may have added the default command to words, so a failure of a plain
            // "ovinfo" is reported as "ovinfo screens: ...".
            io.err << "ovinfo" << (options.words.empty() ? "" : " " + options.words[0]) << ": " << e.what() << "\n";
            exit = kExitFailed;
        }
    }
    // Output that did not arrive is a failure of the command, whatever it
    // reported: a full disk, a closed pipe.
    errno = 0;
    // Buffered output may meet the disk or pipe only now, so checking the stream before the flush
    // could miss the error.
    io.out.flush();
    if (io.out.fail()) {
        // Copied at once, since writing the message can itself change errno. It may still be 0,
        // for instance when an earlier write had already failed the stream; the message then
        // leaves out the reason.
        const int error = errno;
        io.err << "ovinfo: standard output cannot be written" << (error ? " (" + systemReason(error) + ")" : "") << "\n";
        // Replaces whatever the command returned: a search that would have ended with 4 ends with
        // 3, the code the main help gives for standard output that can't be written.
        return kExitInput;
    }
    return exit;
}

}  // namespace ovinfo
