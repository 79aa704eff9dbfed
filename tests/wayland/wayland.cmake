# Tests of the Wayland screens against real compositors (native Linux
# builds): the project's own test compositor (tests/wayland/test_compositor.c,
# on libwayland-server) and Weston headless, each started by the test that
# needs it, in a runtime folder of its own, and stopped by its pid.
find_library(OV_WAYLAND_SERVER_LIBRARY wayland-server REQUIRED)
find_program(OV_WESTON weston REQUIRED)
ov_wayland_protocol_code(OV_WAYLAND_SERVER_PROTOCOL server)

add_executable(ov_test_compositor ${CMAKE_CURRENT_LIST_DIR}/test_compositor.c ${OV_WAYLAND_SERVER_PROTOCOL})
target_include_directories(ov_test_compositor PRIVATE ${OV_WAYLAND_SERVER_INCLUDE_DIR})
target_link_libraries(ov_test_compositor PRIVATE ${OV_WAYLAND_SERVER_LIBRARY})

add_executable(ov_wayland_tests ${CMAKE_CURRENT_LIST_DIR}/test_wayland.cpp)
add_dependencies(ov_wayland_tests ov_test_compositor ovinfo)
# The library's core, so that a test can give it a fake tree of DRM
# connectors; everything else goes through the exported functions.
target_link_libraries(ov_wayland_tests PRIVATE orvel2_core gtest gmock gtest_main)
target_include_directories(ov_wayland_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(ov_wayland_tests PRIVATE OV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  OV_TEST_COMPOSITOR="$<TARGET_FILE:ov_test_compositor>" OV_OVINFO="$<TARGET_FILE:ovinfo>"
  OV_WESTON="${OV_WESTON}")
target_compile_options(ov_wayland_tests PRIVATE -Wno-dangling-else)
gtest_discover_tests(ov_wayland_tests TEST_PREFIX wayland. DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS wayland TIMEOUT 120 ENVIRONMENT "DISPLAY=;WAYLAND_DISPLAY=;DBUS_SYSTEM_BUS_ADDRESS=unix:path=/dev/null/no-system-bus")

# The shipped library loads libwayland-client at run time: it names no
# Wayland library.
add_test(NAME wayland.no-link-time-dependency
  COMMAND bash -c "readelf -d \"$1\" | grep NEEDED; ! readelf -d \"$1\" | grep -qE 'NEEDED.*\\[libwayland'" _
          $<TARGET_FILE:orvel2>)
set_tests_properties(wayland.no-link-time-dependency PROPERTIES LABELS "wayland")
