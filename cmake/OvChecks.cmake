# Checks of the built library's binary interface: export and import tables,
# version resource and SONAME, and the public header compiled as C99 and as
# C++ by a small consumer that links the shared library.

# Python3_EXECUTABLE, not the imported target: CTest would run a target
# through the cross builds' emulator.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(OV_CHECK_EXPORTS ${CMAKE_SOURCE_DIR}/tests/check_exports.py)
# The interface kept by hand; every check compares with it, never with the
# lists the .def file and the version script are made from.
set(OV_FUNCTIONS ${CMAKE_SOURCE_DIR}/tests/interface-functions.txt)

# The fixed facts of this release: a change here is a change of the binary
# interface, never a side effect of the build.
set(OV_EXPECTED_VERSION 2.4.4.0)
set(OV_EXPECTED_SONAME liborvel2.so.2)
set(OV_EXPECTED_SO_FILE liborvel2.so.2.4.4.0)

add_test(NAME check.header-declarations
  COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} header
          ${CMAKE_SOURCE_DIR}/include/orvel2.h ${OV_FUNCTIONS})

if(WIN32)
  if(NOT CMAKE_OBJDUMP)
    find_program(CMAKE_OBJDUMP NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump objdump REQUIRED)
  endif()
  add_test(NAME check.dll-exports
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} dll-exports
            ${CMAKE_OBJDUMP} $<TARGET_FILE:orvel2> ${OV_FUNCTIONS})
  add_test(NAME check.def-exports
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} def ${CMAKE_BINARY_DIR}/liborvel2.def ${OV_FUNCTIONS})
  add_test(NAME check.dll-imports
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} dll-imports
            ${CMAKE_OBJDUMP} $<TARGET_FILE:orvel2>)
  add_test(NAME check.dll-version
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} dll-version
            $<TARGET_FILE:orvel2> ${OV_EXPECTED_VERSION})
else()
  find_program(OV_NM NAMES ${CMAKE_NM} nm REQUIRED)
  find_program(OV_READELF NAMES readelf REQUIRED)
  add_test(NAME check.so-exports
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} so-exports
            ${OV_NM} $<TARGET_FILE:orvel2> ${OV_FUNCTIONS})
  add_test(NAME check.so-version
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} so-version
            ${OV_READELF} $<TARGET_LINKER_FILE:orvel2> ${OV_EXPECTED_SONAME} ${OV_EXPECTED_SO_FILE})
endif()

# The checks must see a difference: against a list that lacks one function
# and names one that does not exist, each has to report both.
file(STRINGS ${OV_FUNCTIONS} ov_functions_wrong REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
list(POP_FRONT ov_functions_wrong)
list(APPEND ov_functions_wrong OvNoSuchFunction)
string(REPLACE ";" "\n" ov_functions_wrong "${ov_functions_wrong}")
file(WRITE ${CMAKE_BINARY_DIR}/interface-functions.wrong.txt "${ov_functions_wrong}\n")
set(ov_wrong ${CMAKE_BINARY_DIR}/interface-functions.wrong.txt)
set(ov_sees "FAIL:.*missing: OvNoSuchFunction.*unexpected: Ov")
add_test(NAME check.header-sees-a-difference
  COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} header ${CMAKE_SOURCE_DIR}/include/orvel2.h ${ov_wrong})
set_tests_properties(check.header-sees-a-difference PROPERTIES PASS_REGULAR_EXPRESSION "${ov_sees}")
if(WIN32)
  add_test(NAME check.dll-exports-sees-a-difference
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} dll-exports ${CMAKE_OBJDUMP} $<TARGET_FILE:orvel2> ${ov_wrong})
  add_test(NAME check.def-exports-sees-a-difference
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} def ${CMAKE_BINARY_DIR}/liborvel2.def ${ov_wrong})
  set_tests_properties(check.dll-exports-sees-a-difference check.def-exports-sees-a-difference
    PROPERTIES PASS_REGULAR_EXPRESSION "${ov_sees}")
else()
  add_test(NAME check.so-exports-sees-a-difference
    COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} so-exports ${OV_NM} $<TARGET_FILE:orvel2> ${ov_wrong})
  set_tests_properties(check.so-exports-sees-a-difference PROPERTIES PASS_REGULAR_EXPRESSION "${ov_sees}")
