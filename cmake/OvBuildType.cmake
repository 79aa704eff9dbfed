# Build types. The default (every preset but the *-debug ones) is
# RelWithDebInfo: -O2 with debug information, which ov_split_debug_info then
# moves out of the shipped binaries into .debug files beside them, linked by
# .gnu_debuglink. Debug (-O0 -g, nothing stripped) is for development.
get_property(ov_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT ov_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type: RelWithDebInfo (what ships) or Debug" FORCE)
endif()
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG" CACHE STRING "" FORCE)

# True when the binaries of this build are stripped (every build type but
# Debug; a build type of None, as the sanitizer and fuzz builds use, keeps
# what its flags give).
if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
  set(OV_STRIPPED ON)
else()
  set(OV_STRIPPED OFF)
endif()

# ov_split_debug_info(TARGET): after each link, TARGET's debug information
# goes to <file>.debug beside it and the file itself is stripped, with a
# .gnu_debuglink naming the .debug file (debuggers find it there).
function(ov_split_debug_info target)
  if(NOT OV_STRIPPED)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "ov_split_debug_info: objcopy and strip are needed (CMAKE_OBJCOPY, CMAKE_STRIP)")
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${file}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()

# ov_link_map(TARGET): the linker writes <file>.map beside TARGET's file: each
# piece of every input linked, from which object of which archive, and its
# size. scripts/link-map-sizes.py sums it by archive and object, to show what
# the static run time contributes (scripts/check-package.sh prints that when
# a binary outgrows its bound).
function(ov_link_map target)
  target_link_options(${target} PRIVATE "LINKER:-Map=$<TARGET_FILE:${target}>.map")
endfunction()
