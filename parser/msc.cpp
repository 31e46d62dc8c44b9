// Expression type helpers and constant expressions.
//
// Until the expression parser exists, an integer constant expression is a
// single integer constant: #if and #elif conditions work on what the lexer
// leaves of them after macro expansion.
#include "parser/msc.h"

#include "foundation/err.h"
#include "include/token.h"
#include "input/token.h"

enum : MessageId { MSG_int_const_expected = 23 };

int64_t msc_int_const_expr()
{
    if (token_cur.code != tok_int_const) {
        err_error(MSG_int_const_expected);
        return 0;
    }
    int64_t value = token_cur.int_value;
    token_next();
    return value;
}
