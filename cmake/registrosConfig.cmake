# CMake package of librelativo: find_package(registros CONFIG) gives the
# imported static library registros::relativo, with its header's folder.
include(${CMAKE_CURRENT_LIST_DIR}/registrosTargets.cmake)
