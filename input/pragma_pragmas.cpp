// The #pragma directive: the handler and the actions of the pragmas.
#include "input/pragma_internal.h"

// ---------------------------------------------------------------------------
// #pragma
//
// "#pragma" [namespace word] name operands. The name is found in a sorted
// table; its flags say whether "(" follows the name (and ")" ends the
// operands), whether the action reads its own first token, and whether that
// token must be an identifier. A handler reads tokens with expansion, so
// the newline ends the operands as tok_eol.

// The largest packing value taken, so that the packing in force plus one
// stays a positive 32-bit value wherever layout uses it.
enum : int64_t { PACK_MAX = (int64_t)1 << 30 };

// The target environments of the 32-bit flat models (-mx, -mp, -mf, -mn).
enum : uint32_t { TARGET_ENV_32 = ENV_mx | ENV_mp | ENV_mf | ENV_mn };

// The decorated name of a symbol is shorter than this.
enum : int { DECORATED_NAME_MAX = 918 };

static ListCell *&pack_stack = pragma_state.pack_stack;
static ListCell *&codepage_stack = pragma_state.codepage_stack;
static int &codepage_in_force = pragma_state.codepage_in_force;

static bool end_of_line(int code)
{
    return code == tok_eol || code == tok_eof;
}

static int next_token()
{
    return token_read(TR_expand);
}

// The next token read in file-name mode ("<" starts a bracketed name).
static int next_file_name_token()
{
    int mode = token_filename_mode;
    token_filename_mode = 1;
    int code = token_read(TR_expand);
    token_filename_mode = mode;
    return code;
}

static bool is_ident(const char *name)
{
    return token_cur.code == tok_ident && !strcmp(token_ident_buf, name);
}

// The string literals from the current token on as one narrow heap string;
// the token after them is current.
static char *read_narrow_string()
{
    uint32_t length;
    return token_narrow_string(&length);
}

// ---------------------------------------------------------------------------
// Packing and code pages

static void *stack_value(int v)
{
    return (void *)(intptr_t)v;
}

static void pack_default()
{
    settings.pack = settings.struct_align;
}

// The packing value at the current token (an integer constant).
static void pack_value()
{
    int64_t value = msc_int_const_expr();
    if (value != 0 && (value < 0 || (value & (value - 1)) != 0))
        err_preprocessor(MSG_not_power_of_2);
    // Zero, a negative value and one too large for layout restore the
    // default packing: nothing may store an alignment of 0 or less.
    if (value <= 0 || value > PACK_MAX)
        pack_default();
    else
        settings.pack = (int32_t)(value - 1);
}

static int codepage_default()
{
    return settings.dbcs;
}

static int codepage_current()
{
    return codepage_in_force < 0 ? codepage_default() : codepage_in_force;
}

// A code page at the current token (an integer constant).
static void codepage_value()
{
    int64_t value = msc_int_const_expr();
    if (value < 0 || value > 3)
        err_error(MSG_unrecognized_pragma);
    else
        codepage_in_force = (int)value;
}

static void codepage_reset()
{
    if (settings.dbcs > 3) {
        err_error(MSG_unrecognized_pragma);
        codepage_in_force = 0;
    } else {
        codepage_in_force = settings.dbcs;
    }
}

// Skips tokens up to ")" or the line end; that token stays current.
static void skip_to_rpar()
{
    while (token_cur.code != tok_rpar && !end_of_line(token_cur.code))
        next_token();
}

int pragma_pack_or_dbcs(bool is_dbcs)
{
    ListCell **stack = is_dbcs ? &codepage_stack : &pack_stack;
    int result = PRAGMA_continue;
    if (token_cur.code == tok_int_const) {
        if (is_dbcs)
            codepage_value();
        else
            pack_value();
    } else if (is_ident("push")) {
        list_add_first(stack_value(is_dbcs ? codepage_current() : settings.pack), stack);
        if (next_token() != tok_rpar) {
            if (token_cur.code != tok_comma)
                err_error(MSG_eq_semi_comma_expected);
            next_token();
            if (is_dbcs)
                codepage_value();
            else
                pack_value();
        }
    } else if (is_ident("pop")) {
        if (!*stack) {
            err_preprocessor(MSG_pop_without_push);
            result = PRAGMA_failed;
        } else {
            ListCell *top = *stack;
            int value = (int)(intptr_t)top->data;
            list_remove_data(top->data, stack);
            if (is_dbcs)
                codepage_in_force = value;
            else
                settings.pack = value;
            next_token();
            skip_to_rpar();
        }
    } else if (is_dbcs) {
        codepage_reset();
    } else {
        pack_default();
    }
    if (is_dbcs)
        token_set_codepage(codepage_current());
    return result;
}

