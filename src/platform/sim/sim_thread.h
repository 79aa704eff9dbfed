// Simulated thread area: the task runs on a thread of the standard library,
// joined before the call returns, as the Win32 layer waits for its own.
#pragma once

#include "platform/system.h"

namespace ov::sim {

class SimThread : public platform::ThreadApi {
public:
    int runOnThreadAndWait(Task task, void* param) override;

    // True: no thread can be started (the call answers 0, the task never runs).
    bool refuse = false;
    // Threads started so far.
    int started = 0;
};

}  // namespace ov::sim
