# Shared by scripts/run and scripts/test: installs the Debian packages that are missing, then
# configures and builds one CMake preset. Source it; do not run it.

# What building needs.
GV_BUILD_PACKAGES=(cmake g++ make pkg-config libx11-dev libxext-dev libxft-dev libfontconfig-dev
  libjpeg62-turbo-dev libpng-dev libxtst-dev)
# What running needs: the sans font the window's text maps to; Xvfb for the headless mode.
GV_RUN_PACKAGES=(fonts-liberation xvfb x11-utils)
# What the tests need besides: GoogleTest, a window manager, an independent JPEG decoder, the
# X-Resource client library to count what the program holds on the server, and the tools that
# build and check the Debian package and the desktop files.
GV_TEST_PACKAGES=(libgtest-dev openbox libjpeg-turbo-progs libxres-dev dpkg-dev file desktop-file-utils
  appstream)
# What the benchmarks need: Google Benchmark, OpenCV's imgproc as the kernel's peer, feh as
# the start-up's peer, and the damage extension's client library to see a first paint.
GV_BENCH_PACKAGES=(libbenchmark-dev libopencv-imgproc-dev feh libxdamage-dev xvfb)
# What the format check, the sanitizer build and the fuzzers need: clang-format, and clang with
# its runtimes (libFuzzer). git lists the files to check.
GV_CHECK_PACKAGES=(clang-format clang libclang-rt-14-dev git)

gv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

gv_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# gv_build PRESET [TARGET...]
gv_build() {
  local preset=$1
  shift
  cmake --preset "$preset" -S "$gv_root" >/dev/null
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build --preset "$preset" -j "$(nproc)" "${targets[@]}"
}
