// The message table: the text of every diagnostic (MessageId 0..396) in
// English, German, French and Japanese, and its lookup. The rows themselves
// are in errmsgs2_table.def, which also gives include/msgnum.h its names.
#include "foundation/err.h"
#include "foundation/util.h"
#include "include/settings.h"

const char *const msg_table[MSG_COUNT][MSG_LANGUAGES] = {
#define MSG_DEF(number, name, english, german, french, japanese) {english, german, french, japanese},
#include "foundation/errmsgs2_table.def"
#undef MSG_DEF
};

// The row numbers as the rows give them: they must run 0, 1, 2, ... so that
// each row sits at the index its name stands for.
static constexpr int msg_row_numbers[] = {
#define MSG_DEF(number, name, english, german, french, japanese) number,
#include "foundation/errmsgs2_table.def"
#undef MSG_DEF
};

static consteval bool msg_rows_in_order()
{
    for (int i = 0; i < (int)(sizeof msg_row_numbers / sizeof msg_row_numbers[0]); i++)
        if (msg_row_numbers[i] != i)
            return false;
    return true;
}

static_assert(sizeof msg_row_numbers / sizeof msg_row_numbers[0] == MSG_COUNT,
              "the message table has one row per MessageId");
static_assert(msg_rows_in_order(), "message rows are numbered 0, 1, 2, ... in order");

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    ERRMSGS2_IE_message_number = 37,
};

[[noreturn]] static void msg_assert(int line)
{
    fatal_internal_error("errmsgs2", line);
}

// The text of message `id` in the language of the settings; English when the
// cell is null or the language is not one of the four.
const char *msg_text(MessageId id)
{
    if (id < 0 || id >= MSG_COUNT)
        msg_assert(ERRMSGS2_IE_message_number);
    uint32_t language = settings.language;
    const char *text = nullptr;
    if (language < (uint32_t)MSG_LANGUAGES)
        text = msg_table[id][language];
    if (text == nullptr)
        text = msg_table[id][0];
    return text;
}

// End-of-run hook; the table needs no cleanup.
void msg_term()
{
}
