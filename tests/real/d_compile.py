#!/usr/bin/env python3
"""Checks D modules written by quillan with a D compiler for the target.

    d_compile.py goldens CASES_DIR
    d_compile.py bitfields QUILLAN
    d_compile.py layout QUILLAN

The first compiles every expected D file of the end-to-end cases with
"ldc2 -mtriple=i686-pc-windows-msvc -o-". The second converts a header of
bit fields, builds the D accessors into a program for this host and runs
it: every value stored through a setter reads back as the C bit field holds
it (sign-extended for signed types, plain char included, which is signed on
the target), and its neighbours keep theirs. The third converts C++ classes
with a virtual-table pointer and asserts, in D compiled for the target, that
every member has the offset that the front end's layout gives it. The functions of this file are
also used by run_real.py on the modules of the real headers.

Some D forms that the writer writes on purpose are rejected by a current D
compiler; they are left out before compiling (a golden file that holds one
is not compiled at all), and counted:
  * "macro alias": the alias of a macro whose text is a C keyword or type
    word, or a name that the module does not declare (an empty macro, a
    macro that has no D line, a name of a header that is not translated);
  * "function typedef": the bare function typedef spelling ("int C func(...)");
  * "octal": an octal constant;
  * "std.c import": an import of a std.c module (written without "-hs").
Any other error fails. Without ldc2 the check is skipped with a message.
Exit status: 0 passed, 1 failed, 77 skipped.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TRIPLE = "i686-pc-windows-msvc"

C_WORDS = set("""auto break case char const continue default do double else enum extern float for goto if
inline int long register restrict return short signed sizeof static struct switch typedef union unsigned
void volatile while _Bool _Complex _Imaginary _Alignas _Alignof _Atomic _Generic _Noreturn _Static_assert
_Thread_local __cdecl _cdecl cdecl __stdcall _stdcall __pascal _pascal pascal __fastcall _fastcall
__syscall _syscall __declspec __inline _inline __forceinline __int8 __int16 __int32 __int64 __far _far far
__near _near near __huge _huge huge __export _export __loadds _loadds __saveregs _saveregs __interrupt
_interrupt __handle __ss __cs __asm _asm wchar_t""".split())
FUNC_NAME = re.compile(r"\b(?:far )?(?:C|Pascal|std|sys|D|member|interrupt|_far16 Pascal) func\(")
MACRO_ECHO = re.compile(r"//C\s+#\s*define\s+(\w+)")
MACRO_ALIAS = re.compile(r"alias (\w+) (\w+);$")
OCTAL = re.compile(r"const \w+ = 0[0-7]+[uUlL]*;$")
ERROR = re.compile(r"^[^\n(]*\((\d+)\): Error: (.*)$", re.M)
UNDEFINED = re.compile(r"undefined identifier `(\w+)`")
FORMS = ("macro alias", "function typedef", "octal", "std.c import")


def find_ldc2():
    return shutil.which("ldc2")


def is_macro_alias(lines, i):
    """Index i is the D line of a #define echoed just before it."""
    m = MACRO_ALIAS.match(lines[i])
    if not m or i == 0:
        return None
    d = MACRO_ECHO.match(lines[i - 1])
    return m if d and d.group(1) == m.group(2) else None


def form_of(lines, i):
    line = lines[i]
    m = is_macro_alias(lines, i)
    if m and m.group(1) in C_WORDS:
        return "macro alias"
    if line.startswith("alias ") and FUNC_NAME.search(line):
        return "function typedef"
    if OCTAL.match(line):
        return "octal"
    if line.startswith("import std.c."):
        return "std.c import"
    return None


def compile_text(ldc2, text, scratch, name="module_under_test.d", others=()):
    """Compiles one module, with the further (file name, text) modules given;
    returns (status, errors as (line, message), output)."""
    paths = []
    for n, body in [(name, text), *others]:
        paths.append(os.path.join(scratch, n))
        with open(paths[-1], "w", encoding="utf-8") as f:
            f.write(body)
    proc = subprocess.run([ldc2, "-mtriple=" + TRIPLE, "-o-", "-verrors=0", "-I" + scratch, *paths],
                          cwd=scratch, capture_output=True, timeout=300)
    out = proc.stderr.decode("utf-8", "replace") + proc.stdout.decode("utf-8", "replace")
    errors = [(int(m.group(1)), m.group(2)) for m in ERROR.finditer(out)]
    return proc.returncode, errors, out


def stub_imports(text, scratch):
    """Empty modules for the plain imports that the directory does not hold:
    their D text is not the module under test."""
    for m in re.finditer(r"^import ([\w.]+);$", text, re.M):
        if m.group(1).startswith("std.c."):
            continue
        parts = m.group(1).split(".")
        path = os.path.join(scratch, *parts) + ".d"
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("module %s;\n" % m.group(1))


