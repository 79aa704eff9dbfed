// The backend of the native tests, tools and benchmarks: whichever system is
// installed. A desktop session is answered by its Linux backend
// (linux_session.h); the simulated machine (and the empty system) by the
// Windows logic, whose rules the tests check.
#include "backends/linux_session.h"
#include "windows/screen_win.h"

OvScreenManager* createScreenManager() {
    if (OvScreenManager* session = createSessionScreenManager()) return session;
    return new OvScreenManagerWin();
}
