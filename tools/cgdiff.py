#!/usr/bin/env python3
"""Random differential testing of the code generator against the host.

Generates small random C programs over fixed-width integer types, builds
each with the host gcc and with the tool's code generator (through
quillan-cgrun, which runs the code in the emulator), calls the entry
function over a few argument vectors under a list of settings and reports
every mismatch, internal error, crash or timeout, reduced by dropping lines
and blocks while the fault stays the same.

    tools/cgdiff.py --seed N --count K [--group 32|16] [--settings='-o,-3 -o']

The programs hold no undefined behaviour under either model: wrapping
arithmetic is done in unsigned types at least as wide as int, every
intermediate is cast back to its type (so the 16-bit int of the small model
and the host's 32-bit int give the same value), shift counts are masked,
divisions are guarded against 0 and -1, array indexes are masked, loops
have constant counts and every local is initialised where it is declared.
"""

import argparse
import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PRELUDE = """#if __INTSIZE == 2
typedef long int32_t;
typedef unsigned long uint32_t;
#else
typedef int int32_t;
typedef unsigned int uint32_t;
#endif
typedef short int16_t;
typedef unsigned short uint16_t;
typedef signed char int8_t;
typedef unsigned char uint8_t;
#if __INTSIZE != 2
typedef long long int64_t;
typedef unsigned long long uint64_t;
#endif
"""

GROUPS = {
    "32": ["", "-o", "-3", "-4 -o", "-5 -o --regvars", "-6 -o", "-o --regvars", "-fa"],
    "16": ["-ms", "-ms -o", "-ms -2", "-ms -3", "-ms -3 -o", "-ms -o --regvars"],
}


class Type:
    def __init__(self, name, bits, signed):
        self.name, self.bits, self.signed = name, bits, signed

    @property
    def wide(self):
        """The unsigned type the wrapping arithmetic of this type is done in:
        `unsigned` (16 or 32 bits) covers the narrow types under both ints."""
        return {8: "unsigned", 16: "unsigned", 32: "uint32_t", 64: "uint64_t"}[self.bits]

    def rand_const(self, rng):
        r = rng.random()
        if r < 0.3:
            v = rng.randint(0, 9)
        elif r < 0.5:
            v = rng.choice([0, 1, 2, (1 << (self.bits - 1)) - 1, (1 << self.bits) - 1, 1 << (self.bits - 1)])
        else:
            v = rng.getrandbits(self.bits)
        v &= (1 << self.bits) - 1
        if self.signed and v >= 1 << (self.bits - 1):
            v -= 1 << self.bits
        return self.literal(v)

    def literal(self, v):
        if v < 0:
            # A negative literal as the negation of a positive one in a type
            # wide enough for it.
            return "(%s)(%s)" % (self.name, self.literal_u((-v) & ((1 << self.bits) - 1), neg=True))
        return "(%s)%s" % (self.name, self.literal_u(v))

    def literal_u(self, v, neg=False):
        if self.bits == 64:
            s = "%dULL" % v
        elif self.bits == 32:
            s = "%dUL" % v
        else:
            s = "%d" % v
        return "-" + s if neg else s


def types_for(group):
    ts = [Type("int8_t", 8, True), Type("uint8_t", 8, False), Type("int16_t", 16, True),
          Type("uint16_t", 16, False), Type("int32_t", 32, True), Type("uint32_t", 32, False)]
    if group == "32":
        ts += [Type("int64_t", 64, True), Type("uint64_t", 64, False)]
    return ts


class Var:
    def __init__(self, name, ty, kind, size=0, fields=None):
        self.name, self.ty, self.kind, self.size, self.fields = name, ty, kind, size, fields


