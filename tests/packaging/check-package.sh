#!/usr/bin/env bash
# Checks of the installed program and of its Debian package.
#
#   check-package.sh install  BUILD_DIR SOURCE_DIR PREFIX
#       cmake --install into PREFIX (emptied first), then checks every file
#       of the install tree.
#   check-package.sh validate PREFIX
#       desktop-file-validate and appstreamcli validate --no-net on the
#       installed desktop entry and metainfo.
#   check-package.sh deb      BUILD_DIR SOURCE_DIR OUT_DIR VERSION
#       cpack -G DEB into OUT_DIR, then checks the package's fields and files,
#       that every ELF file in it is hardened and stripped, and runs
#       lintian --pedantic --display-info on it: no error, no warning and no
#       hardening tag.
#
# The checks of programs and manual pages take every file in bin/ and in
# share/man/man1/, so a program added to the install tree is held to the
# same rules (a manual page of its own that renders cleanly, hardening).
#
# ABISSOL_APP_ID (the application id that names the desktop entry, the
# metainfo and the icon) and ABISSOL_LAUNCHER_DIR (the launcher's folder below
# the prefix) come from CMake.
#
# Exits 77 (skipped) when a tool that a check needs is missing.
set -euo pipefail

APP_ID=${ABISSOL_APP_ID:?ABISSOL_APP_ID is not set}
LAUNCHER_DIR=${ABISSOL_LAUNCHER_DIR:-libexec/abissol-book}

SKIP=77
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  local t
  for t in "$@"; do
    if ! command -v "$t" >/dev/null 2>&1; then
      echo "SKIP: $t is not installed"
      exit $SKIP
    fi
  done
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

ICON_SIZES=(16 32 48 64 128 256)

# png_size FILE: prints "W x H" as file(1) reads it from the PNG header.
png_size() {
  file -b "$1" | sed -n 's/^PNG image data, \([0-9]* x [0-9]*\),.*/\1/p'
}

# check_tree ROOT SOURCE_DIR PREFIX: the files that make the installed
# program, below ROOT (an install prefix, or a package's /usr), which is
# PREFIX once installed.
check_tree() {
  local root=$1 src=$2 prefix=$3 size f
  [ -f "$root/bin/abissol-book" ] && [ -x "$root/bin/abissol-book" ] ||
    fail "bin/abissol-book is missing or not executable"
  f=$root/$LAUNCHER_DIR/abissol-book-launcher
  [ -f "$f" ] && [ -x "$f" ] || fail "$LAUNCHER_DIR/abissol-book-launcher is missing or not executable"
  f=$root/share/icons/hicolor/scalable/apps/$APP_ID.svg
  if [ -f "$f" ]; then
    cmp -s "$f" "$src/src/resources/abissol-book.svg" || fail "the scalable icon differs from src/resources/abissol-book.svg"
  else
    fail "share/icons/hicolor/scalable/apps/$APP_ID.svg is missing"
  fi
  for size in "${ICON_SIZES[@]}"; do
    f=$root/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png
    if [ ! -f "$f" ]; then
      fail "share/icons/hicolor/${size}x${size}/apps/$APP_ID.png is missing"
    elif [ "$(png_size "$f")" != "$size x $size" ]; then
      fail "${size}x${size} icon is '$(file -b "$f")'"
    fi
  done
  f=$root/share/abissol-book/napoli.num
  if [ -f "$f" ]; then
    cmp -s "$f" "$src/src/resources/napoli.num" || fail "the installed sample profile differs from src/resources/napoli.num"
  else
    fail "share/abissol-book/napoli.num is missing"
  fi
  f=$root/share/applications/$APP_ID.desktop
  if [ -f "$f" ]; then
    local key
    for key in 'Name=Abissol Book' 'Name\[it\]=Abissol Book' 'GenericName\[it\]=Registro immersioni' \
      'Comment\[it\]=.' "Icon=$APP_ID" 'Terminal=false' 'Type=Application'; do
      grep -q "^$key" "$f" || fail "the desktop entry has no line '$key'"
    done
    # The menu starts the launcher of this very prefix.
    grep -q -x -F "Exec=$prefix/$LAUNCHER_DIR/abissol-book-launcher" "$f" ||
      fail "the desktop entry does not run $prefix/$LAUNCHER_DIR/abissol-book-launcher: $(grep '^Exec=' "$f")"
  else
    fail "share/applications/$APP_ID.desktop is missing"
  fi
  f=$root/share/metainfo/$APP_ID.metainfo.xml
  if [ -f "$f" ]; then
    grep -q "<id>$APP_ID</id>" "$f" || fail "the metainfo's id is not $APP_ID"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$f" ||
      fail "the metainfo does not launch $APP_ID.desktop"
  else
    fail "share/metainfo/$APP_ID.metainfo.xml is missing"
  fi
  grep -q '<project_license>GPL-3.0-or-later</project_license>' "$f" 2>/dev/null ||
    fail "the metainfo's project_license is not GPL-3.0-or-later"
  check_docs "$root" "$src"
  check_manuals "$root"
}

