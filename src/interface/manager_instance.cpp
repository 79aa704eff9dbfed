#include "screen/screen_manager.h"

// A plain variable: the caller serialises the screen functions.
OvScreenManager*& screenManagerPointer() {
    static OvScreenManager* manager = nullptr;
    return manager;
}
