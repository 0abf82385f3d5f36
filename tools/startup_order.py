#!/usr/bin/env python3
"""Writes the linker script that lays out, first in the program's text and read-only data, the
code and constant data its start-up runs up to the first paint; and checks a program linked
with it.

    startup_order.py PROGRAM LINK_MAP OUTPUT [--profile CALLGRIND_OUT]
    startup_order.py PROGRAM LINK_MAP --covered-by LIST [--profile CALLGRIND_OUT]
    startup_order.py --check LINK_MAP LIST

PROGRAM is a build of grayview linked in the linker's own layout (-DGV_STARTUP_ORDER=OFF) with a
map of its link (LINK_MAP, GNU ld's -Map, with --no-demangle). It runs under callgrind on an X
server of its own (DISPLAY must name one) until its window has painted for the first time (the
accessibility module's Painted(), called once the form and its button have painted); every
function of the program's own file that ran by then is looked up in the map, and the input
section that holds it is listed. --profile reads a profile callgrind wrote before instead. A
program already linked with a list, or a profile in which almost nothing of the program ran,
makes no list: either would write one that lays out nearly nothing. --covered-by writes nothing
and fails unless LIST lays out every section of code that ran: scripts/order-startup checks so a
build of another type than the list was made from.

--check reads the map of a program linked with LIST and fails unless every pattern of LIST
names an input section of the link, and main and the event loop's entry lie in the start-up's
part. The linker ignores a pattern that names nothing, so a list that has fallen behind the code
(a function renamed, inlined, or cloned under another name) silently costs pages at start-up;
scripts/order-startup makes it again.
"""
import argparse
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
# The output sections the list makes, and what must lie in the first: the program's entry and
# the event loop's (the application's run and the backend's wait for the next event).
ORDERED_TEXT, ORDERED_RODATA = ".text.startup_first", ".rodata.startup_first"
MUST_BE_FIRST = [("main", r"main"), ("TApplication::Run()", r"_ZN2gv12TApplication3RunEv"),
                 ("the backend's HandleNextEvent()", r"_ZN2gv\d+\w+?\d+\w+15HandleNextEventEv")]
# Fewer functions than this ran before the first paint only where the profile is not of a start
# that painted: the program runs about 450 of its own.
LEAST_FUNCTIONS = 100
REMAKE = "run scripts/order-startup and commit the app/startup.ld it writes"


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
    and every input section name kept in the output with the files it comes from."""
    lines = map_lines(path)
    where, names = {}, {}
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
                names.setdefault(name, set()).add(owner)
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


def own_file(owner):
    """Whether a file of the link is the program's own: what first_rodata names whole."""
    base = owner.split("/")[-1]
    return base.startswith("libgv_") or base.endswith(".cpp.o") or base.endswith(".cpp.o)")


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

def map_lines(path):
    text = open(path, encoding="utf-8").read()
    return text[text.index("Linker script and memory map"):].split("\n")


def ordered_sections(lines):
    """For each output section the list makes: its patterns in order, each with the input
    sections that matched it, and the symbols defined in it."""
    found = {}
    current = pattern = None
    for line in lines:
        if line and not line[0].isspace():
            name = line.split()[0]
            current = found.setdefault(name, {"patterns": [], "symbols": set()}) \
                if name in (ORDERED_TEXT, ORDERED_RODATA) else None
            pattern = None
            continue
        if current is None:
            continue
        if line.startswith(" *") and not line.startswith(" *fill*"):
            pattern = [line.strip(), 0]
            current["patterns"].append(pattern)
        elif line.startswith(" .") and pattern is not None:
            pattern[1] += 1
        else:
            m = re.match(r"^\s+0x[0-9a-f]+\s+(\S+)\s*$", line)
            if m:
                current["symbols"].add(m.group(1))
    return found


def list_patterns(path):
    return [line.strip() for line in open(path, encoding="utf-8") if line.strip().startswith("*")]


