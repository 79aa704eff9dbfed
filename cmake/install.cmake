# What `cmake --install` lays out:
#   include/orvel2.h
#   lib/        liborvel2.so (Linux); liborvel2.dll.a and liborvel2.def (Windows)
#   bin/        ovinfo; on Windows liborvel2.dll beside ovinfo.exe, where
#               Windows programs look for their DLLs
#   share/man/man1/ovinfo.1, share/bash-completion/completions/ovinfo
#               ovinfo's man page (made from its help) and completion (Linux)
#   lib/cmake/orvel2/   the CMake package: find_package(orvel2) gives orvel2::orvel2
#   lib/pkgconfig/orvel2.pc
#   share/doc/liborvel2/   the documentation, the licence and the terms of
#               the example EDIDs (EXAMPLE-EDIDS-LICENSE.md: ovinfo carries
#               its default machine, with two of them)
# A Windows build also writes the CMake package of its release archive
# (scripts/package.sh): archive/orvel2Config.cmake and its version file.
# The logging library installs itself in lib/liborvel2/, where the library
# does not find it by itself (tools/tolvane2).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/orvel2)

target_include_directories(orvel2 INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS orvel2 EXPORT orvel2Targets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/liborvel2.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/orvel2.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT orvel2Targets NAMESPACE orvel2:: DESTINATION ${OV_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/orvel2Config.cmake.in
  ${CMAKE_BINARY_DIR}/orvel2Config.cmake INSTALL_DESTINATION ${OV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orvel2ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orvel2Config.cmake ${CMAKE_BINARY_DIR}/orvel2ConfigVersion.cmake
  DESTINATION ${OV_INSTALL_CMAKEDIR})

if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/orvel2ArchiveConfig.cmake
    ${CMAKE_BINARY_DIR}/archive/orvel2Config.cmake COPYONLY)
  # Only a program of the archive's architecture takes it (CMAKE_SIZEOF_VOID_P).
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/archive/orvel2ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
endif()

# The .pc file finds its prefix relative to itself, so the tree may move.
file(RELATIVE_PATH OV_PC_PREFIX /ov-root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /ov-root)
configure_file(${PROJECT_SOURCE_DIR}/orvel2.pc.in ${CMAKE_BINARY_DIR}/orvel2.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orvel2.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET ovinfo)
  install(TARGETS ovinfo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(OVINFO_MAN_PAGE)
    install(FILES ${OVINFO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${OVINFO_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      RENAME ovinfo)
  endif()
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/examples/EXAMPLE-EDIDS-LICENSE.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
