# Shared part of the Windows cross toolchains (MinGW-w64, the -posix compilers
# for std::thread): the including file sets REGISTROS_ARQ (the triplet's
# machine) and REGISTROS_WINE (the Wine loader). The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${REGISTROS_ARQ})
set(CMAKE_C_COMPILER ${REGISTROS_ARQ}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${REGISTROS_ARQ}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${REGISTROS_ARQ}-w64-mingw32-windres)
# Wine packaged without its preloader is a fixed-address Linux program whose
# brk heap the kernel places at random above it; now and then that heap covers
# 0x7ffe0000, the page every Windows process maps first, and the process dies
# before it starts ("failed to map the shared user data", or CreateProcess
# failing with ERROR_INTERNAL_ERROR). setarch -R switches address-space
# randomisation off for Wine and for every process started under it.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/setarch -R ${REGISTROS_WINE})
set(CMAKE_FIND_ROOT_PATH /usr/${REGISTROS_ARQ}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
