# Run by CPack after the install into its staging folder: compresses every
# manual page there as Debian wants them (gzip -9n, no name or time stamp
# inside, so the package is reproducible).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page ${pages})
    if(page MATCHES "/share/man/(.*/)?man[1-9]/[^/]+\\.[1-9][a-z]*$")
        execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot compress ${page}")
        endif()
    endif()
endforeach()
