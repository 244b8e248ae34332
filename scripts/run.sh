#!/usr/bin/env bash
# Builds Abissol Book and starts it in the logbook folder.
#
#   bash scripts/run.sh
#
# The logbook folder is $ABISSOL_LOGBOOK, or ~/AbissolBook when that is unset;
# the program reads and writes its files there (dives, diver data, the print
# hand-off). It is created when missing and receives the sample profile
# napoli.num when it has none; files already there are never overwritten.
# ABISSOL_BUILD_DIR moves the build folder (default: build/ in the source tree).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ABISSOL_ROOT"
BUILD=${ABISSOL_BUILD_DIR:-$ABISSOL_ROOT/build}

bash scripts/install-deps.sh

abissol_configure "$BUILD" "${ABISSOL_CMAKE_ARGS[@]}"
cmake --build "$BUILD" --target abissol-book

if ! PROGRAM=$(abissol_program "$BUILD"); then
  echo "run: abissol-book was not found under $BUILD" >&2
  exit 1
fi
PROGRAM=$(realpath "$PROGRAM")

LOGBOOK=${ABISSOL_LOGBOOK:-$HOME/AbissolBook}
mkdir -p "$LOGBOOK"
SAMPLE=$ABISSOL_ROOT/src/resources/napoli.num
if [ ! -e "$LOGBOOK/napoli.num" ]; then
  if [ -f "$SAMPLE" ]; then
    cp -n "$SAMPLE" "$LOGBOOK/napoli.num"
    echo "run: copied the sample profile to $LOGBOOK/napoli.num"
  else
    echo "run: warning: $SAMPLE is missing; the main window's chart will stay empty" >&2
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: warning: no DISPLAY or WAYLAND_DISPLAY; start it from a desktop session (or under xvfb-run)" >&2
fi

echo "run: starting $PROGRAM in $LOGBOOK"
cd "$LOGBOOK"
exec "$PROGRAM" "$@"
