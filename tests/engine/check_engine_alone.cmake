# Configures and builds the engine area alone (platform, frame, dsp, engine:
# no editor, no product module) and runs its tests there, so that the engine
# can never again come to need the editor's code.
#   -DSOURCE=<tree> -DBINARY=<scratch build folder> -DGENERATOR=<generator>
#   -DTARGETS=<targets to build> -DTESTS=<test program to run>
file(REMOVE_RECURSE ${BINARY})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
            "-DKESTROVAN_AREAS=platform;frame;dsp;engine" -DKESTROVAN_BENCH=${BENCH}
    RESULT_VARIABLE configured OUTPUT_QUIET)
if(NOT configured EQUAL 0)
    message(FATAL_ERROR "the engine area alone does not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --parallel 4 --target ${TARGETS}
                RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the engine area alone does not build:\n${log}")
endif()
execute_process(COMMAND ${BINARY}/bin/${TESTS} --gtest_brief=1 RESULT_VARIABLE passed
                OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT passed EQUAL 0)
    message(FATAL_ERROR "the engine's tests fail in the engine area alone:\n${log}")
endif()
file(REMOVE_RECURSE ${BINARY})