def check(link_map, listing):
    sections = ordered_sections(map_lines(link_map))
    if ORDERED_TEXT not in sections:
        sys.exit(f"{link_map}: the program was linked without {listing}; link it with -DGV_STARTUP_ORDER=ON")
    linked = {p for section in sections.values() for p, _ in section["patterns"]}
    faults = []
    missing = [p for p in list_patterns(listing) if p not in linked]
    if missing:
        faults.append(f"{len(missing)} pattern(s) of {listing} are not in the map, which is of another list "
                      f"(relink the program): " + ", ".join(missing[:5]))
    stale = [p for section in sections.values() for p, matched in section["patterns"] if matched == 0]
    if stale:
        faults.append(f"{len(stale)} pattern(s) of {listing} name no section of the link, so what they named "
                      "is laid out with the rest:\n    " + "\n    ".join(stale))
    symbols = sections[ORDERED_TEXT]["symbols"]
    for what, name in MUST_BE_FIRST:
        if not any(re.fullmatch(name, symbol) for symbol in symbols):
            faults.append(f"{what} is not in {ORDERED_TEXT}, the start-up's part of the code")
    if faults:
        sys.exit(f"{link_map}: the start-up's layout has fallen behind the code:\n  " + "\n  ".join(faults) +
                 f"\nTo mend it, {REMAKE}.")
    count = sum(len(section["patterns"]) for section in sections.values())
    print(f"{link_map}: every one of the {count} patterns of {listing} names a section, and the entries are first")


def covered(text, listing, program):
    """Fails unless the list lays out every section of code that ran: a build of another type
    (Release beside the list's RelWithDebInfo) inlines and clones otherwise, and a function that
    runs at start-up only there, out of the list, costs the pages the kernel maps around it."""
    missing = sorted(set(text) - set(list_patterns(listing)))
    if missing:
        sys.exit(f"{len(missing)} section(s) of code that {program}'s start-up runs are not in {listing}:\n    " +
                 "\n    ".join(missing) + "\nDefine such a function out of line in one file, so that every build "
                 "type names it alike, and make the list again.")
    print(f"{listing} lays out all {len(text)} sections of code that {program}'s start-up runs")


def main():
    args = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    args.add_argument("--check", action="store_true", help="check LINK_MAP against the list LIST")
    args.add_argument("--profile", help="a callgrind profile of PROGRAM to read instead of running it")
    args.add_argument("--covered-by", metavar="LIST",
                      help="write nothing; fail unless LIST lays out every section of code that ran")
    args.add_argument("files", nargs="+")
    a = args.parse_args()
    if a.check:
        if len(a.files) != 2:
            sys.exit(__doc__)
        check(*a.files)
        return
    if len(a.files) != (2 if a.covered_by else 3):
        sys.exit(__doc__)
    program, link_map = a.files[:2]
    output = a.files[2] if len(a.files) == 3 else a.covered_by
    # A program already in the list's layout would be profiled in it: what ran is then found in
    # the list's own output sections, under no name of an input section.
    if ORDERED_TEXT in ordered_sections(map_lines(link_map)):
        sys.exit(f"{link_map}: {program} is linked with a start-up list already; profile a build configured "
                 "with -DGV_STARTUP_ORDER=OFF, as scripts/order-startup makes")
    run = parse_profile(a.profile, os.path.realpath(program)) if a.profile else functions_run(program)
    if len(run) < LEAST_FUNCTIONS:
        sys.exit(f"only {len(run)} of {program}'s functions ran in the profile, not the start of a program that "
                 f"painted (at least {LEAST_FUNCTIONS} run); {output} is left as it was")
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
        # Each function's constants: its jump tables, its literals. Those that come only from the
        # program's own files are laid out by first_rodata already, and a second pattern for them
        # would match nothing.
        if section and section.startswith("*(.text.") and not section.startswith("*(.text._ZN2gv"):
            function = re.sub(r"^\*\(\.text\.((startup|hot|unlikely)\.)?", "", section)[:-1]
            for suffix in ("", ".str1.1", ".str1.8", ".cst4", ".cst8", ".cst16", ".cst32"):
                owners = names.get(f".rodata.{function}{suffix}", set())
                if any(not own_file(owner) for owner in owners):
                    ran_rodata.add(f"*(.rodata.{function}{suffix})")
    # Sorted, so that the list is the same from one profile to the next (callgrind's order of
    # functions is not): all of it runs before the first paint, so its order within makes no page
    # more or fewer.
    text = first_text + sorted(ran_text - set(first_text))
    rodata = first_rodata + sorted(ran_rodata)
    if a.covered_by:
        covered(text, a.covered_by, program)
        return
    with open(output, "w", encoding="utf-8") as f:
        f.write("/* What grayview's start-up runs up to its first paint, laid out ahead of the rest of the\n"
                "   text and read-only data, so that the pages the start-up touches are few and together.\n"
                "   Made by scripts/order-startup; see docs/architecture.md. */\n"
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
