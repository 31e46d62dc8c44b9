// The D output stream. The writer's hooks print to a stream of the
// standard library that keeps no buffer; its bytes land in one buffer of
// our own, which goes to the file with one system call when it is full and
// at the end of the run. Since the buffer is ours, the exit path and the
// crash-signal handler can write out exactly what it holds.
#include "input/file_dstream.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "foundation/util.h"
#include "platform/stream.h"
#include "platform/win32.h"

namespace {

enum : size_t { FILE_D_BUFFER = 32768 };

struct FileDStream {
    FILE *stream;        // the stream handed out; null when no D file is open
    int fd;              // -1 when no D file is open
    bool failed;         // a write to the file failed
    bool holding;        // the echo left the D text inside a block comment
    size_t used;         // bytes waiting in buf
    char *held;          // text held back while the comment is open
    size_t held_used, held_capacity;
    char buf[FILE_D_BUFFER];
};

FileDStream dstream = {nullptr, -1, false, false, 0, nullptr, 0, 0, {}};

// Writes all bytes, going on after an interrupted or partial write. Safe
// inside a signal handler.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

void drain()
{
    if (dstream.used && !write_all(dstream.fd, dstream.buf, dstream.used))
        dstream.failed = true;
    dstream.used = 0;
}

void put_file(const char *data, size_t size)
{
    if (size > FILE_D_BUFFER - dstream.used) {
        drain();
        if (size >= FILE_D_BUFFER) {
            if (!write_all(dstream.fd, data, size))
                dstream.failed = true;
            return;
        }
    }
    memcpy(dstream.buf + dstream.used, data, size);
    // The crash handler reads the count: the bytes are in place before it
    // counts them.
    std::atomic_signal_fence(std::memory_order_release);
    dstream.used += size;
}

void put_held(const char *data, size_t size)
{
    if (size > dstream.held_capacity - dstream.held_used) {
        size_t want = dstream.held_capacity ? dstream.held_capacity : 1024;
        while (want - dstream.held_used < size)
            want *= 2;
        dstream.held = (char *)heap_realloc(dstream.held, want);
        dstream.held_capacity = want;
    }
    memcpy(dstream.held + dstream.held_used, data, size);
    std::atomic_signal_fence(std::memory_order_release);
    dstream.held_used += size;
}

void release_held()
{
    if (dstream.held_used)
        put_file(dstream.held, dstream.held_used);
    dstream.held_used = 0;
}

bool stream_write(void *, const char *data, size_t size)
{
    if (dstream.holding)
        put_held(data, size);
    else
        put_file(data, size);
    return !dstream.failed;
}

bool stream_close(void *)
{
    release_held();
    drain();
    bool ok = !dstream.failed;
    if (close(dstream.fd) != 0)
        ok = false;
    dstream.fd = -1;
    dstream.stream = nullptr;
    dstream.holding = false;
    dstream.failed = false;
    return ok;
}

// The crash handler's part: only write, on what the buffers hold.
void crash_write()
{
    if (dstream.fd < 0)
        return;
    write_all(dstream.fd, dstream.buf, dstream.used);
    write_all(dstream.fd, dstream.held, dstream.held_used);
}

}  // namespace

FILE *file_d_open(const char *name)
{
    int fd = platform_open_write(name);
    if (fd < 0)
        return nullptr;
    FILE *f = platform_stream_open(nullptr, stream_write, stream_close);
    if (!f) {
        close(fd);
        return nullptr;
    }
    dstream.fd = fd;
    dstream.stream = f;
    dstream.failed = false;
    dstream.holding = false;
    dstream.used = 0;
    dstream.held_used = 0;
    platform_crash_install(crash_write);
    // Some roads out of the run call exit directly (an error of the HTML
    // reader, memory exhausted below the front end's heap).
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        atexit(file_d_flush);
    }
    return f;
}

void file_d_flush()
{
    if (dstream.fd < 0)
        return;
    release_held();
    dstream.holding = false;
    drain();
}

void file_d_echo_write(FILE *stream, const char *text, size_t size, bool comment_open)
{
    if (!stream || stream != dstream.stream) {
        if (stream)
            fwrite(text, 1, size, stream);
        return;
    }
    put_file(text, size);
    if (!comment_open)
        release_held();
    dstream.holding = comment_open;
}

char *file_d_echo_begin(FILE *stream, size_t size)
{
    if (!stream || stream != dstream.stream || size > FILE_D_BUFFER)
        return nullptr;
    if (size > FILE_D_BUFFER - dstream.used)
        drain();
    return dstream.buf + dstream.used;
}

void file_d_echo_end(size_t used, bool comment_open)
{
    std::atomic_signal_fence(std::memory_order_release);
    dstream.used += used;
    if (!comment_open)
        release_held();
    dstream.holding = comment_open;
}

void file_d_reset()
{
    heap_free(dstream.held);
    dstream = FileDStream{nullptr, -1, false, false, 0, nullptr, 0, 0, {}};
}
