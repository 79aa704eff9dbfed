# The CMake package of a liborvel2 release archive for Windows: with
# CMAKE_PREFIX_PATH at the unzipped archive, find_package(orvel2 CONFIG)
# gives the imported target orvel2::orvel2, the DLL in bin/ with the header
# in include/ and the import library for the linker in use: lib/orvel2.lib
# for MSVC and the compilers that build in its mode (clang-cl, clang for a
# *-windows-msvc target), lib/liborvel2.dll.a for MinGW-w64.
get_filename_component(_orvel2_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET orvel2::orvel2)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_orvel2_implib "${_orvel2_prefix}/lib/orvel2.lib")
  else()
    set(_orvel2_implib "${_orvel2_prefix}/lib/liborvel2.dll.a")
  endif()
  add_library(orvel2::orvel2 SHARED IMPORTED)
  set_target_properties(orvel2::orvel2 PROPERTIES
    IMPORTED_LOCATION "${_orvel2_prefix}/bin/liborvel2.dll"
    IMPORTED_IMPLIB "${_orvel2_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_orvel2_prefix}/include")
  unset(_orvel2_implib)
endif()
unset(_orvel2_prefix)
