# Installing and packaging the Linux build: the tool, the effect library in
# a folder of its own (a module that programs load by name, not a library to
# link against), the man page and the help, and a Debian package of all of
# it built by CPack. Whatever else installs itself (the LV2 bundle) goes
# into the package too.
if(WIN32)
    return()
endif()
include(GNUInstallDirs)

# Where the tool finds the library, relative to its own folder.
set(KESTROVAN_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/kestrovan")
file(RELATIVE_PATH KESTROVAN_MODULE_FROM_TOOL "/${CMAKE_INSTALL_BINDIR}" "/${KESTROVAN_MODULE_DIR}")
if(TARGET kestrovan)
    # The tool loads the module by its bare name, which the dynamic linker
    # looks up in the tool's run path.
    set_target_properties(kestrovan PROPERTIES INSTALL_RPATH "$ORIGIN/${KESTROVAN_MODULE_FROM_TOOL}")
endif()
if(TARGET KestrovanX20B)
    install(TARGETS KestrovanX20B LIBRARY DESTINATION ${KESTROVAN_MODULE_DIR} COMPONENT kestrovan)
endif()

set(KESTROVAN_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/kestrovan")
install(FILES README.md examples/example.flac DESTINATION ${KESTROVAN_DOC_DIR})
install(FILES packaging/copyright DESTINATION ${KESTROVAN_DOC_DIR})
# Debian keeps a package's change log compressed beside its copyright.
set(changelog "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(kestrovan_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${KESTROVAN_DOC_DIR})

# The help page and the man page, which the help pages' target (tools/help/)
# writes at build time, the man page compressed as Debian keeps it: the help
# in the docs and beside the library (where a host looks for the help file
# the effect registers), the man page in the manual. Optional, so that a
# tree without that target still installs.
set(KESTROVAN_HELP_PAGE "${CMAKE_BINARY_DIR}/docs/Kestrovan.htm")
set(KESTROVAN_MAN_PAGE "${CMAKE_BINARY_DIR}/docs/kestrovan.1.gz")
install(FILES ${KESTROVAN_HELP_PAGE} DESTINATION ${KESTROVAN_DOC_DIR} OPTIONAL)
install(FILES ${KESTROVAN_HELP_PAGE} DESTINATION ${KESTROVAN_MODULE_DIR} OPTIONAL)
install(FILES ${KESTROVAN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)

set(CPACK_PACKAGE_NAME "kestrovan")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kestrovan developers")
set(CPACK_PACKAGE_CONTACT "Kestrovan developers <developers@kestrovan.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "removes or isolates the vocal of a stereo recording")
# CPack puts the one space of an extended description's line before each
# line itself; a line with more would be shown verbatim.
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrovan is an audio effect that removes or isolates the vocal of a mixed\nstereo recording, with a centre-channel method and a cepstral lifter that\ntracks the pitch of the voice. This package holds the kestrovan command-line\ntool, which runs audio files of every common format through the effect, and\nthe effect library it loads.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps must see the module beside the tool's libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/bin")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No ldconfig calls for the module's private folder.
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DropLdconfigScripts.cmake")
# Debian keeps manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CompressManualPages.cmake")
include(CPack)