// ---------------------------------------------------------------------------
// Message and locale

// The locale of that name gives the double-byte lead bytes. The name is
// checked by the run-time stand-in and never reaches the host's locale.
static void select_locale(const char *name)
{
    if (!platform_setlocale(name)) {
        err_error(MSG_locale_unsupported, name);
        return;
    }
    for (int c = 0x81; c <= 0xFF; c++)
        if (platform_locale_lead_byte(c))
            token_char_class[c + 1] |= CC_lead;
}

int pragma_message_or_locale(int which)
{
    if (which != 1 && which != 2)
        pragma_assert(PRAGMA_IE_message_selector);
    bool parens = token_cur.code == tok_lpar;
    if (parens)
        next_token();
    if (token_cur.code != tok_string) {
        err_preprocessor(MSG_string_expected);
        return PRAGMA_failed;
    }
    char *text = read_narrow_string();
    if (which == 1) {
        fputs(text, stdout);
        putchar('\n');
        fflush(stdout);
    } else {
        select_locale(text);
    }
    mem_release(text);
    if (parens) {
        if (token_cur.code != tok_rpar) {
            err_error(MSG_rpar_expected);
            return PRAGMA_failed;
        }
        next_token();
    }
    return PRAGMA_continue;
}

// ---------------------------------------------------------------------------
// Comment

int pragma_comment()
{
    static const char *const kinds[] = {"compiler", "exestr", "lib", "linker", "user"};
    enum { K_compiler, K_exestr, K_lib, K_linker, K_user };
    int kind = string_table_search(5, kinds, token_ident_buf);
    if (kind < 0 || kind == K_user) {
        err_preprocessor(MSG_unrecognized_pragma);
        return PRAGMA_failed;
    }
    if (kind == K_linker) {
        pragma_skip_line();
        return PRAGMA_done;
    }
    char *text = nullptr;
    if (next_token() == tok_comma) {
        if (next_token() != tok_string) {
            err_error(MSG_string_expected);
            return PRAGMA_failed;
        }
        text = read_narrow_string();
    }
    switch (kind) {
    case K_compiler:
        writer_hooks.obj.pragma_c();
        break;
    case K_exestr:
        writer_hooks.obj.pragma_b(text ? text : const_cast<char *>(""));
        break;
    case K_lib:
        writer_hooks.obj.pragma_query(text ? text : "");
        break;
    }
    mem_release(text);
    return PRAGMA_continue;
}

// ---------------------------------------------------------------------------
// The other actions. Each starts with the token after the name (or after
// "(") current, unless its entry reads its own first token.

int pragma_ignored()
{
    skip_rest_unless_eol(token_cur.code);
    return PRAGMA_done;
}

int pragma_unrecognized()
{
    return PRAGMA_unrecognized;
}

int pragma_act_pack()
{
    return pragma_pack_or_dbcs(false);
}

int pragma_act_dbcs()
{
    return pragma_pack_or_dbcs(true);
}

int pragma_act_message()
{
    return pragma_message_or_locale(1);
}

int pragma_act_setlocale()
{
    return pragma_message_or_locale(2);
}

int pragma_dosseg()
{
    writer_hooks.obj.pragma_a();
    return PRAGMA_continue;
}

int pragma_includelib()
{
    int code = next_file_name_token();
    if (code != tok_string && code != tok_filename) {
        err_preprocessor(MSG_filespec_expected);
        return PRAGMA_failed;
    }
    writer_hooks.obj.pragma_query(token_cur.string);
    next_token();
    return PRAGMA_continue;
}

