#!/usr/bin/env bash
# header.sh OBJDUMP PROGRAM...
#
# What each program's PE header promises Windows: OS and subsystem version 6.0, Windows Vista,
# the oldest whose system DLLs export every function the program imports (so that an older
# Windows refuses it at once rather than on a missing entry point), and large address awareness
# (IMAGE_FILE_LARGE_ADDRESS_AWARE, 0x0020 in Characteristics), for 4 GB of address space on
# 64-bit Windows, and terminal-server awareness (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE,
# 0x8000 in DllCharacteristics), so that a Remote Desktop host puts no compatibility shims under it.
# And no time: the linker writes 0 where it would write the clock's
# (--no-insert-timestamp), so that two links of one source give the same bytes.
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
  header=$("$objdump" -p "$program")
  field() { sed -n "s/^$1[[:space:]]\{1,\}//p" <<<"$header" | head -n 1; }
  os="$(field MajorOSystemVersion).$(field MinorOSystemVersion)"
  subsystem="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
  characteristics=$(field Characteristics)
  dll_characteristics=$(field DllCharacteristics)
  # The COFF header's TimeDateStamp: 8 bytes after the "PE\0\0" that e_lfanew (at 0x3C) points to.
  pe=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
  stamp=$(od -An -t u4 -j $((pe + 8)) -N 4 "$program" | tr -d ' ')
  echo "$(basename "$program"): OS $os, subsystem $subsystem, Characteristics $characteristics, DllCharacteristics $dll_characteristics, time stamp $stamp"
  [ "$stamp" = 0 ] || { echo "$program: time stamp $stamp in its header, not 0" >&2; status=1; }
  [ "$os" = 6.0 ] || { echo "$program: OS version $os, not 6.0" >&2; status=1; }
  [ "$subsystem" = 6.0 ] || { echo "$program: subsystem version $subsystem, not 6.0" >&2; status=1; }
  if [[ ! $characteristics =~ ^0x[0-9a-fA-F]+$ ]]; then
    echo "$program: no Characteristics in its header" >&2
    status=1
  elif (((characteristics & 0x20) == 0)); then
    echo "$program: not large address aware" >&2
    status=1
  fi
  if [[ ! $dll_characteristics =~ ^[0-9a-fA-F]+$ ]]; then
    echo "$program: no DllCharacteristics in its header" >&2
    status=1
  elif (((0x$dll_characteristics & 0x8000) == 0)); then
    echo "$program: not terminal-server aware" >&2
    status=1
  fi
done
exit $status
