// Win32 thread area: CreateThread, WaitForSingleObject, CloseHandle.
//
// A thread the library starts and waits for itself, with nothing of the C++
// run time's threading in between: a task run this way leaves no handle,
// event or semaphore behind when the DLL is unloaded.
#include <windows.h>

#include "platform/win32/win32_system.h"

namespace ov::win32 {

using namespace platform;

namespace {

struct Start {
    ThreadApi::Task task;
    void* param;
};

DWORD WINAPI threadMain(LPVOID p) {
    const Start* start = static_cast<const Start*>(p);
    start->task(start->param);
    return 0;
}

class Win32Thread final : public ThreadApi {
public:
    int runOnThreadAndWait(Task task, void* param) override {
        Start start{task, param};
        HANDLE thread = CreateThread(nullptr, 0, threadMain, &start, 0, nullptr);
        if (!thread) return 0;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return 1;
    }
};

}  // namespace

ThreadApi& thread() {
    static Win32Thread instance;
    return instance;
}

}  // namespace ov::win32
