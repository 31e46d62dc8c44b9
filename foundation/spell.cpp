// Spelling suggestions: the words within one or two edits of a misspelled
// name are generated in a fixed order and handed to a lookup function; the
// first one it knows is the suggestion.
#include "foundation/spell.h"

#include <cstdint>
#include <cstring>

#include "foundation/util.h"

enum : size_t {
    // Candidates of words up to this length are built on the stack.
    SPELL_STACK_WORD = 62,
    // The two-edit search tries about (128 n)^2 candidates for a word of n
    // characters with the identifier alphabet (some 6.7 million at 20), so
    // it is done only for words of up to this length; longer words get the
    // one-edit search alone (about 128 n candidates, 32 000 at 250).
    // Ordinary identifiers stay fully searched and an overlong undefined
    // name costs a few milliseconds instead of minutes.
    SPELL_MAX_TWO_EDIT_WORD = 20,
};

// One suggestion asks the lookup about at most this many candidates; a
// search that reaches the bound ends without a suggestion. The whole
// two-edit search of a 12-character identifier fits (some 2.4 million
// candidates), so does the one-edit search of every word; a name of 20
// characters costs a few tens of milliseconds instead of a tenth of a
// second, however many of them a line holds.
enum : uint64_t { SPELL_CANDIDATE_BUDGET = 3000000 };

// The state of the search under way.
struct SpellState {
    uint64_t budget;   // lookups still allowed; ~0 outside spell_suggest
};

static SpellState spell_state = {~(uint64_t)0};

void spell_reset()
{
    spell_state = {~(uint64_t)0};
}

static void *spell_try(int depth, const char *alphabet, void *context, SpellLookup lookup,
                       size_t length, const char *candidate)
{
    if (depth == 0) {
        if (spell_state.budget == 0)
            return nullptr;
        spell_state.budget--;
        return lookup(candidate, context);
    }
    return spell_search(depth - 1, alphabet, context, lookup, length, candidate);
}

// Walks the candidates of `word` in the buffer `cand` of length + 2 bytes.
// Each candidate is changed from the previous one in place, so building it
// costs a constant amount of work.
static void *spell_walk(int depth, const char *alphabet, void *context, SpellLookup lookup,
                        size_t length, const char *word, char *cand)
{
    void *found;
    size_t nalpha = strlen(alphabet);

    // Deletions: cand is the word without position i.  Going from i to i+1
    // only position i changes back to the word's own character.
    memcpy(cand, word + 1, length - 1);
    cand[length - 1] = 0;
    for (size_t i = 0; i < length; i++) {
        if (i > 0)
            cand[i - 1] = word[i - 1];
        if ((found = spell_try(depth, alphabet, context, lookup, length - 1, cand)))
            return found;
    }

    // Transpositions of position i and i+1.
    memcpy(cand, word, length);
    cand[length] = 0;
    for (size_t i = 0; i + 1 < length; i++) {
        char c = cand[i];
        cand[i] = cand[i + 1];
        cand[i + 1] = c;
        found = spell_try(depth, alphabet, context, lookup, length, cand);
        cand[i + 1] = cand[i];
        cand[i] = c;
        if (found)
            return found;
    }

    if (nalpha == 0)
        return nullptr;

    // Replacements: every alphabet character at every position (the word
    // itself comes up where the character is unchanged).
    for (size_t i = 0; i < length; i++) {
        for (size_t a = 0; a < nalpha; a++) {
            cand[i] = alphabet[a];
            if ((found = spell_try(depth, alphabet, context, lookup, length, cand)))
                return found;
        }
        cand[i] = word[i];
    }

    // Insertions: every alphabet character before position i, for i from 0
    // to length.  cand holds the word's first i characters, the inserted
    // one, then the rest.
    memcpy(cand + 1, word, length);
    cand[length + 1] = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i > 0)
            cand[i - 1] = word[i - 1];
        for (size_t a = 0; a < nalpha; a++) {
            cand[i] = alphabet[a];
            if ((found = spell_try(depth, alphabet, context, lookup, length + 1, cand)))
                return found;
        }
    }
    return nullptr;
}

// Depth 0 asks the lookup about each candidate; depth 1 searches each
// candidate in turn at depth 0, so the second edits of the first candidate
// come before the second candidate.
void *spell_search(int depth, const char *alphabet, void *context, SpellLookup lookup,
                   size_t length, const char *word)
{
    if (length == 0 || spell_state.budget == 0)
        return nullptr;
    if (depth > 0 && length > SPELL_MAX_TWO_EDIT_WORD)
        return nullptr;
    char stack_buffer[SPELL_STACK_WORD + 2];
    if (length <= SPELL_STACK_WORD)
        return spell_walk(depth, alphabet, context, lookup, length, word, stack_buffer);
    char *cand = (char *)heap_alloc(length + 2);
    void *found = spell_walk(depth, alphabet, context, lookup, length, word, cand);
    heap_free(cand);
    return found;
}

void *spell_suggest(const char *alphabet, void *context, SpellLookup lookup, const char *word)
{
    size_t length = strlen(word);
    spell_state.budget = SPELL_CANDIDATE_BUDGET;
    void *found = spell_search(0, alphabet, context, lookup, length, word);
    if (!found)
        found = spell_search(1, alphabet, context, lookup, length, word);
    spell_reset();
    return found;
}
