# Shared by run.sh and test.sh (sourced, not run). Both build the program in
# the same build/ folder with the same settings, so switching between them
# does not reconfigure or rebuild everything.

# The source tree: the folder above scripts/.
ABISSOL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

# abissol_hardening_args: prints, one a line, the cmake arguments that give a
# build Debian's hardening flags, as dpkg-buildflags has them with
# hardening=+all (stack protector, format checks, fortified functions, full
# RELRO with immediate binding; PIE is the compiler's default), or the same
# flags written out where dpkg-buildflags is missing. The build type keeps its
# optimisation and debug flags, and the paths in the debug information stay
# the source folder's. CMake does not read CPPFLAGS: they go with the
# compiler's flags, as debhelper gives them. Fortified functions need
# optimisation, so only optimised builds take these; the sanitizer and fuzzing
# builds do not.
abissol_hardening_args() {
  local cpp="-Wdate-time -D_FORTIFY_SOURCE=2" cxx="-fstack-protector-strong -Wformat -Werror=format-security"
  local ld="-Wl,-z,relro -Wl,-z,now" kind flags
  if command -v dpkg-buildflags >/dev/null 2>&1; then
    for kind in CPPFLAGS CXXFLAGS LDFLAGS; do
      flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$kind" | tr ' ' '\n' |
        grep -v -E '^(-O|-g|-ffile-prefix-map=|$)' | tr '\n' ' ' | sed 's/ $//') || continue
      case $kind in
      CPPFLAGS) cpp=$flags ;;
      CXXFLAGS) cxx=$flags ;;
      LDFLAGS) ld=$flags ;;
      esac
    done
  fi
  printf '%s\n' "-DCMAKE_CXX_FLAGS=$cpp $cxx" "-DCMAKE_EXE_LINKER_FLAGS=$ld" \
    "-DCMAKE_SHARED_LINKER_FLAGS=$ld" "-DCMAKE_MODULE_LINKER_FLAGS=$ld"
}

# The "default" preset of CMakePresets.json (Ninja, optimised with debug
# information, assert() kept on (no -DNDEBUG), warnings as errors), hardened.
ABISSOL_CMAKE_ARGS=(--preset default)
while IFS= read -r arg; do ABISSOL_CMAKE_ARGS+=("$arg"); done < <(abissol_hardening_args)

# abissol_configure BUILD_DIR [--preset NAME] [extra cmake args...]
# Configures BUILD_DIR (the presets use Ninja). A folder configured earlier with another
# generator loses its CMake cache first (cmake refuses to switch otherwise).
abissol_configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    echo "== $dir was configured with another generator; configuring it afresh"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S "$ABISSOL_ROOT" -B "$dir" "$@"
}

# abissol_program BUILD_DIR: prints the path of the built program.
abissol_program() {
  local dir=$1 p
  if [ -x "$dir/src/shell/abissol-book" ] && [ -f "$dir/src/shell/abissol-book" ]; then
    echo "$dir/src/shell/abissol-book"
    return 0
  fi
  p=$(find "$dir" -name abissol-book -type f -perm -u+x -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1)
  [ -n "$p" ] || return 1
  echo "$p"
}
