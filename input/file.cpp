// The file layer: output names, the D output file and the run's unique name.
#include "input/file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "foundation/os.h"
#include "foundation/util.h"
#include "include/settings.h"

static char *temp_name = nullptr;

[[noreturn]] static void file_assert(int line)
{
    fatal_internal_error("file", line);
}

void file_init_outputs()
{
    // Deriving the output names and opening the D file come with the
    // source-input module.
    file_assert(__LINE__);
}

void file_open_source(int, InputBlock *, const char *)
{
    file_assert(__LINE__);
}

// "?%" followed by the source name and the low bits of the performance
// counter, with every character after the first two that is not a letter or
// a digit replaced by '_'. Made once per run.
char *file_temp_name()
{
    if (!temp_name) {
        const char *src = settings.source_name ? settings.source_name : "";
        unsigned long counter = os_perf_counter();
        int n = snprintf(nullptr, 0, "?%%%s%lu", src, counter);
        temp_name = (char *)heap_alloc((size_t)n + 1);
        snprintf(temp_name, (size_t)n + 1, "?%%%s%lu", src, counter);
        for (char *p = temp_name + 2; *p; p++)
            if (!isalnum((unsigned char)*p))
                *p = '_';
    }
    return temp_name;
}

// Released at the end of the run, on the normal road and on the exit path;
// the second call finds nothing to release.
void file_free_temp_name()
{
    heap_free(temp_name);
    temp_name = nullptr;
}
