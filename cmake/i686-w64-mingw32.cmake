# Cross-build of the 32-bit Windows DLL with MinGW-w64, tests under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KESTROVAN_MINGW_PREFIX i686-w64-mingw32)
set(KESTROVAN_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Float arithmetic in SSE registers, as on the native x86-64 build, so that
# 32-bit float results come out bit for bit the same; extended precision is
# asked for explicitly with long double where it is wanted.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
