# Renders one manual page as plain text for the Windows zip (run at build
# time by cmake -P): GROFF, the roff source PAGINA, the text file TEXTO.
# Hyphenation is off, so the text holds no hyphen glyph beyond ASCII.
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou -rHY=0 "${PAGINA}"
  OUTPUT_FILE "${TEXTO}" RESULT_VARIABLE _estado ERROR_VARIABLE _errores)
if(NOT _estado EQUAL 0 OR NOT _errores STREQUAL "")
  file(REMOVE "${TEXTO}")
  message(FATAL_ERROR "groff on ${PAGINA}: ${_estado} ${_errores}")
endif()
