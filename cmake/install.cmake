# What `cmake --install` puts where, and the Debian package CPack makes of it: the programs into
# bin/, graffo's tty console and telnet modules into lib/<triplet>/graffo/, the manual pages gzipped into share/man/,
# the samples, copyright and changelog into share/doc/graffo/. Included last, so that every program target already exists.
include(GNUInstallDirs)

set(GRAFFO_MAINTAINER "graffo developers <graffo@example.org>" CACHE STRING "The package's maintainer")

install(TARGETS graffo graffo-console bbsfiles graffo-launch graffo-wall
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The tty console and telnet modules, private to graffo, which finds them in GRAFFO_MODULE_DIR from
# bin/'s parent; plain files, as Debian wants shared objects.
install(TARGETS graffo-tty graffo-telnet LIBRARY DESTINATION ${GRAFFO_MODULE_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Every page in man/ is installed compressed, as Debian expects; `-n` keeps the bytes reproducible.
file(GLOB graffo_man_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1 ${CMAKE_SOURCE_DIR}/man/*.5)
set(graffo_man_gz "")
foreach(page IN LISTS graffo_man_sources)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${name})
  set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/man/${name}
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${name}
    DEPENDS ${page} VERBATIM)
  list(APPEND graffo_man_gz ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(manpages ALL DEPENDS ${graffo_man_gz})

configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/GRAFFO.INI ${CMAKE_SOURCE_DIR}/scripts/demo/config.txt
  ${CMAKE_SOURCE_DIR}/scripts/demo/dropfile.txt ${CMAKE_SOURCE_DIR}/scripts/demo/strings.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# contrib/'s other examples are documentation; the four below are installed where they are used.
file(GLOB graffo_contrib_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/contrib/*)
list(FILTER graffo_contrib_docs EXCLUDE REGEX "/(graffo\\.socket|graffo@\\.service|inetd\\.conf|graffo-socat\\.sh)$")
if(graffo_contrib_docs)
  install(FILES ${graffo_contrib_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/contrib)
endif()

# What a sysop runs or hands to a service manager, with the programs named where they are installed:
# the systemd units in the system unit folder, the inetd line and the socat script in the package's
# data folder, the settings file and logrotate's in the settings folder (/etc for the prefix /usr).
# The files that name a path are filled in now, for this build's prefix and for the package's /usr;
# the install takes the set made for the prefix it installs to (`cmake --install --prefix` may name
# another than the configured one, and CPack installs into /usr).
function(graffo_fill_for_prefix prefix dir)
  set(GRAFFO_BINDIR ${prefix}/${CMAKE_INSTALL_BINDIR})
  configure_file(${CMAKE_SOURCE_DIR}/contrib/graffo@.service ${dir}/graffo@.service @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/contrib/inetd.conf ${dir}/inetd.conf @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/launch.conf ${dir}/launch.conf @ONLY)
endfunction()
graffo_fill_for_prefix(${CMAKE_INSTALL_PREFIX} ${CMAKE_BINARY_DIR}/installed)
graffo_fill_for_prefix(/usr ${CMAKE_BINARY_DIR}/installed-usr)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
    set(graffo_filled \"${CMAKE_BINARY_DIR}/installed\")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(graffo_filled \"${CMAKE_BINARY_DIR}/installed-usr\")
  else()
    message(FATAL_ERROR \"graffo: this build is configured for the prefix ${CMAKE_INSTALL_PREFIX}, \"
      \"so its service files name programs there; configure it with \"
      \"-DCMAKE_INSTALL_PREFIX=\${CMAKE_INSTALL_PREFIX} (make install PREFIX=... does) and install again\")
  endif()
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(graffo_etc /etc)
  else()
    set(graffo_etc \"\${CMAKE_INSTALL_PREFIX}/etc\")
  endif()
  file(INSTALL \"\${graffo_filled}/graffo@.service\" \"${CMAKE_SOURCE_DIR}/contrib/graffo.socket\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  file(INSTALL \"\${graffo_filled}/inetd.conf\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/graffo\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/contrib/graffo-socat.sh\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/graffo\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  file(INSTALL \"\${graffo_filled}/launch.conf\" DESTINATION \"\${graffo_etc}/graffo\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/logrotate\" DESTINATION \"\${graffo_etc}/logrotate.d\"
    RENAME graffo)
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME graffo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GRAFFO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tag wall door for BBS nodes")
# Debian wants the long description in lines of at most 80 columns, "." for an empty one.
set(CPACK_PACKAGE_DESCRIPTION "A BBS door in which a caller reads the last fifteen tags that callers
wrote and a running count, then writes a tag of their own in the colours
they pick. It runs on Linux for callers on a serial line, a telnet socket
or standard input and output, with a local sysop screen that
graffo-console attaches to, sysop keys, chats and timed events.
.
bbsfiles writes and dumps the BBS's binary configuration, drop file and
string table.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Browser callers: contrib/graffo-web.html is served in front of websockify with Debian's xterm.js.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "websockify, libjs-xterm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The maintainer scripts make the user and the wall's folder and enable the socket unit; the settings
# and logrotate files are conffiles, kept over upgrades and removal, dropped on purge.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst
  ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm
  ${CMAKE_SOURCE_DIR}/packaging/conffiles)
include(CPack)

# The manual pages render cleanly and the README agrees with graffo(1).
add_test(NAME manuals COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/manuals_test.sh ${CMAKE_SOURCE_DIR})

# The install and the package are made from this build tree as it stands: they need every program
# and page built, which the test run's build does, and they never rebuild.
add_test(NAME install_tree COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
add_test(NAME debian_package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/package_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
# The package installed into this machine's root with dpkg (as root only), upgraded and purged.
add_test(NAME system_package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/system_package_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(install_tree debian_package system_package PROPERTIES TIMEOUT 300)
set_tests_properties(manuals debian_package system_package PROPERTIES SKIP_RETURN_CODE 77)
# Tests that install into the machine's root take turns.
set_tests_properties(system_package PROPERTIES RESOURCE_LOCK graffo_system_root)

# Every command line of the README and of contrib/, run against an installed tree.
add_test(NAME readme_recipes COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/readme_recipes_test.sh
  ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(readme_recipes PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

# The socat example runs the door on the folder it is given, a folder with a blank included.
add_test(NAME contrib_socat COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/contrib_socat_test.sh ${CMAKE_SOURCE_DIR})
