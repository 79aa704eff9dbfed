/*
 * Records simulated platform calls, decides which are to fail and counts references to open
 * handles, with all of that state behind one mutex. The work centres on enter, which journals a
 * call, raises the counters and compares them with what failAlways, failNth and failCallNumber
 * stored. The handle table stands apart: clearing the journal or the faults closes no handle and
 * resets no call counter. The describe functions and joinArgs make the argument text that callers
 * pass to enter.
 */
#include "platform/sim/sim_core.h"

#include <algorithm>
#include <cstdio>

namespace ov::sim {

std::string describe(const char* text) { return text ? std::string(text) : std::string("null"); }
std::string describe(const char16_t* text) { return text ? utf16ToUtf8(text) : std::string("null"); }
std::string describe(std::string_view text) { return std::string(text); }
// Gives no address, so the journal text does not change when objects merely lie elsewhere in
// memory.
std::string describe(const void* pointer) { return pointer ? "ptr" : "null"; }
std::string describeHandle(Handle h) { return h ? "h:" + std::to_string(h) : std::string("0"); }

std::string describe(const Guid& g) {
    // The text takes 38 characters and a terminator, 39 bytes in all, so it fits without being
    // cut.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string describe(const Guid* g) { return g ? describe(*g) : std::string("null"); }

std::string joinArgs(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

bool SimCore::enter(std::string_view name, std::string args) {
    std::lock_guard lock(mutex_);
    journal_.push_back({std::string(name), std::move(args)});
    ++totalCalls_;
    auto it = callsByName_.find(name);
    if (it == callsByName_.end()) it = callsByName_.emplace(std::string(name), 0).first;
    const std::size_t n = ++it->second;
    // The counters were raised above, so the call being recorded is itself the one compared. A
    // failTotalAt_ of 0 means that no such fault is set.
    if (failTotalAt_ != 0 && totalCalls_ == failTotalAt_) return true;
    if (std::find(failAlways_.begin(), failAlways_.end(), name) != failAlways_.end()) return true;
    auto f = failAt_.find(name);
    return f != failAt_.end() && f->second == n;
}

std::vector<Call> SimCore::journal() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<std::string> SimCore::callNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(journal_.size());
    for (const auto& c : journal_) names.push_back(c.name);
    return names;
}

// Counts journal entries, so it starts again from 0 after clearJournal, while the counters behind
// failNth and failCallNumber run on.
std::size_t SimCore::callCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(journal_.begin(), journal_.end(), [&](const Call& c) { return c.name == name; }));
}

void SimCore::clearJournal() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

void SimCore::failAlways(std::string name) {
    std::lock_guard lock(mutex_);
    failAlways_.push_back(std::move(name));
}

void SimCore::failNth(std::string name, std::size_t n) {
    std::lock_guard lock(mutex_);
    auto it = callsByName_.find(name);
    const std::size_t done = it == callsByName_.end() ? 0 : it->second;
    // Stored as an absolute count and matched by equality, so it fires once: with 3 calls done, n
    // = 2 stores 5 and the second call from now fails. A later failNth for the same name replaces
    // it.
    failAt_[std::move(name)] = done + n;
}

void SimCore::failCallNumber(std::size_t n) {
    std::lock_guard lock(mutex_);
    failTotalAt_ = totalCalls_ + n;
}

void SimCore::clearFaults() {
    std::lock_guard lock(mutex_);
    failAt_.clear();
    failAlways_.clear();
    failTotalAt_ = 0;
}

Handle SimCore::openHandle(std::string_view kind) {
    std::lock_guard lock(mutex_);
    const Handle h = nextHandle_;
    // Moves only forward (0x1000, then 0x1004), so a closed value is not handed out again by the
    // next open.
    nextHandle_ += 4;
    open_.emplace(h, OpenEntry{std::string(kind), 1});
    return h;
}

// For a value already in the table only the count rises; the entry keeps the kind it was opened
// with.
void SimCore::addReference(Handle h, std::string_view kind) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    if (it == open_.end())
        open_.emplace(h, OpenEntry{std::string(kind), 1});
    else
        ++it->second.references;
}

bool SimCore::closeHandle(Handle h, std::string_view kind) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    // A handle of another kind is refused before its count is touched, so a mistaken close leaves
    // the real owner's reference intact.
    if (it == open_.end() || it->second.kind != kind) return false;
    // An entry goes when its count reaches 0, so whatever is in the table is open and isOpen need
    // not look at the count.
    if (--it->second.references == 0) open_.erase(it);
    return true;
}

bool SimCore::isOpen(Handle h, std::string_view kind) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(h);
    return it != open_.end() && it->second.kind == kind;
}

std::size_t SimCore::openCount(std::string_view kind) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : open_)
        if (e.second.kind == kind) n += e.second.references;
    return n;
}

std::size_t SimCore::totalOpen() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& e : open_) n += e.second.references;
    return n;
}

std::map<std::string, std::size_t> SimCore::openHandles() const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::size_t> counts;
    for (const auto& e : open_) counts[e.second.kind] += e.second.references;
    return counts;
}

}  // namespace ov::sim
