# Runs the LV2 validator on every Turtle file of the bundle: the manifest
# and each plug-in's description and presets, whatever plug-ins the
# bundle's list holds.
#   -DVALIDATE=<lv2_validate> -DBUNDLE=<bundle folder>
file(GLOB files ${BUNDLE}/*.ttl)
list(LENGTH files count)
if(count LESS 2)
    message(FATAL_ERROR "${BUNDLE} holds ${count} Turtle files; the build writes the manifest and a description per plug-in")
endif()
# Its report decides (the test reads it for "Found 0 errors").
execute_process(COMMAND ${VALIDATE} ${files})
