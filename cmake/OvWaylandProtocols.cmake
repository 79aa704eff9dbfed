# The Wayland protocols the library speaks, turned into C by wayland-scanner
# at build time (Debian's libwayland-bin and wayland-protocols):
#   xdg-output (unstable v1) from the system's wayland-protocols, and the
#   gamma control protocol from src/platform/wayland/protocols/.
#
#   ov_wayland_protocol_code(VAR client|server)
# sets VAR to the generated C sources. "client" tables are for the library,
# which loads libwayland-client at run time: the tables' mention of the core
# wl_output table (which only a linked library could fill in) names a
# stand-in of the layer's. "server" tables and headers are for test
# compositors linked with libwayland-server; their headers go to the folder
# in OV_WAYLAND_SERVER_INCLUDE_DIR.
find_program(OV_WAYLAND_SCANNER wayland-scanner REQUIRED)
find_path(OV_WAYLAND_INCLUDE_DIR wayland-client-core.h REQUIRED)
find_file(OV_XDG_OUTPUT_XML xdg-output-unstable-v1.xml
  PATHS /usr/share/wayland-protocols/unstable/xdg-output NO_DEFAULT_PATH REQUIRED)
set(OV_WAYLAND_PROTOCOL_FILES
  ${OV_XDG_OUTPUT_XML}
  ${CMAKE_SOURCE_DIR}/src/platform/wayland/protocols/wlr-gamma-control-unstable-v1.xml)
set(OV_WAYLAND_SERVER_INCLUDE_DIR ${CMAKE_BINARY_DIR}/wayland-protocols/server)

function(ov_wayland_protocol_code var side)
  set(sources "")
  set(dir ${CMAKE_BINARY_DIR}/wayland-protocols/${side})
  file(MAKE_DIRECTORY ${dir})
  foreach(xml ${OV_WAYLAND_PROTOCOL_FILES})
    get_filename_component(base ${xml} NAME_WE)
    set(code ${dir}/${base}-protocol.c)
    if(side STREQUAL "server")
      set(header ${dir}/${base}-server-protocol.h)
      add_custom_command(OUTPUT ${code} ${header}
        COMMAND ${OV_WAYLAND_SCANNER} private-code ${xml} ${code}
        COMMAND ${OV_WAYLAND_SCANNER} server-header ${xml} ${header}
        DEPENDS ${xml} VERBATIM)
      list(APPEND sources ${header})
    else()
      add_custom_command(OUTPUT ${code}
        COMMAND ${OV_WAYLAND_SCANNER} private-code ${xml} ${code}
        DEPENDS ${xml} VERBATIM)
      set_source_files_properties(${code} PROPERTIES
        COMPILE_DEFINITIONS "wl_output_interface=ov_wl_output_interface_name")
    endif()
    list(APPEND sources ${code})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
