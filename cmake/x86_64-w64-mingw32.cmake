# Cross build for 64-bit Windows with MinGW-w64; the tests run under wine64
# (see tests/wine.sh).
set(REGISTROS_ARQ x86_64)
set(REGISTROS_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cruzado.cmake)