def leave_out(ldc2, text, scratch, allowed_undefined=()):
    """Leaves out the lines of the rejected forms and compiles what is left.

    Returns (kept text, counts by form, errors that are no consequence of a
    left-out line, undefined names of allowed_undefined that were met)."""
    lines = text.split("\n")
    counts = dict.fromkeys(FORMS, 0)
    for i in range(len(lines)):
        form = form_of(lines, i)
        if form:
            counts[form] += 1
            lines[i] = "// left out: " + lines[i]
    stub_imports(text, scratch)
    met = set()
    for _ in range(50):
        status, errors, out = compile_text(ldc2, "\n".join(lines), scratch)
        others = []
        changed = False
        for line, msg in errors:
            i = line - 1
            u = UNDEFINED.search(msg)
            if u and 0 <= i < len(lines) and is_macro_alias(lines, i) and \
                    is_macro_alias(lines, i).group(1) == u.group(1):
                # An alias of a macro whose text the module does not declare.
                counts["macro alias"] += 1
                lines[i] = "// left out: " + lines[i]
                changed = True
            elif u and u.group(1) in allowed_undefined:
                met.add(u.group(1))
            else:
                others.append((line, msg))
        if not changed:
            if status != 0 and not errors:
                others.append((0, out.strip()[:2000]))
            return "\n".join(lines), counts, others, met
    return "\n".join(lines), counts, [(0, "too many rounds")], met


def check_goldens(cases_dir):
    ldc2 = find_ldc2()
    if not ldc2:
        print("skipped: ldc2 not installed, the D of the golden files is not compiled")
        return SKIP
    failed = 0
    compiled = 0
    for case in sorted(os.listdir(cases_dir)):
        expected = os.path.join(cases_dir, case, "expected")
        if not os.path.isdir(expected):
            continue
        for root, _, files in os.walk(expected):
            for name in sorted(files):
                if not name.endswith(".d"):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                scratch = tempfile.mkdtemp(prefix="quillan-d-")
                try:
                    _, counts, others, _ = leave_out(ldc2, text, scratch)
                finally:
                    shutil.rmtree(scratch, ignore_errors=True)
                rel = os.path.relpath(path, cases_dir)
                held = [f for f in FORMS if counts[f]]
                if held:
                    print("not compiled: %s holds %s" % (rel, ", ".join(held)))
                elif others:
                    failed += 1
                    for line, msg in others:
                        print("FAIL: %s(%d): %s" % (rel, line, msg))
                else:
                    compiled += 1
    print("%d golden D files compiled" % compiled)
    return 1 if failed else 0


BITFIELD_HEADER = """enum M { M_LOW = -4, M_HIGH = 3 };
struct B {
    char c : 3; char c2 : 5;
    signed char sc : 4; unsigned char uc : 4;
    short s : 5; short s2 : 11;
    unsigned short us : 7;
    int i : 9; int i2 : 23;
    unsigned u : 31;
    long long ll : 40; long long ll2 : 24;
    unsigned long long ull : 64;
    enum M m : 3;
    _Bool b : 1;
};
"""
# Field, bits, signed, and the values stored in turn.
BITFIELDS = [
    ("c", 3, True), ("c2", 5, True), ("sc", 4, True), ("uc", 4, False), ("s", 5, True), ("s2", 11, True),
    ("us", 7, False), ("i", 9, True), ("i2", 23, True), ("u", 31, False), ("ll", 40, True), ("ll2", 24, True),
    ("ull", 64, False), ("m", 3, True), ("b", 1, False),
]


