# Tests of the X11 screens against real X servers (native Linux builds).
#
#   ov_x11_scenario(NAME FILTER [DISPLAY xvfb|xorg-dummy|xephyr] [NO_COMPARE]
#                   [COLORD] [XSETUP command args... [&& command args...]])
#
# Adds the CTest test "x11.NAME" (labels "x11" and "x11-<display>"), run by
# scripts/x11-scenario.sh: a fresh X server of the given kind (default xvfb:
# one output "screen", 1920x1080, depth 24; xorg-dummy: outputs DUMMY0 on at
# 1920x1080, DUMMY1 off, CRTC gamma ramps; xephyr: nested in an Xvfb, able to
# rotate, no gamma), the XSETUP commands against it, the comparison of
# `ovinfo --json screens` with xrandr --verbose (unless NO_COMPARE), and then
# ov_x11_tests --gtest_filter=FILTER with OV_X11_SCENARIO=NAME. COLORD
# starts colord on a private system bus for the scenario (scripts/colord-bus.sh).
set(OV_X11_SCENARIO_RUNNER ${CMAKE_SOURCE_DIR}/scripts/x11-scenario.sh)

function(ov_x11_scenario name filter)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_COMPARE;COLORD" "DISPLAY" "XSETUP")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ov_x11_scenario(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_DISPLAY)
    set(arg_DISPLAY xvfb)
  endif()
  if(NOT arg_DISPLAY MATCHES "^(xvfb|xorg-dummy|xephyr)$")
    message(FATAL_ERROR "ov_x11_scenario(${name}): DISPLAY must be xvfb, xorg-dummy or xephyr")
  endif()
  set(colord 0)
  if(arg_COLORD)
    set(colord 1)
  endif()
  set(compare 1)
  if(arg_NO_COMPARE)
    set(compare 0)
  endif()
  # The shell words of the set-up, as the Wine scenarios write them.
  _ov_shell_words(xsetup ${arg_XSETUP})
  string(REPLACE "'" "'\\''" quoted_filter "${filter}")
  set(file ${CMAKE_BINARY_DIR}/x11-scenarios/${name}.sh)
  file(GENERATE OUTPUT ${file} CONTENT
"# X11 scenario ${name}, written by ov_x11_scenario.
ov_scenario_name='${name}'
ov_scenario_filter='${quoted_filter}'
ov_scenario_display='${arg_DISPLAY}'
ov_scenario_compare=${compare}
ov_scenario_colord=${colord}
ov_scenario_xsetup() {${xsetup}; }
")
  add_test(NAME x11.${name}
    COMMAND bash ${OV_X11_SCENARIO_RUNNER} ${file} $<TARGET_FILE:ov_x11_tests> $<TARGET_FILE:ovinfo>)
  # Xorg servers are heavy: one scenario at a time.
  set_tests_properties(x11.${name} PROPERTIES
    LABELS "x11;x11-${arg_DISPLAY}" RUN_SERIAL TRUE TIMEOUT 300
    ENVIRONMENT "OV_SOURCE_DIR=${CMAKE_SOURCE_DIR};OV_LOGGING_DIR=$<TARGET_FILE_DIR:tolvane2>;OV_OVINFO=$<TARGET_FILE:ovinfo>;OV_OVINFO_LOGGING_DIR=${OVINFO_LOGGING_DIR};OV_LOGGING_LIBRARY=$<TARGET_FILE:tolvane2>;WAYLAND_DISPLAY=")
endfunction()

add_executable(ov_x11_tests ${CMAKE_CURRENT_LIST_DIR}/test_x11.cpp ${CMAKE_CURRENT_LIST_DIR}/test_colord.cpp)
add_dependencies(ov_x11_tests tolvane2)
# The shipped library itself, through its exported functions only.
target_link_libraries(ov_x11_tests PRIVATE orvel2 gtest gmock gtest_main)
target_compile_definitions(ov_x11_tests PRIVATE OV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_include_directories(ov_x11_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_options(ov_x11_tests PRIVATE -Wno-dangling-else)

# Without any display: no X server is started.
add_test(NAME x11.no-display COMMAND ov_x11_tests --gtest_filter=X11NoDisplay.*)
set_tests_properties(x11.no-display PROPERTIES LABELS "x11"
  ENVIRONMENT "OV_X11_SCENARIO=no-display;WAYLAND_DISPLAY=;OV_OVINFO=$<TARGET_FILE:ovinfo>")

set(OV_EDID_FILE ${CMAKE_SOURCE_DIR}/examples/edid/nec-pa272w.bin)

ov_x11_scenario(xvfb-one-output "X11Screens.*:X11Logging.*")
ov_x11_scenario(two-side-by-side "X11Screens.*:X11Edid.*:X11Profile.*"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 --primary
      && python3 ${CMAKE_SOURCE_DIR}/scripts/x-set-edid.py DUMMY1 ${OV_EDID_FILE})
ov_x11_scenario(two-mirrored "X11Screens.*"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1920x1080
      && xrandr --output DUMMY1 --mode 1920x1080 --same-as DUMMY0)
ov_x11_scenario(interlaced "X11Screens.*"
  DISPLAY xorg-dummy
  XSETUP xrandr --newmode 1920x1080i 74.25 1920 2008 2052 2200 1080 1084 1094 1125 Interlace +hsync +vsync
      && xrandr --addmode DUMMY1 1920x1080i
      && xrandr --output DUMMY1 --mode 1920x1080i --right-of DUMMY0)
ov_x11_scenario(rotated "X11Screens.*:X11Gamma.*"
  DISPLAY xephyr
  XSETUP xrandr -o left)
ov_x11_scenario(rotated-180 "X11Screens.*"
  DISPLAY xephyr
  XSETUP xrandr -o inverted)
ov_x11_scenario(dpi-120 "X11Screens.*"
  XSETUP sh -c "printf 'Xft.dpi: 120\\n' | xrdb -merge")
ov_x11_scenario(dpi-144 "X11Screens.*"
  DISPLAY xorg-dummy
  XSETUP sh -c "printf 'Xft.dpi: 144\\n' | xrdb -merge")
ov_x11_scenario(gamma "X11Gamma.*"
  DISPLAY xorg-dummy)
ov_x11_scenario(gamma-xvfb "X11Gamma.*")
ov_x11_scenario(profile "X11Profile.*")
ov_x11_scenario(server-killed "X11ServerGone.*" NO_COMPARE)
# Profiles beside ArgyllCMS's dispwin, with the primary output first and second.
ov_x11_scenario(argyll-primary-first "X11Argyll.*"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 && xrandr --output DUMMY0 --primary)
ov_x11_scenario(argyll-primary-second "X11Argyll.*"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 --primary)
# Through a proxy of the test's own that rewrites the server's replies.
ov_x11_scenario(hostile "X11Hostile.*" NO_COMPARE
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0 --primary
      && python3 ${CMAKE_SOURCE_DIR}/scripts/x-set-edid.py DUMMY1 ${OV_EDID_FILE}
      && sh -c "printf 'Xft.dpi: 120\\n' | xrdb -merge")
# Profiles through colord, whose display device a settings daemon would have
# made; then colord and its bus going away under a running program.
ov_x11_scenario(colord "X11Colord.*:X11ColordById.*:X11ColordNoDevice.*" NO_COMPARE COLORD)
ov_x11_scenario(colord-gone "X11ColordGone.*" NO_COMPARE COLORD)

# The shipped library loads XCB and libdbus-1 at run time: it names no X or
# D-Bus library.
add_test(NAME x11.no-link-time-dependency
  COMMAND bash -c "readelf -d \"$1\" | grep NEEDED; ! readelf -d \"$1\" | grep -qE 'NEEDED.*\\[lib(xcb|X11|dbus)'" _
          $<TARGET_FILE:orvel2>)
set_tests_properties(x11.no-link-time-dependency PROPERTIES LABELS "x11")
