// Saved tokens, token lists and replay.
#include "input/token_internal.h"

// The saved-token lists' state: the suspended replays, innermost first, and
// the recycled saved tokens (front-end heap).
struct TokenListState {
    ListCell *replay_stack = nullptr;   // suspended replays, innermost first
    Token *free_tokens = nullptr;       // recycled saved tokens
};
static TokenListState token_list_state;

// This and the next name are references into the state struct, so assigning a fresh struct in the
// reset empties both lists for the code that uses them.
static ListCell *&token_replay_stack = token_list_state.replay_stack;
static Token *&token_free_tokens = token_list_state.free_tokens;

void token_list_reset()
{
    token_list_state = TokenListState{};
}

// ---------------------------------------------------------------------------
// Saved tokens, lists and replay

static Token *token_alloc()
{
    Token *t = token_free_tokens;
    // A recycled token still holds its old contents, so both callers overwrite the whole struct
    // before using it.
    if (t)
        token_free_tokens = t->next;
    else
        t = (Token *)pool_alloc(sizeof(Token));
    return t;
}

// Frees the text a saved token owns.
static void token_release_text(Token *t)
{
    // The code decides which pointer is owned. An identifier short enough for inline_ident lives
    // inside the token itself and must not be released.
    if (t->code == tok_string || t->code == tok_filename)
        mem_release(t->string);
    else if (t->code == tok_ident && t->ident != t->inline_ident)
        mem_release(t->ident);
}

// Overwrites the next link to chain the token into the free list, so callers have to fetch the
// successor first.
static void token_release(Token *t)
{
    token_release_text(t);
    t->next = token_free_tokens;
    token_free_tokens = t;
}

Token *token_duplicate()
{
    Token *t = token_alloc();
    *t = token_cur;
    t->pos = token_srcpos();
    t->next = nullptr;
    t->tflags = 0;
    if (token_cur.code == tok_string || token_cur.code == tok_filename) {
        // Copied by length, with no terminator added, so string data may contain zero bytes.
        t->string = (char *)mem_alloc_bytes(token_cur.length);
        memcpy(t->string, token_cur.string, token_cur.length);
    } else if (token_cur.code == tok_ident) {
        size_t n = strlen(token_cur.ident);
        // The struct copy left ident pointing at the current token's text, which the next
        // identifier would overwrite. The saved token therefore gets its own storage, inline or
        // allocated.
        if (n <= TOKEN_INLINE_IDENT_MAX) {
            memcpy(t->inline_ident, token_cur.ident, n + 1);
            t->ident = t->inline_ident;
        } else {
            char *text = (char *)mem_alloc_bytes(n + 1);
            memcpy(text, token_cur.ident, n + 1);
            t->ident = text;
        }
    }
    return t;
}

Token *token_copy_list(Token *list)
{
    Token *head = nullptr;
    Token **tail = &head;
    for (Token *src = list; src; src = src->next) {
        Token *t = token_alloc();
        *t = *src;
        t->next = nullptr;
        // A copy starts without the free-after-replay mark, so it survives its replay unless the
        // caller marks it.
        t->tflags = 0;
        if (src->code == tok_string || src->code == tok_filename) {
            t->string = (char *)mem_alloc_bytes(src->length);
            memcpy(t->string, src->string, src->length);
        } else if (src->code == tok_ident) {
            size_t n = strlen(src->ident);
            if (n <= TOKEN_INLINE_IDENT_MAX) {
                // Without this redirection, ident would still point into the source token and
                // dangle once that one is recycled.
                memcpy(t->inline_ident, src->ident, n + 1);
                t->ident = t->inline_ident;
            } else {
                t->ident = (char *)mem_alloc_bytes(n + 1);
                memcpy(t->ident, src->ident, n + 1);
            }
        }
        *tail = t;
        tail = &t->next;
    }
    return head;
}

void token_free_list(Token *list)
{
    while (list) {
        Token *next = list->next;
        token_release(list);
        list = next;
    }
}

// Takes the next token from the replayed list if there is one, else from the lexer. Replayed text
// is moved back into the shared buffers, because the saved token may be released before this
// returns.
int token_next()
{
    Token *t = token_replay_list;
    if (!t)
        return token_read(TR_expand);

    Token *next = t->next;
    token_cur = *t;
    token_cur.next = nullptr;
    if (t->code == tok_string || t->code == tok_filename) {
        string_reserve_unchecked(t->length + 1);
        memcpy(token_string_buf, t->string, t->length);
        token_cur.string = token_string_buf;
    } else if (t->code == tok_ident) {
        size_t n = strlen(t->ident);
        memcpy(token_ident_buf, t->ident, n + 1);
        token_cur.ident = token_ident_buf;
        // Saved tokens do not carry the hash, so it is rebuilt: "if" gives 0x690000 + 0x200 + 0x66
        // = 0x690266.
        token_ident_hash = ident_hash(token_ident_buf, n);
    }
    if (t->tflags & TKF_free_after_replay)
        token_release(t);
    token_replay_list = next;
    // The list is left as its last token is handed out, so the following call already continues
    // with the suspended list or the lexer.
    if (!next)
        token_replay_end();
    return token_cur.code;
}

void token_replay_begin(Token *list)
{
    if (!list)
        return;
    // What is suspended is the next undelivered token, so the outer list later resumes exactly
    // there.
    if (token_replay_list)
        list_add_first(token_replay_list, &token_replay_stack);
    token_replay_list = list;
    token_cur.pos = list->pos;
}

