# The Debian package of the Linux program: `cpack -G DEB` in the native build makes
# velmora_2.1-1_amd64.deb. Its dependencies come from dpkg-shlibdeps (the libraries the programs
# link), and the fonts the caption needs.
include(GNUInstallDirs)

set(_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_gen ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_gen})

install(TARGETS velmora velmora-registry velmora-img RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# XScreenSaver looks for its display modes in /usr/libexec/xscreensaver: the program itself.
file(CREATE_LINK ../../bin/velmora ${_gen}/velmora SYMBOLIC)
install(FILES ${_gen}/velmora DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES ${_pkg}/velmora.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${_pkg}/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Manual pages and the changelog go compressed, as Debian keeps them.
add_custom_command(OUTPUT ${_gen}/velmora.6.gz
                   COMMAND gzip -9n -c ${_pkg}/velmora.6 > ${_gen}/velmora.6.gz
                   DEPENDS ${_pkg}/velmora.6)
add_custom_command(OUTPUT ${_gen}/changelog.Debian.gz
                   COMMAND gzip -9n -c ${_pkg}/changelog > ${_gen}/changelog.Debian.gz
                   DEPENDS ${_pkg}/changelog)
add_custom_target(velmora-package-docs ALL DEPENDS ${_gen}/velmora.6.gz ${_gen}/changelog.Debian.gz)
install(FILES ${_gen}/velmora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${_gen}/changelog.Debian.gz ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmora maintainers <maintainers@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo slide-show screen saver")
set(CPACK_PACKAGE_DESCRIPTION "Velmora covers the screen with the JPEG photographs of a folder,\n\
shuffled once per run, each fitted to the screen, mirrored on every other\n\
pass, signed with a caption and brought in with a wipe. It runs as a\n\
display mode of XScreenSaver, on its own (velmora /s) or as a preview\n\
inside another program's window; velmora /c sets the seconds per photo.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VELMORA_SITE_HOST}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The caption's "Arial" is Liberation Sans; xdg-open opens the web site from the extras menu.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xscreensaver, xdg-utils")
include(CPack)
