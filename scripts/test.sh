#!/usr/bin/env bash
# Builds Abissol Book with warnings as errors and runs every test against a
# private CUPS print server whose default queue writes PDF files.
#
#   bash scripts/test.sh
#
# With CI=true or ABISSOL_FULL=1 it also, before the main test run:
#   - builds the libFuzzer target fuzz_reader with clang-14 (build-fuzz/) and
#     runs it for 90 s on a copy of fuzz/corpus with the format's dictionary
#     (fuzz/logbook.dict); a crash, a hang (an input taking over 10 s), a leak
#     or any sanitizer report fails the run;
#   - builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
#     (build-asan/) and runs it, leaks included.
# The main test run comes last, so CTest's summary closes the output.
# Any failure ends the script with a non-zero status.
#
# Build folders default to build/, build-fuzz/ and build-asan/ in the source
# tree; ABISSOL_BUILD_DIR, ABISSOL_FUZZ_BUILD_DIR and ABISSOL_ASAN_BUILD_DIR
# move them elsewhere.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ABISSOL_ROOT"

BUILD=${ABISSOL_BUILD_DIR:-$ABISSOL_ROOT/build}
FUZZ_BUILD=${ABISSOL_FUZZ_BUILD_DIR:-$ABISSOL_ROOT/build-fuzz}
ASAN_BUILD=${ABISSOL_ASAN_BUILD_DIR:-$ABISSOL_ROOT/build-asan}
JOBS=$(nproc)
FUZZ_SECONDS=90

FULL=0
if [ "${CI:-}" = true ] || [ "${ABISSOL_FULL:-0}" = 1 ]; then FULL=1; fi

# ---- stages and their times -------------------------------------------------
STAGE=""
STAGE_START=$SECONDS
TIMES=()
# begin NAME [DETAIL]
begin() {
  STAGE=$1
  STAGE_START=$SECONDS
  echo
  echo "== $STAGE${2:+ ($2)}"
}
done_stage() {
  TIMES+=("$(printf '   %-20s %5d s' "$STAGE" $((SECONDS - STAGE_START)))")
  echo "== $STAGE: $((SECONDS - STAGE_START)) s"
  STAGE=""
}

# ---- scratch folder, print server, clean-up ---------------------------------
# /tmp keeps the print server's socket path short.
SCRATCH=$(mktemp -d /tmp/abissol-test.XXXXXX)
# The print server's filters run as user lp and must pass through it.
chmod 0711 "$SCRATCH"
CUPS_DIR=$SCRATCH/cups
FINAL=0

cleanup() {
  local rc=$?
  trap - EXIT
  bash "$ABISSOL_ROOT/scripts/cups-test-server.sh" stop "$CUPS_DIR" >/dev/null 2>&1 || true
  rm -rf "$SCRATCH"
  # After the main test run CTest's summary stays the last word.
  if [ "$rc" -ne 0 ] && [ "$FINAL" -eq 0 ]; then
    echo "== FAILED${STAGE:+ in stage: $STAGE} (after $((SECONDS - STAGE_START)) s)" >&2
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Qt wants a private runtime folder; without one every test warns about it.
export XDG_RUNTIME_DIR=$SCRATCH/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# ---- dependencies and the main build ----------------------------------------
begin "dependencies"
bash scripts/install-deps.sh
done_stage

begin "build" "$BUILD"
abissol_configure "$BUILD" "${ABISSOL_CMAKE_ARGS[@]}" -DABISSOL_TESTS=ON
cmake --build "$BUILD"
done_stage

begin "print server"
bash scripts/cups-test-server.sh start "$CUPS_DIR"
eval "$(bash scripts/cups-test-server.sh env "$CUPS_DIR")"
# Nothing may choose another printer than the test server's default.
unset PRINTER LPDEST
echo "CUPS_SERVER=$CUPS_SERVER"
echo "ABISSOL_TEST_PRINT_OUTPUT=$ABISSOL_TEST_PRINT_OUTPUT"
done_stage

# ---- fuzzing and sanitizers (CI / ABISSOL_FULL=1) ---------------------------
if [ "$FULL" -eq 1 ]; then
  if [ -f fuzz/CMakeLists.txt ]; then
    begin "fuzzer build" "clang-14, $FUZZ_BUILD"
    CXX=clang++-14 abissol_configure "$FUZZ_BUILD" -G Ninja \
      -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DABISSOL_FUZZ=ON -DABISSOL_TESTS=OFF -DABISSOL_BENCHMARKS=OFF
    cmake --build "$FUZZ_BUILD" --target fuzz_reader
    done_stage

    begin "fuzzing" "fuzz_reader for $FUZZ_SECONDS s"
    FUZZER=$(find "$FUZZ_BUILD" -name fuzz_reader -type f -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
    [ -n "$FUZZER" ] || { echo "fuzz_reader was not built" >&2; exit 1; }
    CORPUS=$SCRATCH/corpus
    mkdir -p "$CORPUS" "$FUZZ_BUILD/artifacts"
    if [ -d fuzz/corpus ]; then cp -R fuzz/corpus/. "$CORPUS"/; fi
    echo "corpus: $(find "$CORPUS" -type f | wc -l) files"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$FUZZER" -max_total_time="$FUZZ_SECONDS" -timeout=10 -detect_leaks=1 \
      -dict=fuzz/logbook.dict -print_final_stats=1 \
      -artifact_prefix="$FUZZ_BUILD/artifacts/" "$CORPUS" >"$FUZZ_BUILD/fuzz.log" 2>&1 ||
      grep -qE '^(==[0-9]+==ERROR|SUMMARY: )|runtime error:' "$FUZZ_BUILD/fuzz.log"; then
      tail -n 80 "$FUZZ_BUILD/fuzz.log"
      echo "fuzz_reader failed; the input is kept in $FUZZ_BUILD/artifacts/, the log in $FUZZ_BUILD/fuzz.log" >&2
      exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+(DONE|pulse)|^Done |^stat::' "$FUZZ_BUILD/fuzz.log" | tail -n 8
    done_stage
  else
    echo
    echo "== fuzzing skipped: there is no fuzz/CMakeLists.txt yet"
  fi

  begin "sanitizer build" "ASan+UBSan, $ASAN_BUILD"
  abissol_configure "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
    -DABISSOL_SANITIZE=ON -DABISSOL_TESTS=ON -DABISSOL_BENCHMARKS=OFF -DABISSOL_FUZZ=OFF
  cmake --build "$ASAN_BUILD"
  done_stage

  begin "sanitizer tests"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1 \
    LSAN_OPTIONS=suppressions=$ABISSOL_ROOT/scripts/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$ASAN_BUILD" --output-on-failure -j"$JOBS"
  done_stage
fi

# ---- the main test run: last ------------------------------------------------
echo
echo "== stage times"
printf '%s\n' "${TIMES[@]}"
echo
echo "== tests ($BUILD)"
FINAL=1
ctest --test-dir "$BUILD" --output-on-failure -j"$JOBS"