class Gen:
    """One program: globals, helper functions that read but never write the
    globals (so that their calls inside expressions leave no order to
    depend on), and an entry function `entry`."""

    def __init__(self, seed, group, local_images=False):
        self.local_images = local_images
        self.rng = random.Random(seed)
        self.group = group
        self.types = types_for(group)
        self.lines = []
        self.globals = []
        self.funcs = []     # (name, return type, parameter types)
        self.counter = 0

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def pick_type(self):
        return self.rng.choice(self.types)

    def emit(self, depth, text):
        self.lines.append("    " * depth + text)

    # Expressions: every one is of a known type and cast back to it.
    def atom(self, ty, scope):
        rng = self.rng
        cands = [v for v in scope if v.kind in ("scalar", "counter")]
        r = rng.random()
        if r < 0.2 or not cands:
            return ty.rand_const(rng)
        if r < 0.3:
            arrs = [v for v in scope if v.kind == "array"]
            if arrs:
                a = rng.choice(arrs)
                return "(%s)%s[%s]" % (ty.name, a.name, self.index(a, scope))
        if r < 0.4:
            sts = [v for v in scope if v.kind in ("struct", "sptr")]
            if sts:
                s = rng.choice(sts)
                f, fty = rng.choice(s.fields)
                return "(%s)%s%s%s" % (ty.name, s.name, "->" if s.kind == "sptr" else ".", f)
        if r < 0.45:
            ptrs = [v for v in scope if v.kind == "ptr"]
            if ptrs:
                p = rng.choice(ptrs)
                return "(%s)*%s" % (ty.name, p.name)
        v = rng.choice(cands)
        if v.ty is ty:
            return v.name
        return "(%s)%s" % (ty.name, v.name)

    def index(self, arr, scope):
        t = self.rng.choice(self.types)
        if self.rng.random() < 0.3:
            return str(self.rng.randrange(arr.size))
        return "(%s) & %d" % (self.expr(t, scope, 1), arr.size - 1)

    def expr(self, ty, scope, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.2:
            return self.atom(ty, scope)
        d = depth - 1
        r = rng.random()
        n = ty.name
        if r < 0.25:
            op = rng.choice(["+", "-", "*", "+", "-"])
            return "(%s)((%s)%s %s (%s)%s)" % (n, ty.wide, self.expr(ty, scope, d), op, ty.wide,
                                               self.expr(ty, scope, d))
        if r < 0.38:
            op = rng.choice(["&", "|", "^"])
            return "(%s)(%s %s %s)" % (n, self.expr(ty, scope, d), op, self.expr(ty, scope, d))
        if r < 0.48:
            cnt = self.expr(self.pick_type(), scope, 0) if rng.random() < 0.6 else str(rng.randrange(ty.bits))
            mask = ty.bits - 1
            if rng.random() < 0.5 or ty.signed:
                if rng.random() < 0.5 and ty.signed:
                    # An arithmetic shift of the signed value.
                    return "(%s)(%s >> (%s & %d))" % (n, self.expr(ty, scope, d), cnt, mask)
                return "(%s)((%s)%s << (%s & %d))" % (n, ty.wide, self.expr(ty, scope, d), cnt, mask)
            return "(%s)(%s >> (%s & %d))" % (n, self.expr(ty, scope, d), cnt, mask)
        if r < 0.56:
            a = self.expr(ty, scope, min(d, 1))
            b = self.expr(ty, scope, min(d, 1))
            op = rng.choice(["/", "%"])
            if ty.signed:
                return "(%s)((%s) == 0 || (%s) == -1 ? (%s) : (%s) %s (%s))" % (n, b, b, a, a, op, b)
            return "(%s)((%s) == 0 ? (%s) : (%s) %s (%s))" % (n, b, a, a, op, b)
        if r < 0.66:
            t = self.pick_type()
            op = rng.choice(["<", "<=", ">", ">=", "==", "!="])
            return "(%s)(%s %s %s)" % (n, self.expr(t, scope, d), op, self.expr(t, scope, d))
        if r < 0.72:
            t = self.pick_type()
            op = rng.choice(["&&", "||"])
            return "(%s)(%s %s %s)" % (n, self.expr(t, scope, d), op, self.expr(self.pick_type(), scope, d))
        if r < 0.80:
            t = self.pick_type()
            return "(%s)(%s ? %s : %s)" % (n, self.expr(t, scope, d), self.expr(ty, scope, d),
                                           self.expr(ty, scope, d))
        if r < 0.86:
            op = rng.choice(["-", "~", "!"])
            if op == "-":
                return "(%s)(-(%s)%s)" % (n, ty.wide, self.expr(ty, scope, d))
            return "(%s)(%s%s)" % (n, op, self.expr(ty, scope, d))
        if r < 0.93 and self.callable:
            name, rty, ptys = rng.choice(self.callable)
            args = ", ".join(self.expr(p, scope, min(d, 1)) for p in ptys)
            return "(%s)%s(%s)" % (n, name, args)
        # A conversion from another type.
        return "(%s)%s" % (n, self.expr(self.pick_type(), scope, d))

    # Statements.
    def lvalue(self, scope, writable_globals):
        rng = self.rng
        cands = []
        for v in scope:
            if v.kind == "counter" or getattr(v, "readonly", False):
                continue
            cands.append(v)
        if not cands:
            return None, None
        v = rng.choice(cands)
        if v.kind == "scalar":
            return v.name, v.ty
        if v.kind == "array":
            return "%s[%s]" % (v.name, self.index(v, scope)), v.ty
        if v.kind in ("struct", "sptr"):
            f, fty = rng.choice(v.fields)
            return "%s%s%s" % (v.name, "->" if v.kind == "sptr" else ".", f), fty
        if v.kind == "ptr":
            return "*" + v.name, v.ty
        return None, None

    def assignment(self, scope, depth, writes):
        rng = self.rng
        lv, ty = self.lvalue(scope, writes)
        if lv is None:
            return
        r = rng.random()
        if r < 0.55:
            self.emit(depth, "%s = %s;" % (lv, self.expr(ty, scope, 3)))
            return
        ops = ["&=", "|=", "^=", ">>="]
        if not ty.signed:
            ops += ["+=", "-=", "<<="]
            if ty.bits >= 32:
                ops += ["*="]
        elif ty.bits == 8:
            ops += ["+=", "-="]
        op = rng.choice(ops)
        if op in (">>=", "<<="):
            self.emit(depth, "%s %s (%s & %d);" % (lv, op, self.expr(self.pick_type(), scope, 1), ty.bits - 1))
        else:
            self.emit(depth, "%s %s %s;" % (lv, op, self.expr(ty, scope, 2)))
        if lv.startswith("*"):
            lv = "(%s)" % lv
        if not ty.signed and rng.random() < 0.2:
            self.emit(depth, "%s%s;" % (lv, rng.choice(["++", "--"])) if rng.random() < 0.5
                      else "%s%s;" % (rng.choice(["++", "--"]), lv))

    def statements(self, scope, depth, n, nest, writes, rty):
        for _ in range(n):
            self.statement(scope, depth, nest, writes, rty)

    def statement(self, scope, depth, nest, writes, rty):
        rng = self.rng
        r = rng.random()
        if nest <= 0 or r < 0.5:
            self.assignment(scope, depth, writes)
            return
        if r < 0.62:
            t = self.pick_type()
            self.emit(depth, "if (%s) {" % self.expr(t, scope, 2))
            self.statements(scope, depth + 1, rng.randint(1, 3), nest - 1, writes, rty)
            if rng.random() < 0.5:
                self.emit(depth, "} else {")
                self.statements(scope, depth + 1, rng.randint(1, 3), nest - 1, writes, rty)
            self.emit(depth, "}")
            return
        if r < 0.72:
            c = self.fresh("i")
            t = rng.choice([x for x in self.types if x.bits <= 32])
            k = rng.randint(0, 6)
            self.emit(depth, "{")
            self.emit(depth + 1, "%s %s = 0;" % (t.name, c))
            form = rng.randrange(3)
            if form == 0:
                self.emit(depth + 1, "for (%s = 0; %s < %d; %s++) {" % (c, c, k, c))
            elif form == 1:
                self.emit(depth + 1, "for (%s = %d; %s > 0; %s--) {" % (c, k, c, c))
            else:
                # The step is in the condition, so that no reduction can
                # drop it.
                self.emit(depth + 1, "while (%s++ != %d) {" % (c, k))
            inner = scope + [Var(c, t, "counter")]
            # The counter is read but never written by the body.
            self.statements(inner, depth + 2, rng.randint(1, 3), nest - 1, writes, rty)
            self.emit(depth + 1, "}")
            self.emit(depth, "}")
            return
        if r < 0.82:
            t = rng.choice(self.types)
            sel = self.expr(t, scope, 2)
            if rng.random() < 0.5:
                cases = list(range(rng.randint(2, 8)))                              # dense
                self.emit(depth, "switch ((%s) & 7) {" % sel)
            else:
                pool = [0, 1, 3, 17, 100, 255, 1000, -1, -5, 30000, -30000, 12345]
                if t.bits >= 32:
                    pool += [70000, -100000, 0x12345678]
                if not t.signed:
                    pool = [p for p in pool if p >= 0]
                pool = [p for p in pool if -(1 << (t.bits - 1)) <= p < (1 << (t.bits - (1 if t.signed else 0)))]
                cases = rng.sample(pool, min(len(pool), rng.randint(2, 6)))          # sparse
                self.emit(depth, "switch (%s) {" % sel)
            for c in cases:
                # The empty statement keeps a label that ends the body valid.
                self.emit(depth, "case %d: ;" % c)
                self.statements(scope, depth + 1, rng.randint(0, 2), nest - 1, writes, rty)
                if rng.random() < 0.8:
                    self.emit(depth + 1, "break;")
            if rng.random() < 0.6:
                self.emit(depth, "default: ;")
                self.statements(scope, depth + 1, rng.randint(1, 2), nest - 1, writes, rty)
            self.emit(depth, "}")
            return
        if r < 0.88:
            t = self.pick_type()
            self.emit(depth, "if (%s) return %s;" % (self.expr(t, scope, 2), self.expr(rty, scope, 2)))
            return
        self.assignment(scope, depth, writes)

    def function(self, name, writes):
        rng = self.rng
        rty = self.pick_type()
        ptys = [self.pick_type() for _ in range(rng.randint(1, 4))]
        params = ["%s p%d" % (t.name, i) for i, t in enumerate(ptys)]
        self.emit(0, "%s %s(%s)" % (rty.name, name, ", ".join(params)))
        self.emit(0, "{")
        scope = [Var("p%d" % i, t, "scalar") for i, t in enumerate(ptys)]
        # Globals are written only by the entry function.
        for g in self.globals:
            v = Var(g.name, g.ty, g.kind, g.size, g.fields)
            v.readonly = not writes
            scope.append(v)
        locals_ = []
        for _ in range(rng.randint(1, 4)):
            t = self.pick_type()
            v = Var(self.fresh("l"), t, "scalar")
            self.emit(1, "%s %s = %s;" % (t.name, v.name, self.expr(t, scope + locals_, 2)))
            locals_.append(v)
        if rng.random() < 0.5:
            t = self.pick_type()
            size = rng.choice([2, 4, 8])
            a = Var(self.fresh("a"), t, "array", size)
            # Filled element by element on the declaration's line (an
            # initializer list of a local goes through the data image,
            # which --local-images tests).
            if self.local_images:
                self.emit(1, "%s %s[%d] = {%s};" % (t.name, a.name, size,
                                                   ", ".join(t.rand_const(rng) for _ in range(size))))
            else:
                self.emit(1, "%s %s[%d]; %s" % (t.name, a.name, size, " ".join(
                    "%s[%d] = %s;" % (a.name, k, t.rand_const(rng)) for k in range(size))))
            locals_.append(a)
        if rng.random() < 0.4:
            fields = [("f%d" % i, self.pick_type()) for i in range(rng.randint(1, 4))]
            s = Var(self.fresh("s"), None, "struct", fields=fields)
            decl = "struct { %s } %s" % (" ".join("%s %s;" % (t.name, f) for f, t in fields), s.name)
            if self.local_images:
                self.emit(1, "%s = {%s};" % (decl, ", ".join(t.rand_const(rng) for f, t in fields)))
            else:
                self.emit(1, "%s; %s" % (decl, " ".join("%s.%s = %s;" % (s.name, f, t.rand_const(rng))
                                                         for f, t in fields)))
            locals_.append(s)
        if rng.random() < 0.4:
            targets = [v for v in locals_ if v.kind == "scalar"] + \
                ([g for g in self.globals if g.kind == "scalar"] if writes else [])
            if targets:
                v = rng.choice(targets)
                p = Var(self.fresh("q"), v.ty, "ptr")
                self.emit(1, "%s *%s = &%s;" % (v.ty.name, p.name, v.name))
                locals_.append(p)
        if writes and rng.random() < 0.4:
            gs = [g for g in self.globals if g.kind == "struct"]
            if gs:
                p = Var(self.fresh("sp"), None, "sptr", fields=gs[0].fields)
                self.emit(1, "struct %s *%s = &%s;" % (gs[0].tag, p.name, gs[0].name))
                locals_.append(p)
        body_scope = scope + locals_
        self.statements(body_scope, 1, rng.randint(2, 6), 2, writes, rty)
        self.emit(1, "return %s;" % self.expr(rty, body_scope, 3))
        self.emit(0, "}")
        self.emit(0, "")
        return rty, ptys

    def program(self):
        rng = self.rng
        for _ in range(rng.randint(1, 4)):
            t = self.pick_type()
            g = Var(self.fresh("g"), t, "scalar")
            init = " = %s" % t.rand_const(rng) if rng.random() < 0.5 else ""
            self.emit(0, "%s %s%s;" % (t.name, g.name, init))
            self.globals.append(g)
        if rng.random() < 0.7:
            t = self.pick_type()
            size = rng.choice([2, 4, 8, 16])
            g = Var(self.fresh("ga"), t, "array", size)
            self.emit(0, "%s %s[%d] = {%s};" % (t.name, g.name, size,
                                               ", ".join(t.rand_const(rng) for _ in range(rng.randint(1, size)))))
            self.globals.append(g)
        if rng.random() < 0.6:
            fields = [("m%d" % i, self.pick_type()) for i in range(rng.randint(1, 4))]
            tag = self.fresh("S")
            g = Var(self.fresh("gs"), None, "struct", fields=fields)
            g.tag = tag
            self.emit(0, "struct %s { %s };" % (tag, " ".join("%s %s;" % (t.name, f) for f, t in fields)))
            self.emit(0, "struct %s %s;" % (tag, g.name))
            self.globals.append(g)
        self.emit(0, "")
        self.callable = []
        for _ in range(rng.randint(0, 2)):
            name = self.fresh("f")
            rty, ptys = self.function(name, False)
            self.callable.append((name, rty, ptys))
        rty, ptys = self.function("entry", True)
        return "\n".join(self.lines) + "\n", rty, ptys


def generate(seed, group, local_images=False):
    g = Gen(seed, group, local_images)
    text, rty, ptys = g.program()
    return PRELUDE + text, rty, ptys


def arg_vectors(seed, ptys, n):
    rng = random.Random(seed * 7919 + 1)
    vecs = []
    for k in range(n):
        v = []
        for t in ptys:
            if k == 0:
                x = 0
            elif rng.random() < 0.3:
                x = rng.choice([1, -1, 2, 7, 100, -100, (1 << (t.bits - 1)) - 1, -(1 << (t.bits - 1))])
            else:
                x = rng.getrandbits(t.bits)
                if t.signed and x >= 1 << (t.bits - 1):
                    x -= 1 << t.bits
            if not t.signed:
                x &= (1 << t.bits) - 1
            v.append(x)
        vecs.append(v)
    return vecs


# Host side.
HOST_MAIN = """
unsigned long long strtoull(const char *, char **, int);
int printf(const char *, ...);
int main(int argc, char **argv)
{
    (void)argc;
    printf(%s, (%s)entry(%s));
    return 0;
}
"""


def host_build(text, rty, ptys, workdir, tag, sanitize=True):
    """Builds the host program; returns its path or None if gcc rejects it."""
    args = ", ".join("(%s)strtoull(argv[%d], 0, 10)" % (t.name, i + 1) for i, t in enumerate(ptys))
    fmt = '"%lld\\n"' if rty.signed else '"%llu\\n"'
    cast = "long long" if rty.signed else "unsigned long long"
    src = os.path.join(workdir, tag + "_host.c")
    exe = os.path.join(workdir, tag + "_host")
    with open(src, "w") as f:
        f.write("#define __INTSIZE 4\n" + text + HOST_MAIN % (fmt, cast, args))
    cmd = ["gcc", "-std=gnu99", "-O1", "-w", "-Werror=return-type", "-Werror=uninitialized", "-fwrapv", "-o", exe, src]
    if sanitize:
        cmd[1:1] = ["-fsanitize=undefined", "-fno-sanitize-recover=all"]
    r = subprocess.run(cmd, capture_output=True, text=True)
    return exe if r.returncode == 0 else None


def host_run(exe, vec):
    try:
        r = subprocess.run([exe] + [str(x) for x in vec], capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode != 0:
        return None
    return r.stdout.strip()


def cg_run(cgrun, setting, path, vec, timeout):
    cmd = [cgrun] + setting.split() + [path, "entry"] + [str(x) for x in vec]
    for attempt in range(5):
        try:
            r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
            break
        except subprocess.TimeoutExpired:
            return ("timeout", "")
        except OSError:
            # The harness is being rebuilt.
            time.sleep(2)
    else:
        return ("error", "cannot run " + cgrun)
    if r.returncode < 0 or r.returncode > 2:
        return ("crash", "signal or exit %d: %s" % (r.returncode, r.stderr.strip()[-300:]))
    if r.returncode != 0:
        err = (r.stdout + r.stderr).strip()
        kind = "internal" if "internal" in err.lower() or "assert" in err.lower() else "error"
        return (kind, err[-300:])
    lines = r.stdout.strip().splitlines()
    return ("ok", lines[-1] if lines else "")


def failure_key(kind, detail):
    """What must stay the same while the text is reduced: the kind of the
    fault, and for an internal error its message."""
    if kind in ("internal", "crash", "error"):
        # Addresses change as the text shrinks: they are left out.
        return (kind, re.sub(r"0x[0-9a-fA-F]+", "", detail.split("\n")[-1])[:120])
    return (kind,)


def check(text, rty, ptys, vecs, settings, cgrun, workdir, tag, timeout):
    """Returns a list of faults (setting, vector, kind, detail, expected)."""
    exe = host_build(text, rty, ptys, workdir, tag)
    if exe is None:
        return None
    expected = [host_run(exe, v) for v in vecs]
    path = os.path.join(workdir, tag + ".c")
    with open(path, "w") as f:
        f.write(text)
    faults = []
    for s in settings:
        for v, e in zip(vecs, expected):
            if e is None:
                continue
            kind, out = cg_run(cgrun, s, path, v, timeout)
            if kind == "ok":
                if out != e:
                    faults.append((s, v, "mismatch", "got %s, expected %s" % (out, e), e))
            else:
                faults.append((s, v, kind, out, e))
                break
    return faults


def still_fails(text, rty, ptys, setting, vec, key, cgrun, workdir, timeout):
    exe = host_build(text, rty, ptys, workdir, "red")
    if exe is None:
        return False
    e = host_run(exe, vec)
    if e is None:
        return False
    path = os.path.join(workdir, "red.c")
    with open(path, "w") as f:
        f.write(text)
    kind, out = cg_run(cgrun, setting, path, vec, timeout)
    if kind == "ok":
        return key == ("mismatch",) and out != e
    return failure_key(kind, out) == key


def blocks(lines):
    """The ranges [i, j] that can be dropped as one: single lines and every
    line that opens a brace with the lines up to its matching close."""
    out = []
    for i, l in enumerate(lines):
        s = l.strip()
        if s.endswith("{"):
            depth = 0
            for j in range(i, len(lines)):
                depth += lines[j].count("{") - lines[j].count("}")
                if depth <= 0:
                    # A function goes with its header line.
                    out.append((i - 1 if s == "{" and i > 0 and not lines[i - 1].startswith(" ") else i, j))
                    break
        out.append((i, i))
    out.sort(key=lambda r: r[0] - r[1])      # the largest first
    return out


def reduce(text, rty, ptys, setting, vec, key, cgrun, workdir, timeout):
    lines = text.split("\n")
    pre = PRELUDE.count("\n")
    changed = True
    while changed:
        changed = False
        for i, j in blocks(lines):
            # The prelude and the last return of each function stay.
            if i < pre or j >= len(lines) or any(lines[k].startswith("    return ") for k in range(i, j + 1)):
                continue
            cand = lines[:i] + lines[j + 1:]
            if still_fails("\n".join(cand), rty, ptys, setting, vec, key, cgrun, workdir, timeout):
                lines = cand
                changed = True
                break
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--group", choices=sorted(GROUPS), default="32")
    ap.add_argument("--settings", help="the settings to run, separated by commas, e.g. --settings='-ms,-ms -o' "
                    "(default: those of the group; an empty one is the default setting)")
    ap.add_argument("--vectors", type=int, default=4)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=20)
    ap.add_argument("--cgrun", default=os.path.join(ROOT, "build", "tests", "quillan-cgrun"))
    ap.add_argument("--local-images", action="store_true",
                    help="initialise local arrays and structures with initializer lists")
    ap.add_argument("--no-reduce", action="store_true")
    ap.add_argument("--print", action="store_true", help="print the program of --seed and stop")
    ap.add_argument("--out", default=None, help="directory for the reduced faults")
    a = ap.parse_args()
    settings = [x.strip() for x in a.settings.split(",")] if a.settings is not None else GROUPS[a.group]

    if a.print:
        text, rty, ptys = generate(a.seed, a.group, a.local_images)
        sys.stdout.write(text)
        return 0
    if not os.access(a.cgrun, os.X_OK):
        print("cgdiff: no harness at %s (build the tree first)" % a.cgrun, file=sys.stderr)
        return 2

    def one(seed):
        with tempfile.TemporaryDirectory(prefix="cgdiff") as wd:
            text, rty, ptys = generate(seed, a.group, a.local_images)
            vecs = arg_vectors(seed, ptys, a.vectors)
            faults = check(text, rty, ptys, vecs, settings, a.cgrun, wd, "p", a.timeout)
            if faults is None:
                return seed, None, []
            done = set()
            reports = []
            for s, v, kind, detail, e in faults:
                key = failure_key(kind, detail)
                if key in done:
                    continue
                done.add(key)
                reduced = text if a.no_reduce else reduce(text, rty, ptys, s, v, key, a.cgrun, wd, a.timeout)
                reports.append((s, v, kind, detail, reduced))
            return seed, True, reports

    total = bad = rejected = 0
    seeds = range(a.seed, a.seed + a.count)
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for seed, ok, reports in pool.map(one, seeds):
            total += 1
            if ok is None:
                rejected += 1
                print("seed %d: the host compiler rejects the program (generator fault)" % seed)
                continue
            for s, v, kind, detail, reduced in reports:
                bad += 1
                print("=== seed %d, settings '%s', arguments %s: %s: %s" % (seed, s, v, kind, detail))
                body = reduced[len(PRELUDE):] if reduced.startswith(PRELUDE) else reduced
                print(body.rstrip())
                if a.out:
                    os.makedirs(a.out, exist_ok=True)
                    with open(os.path.join(a.out, "seed%d_%d.c" % (seed, bad)), "w") as f:
                        f.write("/* settings '%s', arguments %s: %s: %s */\n" % (s, v, kind, detail) + reduced)
            sys.stdout.flush()
    print("%d programs, %d faults, %d rejected by the host compiler" % (total, bad, rejected))
    return 1 if bad or rejected else 0


if __name__ == "__main__":
    sys.exit(main())
