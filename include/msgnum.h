// Message numbers: one name for each row of the message table, made from the
// rows themselves (foundation/errmsgs2_table.def), so that a name, its number
// and its four texts stay together.
#pragma once

enum MessageName : int {
#define MSG_DEF(number, name, english, german, french, japanese) MSG_##name = number,
#include "foundation/errmsgs2_table.def"
#undef MSG_DEF
};

// Warning numbers, one name for each row of the warning list
// (foundation/err_warnings.def); a warning's name is that of its message.
enum WarningName : int {
#define WARN_DEF(number, name) WARN_##name = number,
#include "foundation/err_warnings.def"
#undef WARN_DEF
};
