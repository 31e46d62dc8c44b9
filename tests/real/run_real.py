#!/usr/bin/env python3
"""Converts an installed C library header with quillan and checks the result.

    run_real.py QUILLAN NAME [SYSTEM_INCLUDE_DIR]

NAME is one of the headers in HEADERS (or "target" to check the target
include directory itself). The header and the companion files it includes
with quotes are copied into a scratch directory beside the small include
directory of 32-bit Windows target headers kept in target/, and converted with
"-hi" so that the companions are written into the same D module.

Checks:
  * exit status 0, nothing on standard output or standard error (no
    diagnostics, no internal error);
  * every function prototype, every struct or union defined by the header,
    and its typedefs, variables and enumerators appear in the D module; the
    names come from clang's syntax tree of the same input (target
    i686-pc-windows-msvc, same include directory), minus the names that the
    target headers alone declare;
  * the size of each of those structs and the offset of each member, as the
    tool computes them (a generated header includes the real one and declares
    an enum of sizeof and offsetof values, which the D module shows), equal
    what clang computes for the 32-bit Windows target; also with the header
    included under #pragma pack(push, 1) and (push, 2);
  * read as C++ (-cpp), every declaration of the header's extern "C" blocks
    appears in the D module;
  * the D module compiles with ldc2 for the target once the lines of the
    forms that d_compile.py lists are left out; an identifier left undefined
    by a left-out std.c import (a name that only the target headers declare)
    gets a stand-in; any other error fails;
  * the calling convention that ldc2 gives each prototype and each typedef
    of a function pointer (read with pragma(msg) in the module) is the one
    that clang gives the same declaration.
The checks that compare with clang need it, the D checks need ldc2; without
them they are skipped and said so.
Exit status: 0 passed, 1 failed, 77 skipped (header not installed).
"""
import json
import os
import d_compile
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
TARGET_DIR = os.path.join(HERE, "target")
CLANG_TARGET = "i686-pc-windows-msvc"

# Main header -> the companion files it includes with quotes.
HEADERS = {
    "zlib": ("zlib.h", ["zconf.h"]),
    "sqlite3": ("sqlite3.h", []),
    "sqlite3ext": ("sqlite3ext.h", ["sqlite3.h"]),
    "png": ("png.h", ["pngconf.h", "pnglibconf.h"]),
}

failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


def find_clang():
    for name in ("clang", "clang-19", "clang-18", "clang-17", "clang-16", "clang-15", "clang-14"):
        path = shutil.which(name)
        if path:
            return path
    return None


