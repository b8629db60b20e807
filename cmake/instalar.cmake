# Installing librelativo for other projects (the archive, its header, a CMake
# package giving registros::relativo and a pkg-config file), and the packages
# for lab machines: a Debian package on Linux, a zip on Windows.
include(CMakePackageConfigHelpers)

install(TARGETS relativo EXPORT registros ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/librelativo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The archive is self-contained: the objects of an OBJECT library linked into
# relativo are inside librelativo.a, so the installed target must not ask for
# that library again (the export would otherwise refuse a target it cannot
# name). Only such links are kept to the build tree; any other dependency stays
# in the installed interface. Deferred to the end of the top folder, so that
# links added after this file are seen too.
function(registros_objetos_dentro destino)
  get_target_property(enlaces ${destino} INTERFACE_LINK_LIBRARIES)
  if(NOT enlaces)
    return()
  endif()
  set(nuevos "")
  foreach(enlace IN LISTS enlaces)
    if(enlace MATCHES "^[$]<LINK_ONLY:([^>]+)>$")
      set(objetivo "${CMAKE_MATCH_1}")
      if(TARGET "${objetivo}")
        get_target_property(tipo "${objetivo}" TYPE)
        if(tipo STREQUAL "OBJECT_LIBRARY")
          set(enlace "$<BUILD_INTERFACE:${enlace}>")
        endif()
      endif()
    endif()
    list(APPEND nuevos "${enlace}")
  endforeach()
  set_property(TARGET ${destino} PROPERTY INTERFACE_LINK_LIBRARIES "${nuevos}")
endfunction()
cmake_language(DEFER CALL registros_objetos_dentro relativo)

set(_paquete_cmake ${CMAKE_INSTALL_LIBDIR}/cmake/registros)
install(EXPORT registros NAMESPACE registros:: FILE registrosTargets.cmake DESTINATION ${_paquete_cmake})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/registrosConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES cmake/registrosConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/registrosConfigVersion.cmake
  DESTINATION ${_paquete_cmake})

# The pkg-config file of an installed tree finds the tree from its own place,
# so the same file serves an install under any prefix. The Debian package's
# names /usr plainly, as the system's own .pc files do: put in by a script
# that CPack runs once the package's tree is staged.
file(RELATIVE_PATH _arriba /r/${CMAKE_INSTALL_LIBDIR}/pkgconfig /r)
string(REGEX REPLACE "/$" "" _arriba "${_arriba}")
set(REGISTROS_PC_PREFIJO "\${pcfiledir}/${_arriba}")
configure_file(cmake/librelativo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/librelativo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/librelativo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(NOT WIN32)
  set(REGISTROS_PC_PREFIJO /usr)  # where the Debian package puts everything
  configure_file(cmake/librelativo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/paquete/librelativo.pc @ONLY)
  set(REGISTROS_PC_PAQUETE ${CMAKE_CURRENT_BINARY_DIR}/paquete/librelativo.pc)
  set(REGISTROS_PC_DESTINO ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  configure_file(cmake/pc_paquete.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/paquete/pc_paquete.cmake @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/paquete/pc_paquete.cmake)
endif()

# The manual pages (doc/man: the tool, the three register programs, usolib
# and libmorqa), and the README with the licence beside them. Installed trees
# and the Debian package take the pages as roff (the package compresses them,
# as Debian does) and /usr/share/doc/registros its README and a Debian-style
# copyright file; the Windows zip takes them as plain text under doc/,
# rendered by groff when the build machine has it, or else the roff source
# itself, which is text too.
set(_paginas registros.1 clientes_relativo.1 clientes_hash.1 registro_generico.1 usolib.1 libmorqa.3)
if(WIN32)
  find_program(REGISTROS_GROFF groff)
  set(_textos "")
  foreach(_pagina IN LISTS _paginas)
    set(_fuente ${CMAKE_CURRENT_SOURCE_DIR}/doc/man/${_pagina})
    set(_texto ${CMAKE_CURRENT_BINARY_DIR}/man/${_pagina}.txt)
    if(REGISTROS_GROFF)
      add_custom_command(OUTPUT ${_texto}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${REGISTROS_GROFF} -DPAGINA=${_fuente} -DTEXTO=${_texto}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/pagina_texto.cmake
        DEPENDS ${_fuente} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/pagina_texto.cmake VERBATIM)
    else()
      configure_file(${_fuente} ${_texto} COPYONLY)
    endif()
    list(APPEND _textos ${_texto})
  endforeach()
  add_custom_target(paginas ALL DEPENDS ${_textos})
  install(FILES ${_textos} DESTINATION doc/man)
  install(FILES README.md LICENSE DESTINATION doc)
else()
  foreach(_seccion 1 3)
    set(_de_seccion ${_paginas})
    list(FILTER _de_seccion INCLUDE REGEX "[.]${_seccion}$")
    list(TRANSFORM _de_seccion PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/doc/man/)
    install(FILES ${_de_seccion} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_seccion})
  endforeach()
  install(FILES README.md doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(REGISTROS_MAN_DESTINO ${CMAKE_INSTALL_MANDIR})
  configure_file(cmake/deb_paquete.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/paquete/deb_paquete.cmake @ONLY)
  list(APPEND CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/paquete/deb_paquete.cmake)
endif()

# Packages: cpack -G DEB from a Release build on Linux, cpack -G ZIP from the
# Windows build. The Debian dependencies are computed by dpkg-shlibdeps from
# what the programs and libmorqa really load.
set(CPACK_PACKAGE_NAME registros)
set(CPACK_PACKAGE_VENDOR "Registros")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Console register programs on relative and hashed files, with librelativo and libmorqa")
set(REGISTROS_MANTENEDOR "Registros <registros@localhost>" CACHE STRING "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${REGISTROS_MANTENEDOR}")
# The programs and libmorqa stripped for the lab machines (the archive keeps its symbols).
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for libmorqa.so.1, and the ldconfig trigger that goes with it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
