# Run by cpack once the package's files are staged (CPACK_PRE_BUILD_SCRIPTS):
# strips every ELF file of the package the way Debian's own packages are
# stripped, symbols and the compiler's .comment and .note sections, whatever
# programs the project installs.
if(NOT CPACK_TEMPORARY_INSTALL_DIRECTORY OR NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  message(FATAL_ERROR "strip-staged: no staging folder '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
if(NOT CPACK_ABISSOL_STRIP)
  message(FATAL_ERROR "strip-staged: no strip program")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f ${_files})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_ABISSOL_STRIP}" --remove-section=.comment --remove-section=.note "${f}"
      RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "strip-staged: cannot strip ${f}")
    endif()
  endif()
endforeach()
