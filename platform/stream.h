// Output streams of the standard library whose bytes are handed to routines
// of our own, and the last word on the crash signals.
#pragma once

#include <cstddef>
#include <cstdio>

// Takes `size` bytes of the stream in order; false when they could not be
// taken (the stream's error indicator is then set).
using PlatformStreamWrite = bool (*)(void *cookie, const char *data, size_t size);
// Ends the stream; false when its last bytes could not be written.
using PlatformStreamClose = bool (*)(void *cookie);

// A write-only stream that keeps no buffer of its own: every formatted
// print, string or character output reaches `write` at once, so the
// routine's own buffer always holds everything written so far. Null when
// the library cannot make the stream.
FILE *platform_stream_open(void *cookie, PlatformStreamWrite write, PlatformStreamClose close);

// Runs `routine` when the process is ended by a crash signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT) or by SIGTERM or SIGHUP, on a stack of
// its own so that a stack overflow reaches it too. Then a fault of the
// program's own takes the course it had before (the previous handler, a
// sanitizer's report, or the default action), and a signal sent by a
// process ends it as the default action does. The routine may only use
// async-signal-safe services such as write. A second install replaces
// the routine.
void platform_crash_install(void (*routine)());
