#!/usr/bin/env python3
"""Checks how each of a program's own compiled units was optimised, from the options the
compiler wrote into its debug information (DW_AT_producer).

    optimisation.py READELF PROGRAM SPEED_LEVEL LOOP_SOURCE...

Every LOOP_SOURCE (a file of the per-pixel loops, as ./path from the source's top) must be in
the program and built at SPEED_LEVEL (-O2, -O3); every other unit of the project's own at -Os.
"""
import re
import subprocess
import sys


def units(readelf, program):
    """(source name, last -O option) of each compiled unit of the program."""
    out = subprocess.run([readelf, "--debug-dump=info", "--dwarf-depth=1", program],
                         check=True, capture_output=True, text=True).stdout
    found, producer = [], None
    for line in out.splitlines():
        m = re.search(r"DW_AT_producer\s*:.*?: (.*)$", line)
        if m:
            producer = m.group(1)
            continue
        m = re.search(r"DW_AT_name\s*:.*?: (\S+)$", line)
        if m and producer is not None:
            levels = re.findall(r"(?:^| )(-O\S*)", producer)
            found.append((m.group(1), levels[-1] if levels else "-O0"))
            producer = None
    return found


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    readelf, program, speed, loops = sys.argv[1], sys.argv[2], sys.argv[3], set(sys.argv[4:])
    built = dict(units(readelf, program))
    faults = []
    for source in sorted(loops):
        if source not in built:
            faults.append(f"{source}, a file of the per-pixel loops, is not in the program's debug information")
        elif built[source] != speed:
            faults.append(f"{source}, a file of the per-pixel loops, is built with {built[source]}, not {speed}")
    for source, level in sorted(built.items()):
        if source.startswith("./") and source not in loops and level != "-Os":
            faults.append(f"{source} is built with {level}, not -Os: it is no per-pixel loop, and every page "
                          "of it the start-up touches is paged in")
    if faults:
        sys.exit("\n".join(faults) + "\nThe per-pixel loops belong in a library made by gv_add_pixel_loops "
                 "(CMakeLists.txt), built for speed, and every other file is built for size; give no file "
                 "an optimisation of its own.")
    print(f"{len(loops)} files of per-pixel loops at {speed}, the program's other "
          f"{sum(1 for s in built if s.startswith('./')) - len(loops)} files of its own at -Os")


if __name__ == "__main__":
    main()
