// Gives the C++ run time's emergency exception pool back when the DLL is
// freed (see cmake/OvRuntime.cmake).
//
// The run time linked into the DLL allocates that pool from the C run time's
// heap when the DLL loads (about 19 KiB on i686, 73 KiB on x86_64), for
// exceptions thrown while memory is short, and never frees it: the heap
// belongs to msvcrt.dll, which stays loaded, so each load of the DLL would
// keep that much of the process's memory. __gnu_cxx::__freeres is the run
// time's own way to free it (made for leak checkers).
namespace __gnu_cxx {
void __freeres();
}

namespace {

// Made before every other object of the DLL, so destroyed after all of them,
// when nothing of the DLL can throw any more.
struct PoolRelease {
    ~PoolRelease() { __gnu_cxx::__freeres(); }
};
__attribute__((init_priority(101))) PoolRelease poolRelease;

}  // namespace
