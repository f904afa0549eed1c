# Shared by the tools: the packages the project needs and how to get them on Debian.
# Sourced, not run.

TAMVIK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything the build, the tests, the benchmarks and the program need.
TAMVIK_PACKAGES=(
  cmake ninja-build g++ pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev
  libhwy-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
)
# The tests that run the program on a real X server (tests/platform/sdl/bare_x.h): a private
# Xvfb, and the XTEST library they press keys and click with.
TAMVIK_PACKAGES+=(xvfb libxtst6)
# ---- The sample install directory's glyph fonts (tools/make_sample_data rasterises them) ----
TAMVIK_PACKAGES+=(libfreetype-dev fonts-arphic-ukai)
# ---- end of the sample install directory ----

# Clang: the test suite runs its front end over what only the fuzz build compiles
# (tools/check_fuzz_build). Only tools/fuzz needs the libFuzzer runtime.
TAMVIK_PACKAGES+=(clang)
TAMVIK_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# Configures the fuzz build (clang, AddressSanitizer and UndefinedBehaviorSanitizer, libFuzzer
# coverage, the fuzz targets) in the given folder; more CMake arguments may follow. Shared by
# tools/fuzz and tools/check_fuzz_build, so that the check sees the build's own commands.
tamvik_fuzz_configure() {
  local build=$1
  shift
  cmake -S "$TAMVIK_ROOT" -B "$build" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DTAMVIK_SANITIZE=ON -DTAMVIK_FUZZ=ON \
    -DTAMVIK_TESTS=OFF -DTAMVIK_SDL=OFF -DTAMVIK_BENCH=OFF "$@" >/dev/null
}

# The package manager's locks (dpkg's, and apt-get's of the package lists and of the downloaded
# packages): another apt-get or dpkg holds one of them while it runs. A tool waits for them at
# most this many seconds.
TAMVIK_PACKAGE_LOCKS=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)
TAMVIK_PACKAGE_LOCK_WAIT=1200

# Whether a process holds a lock on one of the given files: /proc/locks lists every lock (fcntl's,
# which apt-get and dpkg take, and flock's) by the device and inode of its file.
tamvik_locked() {
  local file id major minor inode
  for file in "$@"; do
    id=$(stat -L -c '%Hd %Ld %i' -- "$file" 2>/dev/null) || continue
    read -r major minor inode <<< "$id"
    id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    if grep -q -e " $id " /proc/locks 2>/dev/null; then
      return 0
    fi
  done
  return 1
}

# Runs apt-get (through sudo when not root, non-interactive) with the given arguments. While
# another apt-get or dpkg holds the package manager's lock, it waits for it (at most
# TAMVIK_PACKAGE_LOCK_WAIT seconds, and says so) instead of failing: apt-get itself waits for
# dpkg's lock when given DPkg::Lock::Timeout, but "apt-get update" fails at once on the lock of the
# package lists, so a run that fails while a lock is held runs again once it is free.
tamvik_apt_get() {
  local sudo=() deadline=$((SECONDS + TAMVIK_PACKAGE_LOCK_WAIT)) said="" status
  local minutes=$((TAMVIK_PACKAGE_LOCK_WAIT / 60))
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  while :; do
    while tamvik_locked "${TAMVIK_PACKAGE_LOCKS[@]}"; do
      if [ "$SECONDS" -ge "$deadline" ]; then
        echo "The package manager's lock is still held after $minutes minutes; giving up." >&2
        return 100
      fi
      if [ -z "$said" ]; then
        echo "Waiting for the package manager's lock (another apt-get or dpkg runs;" \
          "at most $minutes minutes)..."
        said=1
      fi
      sleep 2
    done
    status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
      -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" || status=$?
    if [ $status -eq 0 ] || [ "$SECONDS" -ge "$deadline" ] ||
      ! tamvik_locked "${TAMVIK_PACKAGE_LOCKS[@]}"; then
      return $status
    fi
  done
}

