# Wine scenarios: tests of the real Win32 layer that need a prepared system.
#
#   ov_wine_scenario(NAME FILTER
#                    [DISPLAY xvfb|xorg-dummy]
#                    [XSETUP command args... [&& command args...]]
#                    [SETUP command args... [&& command args...]])
#
# In the cross builds, adds the CTest test "wine.NAME" (labels "wine" and
# "wine-<display>"). It runs, in the Wine session of scripts/wine-env.sh:
# a fresh X server of the given kind (default xvfb; xorg-dummy has outputs
# DUMMY0 and DUMMY1 and a working gamma ramp), the XSETUP commands against it
# (e.g. xrandr), a fresh start of Wine's session, the SETUP commands (e.g.
# wine reg add ...), then ov_tests --gtest_filter=FILTER with the environment
# variable OV_WINE_SCENARIO=NAME. The prefix and display are put back
# afterwards. The scenario fails when no test of the filter passed, so a test
# that skips itself unless OV_WINE_SCENARIO names its scenario is a sound
# pattern. Elsewhere (native builds) the call does nothing.

set(OV_WINE_SCENARIO_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-scenario.sh)
cmake_path(NORMAL_PATH OV_WINE_SCENARIO_RUNNER)

function(_ov_shell_words out)
  set(words "")
  foreach(word IN LISTS ARGN)
    if(word STREQUAL "&&")
      string(APPEND words " &&")
    else()
      string(REPLACE "'" "'\\''" quoted "${word}")
      string(APPEND words " '${quoted}'")
    endif()
  endforeach()
  if(words STREQUAL "")
    set(words " :")
  endif()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

function(ov_wine_scenario name filter)
  if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DISPLAY" "SETUP;XSETUP")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ov_wine_scenario(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9_.-]+$")
    message(FATAL_ERROR "ov_wine_scenario: '${name}' is not a usable scenario name")
  endif()
  if(NOT arg_DISPLAY)
    set(arg_DISPLAY xvfb)
  endif()
  if(NOT arg_DISPLAY MATCHES "^(xvfb|xorg-dummy)$")
    message(FATAL_ERROR "ov_wine_scenario(${name}): DISPLAY must be xvfb or xorg-dummy")
  endif()
  get_property(known GLOBAL PROPERTY OV_WINE_SCENARIOS)
  if(name IN_LIST known)
    message(FATAL_ERROR "ov_wine_scenario: '${name}' is declared twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY OV_WINE_SCENARIOS ${name})

  _ov_shell_words(setup ${arg_SETUP})
  _ov_shell_words(xsetup ${arg_XSETUP})
  string(REPLACE "'" "'\\''" quoted_filter "${filter}")
  set(file ${CMAKE_BINARY_DIR}/wine-scenarios/${name}.sh)
  file(GENERATE OUTPUT ${file} CONTENT
"# Wine scenario ${name}, written by ov_wine_scenario.
ov_scenario_name='${name}'
ov_scenario_filter='${quoted_filter}'
ov_scenario_display='${arg_DISPLAY}'
ov_scenario_xsetup() {${xsetup}; }
ov_scenario_setup() {${setup}; }
")
  add_test(NAME wine.${name} COMMAND bash ${OV_WINE_SCENARIO_RUNNER} ${file} $<TARGET_FILE:ov_tests>)
  set_tests_properties(wine.${name} PROPERTIES
    LABELS "wine;wine-${arg_DISPLAY}" RUN_SERIAL TRUE TIMEOUT 600
    ENVIRONMENT "OV_SOURCE_DIR=${CMAKE_SOURCE_DIR};OV_BINARY_DIR=${CMAKE_BINARY_DIR}")
endfunction()