def run_quillan(quillan, scratch, header, extra=()):
    """Runs the tool on one header in the scratch directory; returns the D text."""
    proc = subprocess.run([quillan, *extra, "-hi", "-Iinc", header], cwd=scratch,
                          capture_output=True, timeout=300)
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 0:
        fail("%s %s: exit status %d" % (" ".join(extra), header, proc.returncode))
    if out.strip() or err.strip():
        fail("%s %s: diagnostics printed:\n%s%s" % (" ".join(extra), header, out[:4000], err[:4000]))
    if re.search(r"internal error", out + err, re.I):
        fail("%s %s: internal error" % (" ".join(extra), header))
    dfile = os.path.join(scratch, os.path.splitext(header)[0] + ".d")
    if not os.path.isfile(dfile):
        fail("%s: no D module written" % header)
        return None
    with open(dfile, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return text


def d_code(text):
    """The D text without the echoed C lines and without comments."""
    lines = [l for l in text.split("\n") if not l.startswith("//C")]
    code = "\n".join(lines)
    code = re.sub(r"/\*.*?\*/", " ", code, flags=re.S)
    code = re.sub(r"//[^\n]*", " ", code)
    return code


def clang_ast(clang, scratch, header, lang="c"):
    cmd = [clang, "-target", CLANG_TARGET, "-nostdinc", "-isystem", "inc",
           "-fsyntax-only", "-Xclang", "-ast-dump=json", "-x", lang, header]
    proc = subprocess.run(cmd, cwd=scratch, capture_output=True, timeout=300)
    if proc.returncode != 0:
        fail("clang could not compile %s:\n%s" % (header, proc.stderr.decode()[:4000]))
        return None
    return json.loads(proc.stdout)


def records_in(node, out):
    """Collects defined structs and unions (nested definitions too)."""
    for child in node.get("inner", []):
        if child.get("kind") in ("RecordDecl", "CXXRecordDecl") and child.get("completeDefinition") \
                and child.get("tagUsed") in ("struct", "union"):
            out.append(child)
            records_in(child, out)


def c_linkage_blocks(nodes):
    """The declarations inside extern "C" blocks of a C++ translation unit."""
    out = []
    for n in nodes:
        if n.get("kind") == "LinkageSpecDecl" and n.get("language") == "C":
            out.extend(n.get("inner", []))
            out.extend(c_linkage_blocks(n.get("inner", [])))
    return out


def declarations(ast, c_linkage_only=False):
    """Function names and defined records of a translation unit.

    Records are keyed by the text that names them in C: "struct tag" or,
    for an untagged one, the typedef name that refers to it. With
    c_linkage_only, only what extern "C" blocks declare counts."""
    funcs = set()
    records = {}
    others = set()
    top = [n for n in ast.get("inner", []) if not n.get("isImplicit")]
    if c_linkage_only:
        top = [n for n in c_linkage_blocks(top) if not n.get("isImplicit")]
    by_id = {}
    recs = []
    records_in({"inner": top}, recs)
    for r in recs:
        by_id[r["id"]] = r
    for n in top:
        if n.get("kind") == "FunctionDecl" and n.get("name"):
            funcs.add(n["name"])
        elif n.get("kind") == "TypedefDecl":
            # "typedef struct X X;" has no D text of its own: in D the
            # struct's name is already the type's name.
            spelled = n.get("type", {}).get("qualType", "")
            if spelled not in ("struct " + n["name"], "union " + n["name"], "enum " + n["name"]):
                others.add(("typedef", n["name"]))
        elif n.get("kind") == "VarDecl":
            others.add(("variable", n["name"]))
        elif n.get("kind") == "EnumDecl":
            for c in n.get("inner", []):
                if c.get("kind") == "EnumConstantDecl":
                    others.add(("enumerator", c["name"]))
    for r in recs:
        if r.get("name"):
            records[r["tagUsed"] + " " + r["name"]] = (r["tagUsed"], r["name"], None, fields_of(r))
    # Untagged records named by a typedef: the typedef's type points at the record.
    for n in top:
        if n.get("kind") != "TypedefDecl":
            continue
        t = n
        while t.get("inner") and t["inner"][0].get("kind") in ("ElaboratedType", "ParenType", "RecordType"):
            t = t["inner"][0]
            decl = t.get("decl")
            if t.get("kind") == "RecordType" and decl and decl.get("id") in by_id:
                r = by_id[decl["id"]]
                if not r.get("name"):
                    records.setdefault(n["name"], (r["tagUsed"], None, n["name"], fields_of(r)))
    return funcs, records, others


def fields_of(record):
    """The named members of a record that offsetof can take (no bit fields)."""
    return [f["name"] for f in record.get("inner", [])
            if f.get("kind") == "FieldDecl" and f.get("name") and not f.get("isBitfield")]


def walk(node):
    yield node
    for child in node.get("inner", []):
        yield from walk(child)


def constant_of(node):
    for n in walk(node):
        if n.get("kind") == "ConstantExpr" and "value" in n:
            return int(n["value"])
    return None


def enum_values(ast, prefix):
    values = {}
    for n in ast.get("inner", []):
        if n.get("kind") != "EnumDecl":
            continue
        for c in n.get("inner", []):
            if c.get("kind") == "EnumConstantDecl" and c["name"].startswith(prefix):
                values[c["name"]] = constant_of(c)
    return values


# How the D module spells the declaration of each other kind of name.
OTHER_PATTERNS = {
    "typedef": r"^\s*alias\b[^;\n]*\b%s\s*;",
    "variable": r"\b%s\s*;",
    "enumerator": r"\b%s\s*(?:=|,|\})",
}


def check_names(dtext, funcs, records, others, header):
    code = d_code(dtext)
    for kind, name in sorted(others):
        if not re.search(OTHER_PATTERNS[kind] % re.escape(name), code, re.M):
            fail("%s: %s %s missing from the D module" % (header, kind, name))
    for f in sorted(funcs):
        if not re.search(r"\b%s\s*\([^;]*\)\s*;" % re.escape(f), code):
            fail("%s: function %s missing from the D module" % (header, f))
    for key, (tag, name, typedef, _) in sorted(records.items()):
        if name:
            if not re.search(r"^\s*%s\s+%s\b" % (tag, re.escape(name)), code, re.M):
                fail("%s: %s missing from the D module" % (header, key))
        else:
            # An untagged record: the D module names it and aliases the typedef.
            m = re.search(r"^\s*alias\s+(\w+)\s+%s\s*;" % re.escape(typedef), code, re.M)
            if not m or not re.search(r"^\s*%s\s+%s\b" % (tag, m.group(1)), code, re.M):
                fail("%s: %s %s (typedef) missing from the D module" % (header, tag, typedef))


def size_header(main, records):
    """A header that includes the real one and names each struct's size and
    the offset of each of its members."""
    names = {}
    lines = ['#include "%s"' % main, "#include <stddef.h>", "enum {"]
    for i, (key, (tag, name, typedef, fields)) in enumerate(sorted(records.items())):
        enum_name = "SIZE_%d_%s" % (i, name or typedef)
        ctype = "%s %s" % (tag, name) if name else typedef
        names[enum_name] = "sizeof(%s)" % key
        lines.append("    %s = sizeof(%s)," % (enum_name, ctype))
        for j, field in enumerate(fields):
            enum_name = "SIZE_%d_%d_%s" % (i, j, field)
            names[enum_name] = "offsetof(%s, %s)" % (key, field)
            lines.append("    %s = offsetof(%s, %s)," % (enum_name, ctype, field))
    lines.append("    SIZE_END = 0")
    lines.append("};")
    return "\n".join(lines) + "\n", names


def d_enum_values(dtext, prefix):
    """Values of the D enum members whose names start with prefix.

    A member written without a value is the previous member plus one."""
    values = {}
    for block in re.finditer(r"\benum\b[^{;]*\{([^}]*)\}", d_code(dtext)):
        value = -1
        for member in block.group(1).split(","):
            m = re.fullmatch(r"\s*(\w+)\s*(?:=\s*(-?(?:0x[0-9a-fA-F]+|\d+))[uUlL]*\s*)?", member)
            if not m:
                value = None
                continue
            if m.group(2) is not None:
                value = int(m.group(2), 0)
            elif value is not None:
                value += 1
            if m.group(1).startswith(prefix):
                values[m.group(1)] = value
    return values


def check_sizes(quillan, clang, scratch, main, records, pack=None):
    if not records:
        return
    text, names = size_header(main, records)
    sizes_h = "quillan_sizes.h"
    if pack:
        text = "#pragma pack(push, %d)\n%s#pragma pack(pop)\n" % (pack, text)
        sizes_h = "quillan_sizes_pack%d.h" % pack
    with open(os.path.join(scratch, sizes_h), "w") as f:
        f.write(text)
    dtext = run_quillan(quillan, scratch, sizes_h)
    ast = clang_ast(clang, scratch, sizes_h)
    if dtext is None or ast is None:
        return
    ours = d_enum_values(dtext, "SIZE_")
    theirs = enum_values(ast, "SIZE_")
    for enum_name, key in sorted(names.items()):
        want = theirs.get(enum_name)
        got = ours.get(enum_name)
        if want is None:
            fail("clang gave no value for %s" % key)
        elif got != want:
            fail("%s%s: quillan %s, i686 Windows %d"
                 % (key, " under pack(%d)" % pack if pack else "", got, want))
    print("compared %d struct sizes and member offsets%s"
          % (len(names), " under pack(%d)" % pack if pack else ""))


def check_cpp(quillan, clang, scratch, main, base_funcs, base_records, base_others):
    """The header read as C++: what its extern "C" blocks declare is written.

    Declarations outside those blocks have C++ linkage, which has no D
    counterpart, and are left out of the D module."""
    dtext = run_quillan(quillan, scratch, main, ["-cpp"])
    ast = clang_ast(clang, scratch, main, "c++")
    if dtext is None or ast is None:
        return
    funcs, records, others = declarations(ast, c_linkage_only=True)
    funcs -= base_funcs
    others -= base_others
    for key in base_records:
        records.pop(key, None)
    print("-cpp %s: %d functions, %d structs and unions, %d others in extern \"C\""
          % (main, len(funcs), len(records), len(others)))
    check_names(dtext, funcs, records, others, "-cpp " + main)


CALLING_CONVENTIONS = ("stdcall", "fastcall", "pascal", "thiscall", "vectorcall", "regcall")
# The calling convention of each D linkage on the 32-bit Windows target.
D_CONVENTIONS = {"C": "cdecl", "Windows": "stdcall", "System": "stdcall", "D": "D linkage"}


def convention_of(qual_type):
    found = [a for a in re.findall(r"__attribute__\(\((\w+)\)\)", qual_type) if a in CALLING_CONVENTIONS]
    return found[-1] if found else "cdecl"


def is_function_pointer(typedef):
    """The typedef names a pointer to a function (not through another typedef)."""
    node = typedef
    seen_pointer = False
    while node.get("inner"):
        node = node["inner"][0]
        kind = node.get("kind")
        if kind in ("ParenType", "AttributedType", "ElaboratedType"):
            continue
        if kind == "PointerType" and not seen_pointer:
            seen_pointer = True
            continue
        return seen_pointer and kind in ("FunctionProtoType", "FunctionNoProtoType")
    return False


def clang_conventions(ast, funcs):
    """Name -> (what, calling convention) of the header's prototypes and
    function-pointer typedefs, as clang reads them."""
    out = {}
    for n in ast.get("inner", []):
        if n.get("isImplicit") or not n.get("name"):
            continue
        if n.get("kind") == "FunctionDecl" and n["name"] in funcs:
            out[n["name"]] = ("function", convention_of(n["type"]["qualType"]))
        elif n.get("kind") == "TypedefDecl" and is_function_pointer(n):
            out[n["name"]] = ("typedef", convention_of(n["type"]["qualType"]))
    return out


def d_name(dtext, name):
    """The name that the D module gives a C name: a D keyword gets "_"."""
    if re.search(r"\b%s_\b" % re.escape(name), dtext) and not re.search(r"\b%s\b(?!_)" % re.escape(name),
                                                                     d_compile_code(dtext)):
        return name + "_"
    return name


def d_compile_code(dtext):
    return "\n".join(l for l in d_code(dtext).split("\n") if not l.startswith("pragma(mangle"))


def check_d(dtext, ast, scratch, main, funcs, target_only):
    """The module compiles with ldc2, and each prototype and function-pointer
    typedef has clang's calling convention."""
    ldc2 = d_compile.find_ldc2()
    if ldc2 is None:
        print("ldc2 not installed: the D module is not compiled")
        return
    dscratch = os.path.join(scratch, "d")
    os.makedirs(dscratch, exist_ok=True)
    kept, counts, others, met = d_compile.leave_out(ldc2, dtext, dscratch, target_only)
    for line, msg in others:
        fail("%s: ldc2: line %d: %s" % (main, line, msg))
    print("%s: left out for ldc2: %s; stand-ins for %s"
          % (main, ", ".join("%s %d" % (f, counts[f]) for f in d_compile.FORMS),
             ", ".join(sorted(met)) or "nothing"))
    if others:
        return
    wanted = clang_conventions(ast, funcs)
    module = re.search(r"^module ([\w.]+);", kept, re.M).group(1)
    # The module with its stand-ins, and a probe module that imports it.
    text = "\n".join([kept] + ["struct %s {}" % n for n in sorted(met)]) + "\n"
    probe = ["module quillan_probe;", "import %s;" % module]
    for name, (what, _) in sorted(wanted.items()):
        dn = d_name(dtext, name)
        target = "typeof(&%s)" % dn if what == "function" else dn
        probe.append('pragma(msg, "QPROBE %s|", %s);' % (name, target))
    status, errors, out = d_compile.compile_text(ldc2, text, dscratch, others=[("quillan_probe.d", "\n".join(probe) + "\n")])
    for line, msg in errors:
        fail("%s: ldc2 probe: line %d: %s" % (main, line, msg))
    got = {}
    for m in re.finditer(r"^QPROBE (\w+)\|(.*)$", out, re.M):
        link = re.match(r"extern \((\w+)\)", m.group(2))
        got[m.group(1)] = D_CONVENTIONS.get(link.group(1) if link else "D", link.group(1) if link else "D")
    differ = 0
    for name, (what, cc) in sorted(wanted.items()):
        if got.get(name) != cc:
            differ += 1
            fail("%s: %s %s: ldc2 gives %s, clang %s" % (main, what, name, got.get(name), cc))
    print("%s: calling conventions of %d prototypes and function-pointer typedefs compared, %d differ"
          % (main, len(wanted), differ))


def prepare(scratch, sysinc, files):
    shutil.copytree(TARGET_DIR, os.path.join(scratch, "inc"))
    for name in files:
        shutil.copy(os.path.join(sysinc, name), os.path.join(scratch, name))


def check_header(quillan, name, sysinc, scratch):
    main, companions = HEADERS[name]
    files = [main] + companions
    missing = [f for f in files if not os.path.isfile(os.path.join(sysinc, f))]
    if missing:
        print("skipped: %s not installed in %s" % (", ".join(missing), sysinc))
        return SKIP
    prepare(scratch, sysinc, files)
    dtext = run_quillan(quillan, scratch, main)
    clang = find_clang()
    if clang is None:
        print("clang not installed: names and struct sizes not checked")
    elif dtext is not None:
        ast = clang_ast(clang, scratch, main)
        with open(os.path.join(scratch, "quillan_target_only.h"), "w") as f:
            f.write("".join("#include <%s>\n" % h for h in target_headers()))
        base = clang_ast(clang, scratch, "quillan_target_only.h")
        if ast is not None and base is not None:
            funcs, records, others = declarations(ast)
            base_funcs, base_records, base_others = declarations(base)
            funcs -= base_funcs
            others -= base_others
            for key in base_records:
                records.pop(key, None)
            if not funcs:
                fail("%s: clang found no function prototypes" % main)
            print("%s: %d functions, %d structs and unions, %d typedefs, variables and enumerators"
                  % (main, len(funcs), len(records), len(others)))
            check_names(dtext, funcs, records, others, main)
            # The default layout, and the header's structs under a packing
            # set around its inclusion.
            for pack in (None, 1, 2):
                check_sizes(quillan, clang, scratch, main, records, pack)
            check_cpp(quillan, clang, scratch, main, base_funcs, base_records, base_others)
            target_only = set(base_funcs) | {n for _, n in base_others} | \
                {key.split(" ")[-1] for key in base_records}
            check_d(dtext, ast, scratch, main, funcs, target_only)
    return 1 if failures else 0


def target_headers():
    """The C headers of the target directory (a C++ header such as <new> has
    no .h suffix and is left out of the C checks)."""
    out = []
    for root, _, files in os.walk(TARGET_DIR):
        for f in files:
            if f.endswith(".h"):
                out.append(os.path.relpath(os.path.join(root, f), TARGET_DIR).replace(os.sep, "/"))
    return sorted(out)


# The target headers' types and limits, against the values the 32-bit
# Windows target gives them.
TARGET_SIZES = [
    ("size_t", 4), ("ptrdiff_t", 4), ("wchar_t", 2), ("va_list", 4), ("off_t", 4),
    ("time_t", 8), ("FILE", 32), ("jmp_buf", 64), ("struct tm", 36),
    ("int8_t", 1), ("int16_t", 2), ("int32_t", 4), ("int64_t", 8),
    ("uint8_t", 1), ("uint16_t", 2), ("uint32_t", 4), ("uint64_t", 8),
    ("intptr_t", 4), ("uintptr_t", 4),
]
# Each limit macro against the compiler's own predefined value for the target.
TARGET_LIMITS = [
    ("CHAR_BIT", "__CHAR_BIT__"), ("SCHAR_MAX", "__SCHAR_MAX__"),
    ("SHRT_MAX", "__SHRT_MAX__"), ("INT_MAX", "__INT_MAX__"),
    ("LONG_MAX", "__LONG_MAX__"), ("LLONG_MAX", "__LONG_LONG_MAX__"),
    ("UINT_MAX", "(__INT_MAX__ * 2U + 1U)"), ("ULONG_MAX", "(__LONG_MAX__ * 2UL + 1UL)"),
    ("USHRT_MAX", "(__SHRT_MAX__ * 2 + 1)"), ("UCHAR_MAX", "(__SCHAR_MAX__ * 2 + 1)"),
    ("INT32_MAX", "__INT32_MAX__"), ("INT64_MAX", "__INT64_MAX__"),
    ("UINT32_MAX", "__UINT32_MAX__"), ("INTPTR_MAX", "__INTPTR_MAX__"),
    ("SIZE_MAX", "__SIZE_MAX__"),
]


def check_target(quillan, scratch):
    """The target include directory: both tools see the i686 Windows sizes."""
    shutil.copytree(TARGET_DIR, os.path.join(scratch, "inc"))
    incl = "".join("#include <%s>\n" % h for h in target_headers())
    body = "enum {\n" + "".join("    SIZE_%d = sizeof(%s),\n" % (i, t)
                                for i, (t, _) in enumerate(TARGET_SIZES)) + "    SIZE_END = 0\n};\n"
    with open(os.path.join(scratch, "quillan_target.h"), "w") as f:
        f.write(incl + body)
    dtext = run_quillan(quillan, scratch, "quillan_target.h")
    ldc2 = d_compile.find_ldc2()
    if dtext is not None and ldc2:
        dscratch = os.path.join(scratch, "d")
        os.makedirs(dscratch, exist_ok=True)
        for line, msg in d_compile.leave_out(ldc2, dtext, dscratch)[2]:
            fail("quillan_target.h: ldc2: line %d: %s" % (line, msg))
    if dtext is not None:
        ours = d_enum_values(dtext, "SIZE_")
        for i, (t, want) in enumerate(TARGET_SIZES):
            if ours.get("SIZE_%d" % i) != want:
                fail("sizeof(%s) in the tool: %s, want %d" % (t, ours.get("SIZE_%d" % i), want))
    clang = find_clang()
    if clang is None:
        print("clang not installed: target limits not checked")
        return 1 if failures else 0
    checks = incl + "".join('_Static_assert(sizeof(%s) == %d, "sizeof(%s)");\n' % (t, n, t)
                            for t, n in TARGET_SIZES)
    checks += "".join('_Static_assert(%s == %s, "%s");\n' % (a, b, a) for a, b in TARGET_LIMITS)
    checks += '_Static_assert((char)-1 < 0, "char is signed");\n'
    checks += '_Static_assert(sizeof(wchar_t) == sizeof(L"x"[0]), "wchar_t");\n'
    checks += '_Static_assert(sizeof(size_t) == sizeof(sizeof(int)), "size_t");\n'
    with open(os.path.join(scratch, "clang_target.c"), "w") as f:
        f.write(checks)
    proc = subprocess.run([clang, "-target", CLANG_TARGET, "-nostdinc", "-isystem", "inc",
                           "-fsyntax-only", "clang_target.c"], cwd=scratch, capture_output=True)
    if proc.returncode != 0:
        fail("target headers disagree with i686 Windows:\n" + proc.stderr.decode()[:4000])
    return 1 if failures else 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    quillan = os.path.abspath(argv[1])
    name = argv[2]
    sysinc = argv[3] if len(argv) > 3 else "/usr/include"
    scratch = tempfile.mkdtemp(prefix="quillan-real-")
    try:
        if name == "target":
            status = check_target(quillan, scratch)
        else:
            status = check_header(quillan, name, sysinc, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if status == 0:
        print("passed")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
