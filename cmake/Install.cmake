# `cmake --install` and `cpack -G DEB`: the programs in bin/, pkunzip.exe (which
# only the door runs) in libexec/quorbex/, the man pages, the sysop guide and a
# door-directory template in share/quorbex/door/ that the sysop copies into
# the BBS's door folder. Included from the top CMakeLists.txt once every
# program target exists.
include(GNUInstallDirs)

set(QBX_PACKAGE_NAME quorbex)
set(QBX_PACKAGE_VERSION 1.0.0)
set(QBX_TEMPLATE_DIR ${CMAKE_INSTALL_DATADIR}/${QBX_PACKAGE_NAME}/door)
set(QBX_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/${QBX_PACKAGE_NAME})

install(TARGETS applyform pakshow packedit doorhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS pkunzip_exe RUNTIME DESTINATION ${QBX_HELPER_DIR})

# The template: the demo's pakshow.ans and packs, a packs.dat that names
# them relative to the door's directory, and the door scripts (executable).
set(qbx_template ${CMAKE_BINARY_DIR}/door-template)
set(qbx_door_scripts ${PROJECT_SOURCE_DIR}/tools/make_demo/door_scripts)
file(GLOB qbx_door_script_files CONFIGURE_DEPENDS ${qbx_door_scripts}/*.sh)
add_custom_command(
  OUTPUT ${qbx_template}/packs.dat ${qbx_template}/pakshow.ans
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${qbx_template}
  COMMAND make_demo_door --template ${qbx_template} ${qbx_door_scripts}
  DEPENDS make_demo_door ${qbx_door_script_files}
  COMMENT "Making the door-directory template door-template/"
  VERBATIM)
add_custom_target(door-template ALL DEPENDS ${qbx_template}/packs.dat ${qbx_template}/pakshow.ans)
install(DIRECTORY ${qbx_template}/ DESTINATION ${QBX_TEMPLATE_DIR}
  PATTERN "*.sh" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md DESTINATION ${QBX_TEMPLATE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The door runs ./pkunzip.exe from its directory, and the sysop's door
# command ./pakshow: two one-line scripts that exec the installed programs by
# their absolute paths, so that a copy of the template made with `cp -r`
# still runs them (and a new version of them). Scripts rather than links:
# Debian keeps links inside /usr relative, and a relative link would lead
# nowhere from the copy. A relative --prefix is taken from the current
# directory, as for every other file installed.
install(CODE "
  get_filename_component(qbx_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(qbx_root \"\$ENV{DESTDIR}\${qbx_prefix}\")
  foreach(qbx_script \"pkunzip.exe;${QBX_HELPER_DIR}/pkunzip.exe\" \"pakshow;${CMAKE_INSTALL_BINDIR}/pakshow\")
    list(GET qbx_script 0 qbx_name)
    list(GET qbx_script 1 qbx_target)
    set(qbx_file \"\${qbx_root}/${QBX_TEMPLATE_DIR}/\${qbx_name}\")
    message(STATUS \"Installing: \${qbx_file} (runs \${qbx_prefix}/\${qbx_target})\")
    file(REMOVE \"\${qbx_file}\")
    file(WRITE \"\${qbx_file}\" \"#!/bin/sh\\nexec '\${qbx_prefix}/\${qbx_target}' \\\"\\$@\\\"\\n\")
    file(CHMOD \"\${qbx_file}\" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()
")

# Man pages, compressed as Debian ships them (-n: no time stamp, so the
# package comes out the same on every build).
file(GLOB qbx_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(qbx_compressed_pages)
foreach(source ${qbx_man_pages})
  get_filename_component(page ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${source} ${compressed}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND qbx_compressed_pages ${compressed})
endforeach()
add_custom_target(man-pages ALL DEPENDS ${qbx_compressed_pages})
install(FILES ${qbx_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian wants beside every package's documents: the copyright and, as
# the package is its own upstream (a native one), changelog.gz, whose top
# entry is this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog qbx_changelog_top LIMIT_COUNT 1)
if(NOT qbx_changelog_top MATCHES "^${QBX_PACKAGE_NAME} \\(${QBX_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog begins with \"${qbx_changelog_top}\": give version ${QBX_PACKAGE_VERSION} an entry")
endif()
set(qbx_changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(
  OUTPUT ${qbx_changelog}
  COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${qbx_changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${qbx_changelog})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${qbx_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB: one package, /usr as its prefix. dpkg-shlibdeps adds the
# libraries the programs link; unzip is what pkunzip.exe runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QBX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${QBX_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorbex")
set(CPACK_PACKAGE_CONTACT "Quorbex sysops <sysop@quorbex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door showing ANSI art packs, its list editor and an application form")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary above it and indents the lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "pakshow is a BBS door that lists ANSI art packs with the SAUCE title and
author of their files and shows them page by page; packedit edits its
packs.dat; applyform takes an applicant's forms; doorhost runs the door for
telnet callers on the loopback address. A door directory to copy is in
/usr/share/quorbex/door, the sysop's guide in /usr/share/doc/quorbex.")
include(CPack)
