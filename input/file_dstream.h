// The D output stream: the D file written through a buffer of our own, so
// that no line costs a system call, and written out however the run ends.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens the D file for writing (created or emptied) and returns its
// stream; null when it cannot be opened. From here on a crash signal
// writes out what the buffer holds before the process ends.
FILE *file_d_open(const char *name);

// Writes out everything the buffer holds, the file staying open: the exit
// path calls it, so the D file is complete up to the last line read.
void file_d_flush();

// Writes one echoed line of the D file. `comment_open` says whether the D
// text is inside a block comment after the line: while it is, every other
// text written to the D file (declarations, constants, import and linkage
// lines) is held back and follows the first echoed line that leaves the
// comment, so that none of it is lost inside the comment. A stream other
// than the D file gets the line as it stands.
void file_d_echo_write(FILE *stream, const char *text, size_t size, bool comment_open);

// The same, built in place: room for an echoed line of at most `size`
// bytes at the end of the D file's buffer, or null when the stream is not
// the D file or the line is too long for the buffer (file_d_echo_write
// then takes it). file_d_echo_end counts the `used` bytes written there.
char *file_d_echo_begin(FILE *stream, size_t size);
void file_d_echo_end(size_t used, bool comment_open);

// Back to the start-up state (for tests): the D file, if open, is left to
// its stream.
void file_d_reset();
