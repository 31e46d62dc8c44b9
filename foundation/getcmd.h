// The command line.
#pragma once
#include "include/list.h"

extern ListCell *cmd_include_dirs;     // include directories, in search order
extern ListCell *cmd_preinclude_files; // pre-include files, in reading order

void cmd_parse(char **argv, int argc);
void cmd_banner();
