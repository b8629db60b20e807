# Cross build for i686 Linux, run through qemu-user: the tests and every
# program they start go through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386 -L /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# qemu-i386 hangs in fork() of a dynamically linked 32-bit glibc program, and
# the test harness forks for every program it runs: link the programs statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Static programs can neither dlopen libmorqa nor take a preloaded malloc: the
# tests that need those say so and are skipped.
set(REGISTROS_ESTATICO ON CACHE BOOL "" FORCE)
