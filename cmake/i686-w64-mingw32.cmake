# Cross build for 32-bit Windows with MinGW-w64, the console programs as they
# were made; the tests run under 32-bit Wine (see tests/wine.sh i686).
set(REGISTROS_ARQ i686)
set(REGISTROS_WINE /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-cruzado.cmake)
