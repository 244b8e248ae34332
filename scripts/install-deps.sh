#!/usr/bin/env bash
# Installs the Debian 12 packages that Abissol Book needs. Idempotent: when
# everything is present it only checks.
#
#   bash scripts/install-deps.sh run    build the program and its Debian package, and run it
#   bash scripts/install-deps.sh test   all of that and the test tools (the default)
#
# It installs what is missing as root, or through sudo; without sudo it says
# the one apt-get line to run as root and ends with status 1.
#
# What building and running need comes from debian/control, so the package
# and this script cannot disagree: the source's Build-Depends (with
# build-essential, which every Debian build takes for granted), those that
# only the tests need (marked <!nocheck>) included, since the default preset
# builds the tests, and the package's Recommends. The tools that the tests
# run are listed below, one package per line.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
WHAT=${1:-test}

# Tools the tests run, grouped by what uses them.
TEST_PACKAGES=(
  # the sources' layout checked against .clang-format
  clang-format
  # fuzzing and sanitizers
  clang-14
  libclang-rt-14-dev
  # the program on a display of its own, under a window manager, looked at
  xvfb
  xauth
  x11-utils
  openbox
  imagemagick
  fontconfig
  # the test print server and the printed sheet read back
  cups
  cups-client
  cups-bsd
  cups-filters
  printer-driver-cups-pdf
  poppler-utils
  # the program on the accessibility bus, as a screen reader reads it (tst_atspi)
  at-spi2-core
  python3-pyatspi
  dbus
  # the order of system calls in a save (the folder synced after the rename)
  strace
  # the UDDF export checked against the UDDF schema
  libxml2-utils
  # the install tree and the Debian package
  desktop-file-utils
  appstream
  shared-mime-info
  libglib2.0-bin
  file
  lintian
  man-db
  binutils
)

# control_field STANZA FIELD: the packages named in FIELD of debian/control's
# STANZA (1: the source, 2: the first binary package), one a line, without
# versions, architectures or build profiles; of alternatives the first.
control_field() {
  awk -v stanza="$1" -v field="$2" '
    /^$/ { n++; next }
    n + 1 != stanza { next }
    /^[^ \t]/ { in_field = (tolower($0) ~ "^" tolower(field) ":") ; sub(/^[^:]*:/, "") }
    in_field { print }
  ' "$ROOT/debian/control" |
    tr ',' '\n' | sed -e 's/|.*//' -e 's/([^)]*)//g' -e 's/\[[^]]*\]//g' -e 's/<[^>]*>//g' -e 's/[[:space:]]//g' |
    grep -v -e '^$' -e '^\${'
}

# A virtual package names the package that provides it.
real_name() {
  case "$1" in
  debhelper-compat) echo debhelper ;;
  *) echo "$1" ;;
  esac
}

PACKAGES=(build-essential)
while IFS= read -r p; do PACKAGES+=("$(real_name "$p")"); done < <(control_field 1 Build-Depends)
while IFS= read -r p; do PACKAGES+=("$p"); done < <(control_field 2 Recommends)
case "$WHAT" in
run) ;;
test) PACKAGES+=("${TEST_PACKAGES[@]}") ;;
*)
  echo "usage: $0 [run|test]" >&2
  exit 2
  ;;
esac
# Each package once (a test tool may be a build dependency too).
declare -A listed=()
unique=()
for p in "${PACKAGES[@]}"; do
  [ -n "${listed[$p]:-}" ] || unique+=("$p")
  listed[$p]=1
done
PACKAGES=("${unique[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages for '$WHAT' present"
  exit 0
fi

# As root the packages are installed at once, through sudo otherwise; where
# there is no sudo (a Debian installed with a root password), the one line to
# run as root is said, and the script stops.
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "install-deps: ${#missing[@]} packages are missing, and there is no sudo to install them;"
      echo "install-deps: run this line as root (su -), then this script again:"
      echo "apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  SUDO=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
