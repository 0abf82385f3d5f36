#!/usr/bin/env python3
"""Writes the linker script that lays out, first in the program's text and read-only data, the
code and constant data its start-up runs up to the first paint.

    startup_order.py PROGRAM LINK_MAP OUTPUT

PROGRAM is a build of grayview linked with a map of its link (LINK_MAP, GNU ld's -Map, with
--no-demangle). It runs under callgrind on an X server of its own (DISPLAY must name one) until
its window has painted for the first time (the accessibility module's Painted(), called once the
form and its button have painted); every function of the program's own file that ran by then is
looked up in the map, and the input section that holds it is listed. Input sections that do not
exist in a later build are ignored by the linker, so a list that has fallen behind the code
costs pages, not correctness; scripts/order-startup makes it again.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

PAINTED = "_ZN2gv3x1113Accessibility7PaintedEv"
# Sections that hold one function or object each, named after it (-ffunction-sections,
# -fdata-sections); the others hold a whole file's (the C runtime's start, libgcc's parts).
SHARED = {".text", ".text.unlikely", ".text.startup", ".text.hot", ".text.exit"}


def functions_run(program):
    """The program's functions that run before its first paint."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "profile")
        proc = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--demangle=no", "--dump-instr=no",
             f"--dump-after={PAINTED}", f"--callgrind-out-file={out}.%p", program],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dump = None
        try:
            for _ in range(1200):  # up to two minutes: the program is slow under valgrind
                names = [n for n in os.listdir(scratch) if n.endswith(".1")]
                if names:
                    dump = os.path.join(scratch, names[0])
                    break
                if proc.poll() is not None:
                    break
                time.sleep(0.1)
        finally:
            proc.terminate()
            proc.wait()
        if dump is None:
            sys.exit(f"{program} did not paint under callgrind")
        return parse_profile(dump, os.path.realpath(program))


def parse_profile(path, program):
    """Function names of `program`'s own file, from a callgrind profile.
    The profile names each file (ob=, cob=) and function (fn=, cfn=) once, where it first comes,
    then refers to it by number."""
    objects, functions, ran = {}, {}, []
    current = None
    for line in open(path, encoding="utf-8", errors="replace"):
        m = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3) is not None:
                objects[m.group(2)] = m.group(3)
            if m.group(1) == "ob":
                current = objects.get(m.group(2))
            continue
        m = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            if m.group(3) is not None:
                functions[m.group(2)] = m.group(3)
            name = functions.get(m.group(2))
            if m.group(1) == "fn" and current and os.path.realpath(current) == program and name and name not in ran:
                ran.append(name)
    return ran


def parse_map(path):
    """From a link map: the input section each global symbol is in, as a linker script pattern,
    and every input section name kept in the output."""
    text = open(path, encoding="utf-8").read()
    text = text[text.index("Linker script and memory map"):]
    lines = text.split("\n")
    where, names = {}, set()
    section = None
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^ (\.\S+)(\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+(\S+))?\s*$", line)
        if m:
            name = m.group(1)
            if m.group(2):
                owner = m.group(3)
            elif i + 1 < len(lines) and len(lines[i + 1].split()) >= 3:
                owner = lines[i + 1].split()[2]
                i += 1
            else:
                owner = ""
            section = None
            if name.startswith((".text", ".rodata")):
                names.add(name)
                section = pattern(name, owner)
            i += 1
            continue
        m = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)\s*$", line)
        if m and section:
            where.setdefault(m.group(1), section)
        i += 1
    return where, names


def pattern(section, owner):
    if section not in SHARED:
        return f"*({section})"
    # A section a whole file shares: named with its file (an archive's member as archive:member).
    base = owner.split("/")[-1]
    if "(" in base:
        archive, member = base.split("(", 1)
        base = f"{archive}:{member.rstrip(')')}"
    return f"*{base}({section})"


def section_of(name, where, names):
    if name in where:
        return where[name]
    for prefix in (".text.", ".text.startup.", ".text.hot.", ".text.unlikely."):
        if prefix + name in names:
            return f"*({prefix}{name})"
    # A complete-object constructor or destructor is an alias of the base-object one.
    alias = re.sub(r"([CD])1E", r"\g<1>2E", name, count=1)
    if alias != name:
        return section_of(alias, where, names)
    return None


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, link_map, output = sys.argv[1:]
    run = functions_run(program)
    where, names = parse_map(link_map)
    # The program's entry and the C runtime's start-up come first: callgrind does not see them
    # as the program's functions.
    first_text = ["*Scrt1.o(.text)", "*crtbeginS.o(.text)"]
    # The constants: the resources (the description, the photo, the icon) and all of this
    # program's own (its literals and tables come to a few kilobytes, and which of them the
    # start-up reads cannot be told from the functions that ran: a literal lives in the section
    # of the function that first used it, which may have been inlined elsewhere); of the C++
    # runtime's, the names of types (what a class registry keys on), the constant pools and
    # the constants of the functions that ran.
    first_rodata = ["*(.rodata.gv_resources)", "*libgv_*.a:*(.rodata .rodata.*)", "*.cpp.o(.rodata .rodata.*)",
                    "*(.rodata._ZTS*)", "*(.rodata.cst4 .rodata.cst8 .rodata.cst16 .rodata.cst32)"]
    ran_text, ran_rodata = set(), set()
    for name in run:
        section = section_of(name, where, names)
        if section:
            ran_text.add(section)
        # Each function's constants: its jump tables, its literals.
        if section and section.startswith("*(.text.") and not section.startswith("*(.text._ZN2gv"):
            function = re.sub(r"^\*\(\.text\.((startup|hot|unlikely)\.)?", "", section)[:-1]
            for suffix in ("", ".str1.1", ".str1.8", ".cst4", ".cst8", ".cst16", ".cst32"):
                if f".rodata.{function}{suffix}" in names:
                    ran_rodata.add(f"*(.rodata.{function}{suffix})")
    # Sorted, so that the list is the same from one profile to the next (callgrind's order of
    # functions is not): all of it runs before the first paint, so its order within makes no page
    # more or fewer.
    text = first_text + sorted(ran_text - set(first_text))
    rodata = first_rodata + sorted(ran_rodata)
    with open(output, "w", encoding="utf-8") as f:
        f.write("/* What grayview's start-up runs up to its first paint, laid out ahead of the rest of the\n"
                "   text and read-only data, so that the pages the start-up touches are few and together.\n"
                "   Made by scripts/order-startup; see docs/performance.md. */\n"
                "SECTIONS\n{\n  .text.startup_first :\n  {\n")
        f.writelines(f"    {s}\n" for s in text)
        # The rest of the code starts a page further on: the link makes it a segment of its own,
        # which the kernel maps apart, so that the pages it maps around a fault in the start-up's
        # code end where that code ends.
        f.write("  }\n  . = ALIGN(CONSTANT (MAXPAGESIZE)) + CONSTANT (MAXPAGESIZE);\n")
        # The constants go at the end of the first segment, read-only as the rest of the
        # constants are, with the tables the loader reads at start-up: that segment is paged in
        # whole anyway, and the one of the other constants then not at all.
        f.write("}\nINSERT BEFORE .text;\n\nSECTIONS\n{\n  .rodata.startup_first :\n  {\n")
        f.writelines(f"    {s}\n" for s in rodata)
        f.write("  }\n}\nINSERT AFTER .rela.plt;\n")
    print(f"{output}: {len(text)} text sections, {len(rodata)} read-only data sections", file=sys.stderr)


if __name__ == "__main__":
    main()
