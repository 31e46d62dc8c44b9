// Source files: search, reading, lines and output names.
#pragma once

#include <cstdio>

struct InputBlock;

extern FILE *&file_d_stream;   // the D module being written
extern int &file_include_depth;   // files open for reading

// Flags of file_find_include and the include forms of file_open_source.
enum : int {
    FILE_FIND_given = 1,      // the name as given (relative to the current directory)
    FILE_FIND_list = 2,       // the include list
    FILE_FIND_angle = 4,      // an angle-bracket name: the angle-bracket alias list
    FILE_FIND_as_is = 8,      // no search and no test; also marks the main source file
    FILE_FIND_resolved = 0x10,  // the name was found already: look it up as given

    // The include forms.
    FILE_INCLUDE_quoted = FILE_FIND_given | FILE_FIND_list,   // "name", and the pre-include files
    FILE_INCLUDE_angle = FILE_FIND_list | FILE_FIND_angle,    // <name>
};

int file_find_include(int flags, char **name);
void file_open_source(int flags, InputBlock *block, const char *name);
void file_read_whole(InputBlock *block, const char *name);
int file_next_line();

char *file_default_source_ext(const char *name);
void file_init_outputs();
void file_output_name(const char *extension, char **name);
FILE *file_open_output(const char *mode, const char *name);

bool file_is_directory(const char *name);
int file_type(const char *name);
void file_delete(const char *name);

char *file_temp_name();
void file_free_temp_name();

// Relocates the file-table pointer stored in the slot when it lies inside
// a loaded precompiled-header image.
void filetab_relocate_ptr(void **slot);

// Closes the D stream when it is still open (as the process exit would)
// and frees the temporary name.
void file_reset();