endif()

# Every function of the header carries its contract; a copy of the header
# with one contract taken away must be reported.
add_test(NAME check.header-contracts
  COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} contracts ${CMAKE_SOURCE_DIR}/include/orvel2.h)
file(READ ${CMAKE_SOURCE_DIR}/include/orvel2.h ov_header_text)
string(REGEX REPLACE "/\\* Returns the number of screens in the current list;[^/]*/\n" "" ov_header_text "${ov_header_text}")
file(WRITE ${CMAKE_BINARY_DIR}/orvel2.without-contract.h "${ov_header_text}")
add_test(NAME check.header-contracts-sees-a-bare-function
  COMMAND ${Python3_EXECUTABLE} ${OV_CHECK_EXPORTS} contracts ${CMAKE_BINARY_DIR}/orvel2.without-contract.h)
set_tests_properties(check.header-contracts-sees-a-bare-function PROPERTIES
  PASS_REGULAR_EXPRESSION "FAIL: declared without a contract comment above: OvGetScreenCount\n")

# The header as C99 and as C++11, strict; each consumer links the shared
# library (the DLL's import library on Windows) and calls through it.
foreach(lang c99 cxx11)
  if(lang STREQUAL "c99")
    set(source ${CMAKE_SOURCE_DIR}/tests/header_check/header_c99.c)
  else()
    set(source ${CMAKE_SOURCE_DIR}/tests/header_check/header_cxx11.cpp)
  endif()
  set(target ov_header_${lang})
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE orvel2)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  if(lang STREQUAL "c99")
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  else()
    set_target_properties(${target} PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
  endif()
  # Beside the DLL, where Windows looks for it.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:orvel2>)
  add_test(NAME check.header-${lang} COMMAND ${target})
endforeach()

# Loading and freeing the DLL 1,000 times around OvFindScreens and
# OvReleaseScreens, then 1,000 times around an EDID parse whose allocation
# fails (the DLL throws and catches std::bad_alloc on the caller's thread),
# leaves the process's handle count and its thread-local storage slots where
# they were, on both architectures, and the C run time's heap where it was
# on x86_64; then 1,000 threads that each throw inside one loaded DLL and
# end leave its handles and heap where they were while it stays loaded.
# The first run is beside the logging library, which each of its
# cycles loads and frees too. Both DLLs link the run time as
# cmake/OvRuntime.cmake arranges; without that, each i686 load of either
# keeps two handles and a slot, each load on either architecture its
# emergency exception pool, and each throwing cycle four handles, a slot and
# a kilobyte. What remains on i686 is the lock of the unwinder's frame
# registration, 20 bytes of heap per load of each DLL.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  add_executable(ov_dll_cycles ${CMAKE_SOURCE_DIR}/tests/dll_cycles/dll_cycles.cpp)
  target_link_options(ov_dll_cycles PRIVATE -static)
  set_target_properties(ov_dll_cycles PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(ov_dll_cycles orvel2 tolvane2)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ov_heap_per_cycle 0)
  else()
    set(ov_heap_per_cycle 40)
  endif()
  add_test(NAME wine.dll-load-cycles
    COMMAND ov_dll_cycles Z:$<TARGET_FILE:orvel2> 1000 ${ov_heap_per_cycle})
  set_tests_properties(wine.dll-load-cycles PROPERTIES LABELS wine RUN_SERIAL TRUE TIMEOUT 900)
endif()

# The shipped .so keeps nothing between enumerations: 100,000 OvFindScreens
# and OvReleaseScreens cycles leave its heap and resident size flat.
if(NOT WIN32)
  add_executable(ov_so_cycles ${CMAKE_SOURCE_DIR}/tests/so_cycles/so_cycles.c)
  target_link_libraries(ov_so_cycles PRIVATE orvel2)
  set_target_properties(ov_so_cycles PROPERTIES C_STANDARD 99)
  add_test(NAME check.so-memory-flat COMMAND ov_so_cycles 100000)
  set_tests_properties(check.so-memory-flat PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
