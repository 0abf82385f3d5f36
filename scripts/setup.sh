# Shared by scripts/run, scripts/test, scripts/bench and tests/reliability/long.sh: installs the
# Debian packages that are missing, then configures and builds one CMake preset. Source it; do
# not run it. The names hold across Debian releases (no compiler version in them), so the same
# lists serve Debian 12 and its successor.

# What building needs, ATK with its AT-SPI bridge and GLib for the accessibility module among it,
# and librsvg's rsvg-convert, which renders the desktop icons.
GV_BUILD_PACKAGES=(cmake g++ make pkg-config libx11-dev libx11-xcb-dev libxext-dev libxft-dev
  libfontconfig-dev libjpeg-dev libpng-dev libxtst-dev libatk1.0-dev libatk-bridge2.0-dev
  libglib2.0-dev librsvg2-bin)
# What running needs: the sans font the window's text maps to; Xvfb for the headless mode.
GV_RUN_PACKAGES=(fonts-liberation xvfb x11-utils)
# What cpack needs to make the Debian package: dpkg-shlibdeps finds its Depends, and file tells
# CPack which installed files are programs.
GV_PACKAGE_PACKAGES=(dpkg-dev file)
# The window managers the window tests run the program under.
GV_WM_PACKAGES=(openbox fluxbox fvwm icewm jwm wmaker metacity twm)
# The Wayland compositors the window tests run the program under, through their Xwayland (which
# none of them depends on): GNOME's mutter on a session bus of its own (dbus-run-session),
# weston with its screenshot client, and sway, run as an unprivileged user through setpriv.
GV_WAYLAND_PACKAGES=(mutter weston sway xwayland dbus-daemon util-linux)
# What the accessibility tests need: at-spi's bus launcher and registry with its client library,
# a session bus of their own (dbus-run-session), and Orca, the screen reader, without its
# recommends (a braille helper): its speech goes to a file, so it needs no speech synthesizer.
# Python's GObject bindings with GTK 3 run the tests' own GTK program that Orca reads beside the
# program.
GV_A11Y_TEST_PACKAGES=(at-spi2-core libatspi2.0-dev dbus-daemon orca python3-gi gir1.2-gtk-3.0)
# What the tests need besides: GoogleTest, the window managers, the Wayland compositors and what
# the accessibility tests need, an independent JPEG decoder, the X-Resource client library to
# count what the program holds on the server, the tools that build and check the Debian package
# (lintian, Debian's own check) and the desktop files, and unshare and mount for the test that
# builds the program with all of these hidden.
GV_TEST_PACKAGES=(libgtest-dev "${GV_WM_PACKAGES[@]}" "${GV_WAYLAND_PACKAGES[@]}" "${GV_A11Y_TEST_PACKAGES[@]}"
  libjpeg-turbo-progs libxres-dev "${GV_PACKAGE_PACKAGES[@]}" lintian desktop-file-utils appstream util-linux mount)
# The accessibility status client's test: a session bus of its own (dbus-run-session), the
# accessibility bus launcher it asks, and dbus-send to set its flags.
GV_TEST_PACKAGES+=(dbus-daemon dbus-bin at-spi2-core)
# The X11 backend's in-process test watches what reaches the server through DAMAGE.
GV_TEST_PACKAGES+=(libxdamage-dev)
# The check of the start-up's layout reads the program's link map with tools/startup_order.py.
GV_TEST_PACKAGES+=(python3)
# What tests/reliability/long.sh needs besides the tests' packages: valgrind's memcheck.
GV_LONG_PACKAGES=(valgrind)
# What the Windows build and its tests under Wine need (the ci preset makes both): the mingw-w64
# cross compilers with posix threads and their binutils (windres, objdump), nasm for
# libjpeg-turbo's SIMD code, dpkg-dev for dpkg-source, which unpacks Debian's libjpeg-turbo
# source, Wine with its 32-bit half, an i386 package (gv_add_architecture i386 first), and NSIS,
# whose makensis CPack runs for the installer (CPack writes the zip itself).
GV_WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 nasm
  dpkg-dev wine wine32:i386 util-linux nsis)
# The Windows window tests stand DejaVu Sans in for "MS Sans Serif": at height -11 it measures 13
# pixels under Wine, as the stored layout was made for.
GV_WINDOWS_PACKAGES+=(fonts-dejavu-core)
# osslsigncode signs the Windows programs when packaging is given a certificate, and the signing
# test makes its own certificate with openssl.
GV_WINDOWS_PACKAGES+=(osslsigncode openssl)
# Wine's own fonts, which its package recommends: Marlett draws the title bar's buttons and Tahoma
# its text, in the prefix of scripts/run --windows, which registers them.
GV_WINDOWS_PACKAGES+=(fonts-wine)
# What the benchmarks need: Google Benchmark, OpenCV's imgproc as the kernel's peer, feh as
# the start-up's peer, the damage extension's client library to see a first paint, and for the
# start-up with a screen reader on a session bus with at-spi's bus launcher, reached through GIO.
GV_BENCH_PACKAGES=(libbenchmark-dev libopencv-imgproc-dev feh libxdamage-dev xvfb dbus-daemon at-spi2-core
  libglib2.0-dev)
# The toolkits a developer would pick instead, as the start-up's peers: GTK 3, FLTK 1.3, and
# SDL2 with its image and font libraries; fc-match names the SDL2 peer's font file.
GV_BENCH_PACKAGES+=(libgtk-3-dev libfltk1.3-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev fontconfig)
# What the format check, the sanitizer build and the fuzzers need: clang-format, and clang with
# its runtimes (libFuzzer). git lists the files to check.
GV_CHECK_PACKAGES=(clang-format clang libclang-rt-dev git)

gv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# gv_sudo WHAT: sets the array sudo to what runs a command as root: nothing as root, sudo
# otherwise. With neither it stops, saying what to run as root (WHAT).
gv_sudo() {
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Not root and no sudo: run '$1' as root, then this again" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
}

# gv_add_architecture ARCH lets dpkg install packages of ARCH beside the machine's own (wine32
# is i386). The next gv_install that installs something updates apt's lists, ARCH's among them.
gv_add_architecture() {
  local arch=$1 sudo
  [ "$(dpkg --print-architecture)" = "$arch" ] && return 0
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  gv_sudo "dpkg --add-architecture $arch"
  echo "Adding the $arch architecture"
  "${sudo[@]}" dpkg --add-architecture "$arch"
}

# gv_install PACKAGE... installs those of the packages that are missing: directly as root,
# through sudo otherwise. With neither it stops, naming what is missing.
gv_install() {
  local missing=() p sudo
  local -A seen=()
  for p in "$@"; do
    [ -n "${seen[$p]:-}" ] && continue
    seen[$p]=1
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  gv_sudo "apt-get install ${missing[*]}"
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
