#!/usr/bin/env bash
# Builds Abissol Book with warnings as errors and runs every test; the tests
# that print start a private CUPS print server as a CTest fixture.
#
#   bash scripts/test.sh
#
# The builds are the presets of CMakePresets.json: "default" in build/,
# with Debian's hardening flags (scripts/common.sh), and with CI=true or ABISSOL_FULL=1 also, before the main test run:
#   - every C++ source and header checked against .clang-format (a file
#     that clang-format would change fails the run: run clang-format -i);
#   - "fuzz" (build-fuzz/): the libFuzzer targets fuzz_reader (the logbook's
#     readers), fuzz_uddf (the UDDF import) and fuzz_record (a change's intent
#     record), built with clang-14 and run for 40, 40 and 9 s on a copy of
#     their corpus (fuzz/corpus, fuzz/corpus-uddf, fuzz/corpus-record) with
#     their dictionary (fuzz/logbook.dict, fuzz/uddf.dict, fuzz/record.dict); a crash, a
#     hang (an input taking over 10 s), a leak or any sanitizer report fails
#     the run;
#   - "asan" (build-asan/): the test suite with AddressSanitizer and
#     UndefinedBehaviorSanitizer, run with the preset's sanitizer options,
#     leaks included.
# The main test run comes last, so CTest's summary closes the output.
# Any failure ends the script with a non-zero status.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ABISSOL_ROOT"

BUILD=$ABISSOL_ROOT/build
FUZZ_BUILD=$ABISSOL_ROOT/build-fuzz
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

# ---- scratch folder and clean-up ---------------------------------------------
SCRATCH=$(mktemp -d /tmp/abissol-test.XXXXXX)
FINAL=0

cleanup() {
  local rc=$?
  trap - EXIT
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
# Nothing may choose another printer than the test server's default.
unset PRINTER LPDEST

# ---- dependencies and the main build ----------------------------------------
begin "dependencies"
bash scripts/install-deps.sh test
done_stage

begin "build" "preset default, $BUILD"
abissol_configure "$BUILD" "${ABISSOL_CMAKE_ARGS[@]}"
cmake --build "$BUILD"
done_stage

# ---- fuzzing and sanitizers (CI / ABISSOL_FULL=1) ---------------------------
if [ "$FULL" -eq 1 ]; then
  begin "format" "clang-format --dry-run --Werror, .clang-format"
  git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
  done_stage

  begin "fuzzer build" "preset fuzz, $FUZZ_BUILD"
  abissol_configure "$FUZZ_BUILD" --preset fuzz
  cmake --build --preset fuzz
  done_stage

  # fuzz NAME CORPUS DICTIONARY SECONDS: one target for its share of the fuzzing time.
  fuzz() {
    local name=$1 corpus=$SCRATCH/corpus-$1 log=$FUZZ_BUILD/$1.log
    local fuzzer=$FUZZ_BUILD/fuzz/$1
    [ -x "$fuzzer" ] || { echo "$name was not built" >&2; exit 1; }
    mkdir -p "$corpus" "$FUZZ_BUILD/artifacts"
    cp -R "$2"/. "$corpus"/
    echo "$name: corpus of $(find "$corpus" -type f | wc -l) files, $4 s"
    if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      "$fuzzer" -max_total_time=$4 -timeout=10 -detect_leaks=1 \
      -dict="$3" -print_final_stats=1 \
      -artifact_prefix="$FUZZ_BUILD/artifacts/" "$corpus" >"$log" 2>&1 ||
      grep -qE '^(==[0-9]+==ERROR|SUMMARY: )|runtime error:' "$log"; then
      tail -n 80 "$log"
      echo "$name failed; the input is kept in $FUZZ_BUILD/artifacts/, the log in $log" >&2
      exit 1
    fi
    grep -E '^#[0-9]+[[:space:]]+(DONE|pulse)|^Done |^stat::' "$log" | tail -n 8
  }
  # The record's reader is small and fast: a tenth of the time finds what it can.
  begin "fuzzing" "fuzz_reader, fuzz_uddf and fuzz_record, $FUZZ_SECONDS s in all"
  fuzz fuzz_reader "$ABISSOL_ROOT/fuzz/corpus" "$ABISSOL_ROOT/fuzz/logbook.dict" $((FUZZ_SECONDS * 9 / 20))
  fuzz fuzz_uddf "$ABISSOL_ROOT/fuzz/corpus-uddf" "$ABISSOL_ROOT/fuzz/uddf.dict" $((FUZZ_SECONDS * 9 / 20))
  fuzz fuzz_record "$ABISSOL_ROOT/fuzz/corpus-record" "$ABISSOL_ROOT/fuzz/record.dict" $((FUZZ_SECONDS / 10))
  done_stage

  begin "sanitizer build" "preset asan, $ABISSOL_ROOT/build-asan"
  abissol_configure "$ABISSOL_ROOT/build-asan" --preset asan
  cmake --build --preset asan
  done_stage

  begin "sanitizer tests"
  ctest --preset asan
  done_stage
fi

# ---- the main test run: last ------------------------------------------------
echo
echo "== stage times"
printf '%s\n' "${TIMES[@]}"
echo
echo "== tests ($BUILD)"
FINAL=1
ctest --preset default