# Installs the packages that dpkg does not report as installed (the given ones, else
# TAMVIK_PACKAGES); apt-get update runs only when something is missing.
tamvik_install_missing() {
  local wanted=("$@")
  if [ ${#wanted[@]} -eq 0 ]; then
    wanted=("${TAMVIK_PACKAGES[@]}")
  fi
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  tamvik_apt_get update -qq || return
  tamvik_apt_get install -y -qq "${missing[@]}"
}

# ---- tools/run's settings ----
# The settings file as the program reads it: $XDG_CONFIG_HOME/tamvik/tamvik.conf (when that is an
# absolute path), else ~/.config/tamvik/tamvik.conf.
tamvik_user_settings() {
  local config_home="${XDG_CONFIG_HOME:-}"
  if [[ "$config_home" != /* ]]; then
    config_home="$HOME/.config"
  fi
  echo "$config_home/tamvik/tamvik.conf"
}

# Prints the value of the last "Install Directory" line of a settings file (the one the program
# takes), trimmed (empty when the line has none); fails when the file cannot be read or has no
# such line. The value is not checked here: the game checks it and reports a line it cannot use. A
# file with NUL bytes is read as text all the same (they are dropped from the value printed); a
# byte-order mark before the first line is passed over, as the program passes over it.
tamvik_settings_install_dir() {
  local conf=$1 line bom=$'\xef\xbb\xbf'
  [[ -f "$conf" && -r "$conf" ]] || return 1
  line=$(set -o pipefail
    grep -a -i -E "^(${bom})?[[:space:]]*install directory[[:space:]]*=" -- "$conf" |
      tail -n 1 | tr -d '\000\r') || return 1
  line=${line#*=}
  line=${line#"${line%%[![:space:]]*}"}
  line=${line%"${line##*[![:space:]]}"}
  printf '%s\n' "$line"
}

# tamvik_write_sample_settings <user settings file> <sample directory> <output file>: writes the
# settings that run the game on the sample install directory. First the user's settings file byte
# for byte, so that each of its lines keeps its line number; then the marker line
# "#@lines-above-from <user settings file>", by which the program reports an unusable line above
# it as the user's file's, at that line; then the sample's install lines, which win over any above
# them (the last line of a key wins). Without a readable user file, only the sample's lines.
tamvik_write_sample_settings() {
  local user_conf=$1 sample=$2 out=$3
  {
    if [[ -f "$user_conf" && -r "$user_conf" ]]; then
      cat -- "$user_conf"
      # A last line without its line feed is ended, so that the lines below stand apart.
      if [[ -s "$user_conf" && $(tail -c 1 -- "$user_conf" | wc -l) -eq 0 ]]; then
        echo
      fi
      # The marker takes an absolute path without control characters (a path the program could
      # not name in a report): otherwise the reports name this file, as they would anyway.
      if [[ "$user_conf" == /* && "$user_conf" != *[[:cntrl:]]* ]]; then
        echo "#@lines-above-from $user_conf"
      fi
    fi
    echo "# Written by tools/run: the lines above are the user's settings, each at its own line"
    echo "# number; below, the sample install directory, which wins over any install line above."
    echo "Install Directory = $sample"
    echo "Install Style = 0"
  } > "$out"
}
# ---- end of tools/run's settings ----

# Parallel build and test jobs: TAMVIK_JOBS when set to a number, else CMAKE_BUILD_PARALLEL_LEVEL
# (CMake's own cap), else one per core.
tamvik_jobs() {
  local cap
  for cap in "${TAMVIK_JOBS:-}" "${CMAKE_BUILD_PARALLEL_LEVEL:-}"; do
    if [[ "$cap" =~ ^[1-9][0-9]*$ ]]; then
      echo "$cap"
      return
    fi
  done
  nproc 2>/dev/null || echo 2
}
