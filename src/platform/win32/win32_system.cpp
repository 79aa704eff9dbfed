/*
 * Gathers the Windows areas into one table, built on first use, and makes it the platform's
 * default system.
 */
#include "platform/win32/win32_system.h"

namespace ov::win32 {

const platform::System& system() {
    // The initialisers are positional, so their order must match System's members.
    static const platform::System real{&display(), &dpi(),      &gdi(),    &color(), &setup(),
                                       &registry(), &wmi(), &loader(), &text(), &thread()};
    return real;
}

}  // namespace ov::win32

namespace ov::platform {
const System& defaultSystem() { return win32::system(); }
}  // namespace ov::platform
