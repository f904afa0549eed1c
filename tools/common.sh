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
# The one test that runs the program on a real X server (tests/platform/sdl/box_answer_test.cpp):
# a private Xvfb, and the XTEST library it presses keys with.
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
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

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
