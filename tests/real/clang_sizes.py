#!/usr/bin/env python3
"""Cross-checks the enumerator values of end-to-end cases with clang.

    clang_sizes.py CASES_DIR

A case that holds a file "clang_check" names in it the input header whose
enumerators hold the values to check (typically sizeof of a call, so that
the overload chosen shows as a size). The values are read from the case's
expected D file of the same base name, and the header is compiled by
"clang -fsyntax-only -target i686-pc-windows-msvc -x c++" with one
static_assert per enumerator, so clang's reading of C++ must give the
values the expected file holds.

Exit status: 0 passed, 1 failed, 77 skipped (no clang, or no case to check).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
ENUM_OPEN = re.compile(r"^enum\b")
MEMBER = re.compile(r"^\s+(\w+)(?:\s*=\s*(-?\d+)[uUlL]*)?,\s*$")


def enum_values(d_text):
    """Name -> value of every enumerator of the D text (comments skipped)."""
    values = {}
    inside = False
    nxt = 0
    for line in d_text.splitlines():
        if line.startswith("//"):
            continue
        if ENUM_OPEN.match(line):
            inside = True
            nxt = 0
            continue
        if inside and line.startswith("}"):
            inside = False
            continue
        if inside:
            m = MEMBER.match(line)
            if m:
                value = int(m.group(2)) if m.group(2) is not None else nxt
                values[m.group(1)] = value
                nxt = value + 1
    return values


def check_case(clang, case_dir):
    with open(os.path.join(case_dir, "clang_check")) as f:
        header = f.read().strip()
    base = os.path.splitext(header)[0]
    with open(os.path.join(case_dir, "input", header)) as f:
        source = f.read()
    with open(os.path.join(case_dir, "expected", base + ".d")) as f:
        values = enum_values(f.read())
    if not values:
        print(f"{case_dir}: no enumerators in the expected file")
        return False
    asserts = "".join(f'static_assert({name} == {value}, "{name} is {value}");\n'
                      for name, value in values.items())
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "check.cpp")
        with open(path, "w") as f:
            f.write(source + "\n" + asserts)
        r = subprocess.run([clang, "-fsyntax-only", "-target", "i686-pc-windows-msvc", "-x", "c++", path],
                           capture_output=True, text=True)
    if r.returncode != 0:
        print(f"{case_dir}: clang disagrees")
        print(r.stderr[-4000:])
        return False
    print(f"{case_dir}: {len(values)} values agree with clang")
    return True


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 1
    clang = shutil.which("clang")
    if not clang:
        print("clang not found: skipped")
        return SKIP
    cases = sorted(os.path.join(sys.argv[1], d) for d in os.listdir(sys.argv[1])
                   if os.path.isfile(os.path.join(sys.argv[1], d, "clang_check")))
    if not cases:
        print("no case to check: skipped")
        return SKIP
    ok = all([check_case(clang, c) for c in cases])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
