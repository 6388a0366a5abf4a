# Run by CPack after it has made the Debian package: CPack gives a package
# maintainer scripts that call ldconfig whenever a library lies under
# /usr/lib, even in a private folder such as /usr/lib/kestrovan, which the
# linker's cache never holds. The package is unpacked and built again
# without them, with Debian's own dpkg-deb.
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
    return()
endif()
foreach(package ${CPACK_PACKAGE_FILES})
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${DPKG_DEB} --raw-extract "${package}" "${tree}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot unpack ${package}")
    endif()
    foreach(script postinst postrm)
        set(file "${tree}/DEBIAN/${script}")
        if(EXISTS "${file}")
            file(READ "${file}" text)
            # Only the scripts that do nothing but call ldconfig.
            string(REGEX REPLACE "#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" ""
                   rest "${text}")
            if(rest STREQUAL "")
                file(REMOVE "${file}")
            endif()
        endif()
    endforeach()
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build "${tree}" "${package}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    file(REMOVE_RECURSE "${tree}")
    if(failed)
        message(FATAL_ERROR "cannot build ${package} again")
    endif()
endforeach()
