# Cross build for big-endian s390x Linux, run through qemu-s390x.
set(REGISTROS_ARQ s390x)
set(REGISTROS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cruzado.cmake)
