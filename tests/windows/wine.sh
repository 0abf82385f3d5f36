#!/usr/bin/env bash
# wine.sh PREFIX PROGRAM [ARG...]
#
# Runs a Windows program under Wine, headless, in the Wine prefix PREFIX (a directory of the
# build tree, never the user's ~/.wine). The first caller makes the prefix while the others wait
# on its lock, so tests that start together do not each make one. Mono and Gecko are left out:
# nothing here needs them, and Wine would otherwise offer to download them; so is the menu
# builder, which would copy the prefix's shortcuts into the user's desktop menu.
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    rm -rf "$prefix"
    wine wineboot --init >/dev/null 2>&1
    # wineboot returns before the server has written the registry out.
    wineserver -w
    touch "$prefix/.made"
  fi
) 9>"$prefix.lock"

exec wine "$@"
