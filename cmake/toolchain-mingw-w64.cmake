# The MinGW-w64 cross toolchain for one target. The per-target toolchain files
# set OV_MINGW_TARGET (i686 or x86_64) and include this one; everything else
# about the two Windows builds is the same.
if(NOT OV_MINGW_TARGET)
  message(FATAL_ERROR "OV_MINGW_TARGET (i686 or x86_64) must be set before including ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(triple ${OV_MINGW_TARGET}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${OV_MINGW_TARGET})
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The tests run under Wine (scripts/wine-env.sh prepares the session).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-exec.sh)
endif()
unset(triple)
