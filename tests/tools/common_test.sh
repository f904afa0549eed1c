#!/usr/bin/env bash
# Runs the functions of tools/common.sh that tools/run calls before it starts the game: the install
# directory read from the user's settings.
# Usage: common_test.sh <path of tools/common.sh>
set -uo pipefail

common=$(cd "$(dirname "${1:?usage: common_test.sh <common.sh>}")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# shellcheck source=../../tools/common.sh
source "$common"

# ---- the install directory of the user's settings ----
# install_dir <case> <settings file contents (printf %b), or "-" for no file> <expected value, or
# "-" for none>
install_dir() {
  local name=$1 contents=$2 want=$3 got rc
  rm -rf "$work/conf"
  if [ "$contents" != "-" ]; then
    printf '%b' "$contents" > "$work/conf"
  fi
  got=$(tamvik_settings_install_dir "$work/conf" 2>"$work/err")
  rc=$?
  if [ "$want" = "-" ]; then
    [ $rc -ne 0 ] || fail "$name: expected no install directory, got '$got'"
  elif [ $rc -ne 0 ] || [ "$got" != "$want" ]; then
    fail "$name: expected '$want', got rc=$rc '$got'"
  fi
  [ ! -s "$work/err" ] || fail "$name: said on stderr: $(cat "$work/err")"
}

install_dir "one line" 'Install Directory = /games/tamvik\n' /games/tamvik
install_dir "any case, white space, CR LF" '  install \t directory=\t/my games  \r\n' '/my games'
install_dir "the last line, as the program takes it" \
  'Install Directory = /old\nWindowed = 1\nINSTALL DIRECTORY = /new\n' /new
install_dir "a NUL on another line" 'Drive E = cdrom /m\0x\nInstall Directory = /games\n' /games
install_dir "a NUL in the line itself" 'Install Directory = /games\0/rest\n' /games/rest
install_dir "an empty value" 'Install Directory =\n' ''
install_dir "no install line" 'Windowed = 1\n# Install Directory = /games\n' -
install_dir "no settings file" - -
mkdir -p "$work/conf"
got=$(tamvik_settings_install_dir "$work/conf" 2>&1) && fail "a directory: got '$got'"

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
