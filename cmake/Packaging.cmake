# Installation and the Debian package.
#
# The programs live in one folder of their own, with the "Languages" folder and
# "license.txt" beside them, since they look for those beside the program file:
#   /opt/kestran/sievegate/{sievegate,sievegate-check,Languages/,license.txt}
# and are linked into the bin folder of the install prefix (/usr/local/bin for
# `cmake --install`, /usr/bin in the package). The desktop entry and the icon go
# to the prefix's share folder, so the program appears in the desktop's menu.
#
#   sievegate_install_program(<target>)
#
# installs one program that way.

include(GNUInstallDirs)

set(SIEVEGATE_INSTALL_APPDIR "/opt/kestran/sievegate" CACHE PATH
    "Folder of the programs, their Languages folder and license.txt")

function(sievegate_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION "${SIEVEGATE_INSTALL_APPDIR}")
  set(name "$<TARGET_FILE_NAME:${target}>")
  # The prefix is read when the install runs: cpack and --prefix change it.
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${_bin}\")
    message(STATUS \"Linking: \${_bin}/${name} -> ${SIEVEGATE_INSTALL_APPDIR}/${name}\")
    file(CREATE_LINK \"${SIEVEGATE_INSTALL_APPDIR}/${name}\" \"\${_bin}/${name}\" SYMBOLIC)
  ")
endfunction()

install(FILES "${PROJECT_SOURCE_DIR}/license.txt" DESTINATION "${SIEVEGATE_INSTALL_APPDIR}")
if(EXISTS "${PROJECT_SOURCE_DIR}/Languages")
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/Languages/"
          DESTINATION "${SIEVEGATE_INSTALL_APPDIR}/Languages")
endif()

if(SIEVEGATE_BUILD_GUI)
  configure_file("${PROJECT_SOURCE_DIR}/packaging/sievegate.desktop.in"
                 "${PROJECT_BINARY_DIR}/packaging/sievegate.desktop" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/packaging/sievegate.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/sievegate.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
endif()

# cpack -G DEB
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sievegate")
set(CPACK_PACKAGE_VENDOR "${SIEVEGATE_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Proxy list checker (HTTP, SOCKS4, SOCKS4a, SOCKS5)")
set(CPACK_PACKAGE_DESCRIPTION
    "Sievegate checks lists of proxy servers: every proxy of a list is tried by fetching a test URL through it, and each row ends as Success or Failed with the error. The desktop program and the command-line checker sievegate-check.")
set(CPACK_PACKAGE_CONTACT "${SIEVEGATE_COMPANY_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/license.txt")
# Absolute destinations (/opt/...) need the package staged through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Library packages from the programs' own links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "https" test URLs are checked against the system's trusted certificates.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)
