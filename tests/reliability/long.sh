#!/usr/bin/env bash
# The long reliability runs, too slow for every test run and so not part of ctest:
#
#   - 10,000 presses by Enter at depth 24 and at depth 8, each on its own Xvfb: after the first
#     hundred the program's resident memory may grow by 64 KiB at most, and what the X server
#     holds for it (windows, pixmaps, GCs, pictures, colormap entries and cells, the server's own
#     memory) must not change;
#   - 50 presses with the program under valgrind's memcheck: no memory error and no byte lost
#     definitely or indirectly (tests/reliability/valgrind.supp lists the one third-party leak
#     let through, with why);
#   - under Wine, grayview.exe pressed 70,000 times by Enter, more than the GDI's handle table
#     holds: every thousandth press paints exactly, private bytes stay flat, and the program
#     ends with all the room in its GDI's handle table that it began with; and the picture of
#     16384 x 16384 pixels shown and pressed in the 32-bit program.
#
# They print their figures. Extra arguments go to both test programs, e.g. --gtest_filter=*Soak*.
# Builds in the test build (preset "ci", or GV_BUILD_DIR), after installing what is missing
# (Debian packages): what the tests and the Windows build need, and valgrind.
set -euo pipefail
source "$(dirname "$0")/../../scripts/setup.sh"

gv_add_architecture i386
gv_install "${GV_BUILD_PACKAGES[@]}" "${GV_RUN_PACKAGES[@]}" "${GV_TEST_PACKAGES[@]}" "${GV_WINDOWS_PACKAGES[@]}" \
  "${GV_LONG_PACKAGES[@]}"
build=${GV_BUILD_DIR:-$gv_root/build/ci}
cmake --preset ci -S "$gv_root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target gv_long_tests grayview gv_wine_long_tests
status=0
"$build/tests/window/gv_long_tests" "$@" || status=$?
"$build/tests/windows/gv_wine_long_tests" "$@" || status=$?
exit "$status"
