// ovinfo: the commands of the tool, callable in-process (main and the tests
// use the same entry point).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hex_dump.h"
#include "orvel2.h"

namespace ovinfo {

// Members keep the order they are written in, which reads better.
using Json = nlohmann::ordered_json;

// Exit codes, documented in the tool's help and docs/ovinfo.md.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1,       // the library refused or an EDID file is not valid
    kExitUsage = 2,        // unknown command or option, or a value out of range
    kExitInput = 3,        // a file cannot be read, or a machine file is malformed
    kExitNoScreen = 4,     // no screen with the index, name or id given
};

// The version of every JSON document ovinfo prints (its "version" member);
// raised only when a member changes meaning or goes away.
inline constexpr int kJsonVersion = 1;

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Runs ovinfo with the arguments after the program name.
int run(const std::vector<std::string>& args, Streams io);

// ---- Shared by the commands ---------------------------------------------------

struct Options {
    bool json = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    bool hold = false;  // gamma: wait until interrupted after writing a ramp
    std::optional<std::string> machine;
    std::optional<std::string> screen;   // an index, an adapter name or a monitor id
    std::optional<double> gamma;
    std::optional<std::string> file;
    std::optional<std::string> point;    // find --point X,Y
    std::optional<std::string> monitor;  // find --monitor SERIAL[,NAME]
    std::optional<std::string> save;     // edid --save FILE
    // No system can be opened and no machine named: commands show the bundled
    // example machine, and those that change a screen refuse.
    bool bundledMachine = false;
    std::vector<std::string> words;      // the command and its operands
};

// ---- Screens ----------------------------------------------------------------

// The screen that --screen names (an index as screens lists them, an adapter
// name such as \\.\DISPLAY2 or DISPLAY2, or a monitor id; default 0), after a
// fresh enumeration. Null with a message when there is none or the name fits
// several screens; exit is then the code to return.
OvScreenRef chosenScreen(const Options& options, Streams io, const char* command, int& exit);
// The EDID bytes of the screen --screen names, and a name for it
// ("screen 1 (\\.\DISPLAY2)"). False with a message when there is no such
// screen or it has no EDID; exit is then the code to return.
bool screenEdidBytes(const Options& options, Streams io, std::string& name, std::vector<std::uint8_t>& bytes, int& exit);
// Refuses a command that would change a screen when there is no display to
// change (and no machine named): the message, and the code to exit with.
int refuseWithoutDisplay(Streams io, const std::string& command);
// The index of a screen of the current list (its position for OvGetScreenAtIndex).
unsigned screenIndex(OvScreenRef screen);
// Why the last OvFindScreens found no X11 screens (the library's own
// words); empty when it found some, and on other systems.
std::string noScreensReason();
// "screen 1 (\\.\DISPLAY2)", as messages name a screen.
std::string screenLabel(OvScreenRef screen);
// What answered the screen: "windows", "x11" or "wayland".
const char* screenSource(OvScreenRef screen);
// Which store answers the screen's profile ("x11", "colord"); null where the
// system has one store only, and in the Windows ovinfo.exe.
const char* profileSourceOf(OvScreenRef screen);

// ---- Files ------------------------------------------------------------------

// Reads a whole file ("-" is standard input) of at most limit bytes. False
// with the reason (the system's own, or that the file is larger than limit,
// which is found without reading on) when it cannot.
bool readInput(const std::string& path, std::istream& in, std::string& content, std::string& reason,
               std::size_t limit = static_cast<std::size_t>(-1));
// Writes content to a file ("-" is standard output, out); false with the
// system's reason when it cannot.
bool writeOutput(const std::string& path, std::string_view content, std::ostream& out, std::string& reason);
// The system's text for an errno value.
std::string systemReason(int error);

// ---- EDID input and reports ---------------------------------------------------

// Why the bytes are no valid EDID ("" when the base block is sound).
std::string whyInvalid(const std::vector<std::uint8_t>& bytes);

// Every field of a record, read through the exported readers.
Json edidToJson(OvEdidRef edid);
void printEdid(std::ostream& out, OvEdidRef edid, const std::string& indent);
// One line: manufacturer, product, name, serial, size, resolution, date.
std::string edidSummary(OvEdidRef edid);

// Text of a record made readable: non-printable bytes as \xNN.
std::string printable(const char* text);
// Hex digits of bytes, 16 per line, each line prefixed by indent.
std::string hexLines(const std::vector<std::uint8_t>& bytes, const std::string& indent);

// ---- Commands ---------------------------------------------------------------

int edidCommand(const Options& options, Streams io);
int screensCommand(const Options& options, Streams io);
int profileCommand(const Options& options, Streams io);
int gammaCommand(const Options& options, Streams io);
int dumpMachineCommand(const Options& options, Streams io);
int findCommand(const Options& options, Streams io);

// JSON text for the tool's output: EDID texts may hold bytes that are no
// UTF-8, which are replaced rather than refused.
std::string jsonText(const Json& value);

}  // namespace ovinfo
