#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing
# Abissol Book needs. Idempotent: when everything is present it only checks.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-qpa-plugins libgl-dev libfontconfig-dev
  # fuzzing and sanitizers
  clang-14 libclang-rt-14-dev
  # fonts: "arial" and "MS Sans Serif" resolve to Liberation Sans
  fonts-liberation fontconfig
  # tests and looking at the program
  xvfb xauth x11-utils openbox imagemagick libx11-dev libxtst-dev
  cups cups-client cups-bsd cups-filters printer-driver-cups-pdf poppler-utils
  # the order of system calls in a save (the folder synced after the rename)
  strace
  # the UDDF export checked against the UDDF schema
  libxml2-utils
  # packaging checks
  desktop-file-utils appstream dpkg-dev file lintian man-db binutils gzip
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
