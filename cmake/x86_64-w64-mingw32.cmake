# Cross-build for 64-bit Windows with MinGW-w64: the LV2 bundle's binary,
# which 64-bit Windows hosts load, and its test host, run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTROVAN_MINGW_PREFIX x86_64-w64-mingw32)
set(KESTROVAN_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
