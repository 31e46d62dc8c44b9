// Tokens, token lists and replay.
#pragma once
#include "include/srcpos.h"

void token_startup();
SourcePos token_srcpos();   // position of the current token
void token_next();