void token_replay_end()
{
    if (token_replay_stack) {
        void *resumed = token_replay_stack->data;
        list_remove_data(resumed, &token_replay_stack);
        token_replay_list = (Token *)resumed;
    } else {
        token_replay_list = nullptr;
    }
}

// The token stays current as well; the next token_next delivers its copy and then recycles it.
void token_push_back()
{
    Token *t = token_duplicate();
    t->tflags |= TKF_free_after_replay;
    token_replay_begin(t);
}

void token_replay_mark_free(Token *list)
{
    for (; list; list = list->next)
        list->tflags |= TKF_free_after_replay;
}

int token_peek()
{
    Token *old = token_duplicate();
    old->tflags |= TKF_free_after_replay;
    token_next();
    int code = token_cur.code;
    // With A current and B following, B is pushed back first and A is begun on top of it. The last
    // token_next makes A current again, with its text and hash, and leaves B pending.
    token_push_back();
    token_replay_begin(old);
    token_next();
    return code;
}

// Starts with the current token and ends after a semicolon or line end outside braces, or after
// the closing brace. On return, the next token_next delivers the token following the list.
Token *token_collect_list(int semicolon_after_brace)
{
    Token *head = nullptr;
    Token **tail = &head;
    int depth = 0;
    bool seen_try = false;
    for (;;) {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        switch (token_cur.code) {
        case tok_try:
            if (depth == 0)
                seen_try = true;
            break;
        case tok_lbrace:
            depth++;
            break;
        case tok_rbrace:
            // For "{ a { b } }" the depth runs 1, 2, 1, 0 and the last brace ends the list. An
            // unmatched brace at depth 0 gives -1 and ends it too.
            if (--depth > 0)
                break;
            if (seen_try) {
                // A function try block goes on with its handlers.
                if (token_next() == tok_catch) {
                    depth = 0;
                    // The catch token is already current, so the loop saves it without advancing.
                    // seen_try stays set, so a further handler is looked for after each one.
                    continue;
                }
                token_push_back();
            }
            if (semicolon_after_brace) {
                if (token_next() == tok_semi) {
                    *tail = token_duplicate();
                    return head;
                }
                token_push_back();
            }
            return head;
        case tok_semi:
        case tok_eol:
            if (depth == 0)
                return head;
            break;
        case tok_eof:
            err_report_fatal(MSG_premature_eof);
        default:
            break;
        }
        token_next();
    }
}

void token_set_ident(const char *name)
{
    size_t n = strlen(name);
    if (n >= TOKEN_IDENT_BUF)
        token_assert(TOKEN_IE_token_set_ident);
    memcpy(token_ident_buf, name, n + 1);
    token_ident_hash = ident_hash(token_ident_buf, n);
    token_cur.code = tok_ident;
    token_cur.ident = token_ident_buf;
}

void token_set_symbol(Token *token, Symbol *symbol)
{
    // A saved token gives up the text it owned.
    if (token != &token_cur)
        token_release_text(token);
    // The code may change only after the release above, which uses it to find the owned text.
    token->code = tok_symbol;
    token->symbol = symbol;
}

void token_check_extra_semicolon()
{
    // During a replay the reader's current character does not follow the replayed token, so it
    // says nothing about it.
    if (!token_replay_list && blklst_cur_char == ';')
        err_warning(WARN_extra_semicolon);
}

SourcePos token_srcpos()
{
    return token_replay_list ? token_cur.pos : blklst_srcpos();
}

void token_skip_to(int code)
{
    // Stops on the wanted token without consuming it.
    while (token_cur.code != code) {
        if (token_cur.code == tok_eof)
            err_report_fatal(MSG_premature_eof);
        token_next();
    }
}

void token_expect(int code, int message)
{
    if (token_cur.code != code)
        err_error(message);
    // Advances even after a mismatch, unlike token_expect_arg, which then stays on the offending
    // token.
    token_next();
}

void token_expect_arg(int code, int message, const char *arg)
{
    if (token_cur.code == code)
        token_next();
    else
        err_error(message, arg);
}

void token_skip_if(int code)
{
    if (token_cur.code == code)
        token_next();
}

bool token_is_blank(int c)
{
    // Inside a directive a newline is significant, so it does not count as blank.
    return c == ' ' || c == '\t' || (c == '\n' && !(lexer_mode & LEX_directive));
}

// Binary search: the table must be in strcmp order. Among the fourteen directive names, "if"
// probes indexes 6, 10, 8 and then 7, its own. An empty table gives -1.
int string_table_search(int n, const char *const *table, const char *s)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int d = strcmp(s, table[mid]);
        if (d == 0)
            return mid;
        if (d < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

void token_replay_saved(Token *list)
{
    Token *end = token_duplicate();
    // Releases the text copied from the current token, so the end token owns nothing when it is
    // recycled.
    token_set_symbol(end, nullptr);
    end->code = tok_none;
    end->next = nullptr;
    Token **tail = &list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = end;
    token_replay_mark_free(list);
    // The current token goes in before the list, so it comes out again right after the end token.
    // An empty list still works, as it holds the end token.
    token_push_back();
    token_replay_begin(list);
    token_next();
}

void token_replay_saved_end()
{
    while (token_cur.code != tok_none) {
        if (token_cur.code == tok_eof)
            return;
        token_next();
    }
    // Steps from the end token to the token that was current before the replay.
    token_next();
}
