// The command line and the settings it makes.
#include "foundation/getcmd.h"

#include <cstdio>

#include "foundation/ph.h"
#include "foundation/util.h"
#include "include/settings.h"

CompileSettings settings;
ListCell *cmd_include_dirs = nullptr;
ListCell *cmd_preinclude_files = nullptr;

static char empty_text[] = "";

[[noreturn]] static void cmd_assert(int line)
{
    fatal_internal_error("getcmd", line);
}

void cmd_banner()
{
    printf("Korvalt %s Version %s\n", "Tessaro", "8.57.0n");
    printf("Copyright (C) the quillan developers.\n");
    printf("Distributed under the terms given in its documentation.\n");
    printf("https://quillan.invalid/\n");
}

void cmd_parse(char **argv, int argc)
{
    settings.flags4 |= CFG4_array_new | CFG4_opt_As | CFG4_opt_Ak | CFG4_opt_Av | 0x8000000;
    settings.target_env = 0x200;
    settings.far_threshold = 0xFFFF;
    settings.output_name = empty_text;
    settings.verbosity = 1;
    settings.max_errors = 5;

    if (argc < 2) {
        cmd_banner();
        fatal_exit(1);
    }

    for (int i = 1; i < argc; i++) {
        // The switches are read once the full switch table is in place.
        if (argv[i][0] == '-' || argv[i][0] == '+')
            cmd_assert(__LINE__);
        settings.source_name = argv[i];
    }
    phheap_startup(0, nullptr);
}
