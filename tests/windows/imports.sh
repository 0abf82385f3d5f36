#!/usr/bin/env bash
# imports.sh OBJDUMP [--require DLL]... PROGRAM ...
#
# Each program imports from Windows' own DLLs only: the C++ runtime, libgcc and the thread
# library are linked in, so the .exe runs on a machine that has nothing else. COMCTL32 is the
# system's controls, of Common Controls 6 where the program's manifest asks for them. A DLL named
# with --require before a program must be among that program's imports: a program whose manifest
# asks for Common Controls 6 initialises them, and without the import it does not.
set -euo pipefail
objdump=$1
shift
status=0
required=()
for arg in "$@"; do
  if [ "$arg" = --require ]; then
    required+=("")
    continue
  fi
  if [ ${#required[@]} -gt 0 ] && [ -z "${required[-1]}" ]; then
    required[-1]=${arg,,}
    continue
  fi
  program=$arg
  dlls=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
  [ -n "$dlls" ] || { echo "$program: no imports found" >&2; status=1; }
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | comctl32.dll) ;;
      *) echo "$program imports $dll" >&2; status=1 ;;
    esac
  done
  for dll in "${required[@]}"; do
    grep -qix "$dll" <<<"$dlls" || { echo "$program does not import $dll" >&2; status=1; }
  done
  required=()
  echo "$(basename "$program"):" $dlls
done
exit $status
