# The library's entry points, with the bytes of arguments each takes (the
# stdcall decoration on 32-bit Windows). One list makes both the Windows
# module-definition file and the native version script, so that the two
# builds export exactly the same 23 undecorated names.
set(KESTROVAN_ENTRY_POINTS
    TamselZPXSDKVersion@0
    TamselEffectCLSID@4
    TamselPropertiesCLSID@4
    TamselEffectName@8
    TamselEffectDesc@8
    TamselEffectHelpFile@8
    TamselPropertiesName@8
    TamselCreateEffect@0
    TamselFreeEffect@4
    TamselCheckInputFormat@8
    TamselSetInputFormat@8
    TamselSetParameter@12
    TamselGetParameter@8
    TamselGetParamsDirty@4
    TamselSetParamsDirty@8
    TamselStartTransform@4
    TamselStopTransform@4
    TamselTransformInPlace@12
    TamselGetEditorSize@8
    TamselCreateEditor@16
    TamselConnectEditor@8
    TamselFocusEditor@4
    TamselDestroyEditor@4
)

set(def_text "EXPORTS\n")
set(map_text "{\n  global:\n")
set(KESTROVAN_ENTRY_POINT_NAMES "")
foreach(entry ${KESTROVAN_ENTRY_POINTS})
    string(REGEX REPLACE "@[0-9]+$" "" name ${entry})
    list(APPEND KESTROVAN_ENTRY_POINT_NAMES ${name})
    string(APPEND def_text "    ${name}=${entry}\n")
    string(APPEND map_text "    ${name};\n")
endforeach()
string(APPEND map_text "  local:\n    *;\n};\n")
set(KESTROVAN_EXPORTS_DEF ${CMAKE_BINARY_DIR}/KestrovanX20B.def)
set(KESTROVAN_EXPORTS_MAP ${CMAKE_BINARY_DIR}/KestrovanX20B.map)
file(WRITE ${KESTROVAN_EXPORTS_DEF} "${def_text}")
file(WRITE ${KESTROVAN_EXPORTS_MAP} "${map_text}")

# kestrovan_add_module(<target> OUTPUT_NAME <name> SOURCES <files...> LIBS <targets...>
#                      [EXTRA_EXPORTS <C functions...>])
# A loadable module carrying the frame and its entry points, and nothing else
# visible: the product, or one of the frame's own test modules (which may
# export a few probes of their own, plain C functions).
function(kestrovan_add_module target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBS;EXTRA_EXPORTS" ${ARGN})
    add_library(${target} SHARED ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE kestrovan_frame ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
    set(def ${KESTROVAN_EXPORTS_DEF})
    set(map ${KESTROVAN_EXPORTS_MAP})
    if(ARG_EXTRA_EXPORTS)
        set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
        set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
        set(def_extra "")
        set(map_extra "")
        foreach(name ${ARG_EXTRA_EXPORTS})
            string(APPEND def_extra "    ${name}\n")
            string(APPEND map_extra "    ${name};\n")
        endforeach()
        file(READ ${KESTROVAN_EXPORTS_DEF} def_text)
        file(READ ${KESTROVAN_EXPORTS_MAP} map_text)
        string(REPLACE "  local:" "${map_extra}  local:" map_text "${map_text}")
        file(WRITE ${def} "${def_text}${def_extra}")
        file(WRITE ${map} "${map_text}")
    endif()
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
        target_sources(${target} PRIVATE ${def})
    else()
        target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    endif()
endfunction()
