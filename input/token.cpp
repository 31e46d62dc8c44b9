// Tokens. The lexer and the replay of saved token lists come with the
// source-input module; until then the current position is the input's.
#include "input/token.h"

#include "foundation/util.h"
#include "input/blklst.h"

void token_startup()
{
}

SourcePos token_srcpos()
{
    return blklst_srcpos();
}

void token_next()
{
    // The lexer comes with the source-input module.
    fatal_internal_error("token", __LINE__);
}
