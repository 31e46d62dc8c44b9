// Message numbers: one name for each row of the message table, made from the
// rows themselves (foundation/errmsgs2_table.def), so that a name, its number
// and its four texts stay together.
#pragma once

enum MessageName : int {
#define MSG_DEF(number, name, english, german, french, japanese) MSG_##name = number,
#include "foundation/errmsgs2_table.def"
#undef MSG_DEF
};
