# Shared by run.sh and test.sh (sourced, not run). Both build the program in
# the same build/ folder with the same settings, so switching between them
# does not reconfigure or rebuild everything.

# The source tree: the folder above scripts/.
ABISSOL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

# The "default" preset of CMakePresets.json: Ninja, optimised with debug
# information, assert() kept on (no -DNDEBUG), warnings as errors.
ABISSOL_CMAKE_ARGS=(--preset default)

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