int pragma_init_seg()
{
    static const char *const levels[] = {"compiler", "lib", "user"};
    int index = string_table_search(3, levels, token_ident_buf);
    if (index < 0)
        return PRAGMA_unrecognized;
    pragma_init_seg_level = 3 - index;
    next_token();
    return PRAGMA_continue;
}

int pragma_mfc()
{
    settings.flags4 |= CFG4_opt_pragma;
    if (lexer_mode & LEX_mfc_decorated)
        err_error(MSG_mfc_too_late);
    return PRAGMA_continue;
}

// The declared symbol named by the current identifier, or null after the
// error 38.
static Symbol *named_symbol()
{
    Symbol *s = sym_lookup_ident(token_ident_buf);
    if (!s)
        err_error(MSG_undefined_ident, token_ident_buf);
    return s;
}

int pragma_noreturn()
{
    Symbol *s = named_symbol();
    if (!s)
        return PRAGMA_failed;
    s->flags |= SFL_noreturn;
    next_token();
    return PRAGMA_continue;
}

int pragma_startaddress()
{
    Symbol *s = named_symbol();
    if (!s)
        return PRAGMA_failed;
    writer_hooks.obj.pragma_symbol(s);
    if (sym_is_function(s))
        nwc_pending_mark(s);
    next_token();
    return PRAGMA_continue;
}

int pragma_once()
{
    InputBlock *f = blklst_current_file();
    if (f && f->pos.Sfilptr && *f->pos.Sfilptr)
        (*f->pos.Sfilptr)->fflags |= SF_once;
    return PRAGMA_continue;
}

// "code_seg" with an optional segment name, "cseg" with an identifier.
static int code_segment(const char *name)
{
    if (nwc_level != 0) {
        err_preprocessor(MSG_cseg_not_global);
        return PRAGMA_failed;
    }
    nwc_flush_pending();
    out_data_stub_call(name);
    return PRAGMA_continue;
}

int pragma_code_seg()
{
    char *name = token_cur.code == tok_string ? read_narrow_string() : nullptr;
    int result = code_segment(name);
    mem_release(name);
    return result;
}

int pragma_cseg()
{
    char *name = heap_strdup(token_ident_buf);
    int result = code_segment(name);
    heap_free(name);
    if (result == PRAGMA_continue)
        next_token();
    return result;
}

int pragma_include_alias()
{
    int code = next_file_name_token();
    if (code != tok_string && code != tok_filename) {
        err_error(MSG_filespec_expected);
        return PRAGMA_failed;
    }
    int kind = code;
    char *given = heap_strdup(token_cur.string);
    if (next_token() != tok_comma) {
        err_error(MSG_eq_semi_comma_expected);
        heap_free(given);
        return PRAGMA_failed;
    }
    if (next_file_name_token() != kind) {
        err_error(MSG_filespec_expected);
        heap_free(given);
        return PRAGMA_failed;
    }
    // The pair is kept for the rest of the run: in the pool, which is
    // released with the heap at the end.
    char *opened = pool_strdup(token_cur.string);
    char *alias = pool_strdup(given);
    heap_free(given);
    ListCell **list = &pragma_include_aliases[kind == tok_string ? 0 : 1];
    list_add_first(opened, list);
    list_add_first(alias, list);
    next_token();
    return PRAGMA_continue;
}

int pragma_alias()
{
    char *alias_name;
    if (token_cur.code == tok_string) {
        alias_name = read_narrow_string();
    } else if (token_cur.code == tok_ident) {
        Symbol *s = named_symbol();
        if (!s)
            return PRAGMA_failed;
        if (sym_is_function(s))
            nwc_pending_mark(s);
        char decorated[DECORATED_NAME_MAX + 1];
        decorated[0] = 0;
        int n = writer_hooks.obj.query_a(s, decorated);
        if (n < 0 || n >= DECORATED_NAME_MAX)
            pragma_assert(PRAGMA_IE_alias_name_length);
        decorated[n] = 0;
        alias_name = (char *)mem_copy_string(decorated);
        next_token();
    } else {
        return PRAGMA_unrecognized;
    }
    int result = PRAGMA_continue;
    if (token_cur.code != tok_comma) {
        err_error(MSG_eq_semi_comma_expected);
        result = PRAGMA_failed;
    } else if (next_token() != tok_string) {
        err_error(MSG_string_expected);
        result = PRAGMA_failed;
    } else {
        char *target = read_narrow_string();
        writer_hooks.obj.pragma_text(alias_name, target);
        mem_release(target);
    }
    mem_release(alias_name);
    return result;
}

