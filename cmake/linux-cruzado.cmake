# Shared part of the Linux cross toolchains: the including file sets
# REGISTROS_ARQ (the GNU triplet's machine) and REGISTROS_QEMU (the qemu-user
# program). The tests and every program they start go through the emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${REGISTROS_ARQ})
set(CMAKE_C_COMPILER ${REGISTROS_ARQ}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${REGISTROS_ARQ}-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${REGISTROS_QEMU} -L /usr/${REGISTROS_ARQ}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/${REGISTROS_ARQ}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
