# Shared by scripts/run, scripts/test, scripts/bench and tests/reliability/long.sh: installs the
# Debian packages that are missing, then configures and builds one CMake preset. Source it; do
# not run it. The names hold across Debian releases (no compiler version in them), so the same
# lists serve Debian 12 and its successor.

# What building needs.
GV_BUILD_PACKAGES=(cmake g++ make pkg-config libx11-dev libxext-dev libxft-dev libfontconfig-dev
  libjpeg-dev libpng-dev libxtst-dev)
# What running needs: the sans font the window's text maps to; Xvfb for the headless mode.
GV_RUN_PACKAGES=(fonts-liberation xvfb x11-utils)
# What cpack needs to make the Debian package: dpkg-shlibdeps finds its Depends, and file tells
# CPack which installed files are programs.
GV_PACKAGE_PACKAGES=(dpkg-dev file)
# The window managers the window tests run the program under.
GV_WM_PACKAGES=(openbox fluxbox fvwm icewm jwm wmaker metacity twm)
# What the tests need besides: GoogleTest, the window managers, an independent JPEG decoder, the
# X-Resource client library to count what the program holds on the server, the tools that build
# and check the Debian package and the desktop files, and unshare and mount for the test that
# builds the program with all of these hidden.
GV_TEST_PACKAGES=(libgtest-dev "${GV_WM_PACKAGES[@]}" libjpeg-turbo-progs libxres-dev
  "${GV_PACKAGE_PACKAGES[@]}" desktop-file-utils appstream util-linux mount)
# What tests/reliability/long.sh needs besides the tests' packages: valgrind's memcheck.
GV_LONG_PACKAGES=(valgrind)
# What the benchmarks need: Google Benchmark, OpenCV's imgproc as the kernel's peer, feh as
# the start-up's peer, and the damage extension's client library to see a first paint.
GV_BENCH_PACKAGES=(libbenchmark-dev libopencv-imgproc-dev feh libxdamage-dev xvfb)
# What the format check, the sanitizer build and the fuzzers need: clang-format, and clang with
# its runtimes (libFuzzer). git lists the files to check.
GV_CHECK_PACKAGES=(clang-format clang libclang-rt-dev git)

gv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# gv_install PACKAGE... installs those of the packages that are missing: directly as root,
# through sudo otherwise. With neither it stops, naming what is missing.
gv_install() {
  local missing=() p
  local -A seen=()
  for p in "$@"; do
    [ -n "${seen[$p]:-}" ] && continue
    seen[$p]=1
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing Debian packages: ${missing[*]} (not root and no sudo: run 'apt-get install ${missing[*]}' as root, then this again)" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -q >/dev/null
  # env after sudo: sudo would drop a variable set before it.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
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
