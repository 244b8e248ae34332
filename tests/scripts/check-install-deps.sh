#!/usr/bin/env bash
# scripts/install-deps.sh on a machine where packages are missing, with
# stand-ins for the package tools (dpkg-query finds nothing installed,
# apt-get and sudo record how they were called) and for id:
#   - as root: apt-get itself, update then install;
#   - as a user with sudo: apt-get through sudo;
#   - as a user without sudo (a Debian installed with a root password): the
#     one apt-get line to run as root, on standard error, and status 1,
#     apt-get never called.
#
#   check-install-deps.sh SOURCE_DIR
set -euo pipefail

src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The tools the script runs besides the stand-ins, and nothing else: no sudo
# of the machine's.
tools=$work/tools
mkdir "$tools"
for t in bash awk tr sed grep dirname cat; do
  ln -s "$(command -v "$t")" "$tools/$t"
done
stand_in() { # NAME BODY
  printf '#!/bin/sh\n%s\n' "$2" >"$3/$1"
  chmod +x "$3/$1"
}

# run AS_ROOT WITH_SUDO: runs the script; its status in $status, its output in
# $work/out and $work/err, the stand-ins' calls in $work/calls.
run() {
  local bin=$work/bin-$1-$2
  rm -rf "$bin" "$work/calls"
  mkdir "$bin"
  stand_in dpkg-query 'exit 1' "$bin"
  stand_in id "[ \"\$1\" = -u ] && echo $([ "$1" = root ] && echo 0 || echo 1000)" "$bin"
  stand_in apt-get "echo \"apt-get \$*\" >>'$work/calls'" "$bin"
  [ "$2" = sudo ] && stand_in sudo "echo \"sudo \$*\" >>'$work/calls'" "$bin"
  status=0
  env -i PATH="$bin:$tools" HOME="$work" bash "$src/scripts/install-deps.sh" test >"$work/out" 2>"$work/err" || status=$?
  touch "$work/calls"
}

run root no
[ "$status" -eq 0 ] || fail "as root: status $status: $(cat "$work/err")"
grep -q '^apt-get update' "$work/calls" && grep -q '^apt-get install -y -qq --no-install-recommends .*cmake' "$work/calls" ||
  fail "as root: apt-get was not called to install: $(cat "$work/calls")"

run user sudo
[ "$status" -eq 0 ] || fail "with sudo: status $status: $(cat "$work/err")"
grep -q '^sudo apt-get update' "$work/calls" && grep -q '^sudo apt-get install -y -qq --no-install-recommends .*cmake' "$work/calls" ||
  fail "with sudo: apt-get was not called through sudo: $(cat "$work/calls")"

run user no
[ "$status" -eq 1 ] || fail "without sudo: status $status, not 1"
[ ! -s "$work/calls" ] || fail "without sudo: called $(cat "$work/calls")"
lines=$(grep -c '^apt-get install ' "$work/err" || true)
[ "$lines" -eq 1 ] || fail "without sudo: $lines apt-get lines, not one: $(cat "$work/err")"
grep -q '^apt-get install --no-install-recommends build-essential .*cmake.* xvfb' "$work/err" ||
  fail "without sudo: the line does not name the packages: $(cat "$work/err")"
grep -q 'command not found' "$work/err" && fail "without sudo: $(cat "$work/err")"
echo "without sudo, standard error says:"
cat "$work/err"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
