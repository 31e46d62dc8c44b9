// The command line: settings, include directories, pre-include files and
// the predefined macros.
#pragma once
#include <cstdint>

#include "include/list.h"

extern ListCell *&cmd_include_dirs;     // include directories, in search order
extern ListCell *&cmd_preinclude_files; // pre-include files, in reading order

// Puts the settings and the command line's state back to their start,
// releasing the response texts.
void cmd_reset();

// Reads the whole command line (argv[0] is the program name). Returns
// normally or ends the run with a command-line error.
void cmd_parse(char **argv, int argc);
void cmd_banner();

// Replaces every "@name" argument by the words of the environment variable
// `name` or, when there is none, of the file `name`, until no word names
// another response. Returns 0, or 1 when a response cannot be read or names
// itself (the vector is then left as it was).
int response_expand(int *argc, char ***argv);

// One "-D" switch: the text after "D".
void cmd_define_switch(const char *text);

// Appends the ';'-separated directories of a path list to the include list.
void cmd_add_include_paths(const char *text);

// Defines `name` as "1", unless a strict standard level is set and the
// name does not begin with '_'.
void cmd_define_one(const char *name);

// The predefined macros, in the order they are entered.
enum : uint8_t {
    CMD_MACRO_plain,       // an ordinary macro
    CMD_MACRO_one,         // an ordinary macro "1", through cmd_define_one
    CMD_MACRO_protected,   // cannot be redefined or undefined
    CMD_MACRO_dynamic,     // protected, no text: computed at each use
    CMD_MACRO_defined,     // the entry of the `defined` operator
};

struct CmdMacro {
    uint8_t kind;
    const char *name;
    const char *text;      // null for the dynamic and `defined` entries
};

enum : int { CMD_MAX_PREDEFINED = 64 };

// Fills `out` with the predefined macros of the current settings and
// returns their number. The texts stay valid until the next call.
int cmd_predefined_macros(CmdMacro out[CMD_MAX_PREDEFINED]);
