#include "platform/sim/sim_loader.h"

namespace ov::sim {

using namespace platform;

Handle SimLoader::loadLibrary(const char* name) {
    (void)name;
    core_.enter("loadLibrary");
    return kNullHandle;
}

void* SimLoader::getProcAddress(Handle module, const char* name) {
    (void)module;
    (void)name;
    core_.enter("getProcAddress");
    return nullptr;
}

int SimLoader::freeLibrary(Handle module) {
    (void)module;
    core_.enter("freeLibrary");
    return 0;
}

Handle SimLoader::getModuleHandle(const char* name) {
    (void)name;
    core_.enter("getModuleHandle");
    return kNullHandle;
}

}  // namespace ov::sim