# check_docs ROOT SOURCE_DIR: the licence and the changelog where Debian keeps them.
check_docs() {
  local root=$1 src=$2 doc=$1/share/doc/abissol-book
  if [ -f "$doc/copyright" ]; then
    head -n 1 "$doc/copyright" | grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "copyright is not machine-readable (DEP-5)"
    grep -q '^License: GPL-3+$' "$doc/copyright" || fail "copyright names no GPL-3+ licence"
    grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' "$doc/copyright" || fail "copyright has no SPDX tag"
    grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "copyright does not point at the GPL's text"
  else
    fail "share/doc/abissol-book/copyright is missing"
  fi
  if [ -f "$doc/changelog.Debian.gz" ]; then
    gzip -t "$doc/changelog.Debian.gz" 2>/dev/null || fail "changelog.Debian.gz is not gzip data"
    gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -q '^abissol-book (' ||
      fail "changelog.Debian.gz does not begin with an abissol-book entry"
  else
    fail "share/doc/abissol-book/changelog.Debian.gz is missing"
  fi
  cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 2>/dev/null || [ ! -f /usr/share/common-licenses/GPL-3 ] ||
    fail "LICENSE is not the GPL version 3 text"
}

# check_manuals ROOT: every program in bin/ has its manual page in man1,
# gzip-compressed, and every page renders without a warning.
check_manuals() {
  local root=$1 prog page out
  for prog in "$root"/bin/*; do
    [ -e "$prog" ] || continue
    page=$root/share/man/man1/$(basename "$prog").1.gz
    [ -f "$page" ] || fail "bin/$(basename "$prog") has no manual page share/man/man1/$(basename "$prog").1.gz"
  done
  for page in "$root"/share/man/man1/*; do
    [ -e "$page" ] || continue
    case "$page" in
    *.1.gz) ;;
    *) fail "manual page $(basename "$page") is not a gzip-compressed section 1 page"; continue ;;
    esac
    gzip -t "$page" 2>/dev/null || { fail "$(basename "$page") is not gzip data"; continue; }
    if command -v man >/dev/null 2>&1; then
      # As lintian reads it: UTF-8 output, every warning on stderr.
      out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
        fail "man cannot render $(basename "$page"): $out"
      [ -z "$out" ] || fail "man --warnings on $(basename "$page"): $out"
    fi
  done
}

# check_elf FILE: built hardened (full RELRO, immediate binding, PIE) and stripped.
check_elf() {
  local f=$1 name=${1#"$tree"/}
  readelf -lW "$f" | grep -q 'GNU_RELRO' || fail "$name: no RELRO"
  readelf -dW "$f" | grep -q -E '\(FLAGS\).*BIND_NOW|\(BIND_NOW\)|FLAGS_1.*NOW' || fail "$name: no BIND_NOW"
  readelf -hW "$f" | grep -q 'DYN (' || fail "$name: not position-independent"
  if file -b "$f" | grep -q 'not stripped'; then fail "$name is not stripped"; fi
  if readelf -SW "$f" | grep -q -E ' \.(comment|symtab) '; then fail "$name keeps .comment or .symtab"; fi
}

mode=${1:-}
case "$mode" in
install)
  build=$2 src=$3 prefix=$4
  need cmake file cmp gzip
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix"
  check_tree "$prefix" "$src" "$prefix"
  # Nothing beyond the programs, the launcher and their data files.
  id_re=${APP_ID//./\\.}
  extra=$(cd "$prefix" && find . -type f | sort | grep -v -E "^\./(bin/[a-z0-9-]+|$LAUNCHER_DIR/abissol-book-launcher|share/(icons/hicolor/[^/]+/apps/$id_re\.(png|svg)|applications/$id_re\.desktop|metainfo/$id_re\.metainfo\.xml|abissol-book/napoli\.num|man/man1/[a-z0-9-]+\.1\.gz|doc/abissol-book/(copyright|changelog\.Debian\.gz)|lintian/overrides/abissol-book))\$" || true)
  [ -z "$extra" ] || fail "unexpected files installed: $extra"
  finish
  ;;

validate)
  prefix=$2
  need desktop-file-validate appstreamcli
  out=$(desktop-file-validate "$prefix/share/applications/$APP_ID.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate says: $out"
  # No error and no warning; infos and pedantic notes are shown.
  out=$(appstreamcli validate --no-net --no-color "$prefix/share/metainfo/$APP_ID.metainfo.xml" 2>&1) || true
  echo "$out"
  if echo "$out" | grep -E '^E:'; then fail "appstreamcli found errors"; fi
  unexpected=$(echo "$out" | grep -E '^W:' || true)
  [ -z "$unexpected" ] || fail "appstreamcli warns: $unexpected"
  echo "$out" | grep -q -E '^(W|I|P):|Validation was successful' ||
    fail "appstreamcli gave no verdict"
  finish
  ;;

deb)
  build=$2 src=$3 out=$4 version=$5
  need cpack dpkg-deb dpkg-shlibdeps file cmp readelf lintian gzip
  rm -rf "$out"
  mkdir -p "$out"
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log"
    fail "cpack -G DEB failed"
    finish
  }
  debs=("$out"/abissol-book_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single abissol-book_*.deb: ${debs[*]}"; finish; }
  deb=${debs[0]}
  dpkg-deb -I "$deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = abissol-book ] || fail "Package is '$(field Package)'"
  [[ "$(field Version)" == "$version" || "$(field Version)" == "$version"-* ]] || fail "Version '$(field Version)' is not the project's '$version'"
  [ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ "$(field Recommends)" = fonts-liberation ] || fail "Recommends is '$(field Recommends)'"
  depends=$(field Depends)
  echo "Depends: $depends"
  # Only Debian's Qt 6 runtime libraries, the C and C++ runtimes, and fontconfig
  # (which Qt's own Gui library depends on; the program begins its set-up early).
  IFS=',' read -r -a deps <<<"$depends"
  [ ${#deps[@]} -gt 0 ] || fail "no Depends"
  for d in "${deps[@]}"; do
    name=$(echo "$d" | sed 's/^ *//; s/[ (].*//')
    [[ "$name" =~ ^(libqt6[a-z0-9]+6|qt6-[a-z0-9-]+|libc6|libgcc-s1|libstdc\+\+6|libfontconfig1)$ ]] ||
      fail "unexpected dependency '$name'"
  done
  for lib in libqt6core6 libqt6gui6 libqt6widgets6 libc6; do
    [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib"
  done
  # The package's files are the install tree, under /usr.
  tree=$out/tree
  dpkg-deb -x "$deb" "$tree"
  check_tree "$tree/usr" "$src" /usr
  extra=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$extra" ] || fail "files outside /usr: $extra"
  # Nothing beyond what the install tree holds.
  id_re=${APP_ID//./\\.}
  extra=$(cd "$tree/usr" && find . -type f | sort | grep -v -E "^\./(bin/[a-z0-9-]+|$LAUNCHER_DIR/abissol-book-launcher|share/(icons/hicolor/[^/]+/apps/$id_re\.(png|svg)|applications/$id_re\.desktop|metainfo/$id_re\.metainfo\.xml|abissol-book/napoli\.num|man/man1/[a-z0-9-]+\.1\.gz|doc/abissol-book/(copyright|changelog\.Debian\.gz)|lintian/overrides/abissol-book))\$" || true)
  [ -z "$extra" ] || fail "unexpected files in the package: $extra"
  # Every ELF file, whichever program it is.
  elves=0
  while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
      check_elf "$f"
      elves=$((elves + 1))
    fi
  done < <(find "$tree" -type f -print0)
  [ "$elves" -gt 0 ] || fail "no program in the package"
  # lintian, as a Debian maintainer runs it. Overrides shipped in the
  # package are honoured (and listed); they say why.
  echo "lintian --pedantic --display-info --show-overrides $(basename "$deb"):"
  lint=$(lintian --pedantic --display-info --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  echo "$lint"
  bad=$(echo "$lint" | grep -E '^(E|W):|^[A-Z]: [^ ]+: hardening-' || true)
  [ -z "$bad" ] || fail "lintian: $bad"
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(field Installed-Size) KiB"
  finish
  ;;

*)
  echo "usage: $0 install BUILD_DIR SOURCE_DIR PREFIX | validate PREFIX | deb BUILD_DIR SOURCE_DIR OUT_DIR VERSION" >&2
  exit 2
  ;;
esac
