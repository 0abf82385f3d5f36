#!/usr/bin/env bash
# imports.sh OBJDUMP PROGRAM...
#
# Each program imports from Windows' own DLLs only: the C++ runtime, libgcc and the thread
# library are linked in, so the .exe runs on a machine that has nothing else. COMCTL32 is the
# system's controls, of Common Controls 6 where the program's manifest asks for them.
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  [ -n "$dlls" ] || { echo "$program: no imports found" >&2; status=1; }
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | comctl32.dll) ;;
      *) echo "$program imports $dll" >&2; status=1 ;;
    esac
  done
  echo "$(basename "$program"):" $dlls
done
exit $status
