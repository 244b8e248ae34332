# Run by `cmake --install` (also for the Debian package): writes the desktop entry with the
# launcher's full path under the prefix being installed to, then installs it.
set(_exec "${CMAKE_INSTALL_PREFIX}/${ABISSOL_LAUNCHER_DIR}/abissol-book-launcher")
# The desktop entry format wants a path with blanks or shell characters in
# double quotes, with ", `, $ and \ escaped by a backslash; a backslash in
# the file itself is written twice.
if(_exec MATCHES "[ \t\"'`$<>~|&;*?#()\\\\]")
  string(REPLACE "\\" "\\\\\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\\\`" _exec "${_exec}")
  string(REPLACE "$" "\\\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
endif()
set(ABISSOL_DESKTOP_EXEC "${_exec}")
configure_file("${ABISSOL_DESKTOP_IN}" "${ABISSOL_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ABISSOL_APPLICATIONS_DIR}" TYPE FILE
     FILES "${ABISSOL_DESKTOP_OUT}")
