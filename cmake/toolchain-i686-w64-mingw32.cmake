# 32-bit Windows with MinGW-w64; the toolchain itself is cmake/toolchain-mingw-w64.cmake.
set(OV_MINGW_TARGET i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
