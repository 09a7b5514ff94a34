# Installation and the Debian package, in the layout Debian uses:
#   <prefix>/bin/{sievegate,sievegate-check,sievegate-judge,sievegate-pool,
#                    sievegate-gateway}
#   <prefix>/share/sievegate/{Languages/,license.txt}      read-only files
#   <prefix>/share/doc/sievegate/{copyright,changelog.gz}
#   <prefix>/share/man/man1/*.1.gz
#   <prefix>/share/bash-completion/completions/{sievegate-check,sievegate-judge,sievegate-pool,
#                    sievegate-gateway}
#   <prefix>/share/applications/sievegate.desktop, the icon, the AppStream metadata
#   <prefix>/lib/systemd/system/sievegate-{judge,gateway}.service      (not enabled)
#   <prefix>/share/lintian/overrides/sievegate
# The prefix is /usr/local for `cmake --install`, /usr in the package. The
# programs find the share folder from their own folder (engine/info/programfolder.h),
# so an install under any prefix finds its own files.
#
#   sievegate_install_program(<target>)
#
# installs one program that way.

include(GNUInstallDirs)

set(SIEVEGATE_INSTALL_FILESDIR "${CMAKE_INSTALL_DATADIR}/sievegate")
set(SIEVEGATE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/sievegate")
file(RELATIVE_PATH SIEVEGATE_INSTALLED_FILES_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/sievegate")

# Who answers for the package (its Maintainer field and the copyright file).
set(SIEVEGATE_PACKAGE_MAINTAINER "Sievegate developers <sievegate@example.org>" CACHE STRING
    "Name and mail address of the Debian package's maintainer")

function(sievegate_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endfunction()

install(FILES "${PROJECT_SOURCE_DIR}/license.txt" DESTINATION "${SIEVEGATE_INSTALL_FILESDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/Languages/"
        DESTINATION "${SIEVEGATE_INSTALL_FILESDIR}/Languages")

# Manual pages and the changelog, compressed as Debian wants them: gzip -9
# without a name or time stamp, so the same source gives the same bytes.
set(_sievegate_compressed)
function(sievegate_compress source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND gzip -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(_sievegate_compressed ${_sievegate_compressed} "${output}" PARENT_SCOPE)
endfunction()

set(_manual_pages sievegate-check sievegate-judge sievegate-pool sievegate-gateway)
if(SIEVEGATE_BUILD_GUI)
  list(APPEND _manual_pages sievegate)
endif()
foreach(page IN LISTS _manual_pages)
  sievegate_compress("${PROJECT_SOURCE_DIR}/packaging/man/${page}.1"
                     "${PROJECT_BINARY_DIR}/packaging/man/${page}.1.gz")
  install(FILES "${PROJECT_BINARY_DIR}/packaging/man/${page}.1.gz"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in"
               "${PROJECT_BINARY_DIR}/packaging/changelog" @ONLY)
sievegate_compress("${PROJECT_BINARY_DIR}/packaging/changelog"
                   "${PROJECT_BINARY_DIR}/packaging/changelog.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging/man")
add_custom_target(sievegate_compressed_docs ALL DEPENDS ${_sievegate_compressed})

configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright.in"
               "${PROJECT_BINARY_DIR}/packaging/copyright" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/packaging/copyright"
              "${PROJECT_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION "${SIEVEGATE_INSTALL_DOCDIR}")

install(FILES "${PROJECT_SOURCE_DIR}/packaging/completions/sievegate-check"
              "${PROJECT_SOURCE_DIR}/packaging/completions/sievegate-judge"
              "${PROJECT_SOURCE_DIR}/packaging/completions/sievegate-pool"
              "${PROJECT_SOURCE_DIR}/packaging/completions/sievegate-gateway"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")

if(SIEVEGATE_BUILD_GUI)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/sievegate.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/sievegate.svg"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/com.kestran.Sievegate.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
endif()

# Why the package leaves the few lintian notes it does (scripts/package.sh).
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME sievegate)

# The judge's and the gateway's system services, installed, not enabled. Their
# ExecStart names the program under the prefix the install runs with (cpack and
# --prefix change it), so the units are written when the install runs.
foreach(_service sievegate-judge sievegate-gateway)
  install(CODE "
    set(_unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
    file(READ \"${PROJECT_SOURCE_DIR}/packaging/${_service}.service\" _unit)
    string(REPLACE \"/usr/bin/\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\" _unit \"\${_unit}\")
    message(STATUS \"Installing: \${_unit_dir}/${_service}.service\")
    file(MAKE_DIRECTORY \"\${_unit_dir}\")
    file(WRITE \"\${_unit_dir}/${_service}.service\" \"\${_unit}\")
    file(CHMOD \"\${_unit_dir}/${_service}.service\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  ")
endforeach()

# cpack -G DEB (scripts/package.sh builds and checks it).
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sievegate")
set(CPACK_PACKAGE_VENDOR "${SIEVEGATE_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${SIEVEGATE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SIEVEGATE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "proxy list checker for HTTP and SOCKS proxies")
# The long description below the summary, in lines under 80 characters as dpkg
# shows them; "." separates paragraphs.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Sievegate checks lists of proxy servers (HTTP, SOCKS4, SOCKS4a, SOCKS5, with"
  "or without a user name and password): each proxy of a list is tried by"
  "fetching a test URL through it, and each row ends as Success or Failed with"
  "the exact error. Working proxies can be graded by anonymity and country."
  "."
  "The package holds the desktop program (sievegate), the command-line checker"
  "(sievegate-check), a small proxy judge server (sievegate-judge) and a"
  "rotating gateway over the working proxies (sievegate-gateway), each server"
  "with a systemd service that is installed but not enabled.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/license.txt")
# The unit's ExecStart needs the real prefix at install time, so the package is
# staged through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
# The licence allows copying but not changing the programs: Debian's non-free area.
set(CPACK_DEBIAN_PACKAGE_SECTION "non-free/net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Library packages from the programs' own links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "https" test URLs are checked against the system's trusted certificates.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Folders 0755 and files 0644 (programs 0755), whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
