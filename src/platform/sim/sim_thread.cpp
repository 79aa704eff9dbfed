/*
 * Runs a task on a new standard thread and joins it, answering 1 and counting it, or 0 when
 * starting is refused or fails.
 */
#include "platform/sim/sim_thread.h"

#include <new>
#include <system_error>
#include <thread>

namespace ov::sim {

int SimThread::runOnThreadAndWait(Task task, void* param) {
    if (refuse) return 0;
    try {
        std::thread(task, param).join();
    } catch (const std::system_error&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++started;
    return 1;
}

}  // namespace ov::sim