int pragma_linkage()
{
    char *name = heap_strdup(token_ident_buf);
    int result = PRAGMA_continue;
    uint32_t bits = 0;
    int kind = 0;
    if (next_token() != tok_comma) {
        err_error(MSG_eq_semi_comma_expected);
        result = PRAGMA_failed;
    } else if (next_token() != tok_ident) {
        err_preprocessor(MSG_ident_expected);
        result = PRAGMA_failed;
    } else if (is_ident("far16")) {
        if (target_16bit()) {
            kind = 3;
            bits = 0x20001000;
        } else {
            kind = 5;
            bits = 0x10000000;
        }
        next_token();
    } else if (is_ident("system")) {
        kind = 1;
        if (target_16bit()) {
            bits = 0x1000;
        } else if (settings.target_env & TARGET_ENV_32) {
            bits = 0x1000008;
        } else {
            // Nothing is applied on such a target.
            err_preprocessor(MSG_far16_model);
            result = PRAGMA_failed;
        }
        if (result == PRAGMA_continue && next_token() == tok_comma) {
            next_token();
            if (is_ident("_cdecl") || is_ident("cdecl")) {
                bits |= 0x10000000;
                kind = 1;
                next_token();
            } else if (is_ident("_pascal") || is_ident("pascal")) {
                bits |= 0x20000000;
                kind = 3;
                next_token();
            } else {
                result = PRAGMA_unrecognized;
            }
        }
    } else {
        result = PRAGMA_unrecognized;
    }
    if (result == PRAGMA_continue)
        nwc_pragma_type(bits, kind, name);
    heap_free(name);
    return result;
}

// ---------------------------------------------------------------------------
// The table and the handler

// An unrecognized pragma: an error behind a namespace word, else a warning
// outside strict ANSI mode; the rest of the line goes.
static void pragma_not_recognized(bool namespaced)
{
    if (namespaced)
        err_error(MSG_unrecognized_pragma);
    else if (!strict())
        err_warning(WARN_unrecognized_pragma);
    skip_rest_unless_eol(token_cur.code);
}

void pragma_pragma()
{
    static const char *const namespaces[] = {"JVX", "QRX", "VQ"};
    if (next_token() != tok_ident) {
        skip_rest_unless_eol(token_cur.code);
        return;
    }
    bool namespaced = false;
    if (string_table_search(3, namespaces, token_ident_buf) >= 0) {
        namespaced = true;
        if (next_token() != tok_ident) {
            pragma_not_recognized(true);
            return;
        }
    }
    int index = string_table_search(PRAGMA_COUNT, pragma_names, token_ident_buf);
    if (index < 0) {
        pragma_not_recognized(namespaced);
        return;
    }
    const PragmaEntry &entry = pragma_entries[index];
    if (entry.flags & PF_parens) {
        if (next_token() != tok_lpar) {
            err_preprocessor(MSG_lpar_expected);
            pragma_not_recognized(namespaced);
            return;
        }
    }
    if (!(entry.flags & PF_own_first)) {
        next_token();
        if ((entry.flags & PF_ident_first) && token_cur.code != tok_ident) {
            err_preprocessor(MSG_ident_expected);
            pragma_not_recognized(namespaced);
            return;
        }
    }

    switch (entry.action()) {
    case PRAGMA_done:
        return;
    case PRAGMA_unrecognized:
        pragma_not_recognized(namespaced);
        return;
    case PRAGMA_failed:
        skip_rest_unless_eol(token_cur.code);
        return;
    case PRAGMA_continue:
        break;
    default:
        pragma_assert(PRAGMA_IE_pragma_result);
    }
    if (entry.flags & PF_parens) {
        if (token_cur.code != tok_rpar) {
            err_preprocessor(MSG_rpar_expected);
            skip_rest_unless_eol(token_cur.code);
            return;
        }
        next_token();
    }
    if (!end_of_line(token_cur.code))
        pragma_not_recognized(namespaced);
}
