# Cross build for 32-bit i686 Linux, run through qemu-i386.
set(REGISTROS_ARQ i686)
set(REGISTROS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cruzado.cmake)
# qemu-i386 hangs in fork() of a dynamically linked 32-bit glibc program, and
# the test harness forks for every program it runs: link the programs statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Static programs can neither dlopen libmorqa nor take a preloaded malloc: the
# tests that need those say so and are skipped.
set(REGISTROS_ESTATICO ON CACHE BOOL "" FORCE)
