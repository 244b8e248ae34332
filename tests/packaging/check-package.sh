#!/usr/bin/env bash
# Checks of the installed program and of its Debian package.
#
#   check-package.sh install  BUILD_DIR SOURCE_DIR PREFIX
#       cmake --install into PREFIX (emptied first), then checks every file
#       of the install tree.
#   check-package.sh validate PREFIX
#       desktop-file-validate and appstreamcli validate --no-net on the
#       installed desktop entry and metainfo.
#   check-package.sh deb      SOURCE_DIR OUT_DIR VERSION [JOBS]
#       copies the source tree as a clean checkout into OUT_DIR/src and
#       builds the package there as Debian does, dpkg-buildpackage -us -uc -b
#       (parallel=JOBS, 3 when not given), its tests run; then checks that they
#       ran and passed, the package's fields
#       and files, that every ELF file in it is hardened, stripped and has its
#       debugging information in the -dbgsym package, that the build gave each
#       hardening flag once, and runs lintian --pedantic on the .changes: not
#       a tag.
#
# The checks of programs and manual pages take every file in bin/ and in
# share/man/man1/, so a program added to the install tree is held to the
# same rules (a manual page of its own that renders cleanly, hardening).
#
# ABISSOL_APP_ID (the application id that names the desktop entry, the file
# type, the metainfo and the icon), ABISSOL_UDDF_MIME_TYPE (the file type of
# UDDF) and ABISSOL_LAUNCHER_DIR (the launcher's folder below the prefix)
# come from CMake.
#
# Exits 77 (skipped) when a tool that a check needs is missing.
set -euo pipefail

APP_ID=${ABISSOL_APP_ID:?ABISSOL_APP_ID is not set}
UDDF_TYPE=${ABISSOL_UDDF_MIME_TYPE:?ABISSOL_UDDF_MIME_TYPE is not set}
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

# check_tree ROOT SOURCE_DIR PREFIX [gz]: the files that make the installed
# program, below ROOT (an install prefix, or a package's /usr), which is
# PREFIX once installed; "gz": the manual pages are compressed, as in the
# package.
check_tree() {
  local root=$1 src=$2 prefix=$3 manext=${4:+.gz} size f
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
    # English, with the Italian beside it.
    for key in 'Name=Abissol Book' 'Name\[it\]=Abissol Book' 'GenericName=Dive Logbook' \
      'GenericName\[it\]=Registro immersioni' 'Comment=Logbook of recreational scuba dives' \
      'Comment\[it\]=Registro delle immersioni subacquee' "Icon=$APP_ID" 'Terminal=false' 'Type=Application' \
      "MimeType=$UDDF_TYPE;"; do
      grep -q -x "$key" "$f" || fail "the desktop entry has no line '$key'"
    done
    # The menu starts the launcher of this very prefix, with the files opened.
    grep -q -x -F "Exec=$prefix/$LAUNCHER_DIR/abissol-book-launcher %F" "$f" ||
      fail "the desktop entry does not run $prefix/$LAUNCHER_DIR/abissol-book-launcher %F: $(grep '^Exec=' "$f")"
  else
    fail "share/applications/$APP_ID.desktop is missing"
  fi
  f=$root/share/mime/packages/$APP_ID.xml
  if [ -f "$f" ]; then
    grep -q "<mime-type type=\"$UDDF_TYPE\">" "$f" || fail "the file type is not $UDDF_TYPE"
  else
    fail "share/mime/packages/$APP_ID.xml is missing"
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
  check_manuals "$root" "$manext"
}

