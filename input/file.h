// Source files: search, reading, lines and output names.
#pragma once

struct InputBlock;

void file_init_outputs();
void file_open_source(int flags, InputBlock *block, const char *name);
char *file_temp_name();
void file_free_temp_name();
