# The layers, as the build enforces them: each folder of the tree includes
# only the folders below it, and the tools and the wrappers only the public
# headers:
#
#   include/kestrovan <- platform <- dsp <- frame <- engine <- editor <- plugin
#   binding, tools, lv2: include/kestrovan only (and their own folder)
#
# The editor knows the effect only through engine/editor_link.h. Tests,
# benchmarks and fuzzers may reach anything. A quoted include without a
# folder is the includer's own folder.
#
#   cmake -DROOT=<tree> [-DSTAMP=<file>] -P CheckLayers.cmake
#
# Fails with one line per upward include; touches STAMP when all is well.
cmake_minimum_required(VERSION 3.22)
if(NOT ROOT)
    message(FATAL_ERROR "CheckLayers.cmake: give -DROOT=<source tree>")
endif()

# What each area may include besides itself.
set(below_kestrovan "")
set(below_platform kestrovan)
set(below_dsp kestrovan platform)
set(below_frame kestrovan platform dsp)
set(below_engine kestrovan platform dsp frame)
set(below_editor kestrovan platform dsp frame)
set(below_plugin kestrovan platform dsp frame engine editor)
set(below_binding kestrovan)
set(below_tools kestrovan)
set(below_lv2 kestrovan)
# Single headers an area may include from a folder it may not otherwise.
set(allowed_editor engine/editor_link.h)
set(areas kestrovan platform dsp frame engine editor plugin binding tools lv2)

set(faults "")
foreach(area ${areas})
    if(area STREQUAL "kestrovan")
        set(folder ${ROOT}/include/kestrovan)
    else()
        set(folder ${ROOT}/${area})
    endif()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false ${folder}/*.h ${folder}/*.cpp)
    set(may ${area} ${below_${area}})
    foreach(source ${sources})
        file(RELATIVE_PATH shown ${ROOT} ${source})
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${lines})
            if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
                set(header ${CMAKE_MATCH_1})
            elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
                # A system header, unless it names a folder of the tree (the
                # LV2 headers' own folder is lv2/ as well, so that one is
                # left to the quoted form).
                set(header ${CMAKE_MATCH_1})
                if(NOT header MATCHES "^(kestrovan|platform|dsp|frame|engine|editor|plugin|binding|tools)/")
                    continue()
                endif()
            else()
                continue()
            endif()
            if(NOT header MATCHES "/")
                continue()
            endif()
            string(REGEX REPLACE "/.*" "" top ${header})
            if(top IN_LIST may OR header IN_LIST allowed_${area})
                continue()
            endif()
            list(JOIN may ", " may_text)
            if(allowed_${area})
                list(JOIN allowed_${area} ", " single)
                string(APPEND may_text " and ${single}")
            endif()
            file(RELATIVE_PATH folder_shown ${ROOT} ${folder})
            list(APPEND faults "${shown} includes ${header}: ${folder_shown}/ may include ${may_text} only")
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(LENGTH faults count)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "upward include (${count}):\n  ${text}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