# The files of an install tree, as paths below its prefix (an extended
# regular expression); the package adds its documents.
id_re=${APP_ID//./\\.}
INSTALLED_RE="bin/[a-z0-9-]+|$LAUNCHER_DIR/abissol-book-launcher|share/(icons/hicolor/[^/]+/apps/$id_re\.(png|svg)|applications/$id_re\.desktop|mime/packages/$id_re\.xml|metainfo/$id_re\.metainfo\.xml|abissol-book/napoli\.num)"

# check_docs ROOT SOURCE_DIR: the package's copyright and changelog, where
# Debian keeps them, from debian/.
check_docs() {
  local root=$1 src=$2 doc=$1/share/doc/abissol-book
  if [ -f "$doc/copyright" ]; then
    cmp -s "$doc/copyright" "$src/debian/copyright" || fail "the package's copyright is not debian/copyright"
    head -n 1 "$doc/copyright" | grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "copyright is not machine-readable (DEP-5)"
    grep -q '^License: GPL-3+$' "$doc/copyright" || fail "copyright names no GPL-3+ licence"
    grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' "$doc/copyright" || fail "copyright has no SPDX tag"
    grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "copyright does not point at the GPL's text"
  else
    fail "share/doc/abissol-book/copyright is missing"
  fi
  if [ -f "$doc/changelog.gz" ]; then
    gzip -dc "$doc/changelog.gz" 2>/dev/null | cmp -s - "$src/debian/changelog" ||
      fail "changelog.gz is not debian/changelog, compressed"
  else
    fail "share/doc/abissol-book/changelog.gz is missing"
  fi
  cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 2>/dev/null || [ ! -f /usr/share/common-licenses/GPL-3 ] ||
    fail "LICENSE is not the GPL version 3 text"
}

# check_manuals ROOT EXT: every program in bin/ has its manual page in man1
# (NAME.1EXT: EXT is .gz when compressed), and every page renders without a
# warning.
check_manuals() {
  local root=$1 ext=$2 prog page out
  for prog in "$root"/bin/*; do
    [ -e "$prog" ] || continue
    page=$root/share/man/man1/$(basename "$prog").1$ext
    [ -f "$page" ] || fail "bin/$(basename "$prog") has no manual page share/man/man1/$(basename "$prog").1$ext"
  done
  for page in "$root"/share/man/man1/*; do
    [ -e "$page" ] || continue
    case "$page" in
    *.1"$ext") ;;
    *) fail "manual page $(basename "$page") is not a section 1 page named *.1$ext"; continue ;;
    esac
    if [ -n "$ext" ]; then
      gzip -t "$page" 2>/dev/null || { fail "$(basename "$page") is not gzip data"; continue; }
    fi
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

# check_flags_once BUILD_DIR: every compile command (compile_commands.json)
# and every link of BUILD_DIR gives each hardening flag of dpkg-buildflags
# exactly once: not missing, and not once from debhelper and again from the
# project's own build.
check_flags_once() {
  local dir=$1 flag n links bad failed=$failures
  [ -f "$dir/compile_commands.json" ] && [ -f "$dir/build.ninja" ] || { fail "no build folder $dir"; return; }
  n=$(grep -c '"command":' "$dir/compile_commands.json" || true)
  links=$(grep -c '^  LINK_FLAGS = ' "$dir/build.ninja" || true)
  [ "$n" -gt 0 ] && [ "$links" -gt 0 ] || { fail "no compile command or no link in $dir"; return; }
  for flag in -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2; do
    bad=$(grep '"command":' "$dir/compile_commands.json" | awk -v f="$flag" \
      '{ c = 0; for (i = 1; i <= NF; i++) if ($i == f) c++; if (c != 1) print c " times: " $NF }')
    [ -z "$bad" ] ||
      fail "compiler flag $flag not once in $(echo "$bad" | wc -l) of $n commands, such as $(echo "$bad" | head -n 1)"
  done
  for flag in -Wl,-z,relro -Wl,-z,now; do
    bad=$(grep '^  LINK_FLAGS = ' "$dir/build.ninja" | awk -v f="$flag" \
      '{ c = 0; for (i = 1; i <= NF; i++) if ($i == f) c++; if (c != 1) print c " times: " $0 }')
    [ -z "$bad" ] ||
      fail "linker flag $flag not once in $(echo "$bad" | wc -l) of $links links, such as $(echo "$bad" | head -n 1)"
  done
  [ "$failures" -ne "$failed" ] || echo "hardening flags: each once in all $n compile commands and $links links"
}

# copy_source SOURCE_DIR TO: the source tree as a clean checkout has it: in a
# git work tree its files that git tracks or would add (so uncommitted work
# is built too), otherwise every file but the build folders.
copy_source() {
  local from=$1 to=$2
  if git -C "$from" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
    [ "$(git -C "$from" rev-parse --show-toplevel)" -ef "$from" ]; then
    git -C "$from" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$from/$f" ] && printf '%s\0' "$f"; done |
      tar -C "$from" --null -T - -cf - | tar -C "$to" -xf -
  else
    tar -C "$from" --exclude='./build*' --exclude='./_*' --exclude='./obj-*' --exclude=./.git -cf - . |
      tar -C "$to" -xf -
  fi
}

mode=${1:-}
case "$mode" in
install)
  build=$2 src=$3 prefix=$4
  need cmake file cmp gzip
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix"
  check_tree "$prefix" "$src" "$prefix"
  # Nothing beyond the programs, the launcher, their data files and manual pages.
  extra=$(cd "$prefix" && find . -type f | sort | grep -v -E "^\./($INSTALLED_RE|share/man/man1/[a-z0-9-]+\.1)\$" || true)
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
  src=$2 out=$3 version=$4 jobs=${5:-3}
  need dpkg-buildpackage dpkg-parsechangelog dh dpkg-deb file cmp readelf lintian gzip tar
  # The package's version is the project's (CMakeLists.txt), so the two cannot drift.
  changelog_version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
  [ "$changelog_version" = "$version" ] ||
    fail "debian/changelog is at version $changelog_version, the project at $version"
  rm -rf "$out"
  mkdir -p "$out/src"
  copy_source "$src" "$out/src"
  # As a Debian developer builds it from a clean checkout; the build's
  # parallelism is the test's own, whatever the caller's make or debhelper
  # options are.
  started=$SECONDS
  if ! (cd "$out/src" && env -u MAKEFLAGS -u MFLAGS -u DH_VERBOSE DEB_BUILD_OPTIONS="parallel=$jobs" \
    dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
    tail -n 80 "$out/build.log"
    fail "dpkg-buildpackage -us -uc -b failed (the whole log: $out/build.log)"
    finish
  fi
  echo "dpkg-buildpackage -us -uc -b with parallel=$jobs: $((SECONDS - started)) s"
  # The build ran the tests that need nothing beyond the build dependencies
  # (dh_auto_test, debian/rules), and they passed.
  ran=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$out/build.log" | tail -n 1)
  echo "the package's tests: ${ran:-none ran}"
  [[ "$ran" =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]] || fail "the package build ran no test"
  arch=$(dpkg --print-architecture)
  changes=$out/abissol-book_${version}_$arch.changes
  deb=$out/abissol-book_${version}_$arch.deb
  dbgsym=$out/abissol-book-dbgsym_${version}_$arch.deb
  [ -f "$changes" ] || { fail "no $(basename "$changes")"; finish; }
  made=$(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* [^ ]* [^ ]* //p' "$changes" | LC_ALL=C sort | tr '\n' ' ')
  echo "made: $made"
  [ "$made" = "$(basename "$dbgsym") abissol-book_${version}_${arch}.buildinfo $(basename "$deb") " ] ||
    fail "the .changes lists '$made', not the package, its -dbgsym package and the build information"
  [ -f "$deb" ] && [ -f "$dbgsym" ] || { fail "the packages are missing"; finish; }

  dpkg-deb -I "$deb"
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = abissol-book ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$version" ] || fail "Version '$(field Version)' is not the project's '$version'"
  [ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
  [ -n "$(field Maintainer)" ] || fail "no Maintainer"
  [ "$(field Recommends)" = "fonts-liberation, qt6-wayland" ] || fail "Recommends is '$(field Recommends)'"
  depends=$(field Depends)
  echo "Depends: $depends"
  # Only Debian's Qt 6 runtime libraries, the C and C++ runtimes, fontconfig
  # (which Qt's own Gui library depends on; the program begins its set-up early),
  # zlib (which Qt's Core library depends on; the change journal's CRC-32),
  # expat (which fontconfig depends on; the UDDF import reads XML through it).
  # libcups2 is not one: the program asks the print system whether a job was
  # taken through the library Qt's print plugin has loaded for it.
  IFS=',' read -r -a deps <<<"$depends"
  [ ${#deps[@]} -gt 0 ] || fail "no Depends"
  for d in "${deps[@]}"; do
    name=$(echo "$d" | sed 's/^ *//; s/[ (].*//')
    [[ "$name" =~ ^(libqt6[a-z0-9]+6|qt6-[a-z0-9-]+|libc6|libgcc-s1|libstdc\+\+6|libfontconfig1|zlib1g|libexpat1)$ ]] ||
      fail "unexpected dependency '$name'"
  done
  for lib in libqt6core6 libqt6gui6 libqt6widgets6 libc6; do
    [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* ]] || fail "Depends lacks $lib"
  done
  # The package's files are the install tree, under /usr, with Debian's
  # documents: the manual pages compressed, the changelog and the copyright.
  tree=$out/tree
  dpkg-deb -x "$deb" "$tree"
  check_tree "$tree/usr" "$src" /usr gz
  check_docs "$tree/usr" "$src"
  extra=$(cd "$tree" && find . -mindepth 1 -maxdepth 1 ! -name usr)
  [ -z "$extra" ] || fail "files outside /usr: $extra"
  extra=$(cd "$tree/usr" && find . -type f | sort |
    grep -v -E "^\./($INSTALLED_RE|share/man/man1/[a-z0-9-]+\.1\.gz|share/doc/abissol-book/(copyright|changelog\.gz))\$" || true)
  [ -z "$extra" ] || fail "unexpected files in the package: $extra"
  # Every ELF file, whichever program it is: hardened, stripped, and its
  # debugging information in the -dbgsym package under its build id.
  dbgtree=$out/dbgsym
  dpkg-deb -x "$dbgsym" "$dbgtree"
  elves=0
  while IFS= read -r -d '' f; do
    if [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
      check_elf "$f"
      id=$(readelf -nW "$f" | sed -n 's/.*Build ID: *\([0-9a-f]*\)$/\1/p')
      if [ -z "$id" ]; then
        fail "${f#"$tree"/} has no build id"
      elif [ ! -f "$dbgtree/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ]; then
        fail "the -dbgsym package has no debugging information for ${f#"$tree"/} (build id $id)"
      fi
      elves=$((elves + 1))
    fi
  done < <(find "$tree" -type f -print0)
  [ "$elves" -gt 0 ] || fail "no program in the package"
  # The hardening flags come from debhelper, once.
  check_flags_once "$out/src"/obj-*
  # lintian, as a Debian maintainer runs it on what is uploaded: not a tag,
  # pedantic and experimental ones included. An override in the package
  # would be listed (O:) and allowed; its file says why.
  echo "lintian --pedantic --display-info --display-experimental --show-overrides $(basename "$changes"):"
  lint=$(lintian --pedantic --display-info --display-experimental --show-overrides "$changes" 2>&1 |
    grep -v '^running with root privileges' || true)
  echo "$lint"
  bad=$(echo "$lint" | grep -E '^[A-Z]: ' | grep -v -E '^O: ' || true)
  [ -z "$bad" ] || fail "lintian: $bad"
  echo "packages: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(field Installed-Size) KiB;" \
    "$(basename "$dbgsym"), $(stat -c %s "$dbgsym") bytes"
  finish
  ;;

*)
  echo "usage: $0 install BUILD_DIR SOURCE_DIR PREFIX | validate PREFIX | deb SOURCE_DIR OUT_DIR VERSION [JOBS]" >&2
  exit 2
  ;;
esac
