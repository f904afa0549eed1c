#!/usr/bin/env bash
# Runs the functions of tools/common.sh that tools/run and tools/test call before the build: the
# install directory read from the user's settings, and the installation of missing packages, here
# with stand-ins for dpkg-query, apt-get, id and sudo (no package is installed) and a lock file of
# the test's own for the package manager's lock.
# Usage: common_test.sh <path of tools/common.sh>
set -uo pipefail

common=$(cd "$(dirname "${1:?usage: common_test.sh <common.sh>}")" && pwd)/$(basename "$1")
work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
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
install_dir "any case, white space, CR LF" '  INSTALL directory=\t/my games  \r\n' '/my games'
install_dir "two spaces inside the key, a key the program does not know" \
  'Install  Directory = /games\n' -
install_dir "the last line, as the program takes it" \
  'Install Directory = /old\nWindowed = 1\nINSTALL DIRECTORY = /new\n' /new
install_dir "a NUL on another line" 'Drive E = cdrom /m\0x\nInstall Directory = /games\n' /games
install_dir "a NUL in the line itself" 'Install Directory = /games\0/rest\n' /games/rest
install_dir "after a byte-order mark" '\xef\xbb\xbfInstall Directory = /games\n' /games
install_dir "an empty value" 'Install Directory =\n' ''
install_dir "no install line" 'Windowed = 1\n# Install Directory = /games\n' -
install_dir "no settings file" - -
mkdir -p "$work/conf"
got=$(tamvik_settings_install_dir "$work/conf" 2>&1) && fail "a directory: got '$got'"

# ---- installing what is missing ----
# Stand-ins on PATH: dpkg-query knows the packages listed in $work/installed; apt-get writes its
# arguments (a lock timeout of 1101 to 1200 seconds as "minutes"), DEBIAN_FRONTEND and whether the
# lock was held to $work/apt.log, then runs the line of $work/apt.script for its call (1st, 2nd,
# ...) if there is one; id says a user's number; sudo clears the environment as sudo does.
bin="$work/bin"
mkdir -p "$bin"
cat > "$bin/dpkg-query" <<EOF
#!/usr/bin/env bash
grep -qx -e "\${@: -1}" "$work/installed" && printf 'install ok installed'
exit 0
EOF
cat > "$bin/apt-get" <<EOF
#!/usr/bin/env bash
source "$common"
TAMVIK_PACKAGE_LOCKS=("$work/lock")
n=\$(( \$(wc -l < "$work/apt.log") + 1 ))
held=free
tamvik_locked "$work/lock" && held=held
args="\$*"
if [[ \$args =~ Timeout=([0-9]+) ]] && ((BASH_REMATCH[1] > 1100 && BASH_REMATCH[1] <= 1200)); then
  args=\${args/Timeout=\${BASH_REMATCH[1]}/Timeout=minutes}
fi
echo "\$args | DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} | \$held" >> "$work/apt.log"
line=\$(sed -n "\${n}p" "$work/apt.script")
eval "\$line"
EOF
cat > "$bin/id" <<'EOF'
#!/usr/bin/env bash
echo 1000
EOF
cat > "$bin/sudo" <<'EOF'
#!/usr/bin/env bash
exec env -i PATH="$PATH" "$@"
EOF
chmod +x "$bin"/*
PATH="$bin:$PATH"
TAMVIK_PACKAGE_LOCKS=("$work/lock")
touch "$work/lock"
# A process that holds the lock until a file exists (or 30 s have passed, so that none is left
# behind by a test that was killed): flock <lock> bash -c "$holder" _ <file>
holder='for ((i = 0; i < 600; i++)); do [ -e "$1" ] && break; sleep 0.05; done'
# hold <file>: holds the lock from now until the file exists.
hold() {
  flock "$work/lock" bash -c "$holder" _ "$1" &
  holders+=($!)
  until tamvik_locked "$work/lock"; do command sleep 0.05; done
}
# The wait's polls: quick, and the first one lets a lock held by "hold $work/release" go, so that
# the lock is free only once the tool waits for it.
sleep() {
  touch "$work/release"
  command sleep 0.1
}

# install <case> <apt-get script> <expected status> <expected apt.log> [<a line of output it must
# show>]. Packages a and b are wanted, a is installed.
install() {
  local name=$1 script=$2 want_rc=$3 want_log=$4 want_said=${5:-} rc waits
  printf '%b' "$script" > "$work/apt.script"
  : > "$work/apt.log"
  echo a > "$work/installed"
  (tamvik_install_missing a b) > "$work/out" 2>&1
  rc=$?
  [ $rc -eq "$want_rc" ] || fail "$name: expected status $want_rc, got $rc; said: $(cat "$work/out")"
  [ "$(cat "$work/apt.log")" = "$want_log" ] ||
    fail "$name: expected apt-get calls:"$'\n'"$want_log"$'\n'"got:"$'\n'"$(cat "$work/apt.log")"
  waits=$(grep -c "^Waiting for the package manager's lock" "$work/out")
  if [ -n "$want_said" ]; then
    grep -qF -e "$want_said" "$work/out" || fail "$name: did not say '$want_said': $(cat "$work/out")"
  else
    [ "$waits" -eq 0 ] || fail "$name: said it waits without a lock held: $(cat "$work/out")"
  fi
  [ "$waits" -le 1 ] || fail "$name: said it waits $waits times"
  # Every lock of the case let go before the next.
  touch "$work/release" "$work/release-end"
  wait
  while tamvik_locked "$work/lock"; do command sleep 0.05; done
  rm -f "$work/release" "$work/release-end"
}

limit="-o DPkg::Lock::Timeout=minutes"
update="$limit update -qq | DEBIAN_FRONTEND=noninteractive"
add="$limit install -y -qq b | DEBIAN_FRONTEND=noninteractive"
waiting="Waiting for the package manager's lock (another apt-get or dpkg runs; at most 20 minutes)"

echo a > "$work/installed"
: > "$work/apt.log"
(tamvik_install_missing a) > /dev/null 2>&1 || fail "nothing missing: failed"
[ ! -s "$work/apt.log" ] || fail "nothing missing: apt-get ran: $(cat "$work/apt.log")"

install "no lock held" "" 0 "$update | free"$'\n'"$add | free"

hold "$work/release"
install "a lock held at the start" "" 0 "$update | free"$'\n'"$add | free" "$waiting"

# Another apt-get takes the lists' lock as this one starts: apt-get update fails at once; it runs
# again once the lock is free.
install "update fails on a lock taken as it starts" \
  "flock $work/lock bash -c '$holder' _ $work/release & \
until tamvik_locked $work/lock; do sleep 0.05; done; exit 100\n" \
  0 "$update | free"$'\n'"$update | free"$'\n'"$add | free" "$waiting"

install "a failure without a lock is not run again" "exit 100\n" 100 "$update | free"

TAMVIK_PACKAGE_LOCK_WAIT=1
hold "$work/release-end"
install "a lock held past the wait" "" 100 "" "The package manager's lock is still held after"

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
