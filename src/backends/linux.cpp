// The Linux library's backend: the desktop session's screens
// (linux_session.h), else none (an empty list, every screen function
// answering its zero value).
#include "backends/linux_session.h"

OvScreenManager* createScreenManager() {
    if (OvScreenManager* session = createSessionScreenManager()) return session;
    return new OvScreenManager();
}
