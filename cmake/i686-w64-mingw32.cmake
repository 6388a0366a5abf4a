# Cross-build of the 32-bit Windows DLL with MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KESTROVAN_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${KESTROVAN_MINGW_PREFIX}-g++-posix ${KESTROVAN_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KESTROVAN_MINGW_PREFIX}-gcc-posix ${KESTROVAN_MINGW_PREFIX}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${KESTROVAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTROVAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Float arithmetic in SSE registers, as on the native x86-64 build, so that
# 32-bit float results come out bit for bit the same; extended precision is
# asked for explicitly with long double where it is wanted.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
# The C++ runtime goes into the DLL, so it needs only Windows system DLLs.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests of Windows binaries run under Wine, through a runner that tells a
# crash of Wine itself from the test's own result.
find_program(KESTROVAN_WINE NAMES wine)
if(KESTROVAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${KESTROVAN_WINE})
endif()
