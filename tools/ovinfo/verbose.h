// --verbose: the library's log messages on standard error.
#pragma once

#include <iosfwd>

#include "platform/system.h"

namespace ovinfo {

// On a simulated machine the messages are those its logging library
// received, written out by flush(). On the real system the logging library
// prints them itself: ovinfo loads it from beside itself (a build tree, the
// Windows archives) or from the installed lib/liborvel2/, before the
// library logs, so that the library finds it loaded; without --verbose it is
// told to keep quiet, since it would print to standard error by default.
class VerboseLog {
public:
    VerboseLog(bool enabled, std::ostream& err);
    ~VerboseLog();
    VerboseLog(const VerboseLog&) = delete;
    VerboseLog& operator=(const VerboseLog&) = delete;

    void flush();

private:
    bool enabled_;
    bool simulated_;
    std::ostream& err_;
    ov::platform::Handle module_ = ov::platform::kNullHandle;
};

}  // namespace ovinfo
