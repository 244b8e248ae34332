#!/usr/bin/env bash
# Builds Abissol Book and starts it in the logbook folder, through the same
# launcher that the installed program's desktop entry runs
# (packaging/abissol-book-launcher.in).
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

# What building and running need (the test tools are test.sh's).
bash scripts/install-deps.sh run

# Everything `cmake --install` puts in place, not the tests: the install and
# package routes of the README work from here too.
abissol_configure "$BUILD" "${ABISSOL_CMAKE_ARGS[@]}"
cmake --build "$BUILD" --target installable

if ! PROGRAM=$(abissol_program "$BUILD"); then
  echo "run: abissol-book was not found under $BUILD" >&2
  exit 1
fi
PROGRAM=$(realpath "$PROGRAM")
LAUNCHER=$BUILD/packaging/abissol-book-launcher
if [ ! -f "$LAUNCHER" ]; then
  echo "run: the launcher $LAUNCHER was not configured" >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: warning: no DISPLAY or WAYLAND_DISPLAY; start it from a desktop session (or under xvfb-run)" >&2
fi

echo "run: starting $PROGRAM in ${ABISSOL_LOGBOOK:-$HOME/AbissolBook}"
# The build tree is not an install tree: the launcher is told where the
# program and the sample are.
ABISSOL_PROGRAM=$PROGRAM ABISSOL_SAMPLE=$ABISSOL_ROOT/src/resources/napoli.num \
  exec sh "$LAUNCHER" "$@"
