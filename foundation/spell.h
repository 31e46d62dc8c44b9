// Spelling suggestions: words within one or two edits of a misspelled name.
#pragma once
#include <cstddef>

typedef void *(*SpellLookup)(const char *candidate, void *context);

void *spell_suggest(const char *alphabet, void *context, SpellLookup lookup, const char *word);
void *spell_search(int depth, const char *alphabet, void *context, SpellLookup lookup,
                   size_t length, const char *word);

// Puts the search state back (no search under way).
void spell_reset();