def check_bitfields(quillan):
    ldc2 = find_ldc2()
    if not ldc2:
        print("skipped: ldc2 not installed, the bit-field accessors are not run")
        return SKIP
    scratch = tempfile.mkdtemp(prefix="quillan-bits-")
    try:
        with open(os.path.join(scratch, "bits.h"), "w") as f:
            f.write(BITFIELD_HEADER)
        proc = subprocess.run([quillan, "bits.h"], cwd=scratch, capture_output=True, timeout=60)
        if proc.returncode != 0:
            print("FAIL: quillan: %s" % proc.stdout.decode() + proc.stderr.decode())
            return 1
        with open(os.path.join(scratch, "bits.d")) as f:
            text = f.read()
        lines = ["import core.stdc.stdio;", "int main() {", "    int bad = 0;", "    B b;"]
        # Each field in turn gets its extreme values while all the others
        # hold a pattern; the field reads back as C holds it and the others
        # are unchanged.
        for name, bits, signed in BITFIELDS:
            if signed:
                vals = [-1, -(1 << (bits - 1)), (1 << (bits - 1)) - 1, 1]
            else:
                vals = [(1 << bits) - 1, 1 << (bits - 1), 0, 1]
            for v in vals:
                for other, obits, osigned in BITFIELDS:
                    if other != name:
                        lines.append("    b.%s = cast(typeof(b.%s()))1;" % (other, other))
                kind = "long" if signed else "ulong"
                lines.append("    b.%s = cast(typeof(b.%s()))%dL;" % (name, name, v) if signed or v < (1 << 63)
                             else "    b.%s = cast(typeof(b.%s()))%dUL;" % (name, name, v))
                if name in ("c", "c2"):
                    got = "cast(long)cast(byte)b.%s" % name
                else:
                    got = "cast(%s)b.%s" % (kind, name)
                want = ("%dL" % v) if signed else ("%dUL" % v)
                lines.append('    if (%s != %s) { printf("%s = %s reads back %%lld\\n", cast(long)%s); bad = 1; }'
                             % (got, want, name, v, got))
                for other, _, _ in BITFIELDS:
                    if other != name:
                        lines.append('    if (b.%s != 1) { printf("%s changed by %s = %s\\n"); bad = 1; }'
                                     % (other, other, name, v))
        lines += ["    return bad;", "}"]
        with open(os.path.join(scratch, "bits.d"), "w") as f:
            f.write(text + "\n" + "\n".join(lines) + "\n")
        proc = subprocess.run([ldc2, "-of=" + os.path.join(scratch, "bits"), "bits.d"], cwd=scratch,
                              capture_output=True, timeout=300)
        if proc.returncode != 0:
            print("FAIL: the accessors do not compile:\n" + proc.stderr.decode()[:4000])
            return 1
        proc = subprocess.run([os.path.join(scratch, "bits")], capture_output=True, timeout=60)
        sys.stdout.write(proc.stdout.decode())
        if proc.returncode != 0:
            print("FAIL: bit fields read back wrong")
            return 1
        print("%d bit fields read back as C holds them" % len(BITFIELDS))
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


LAYOUT_HEADER = """struct A { int x; virtual int f(); };
struct V { virtual int f(); int x; };
struct T { short s; char c; int i; virtual void g(); unsigned u : 3; unsigned w : 4; int k; };
struct U { char a; union { int p; short q; }; virtual ~U(); };
"""
# Offsets and sizes as the layout makes them: "__vptr" goes to offset 0 and
# the members laid out before the first virtual function move up by its
# size (4); bit-field storage "__bitfield1" is the unit of u and w.
LAYOUT = [
    ("A", {"__vptr": 0, "x": 4}, 8),
    ("V", {"__vptr": 0, "x": 4}, 8),
    ("T", {"__vptr": 0, "s": 4, "c": 6, "i": 8, "__bitfield1": 12, "k": 16}, 20),
    ("U", {"__vptr": 0, "a": 4, "p": 8, "q": 8}, 12),
]


def check_layout(quillan):
    ldc2 = find_ldc2()
    if not ldc2:
        print("skipped: ldc2 not installed, the member offsets are not compiled")
        return SKIP
    scratch = tempfile.mkdtemp(prefix="quillan-layout-")
    try:
        with open(os.path.join(scratch, "vt.h"), "w") as f:
            f.write(LAYOUT_HEADER)
        proc = subprocess.run([quillan, "-cpp", "vt.h"], cwd=scratch, capture_output=True, timeout=60)
        if proc.returncode != 0:
            print("FAIL: quillan: %s" % proc.stdout.decode() + proc.stderr.decode())
            return 1
        with open(os.path.join(scratch, "vt.d")) as f:
            text = f.read()
        lines = []
        for tag, offsets, size in LAYOUT:
            for name, offset in offsets.items():
                lines.append('static assert(%s.%s.offsetof == %d, "%s.%s");' % (tag, name, offset, tag, name))
            lines.append('static assert(%s.sizeof == %d, "size of %s");' % (tag, size, tag))
        status, errors, out = compile_text(ldc2, text + "\n" + "\n".join(lines) + "\n", scratch, "vt.d")
        if status != 0:
            print("FAIL: the D offsets are not the layout's:\n" + out[:4000])
            return 1
        print("%d members at the layout's offsets" % sum(len(o) for _, o, _ in LAYOUT))
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "goldens":
        sys.exit(check_goldens(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "bitfields":
        sys.exit(check_bitfields(os.path.abspath(sys.argv[2])))
    if len(sys.argv) == 3 and sys.argv[1] == "layout":
        sys.exit(check_layout(os.path.abspath(sys.argv[2])))
    print(__doc__)
    sys.exit(2)
