#!/usr/bin/env python3
"""Converts the Irrlicht engine's C++ headers with quillan and checks the result.

    run_irrlicht.py QUILLAN CHUNK CHUNKS [IRRLICHT_INCLUDE_DIR]

The headers are irrlicht.h and each header that it includes. With several
CHUNKS, run 0 takes irrlicht.h and run CHUNK (1 and up) every (CHUNKS-1)-th of
the others, so that several runs share the work. Each is converted with "-cpp" beside the small include directory of
32-bit Windows target headers of tests/real/target; irrlicht.h is converted
with "-hi", so that its D module holds the whole engine interface. A header
that clang rejects when it stands alone (it relies on one included before
it) is converted as part of irrlicht.h only, and said so.

Irrlicht's headers know their compilers by name and stop with #error for one
they do not know; quillan is told it is the compiler whose paths it takes
(#pragma pack for packed structs, the standard integer types), clang keeps
its own Microsoft-compatible ones. Both paths declare the same names.

Checks, against clang's syntax tree of irrlicht.h for i686-pc-windows-msvc
(C++98, the same include directories), never against our own output:
  * exit status 0, nothing on standard output or standard error;
  * every class, struct, union and enum that the header defines (outside
    templates and function bodies), and every declaration of its extern "C"
    blocks, is present in its D module (for irrlicht.h: of every header);
    the names that the target headers alone declare are left out;
  * the size of every such class without virtual bases that can be named
    from outside (no private or protected nesting): a generated header
    includes the real one and declares an enum of sizeof values; the value
    that quillan writes for each equals clang's.
Headers listed in not_converting do not convert yet: their failures are
printed and not counted, and one that passes is said to be off the list.
Exit status: 0 passed, 1 failed, 77 skipped (headers or clang not installed).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "real"))
import run_real  # noqa: E402

SKIP = 77
TARGET_DIR = run_real.TARGET_DIR
MAIN = "irrlicht.h"
# The compiler-identification macro that Irrlicht's headers accept for this
# family of compilers.
QUILLAN_DEFINES = ["-D__DMC__=0x857"]

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


def clang_cmd(clang, irrdir):
    return [clang, "-target", run_real.CLANG_TARGET, "-std=c++98", "-nostdinc", "-isystem", "inc",
            "-I" + irrdir, "-fsyntax-only", "-x", "c++"]


def included_headers(irrdir):
    with open(os.path.join(irrdir, MAIN), encoding="utf-8", errors="replace") as f:
        text = f.read()
    return re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M)


# ---------------------------------------------------------------------------
# clang's syntax tree

class Decls:
    """What one header file defines, as clang reads it."""

    def __init__(self):
        self.records = []  # (keyword, name, qualified name, public, record node)
        self.enums = set()
        self.c_decls = set()  # (kind, name) of extern "C" blocks


SKIPPED_KINDS = ("ClassTemplateDecl", "FunctionTemplateDecl", "ClassTemplateSpecializationDecl",
                 "ClassTemplatePartialSpecializationDecl", "FunctionDecl", "CXXMethodDecl",
                 "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl", "VarDecl", "FieldDecl")


class TreeReader:
    """Walks the JSON tree in document order, following the file of each
    location (clang writes a location's file only when it changes)."""

    def __init__(self, basenames):
        self.file = None
        self.by_file = {}
        self.basenames = basenames
        self.records_by_qname = {}

    def follow(self, loc):
        if not isinstance(loc, dict):
            return
        for key in ("spellingLoc", "expansionLoc", "begin", "end"):
            if key in loc:
                self.follow(loc[key])
        if "file" in loc:
            self.file = loc["file"]

    def decl_file(self, node):
        """The file of the node's own location (its expansion for a macro)."""
        loc = node.get("loc", {})
        self.follow(loc)
        here = self.file
        self.follow(node.get("range", {}))
        return here

    def decls_of(self, path):
        name = os.path.basename(path) if path else None
        if name not in self.basenames:
            return None
        return self.by_file.setdefault(name, Decls())

    def walk(self, node, scope, collect, public, c_block):
        kind = node.get("kind")
        path = self.decl_file(node)
        d = self.decls_of(path)
        inner_collect = collect and kind not in SKIPPED_KINDS
        inner_scope = scope
        inner_public = public
        inner_c = c_block
        if kind == "NamespaceDecl":
            inner_scope = scope + [node.get("name", "")]
        elif kind == "LinkageSpecDecl":
            inner_c = node.get("language") == "C"
        if c_block and d is not None and not node.get("isImplicit") and node.get("name") and \
                kind in ("FunctionDecl", "VarDecl", "TypedefDecl"):
            d.c_decls.add((kind, node["name"]))
        if collect and kind == "CXXRecordDecl" and not node.get("isImplicit"):
            if node.get("name"):
                inner_scope = scope + [node["name"]]
                if node.get("completeDefinition"):
                    qname = "::".join(inner_scope)
                    self.records_by_qname[qname] = node
                    if d is not None:
                        d.records.append((node.get("tagUsed"), node["name"], qname, inner_public, node))
            else:
                inner_collect = False
        if collect and kind == "EnumDecl" and node.get("name") and d is not None:
            d.enums.add(node["name"])
        # A member's access: the record's default, then what each access
        # specifier among the members sets.
        access = "private" if node.get("tagUsed") == "class" else "public"
        for child in node.get("inner", []):
            if kind == "CXXRecordDecl" and child.get("kind") == "AccessSpecDecl":
                access = child.get("access", access)
            member_public = inner_public and (kind != "CXXRecordDecl" or access == "public")
            self.walk(child, inner_scope, inner_collect, member_public, inner_c)

    def bases_named(self, written):
        """The records that a base written as this name may be (clang gives
        the name as written, possibly only partly qualified)."""
        written = written.lstrip(":")
        exact = self.records_by_qname.get(written)
        if exact is not None:
            return [exact]
        return [n for q, n in self.records_by_qname.items() if q.endswith("::" + written)]

    def has_virtual_base(self, node, depth=0):
        for b in node.get("bases", []):
            if b.get("isVirtual"):
                return True
            for base in self.bases_named(b.get("type", {}).get("qualType", "")):
                if depth < 64 and self.has_virtual_base(base, depth + 1):
                    return True
        return False


def read_tree(clang, scratch, irrdir, basenames):
    proc = subprocess.run(clang_cmd(clang, irrdir) + ["-Xclang", "-ast-dump=json", os.path.join(irrdir, MAIN)],
                          cwd=scratch, capture_output=True, timeout=600)
    if proc.returncode != 0:
        fail("clang could not compile %s:\n%s" % (MAIN, proc.stderr.decode()[:4000]))
        return None
    reader = TreeReader(basenames)
    reader.walk(json.loads(proc.stdout), [], True, True, False)
    return reader


# ---------------------------------------------------------------------------
# The checks

def convert(quillan, scratch, irrdir, header, extra=()):
    """Runs the tool on one header; returns the D text or None."""
    out_name = os.path.splitext(os.path.basename(header))[0] + ".d"
    proc = subprocess.run([quillan, "-cpp", *extra, *QUILLAN_DEFINES, "-Iinc", "-I" + irrdir, header,
                           "-o" + out_name], cwd=scratch, capture_output=True, timeout=600)
    out = proc.stdout.decode("utf-8", "replace") + proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 0:
        fail("%s: exit status %d" % (header, proc.returncode))
    if out.strip():
        fail("%s: diagnostics printed:\n%s" % (header, out[:3000]))
    path = os.path.join(scratch, out_name)
    if not os.path.isfile(path):
        fail("%s: no D module written" % header)
        return None
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def check_names(header, dtext, decls, target_names):
    code = run_real.d_code(dtext)
    # The names that the module declares, read once: aggregates and enums by
    # their keyword, and every name followed by "(" or standing as a word.
    aggregates = set(re.findall(r"^[ \t]*(?:struct|class|union)[ \t]+(\w+)", code, re.M))
    enums = set(re.findall(r"^[ \t]*enum[ \t]+(\w+)", code, re.M))
    called = set(re.findall(r"\b(\w+)\s*\(", code))
    words = set(re.findall(r"\w+", code))
    missing = []
    for keyword, name, qname, _, _ in decls.records:
        if name not in aggregates:
            missing.append("%s %s" % (keyword, qname))
    for name in sorted(decls.enums):
        if name not in enums:
            missing.append("enum %s" % name)
    for kind, name in sorted(decls.c_decls):
        if name in target_names:
            continue
        if name not in (called if kind == "FunctionDecl" else words):
            missing.append('extern "C" %s' % name)
    for m in missing:
        fail("%s: %s missing from the D module" % (header, m))
    return len(decls.records) + len(decls.enums) + len(decls.c_decls)


def check_sizes(quillan, clang, scratch, irrdir, header, records, reader):
    named = [(qname, node) for _, _, qname, public, node in records
             if public and not reader.has_virtual_base(node)]
    if not named:
        return 0
    base = os.path.splitext(os.path.basename(header))[0]
    sizes_h = "quillan_sizes_%s.h" % base
    lines = ['#include "%s"' % header, "enum {"]
    lines += ["    SIZE_%d = sizeof(::%s)," % (i, q) for i, (q, _) in enumerate(named)]
    lines += ["    SIZE_END = 0", "};"]
    with open(os.path.join(scratch, sizes_h), "w") as f:
        f.write("\n".join(lines) + "\n")
    dtext = convert(quillan, scratch, irrdir, sizes_h)
    proc = subprocess.run(clang_cmd(clang, irrdir) + ["-Xclang", "-ast-dump=json", "-Xclang",
                                                      "-ast-dump-filter=SIZE_", sizes_h],
                          cwd=scratch, capture_output=True, timeout=600)
    if proc.returncode != 0:
        fail("clang could not compile %s:\n%s" % (sizes_h, proc.stderr.decode()[:4000]))
        return 0
    theirs = {}
    for m in re.finditer(r'"name": "(SIZE_\d+)".*?"value": "(\d+)"', proc.stdout.decode(), re.S):
        theirs.setdefault(m.group(1), int(m.group(2)))
    if dtext is None:
        return 0
    ours = run_real.d_enum_values(dtext, "SIZE_")
    for i, (q, _) in enumerate(named):
        want, got = theirs.get("SIZE_%d" % i), ours.get("SIZE_%d" % i)
        if want is None:
            fail("%s: clang gave no size for %s" % (header, q))
        elif got != want:
            fail("%s: sizeof(%s): quillan %s, i686 Windows %d" % (header, q, got, want))
    return len(named)


def target_names(clang, scratch, irrdir):
    """The names that the target headers alone declare, read as C++."""
    with open(os.path.join(scratch, "quillan_target_only.h"), "w") as f:
        f.write("".join("#include <%s>\n" % h for h in run_real.target_headers()))
    proc = subprocess.run(clang_cmd(clang, irrdir) + ["-Xclang", "-ast-dump=json", "quillan_target_only.h"],
                          cwd=scratch, capture_output=True, timeout=300)
    if proc.returncode != 0:
        fail("clang could not compile the target headers:\n%s" % proc.stderr.decode()[:4000])
        return set()
    names = set()
    for n in run_real.walk(json.loads(proc.stdout)):
        if n.get("name"):
            names.add(n["name"])
    return names


def not_converting():
    """The headers listed as not converting yet (names before any comment)."""
    with open(os.path.join(HERE, "not_converting")) as f:
        return {line.split("#")[0].strip() for line in f} - {""}


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    quillan = os.path.abspath(argv[1])
    chunk, chunks = int(argv[2]), int(argv[3])
    irrdir = argv[4] if len(argv) > 4 else "/usr/include/irrlicht"
    if not os.path.isfile(os.path.join(irrdir, MAIN)):
        print("skipped: %s not installed in %s" % (MAIN, irrdir))
        return SKIP
    clang = run_real.find_clang()
    if clang is None:
        print("skipped: clang not installed")
        return SKIP
    headers = [MAIN] + included_headers(irrdir)
    # irrlicht.h, the largest run, has the first share to itself when there
    # are several.
    mine = headers if chunks == 1 else [MAIN] if chunk == 0 else headers[1:][chunk - 1::chunks - 1]
    scratch = tempfile.mkdtemp(prefix="quillan-irrlicht-")
    try:
        shutil.copytree(TARGET_DIR, os.path.join(scratch, "inc"))
        basenames = set(headers)
        reader = read_tree(clang, scratch, irrdir, basenames)
        if reader is None:
            return 1
        known = target_names(clang, scratch, irrdir)
        pending = not_converting()
        for header in mine:
            before = len(failures)
            if header == MAIN:
                decls = Decls()
                for d in reader.by_file.values():
                    decls.records += d.records
                    decls.enums |= d.enums
                    decls.c_decls |= d.c_decls
                dtext = convert(quillan, scratch, irrdir, os.path.join(irrdir, header), ["-hi"])
            else:
                alone = subprocess.run(clang_cmd(clang, irrdir) + [os.path.join(irrdir, header)],
                                       cwd=scratch, capture_output=True, timeout=300)
                if alone.returncode != 0:
                    print("%s: not self-contained for clang, converted within %s" % (header, MAIN))
                    continue
                decls = reader.by_file.get(header, Decls())
                dtext = convert(quillan, scratch, irrdir, os.path.join(irrdir, header))
            if dtext is not None:
                n = check_names(header, dtext, decls, known)
                s = check_sizes(quillan, clang, scratch, irrdir, os.path.join(irrdir, header),
                                decls.records, reader)
                print("%s: %d declarations looked for, %d sizes compared" % (header, n, s))
            if header in pending:
                if len(failures) > before:
                    print("%s: does not convert yet (listed in not_converting)" % header)
                    del failures[before:]
                else:
                    print("NOTE: %s converts now: take it off not_converting" % header)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
