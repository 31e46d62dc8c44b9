// Output streams over routines of our own, and the crash signals.
#include "platform/stream.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

struct StreamRoutines {
    void *cookie;
    PlatformStreamWrite write;
    PlatformStreamClose close;
};

// One stream of this kind is open at a time (the D file); its routines
// live here rather than on the heap, so no allocation can fail.
StreamRoutines stream_routines;

ssize_t stream_write(void *cookie, const char *data, size_t size)
{
    auto *r = static_cast<StreamRoutines *>(cookie);
    // A short count sets the stream's error indicator.
    return r->write(r->cookie, data, size) ? (ssize_t)size : 0;
}

int stream_close(void *cookie)
{
    auto *r = static_cast<StreamRoutines *>(cookie);
    return r->close(r->cookie) ? 0 : -1;
}

}  // namespace

FILE *platform_stream_open(void *cookie, PlatformStreamWrite write, PlatformStreamClose close)
{
    stream_routines = StreamRoutines{cookie, write, close};
    cookie_io_functions_t io{};
    io.write = stream_write;
    io.close = stream_close;
    FILE *f = fopencookie(&stream_routines, "w", io);
    if (!f)
        return nullptr;
    if (setvbuf(f, nullptr, _IONBF, 0) != 0) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// ---------------------------------------------------------------------------
// Crash signals

namespace {

const int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGHUP};
enum : size_t { CRASH_SIGNAL_COUNT = sizeof crash_signals / sizeof crash_signals[0] };

struct CrashState {
    void (*volatile routine)();
    struct sigaction previous[CRASH_SIGNAL_COUNT];
    bool installed;
};
CrashState crash_state;

// The handler's own stack: a stack overflow leaves none to run on.
alignas(16) char crash_stack[1 << 16];

void crash_handler(int signo, siginfo_t *info, void *context)
{
    void (*routine)() = crash_state.routine;
    crash_state.routine = nullptr;   // a crash inside the routine does not run it again
    if (routine)
        routine();
    // A signal sent by a process (kill, raise, abort) ends the run as its
    // default action does; a fault of the program's own goes on to the
    // handler that was there before (a sanitizer's report).
    bool sent = info && info->si_code <= 0;
    for (size_t i = 0; i < CRASH_SIGNAL_COUNT && !sent; i++) {
        if (crash_signals[i] != signo)
            continue;
        const struct sigaction &old = crash_state.previous[i];
        sigaction(signo, &old, nullptr);
        if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
            old.sa_sigaction(signo, info, context);
            return;
        }
        if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
            old.sa_handler(signo);
            return;
        }
        break;
    }
    // The default action: raised again once this handler returns (the
    // signal stays blocked until then); a fault raised by the program
    // itself recurs when the instruction runs again.
    signal(signo, SIG_DFL);
    raise(signo);
}

}  // namespace

void platform_crash_install(void (*routine)())
{
    crash_state.routine = routine;
    if (crash_state.installed)
        return;
    crash_state.installed = true;
    stack_t ss{};
    ss.ss_sp = crash_stack;
    ss.ss_size = sizeof crash_stack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = crash_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (size_t i = 0; i < CRASH_SIGNAL_COUNT; i++) {
        struct sigaction &old = crash_state.previous[i];
        sigaction(crash_signals[i], nullptr, &old);
        // A signal that the process was started to ignore (SIGHUP under
        // nohup) does not end it, so there is nothing to write for it.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;
        sigaction(crash_signals[i], &sa, nullptr);
    }
}
