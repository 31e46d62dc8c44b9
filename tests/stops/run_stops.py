#!/usr/bin/env python3
"""The D file is complete up to the last line read, however the run stops.

    run_stops.py QUILLAN ROAD

ROAD is one of: fatal (an include that is not found), interrupt (SIGINT),
segv, abort, term (the signals sent to the process).  The header holds
enough declarations and comments for a D file several times larger than
the writer's buffer, then an include.  For the signal roads the include
names a FIFO: opening it blocks until a writer comes, so the run is known
to stand at that line when the signal is sent.  After an interrupt the
FIFO is opened and closed, the run goes on to the next polling point (the
function body that follows) and ends with status 255.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

LINES = 3000


def header_and_expected():
    src = []
    want = ["/* Converted to D from x.h by quillan */", "module x;"]
    for i in range(LINES):
        if i % 3 == 2:
            # A comment over two lines, with a declaration completed while
            # it is open: its D text follows the comment.
            src += ["int f%d(int a); /* comment %d" % (i, i), "   goes on */"]
            want += ["//C     int f%d(int a); " % i, "/* comment %d" % i,
                     "   goes on */"]
        else:
            src.append("int f%d(int a); // note %d" % (i, i))
            want.append("//C     int f%d(int a); // note %d" % (i, i))
        if i == 0:
            want.append("extern (C):")
        want.append("int  f%d(int a);" % i)
    return src, want


def in_open(pid):
    """True when the process sleeps in an open (or cannot be asked)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            number = f.read().split()[0]
    except (OSError, IndexError):
        return True
    return number in ("2", "257")   # open, openat


def wait_blocked(proc, timeout=60.0):
    """Waits until the run sleeps in the open of the FIFO."""
    end = time.time() + timeout
    while time.time() < end:
        if proc.poll() is not None:
            sys.exit("the run ended before it reached the FIFO (status %d)"
                     % proc.returncode)
        with open("/proc/%d/stat" % proc.pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "S" and in_open(proc.pid):
            return
        time.sleep(0.01)
    proc.kill()
    sys.exit("the run never reached the FIFO")


def main():
    binary, road = os.path.abspath(sys.argv[1]), sys.argv[2]
    src, want = header_and_expected()
    work = tempfile.mkdtemp(prefix="quillan-stops-")
    include = "missing.h" if road == "fatal" else "pipe.h"
    src += ['#include "%s"' % include, "int after(void) { return 0; }"]
    want.append('//C     #include "%s"' % include)
    if road != "fatal":
        # An include that is not found writes no import line.
        want.append("import pipe;")
    with open(os.path.join(work, "x.h"), "w") as f:
        f.write("\n".join(src) + "\n")
    if road != "fatal":
        os.mkfifo(os.path.join(work, "pipe.h"))

    proc = subprocess.Popen([binary, "x.h"], cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    signals = {"interrupt": signal.SIGINT, "segv": signal.SIGSEGV,
               "abort": signal.SIGABRT, "term": signal.SIGTERM}
    if road in signals:
        wait_blocked(proc)
        proc.send_signal(signals[road])
        if road == "interrupt":
            # Let the blocked open finish; the run reads an empty file.
            time.sleep(0.05)
            os.close(os.open(os.path.join(work, "pipe.h"), os.O_WRONLY))
            want.append("//C     int after(void) { return 0; }")
    try:
        out, _ = proc.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit("the run did not end")

    expected_status = {"fatal": 1, "interrupt": 255, "segv": -signal.SIGSEGV,
                       "abort": -signal.SIGABRT, "term": -signal.SIGTERM}[road]
    failed = False
    if proc.returncode != expected_status:
        print("status %d, expected %d" % (proc.returncode, expected_status))
        failed = True
    if road == "fatal":
        # The run names the file it cannot open.
        if b"missing.h" not in out:
            print("no message about missing.h:", out.decode(errors="replace"))
            failed = True
    with open(os.path.join(work, "x.d")) as f:
        got = f.read()
    expected = "\n".join(want) + "\n"
    if len(expected) < 3 * 32768:
        sys.exit("the test header is too small to fill the buffer")
    if got != expected:
        failed = True
        g, w = got.split("\n"), expected.split("\n")
        n = next((i for i in range(min(len(g), len(w))) if g[i] != w[i]),
                 min(len(g), len(w)))
        print("D file differs at line %d (%d lines, expected %d):" % (
            n + 1, len(g) - 1, len(w) - 1))
        print("  got:      %r" % (g[n] if n < len(g) else None))
        print("  expected: %r" % (w[n] if n < len(w) else None))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
