// The command line and the settings it makes.
//
// cmd_parse reads the arguments twice. Pass 1 sets the settings and finds
// the file arguments; then the settings are completed (language, memory
// model, processor, alignment), the front-end heap and the macro table are
// made, and pass 2 runs the switches that define macros or add include and
// pre-include files, so that those keep their order among themselves.
// Last come the INCLUDE directories and the predefined macros.
#include "foundation/getcmd.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "codegen/cgcod.h"
#include "foundation/err.h"
#include "foundation/go.h"
#include "foundation/ph.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "input/file.h"
#include "input/pragma.h"
#include "parser/template.h"
#include "platform/win32.h"
#include "repr/backconfig.h"

// Turns the command line into settings, include and pre-include lists and macro definitions.
// cmd_parse sets the defaults, expands '@' responses, offers each switch to go_parse_switch before
// pass 1 and then has complete_settings resolve the switches that depend on one another. The heap
// and the macro table come next, because pass 2 and the later steps store into them. Results live
// in the global settings and in cmd_state, and many of their strings point straight into the
// arguments. An unusable argument ends the process through err_cmdline, so code after such a check
// can rely on it.
CompileSettings settings;

static char empty_text[] = "";

// The module's state beside the settings: the include directories and
// pre-include files, the "-u" switch and the source name as given, the
// response texts and the expanded argument vector (the settings point into
// them, so they stay for the whole run), and the texts computed for the
// predefined macros.
struct CmdState {
    ListCell *include_dirs = nullptr;       // include directories, in search order
    ListCell *preinclude_files = nullptr;   // pre-include files, in reading order
    bool no_ident = false;                  // "-u": no identification and processor macros
    const char *base_file = nullptr;        // the source name before an extension was added
    // The kept response texts, resp_text_count of them in use; words of the expanded vector point
    // into them.
    char **resp_texts = nullptr;
    size_t resp_text_count = 0, resp_text_capacity = 0;
    char **resp_argv = nullptr;
    // These buffers are members because the macro list carries pointers to names and texts, which
    // must outlive the function that fills them.
    char pm_model_macros[2][16] = {};
    char pm_ix86[4] = {};
    char pm_i86[2] = {};
    char pm_intsize[2] = {};
    char pm_defalign[2] = {};
    // A quoted date takes 13 characters, a quoted time 10 and a quoted timestamp 26, each with a
    // NUL behind it.
    char pm_date[16] = {};
    char pm_time[16] = {};
    char pm_timestamp[32] = {};
    char *pm_base_file = nullptr;
};
static CmdState cmd_state;

// The names from here on are references to members of cmd_state. They stay bound through cmd_reset
// because that assigns to the object and does not replace it.
ListCell *&cmd_include_dirs = cmd_state.include_dirs;
ListCell *&cmd_preinclude_files = cmd_state.preinclude_files;
static bool &cmd_no_ident = cmd_state.no_ident;
static const char *&cmd_base_file = cmd_state.base_file;
static char **&resp_texts = cmd_state.resp_texts;
static size_t &resp_text_count = cmd_state.resp_text_count;
static size_t &resp_text_capacity = cmd_state.resp_text_capacity;
static char **&resp_argv = cmd_state.resp_argv;
static char (&pm_model_macros)[2][16] = cmd_state.pm_model_macros;
static char (&pm_ix86)[4] = cmd_state.pm_ix86;
static char (&pm_i86)[2] = cmd_state.pm_i86;
static char (&pm_intsize)[2] = cmd_state.pm_intsize;
static char (&pm_defalign)[2] = cmd_state.pm_defalign;
static char (&pm_date)[16] = cmd_state.pm_date;
static char (&pm_time)[16] = cmd_state.pm_time;
static char (&pm_timestamp)[32] = cmd_state.pm_timestamp;
static char *&pm_base_file = cmd_state.pm_base_file;

// The lists' cells and names lie in the front-end heap, which is released
// on its own; the response texts, the vector and the base-file text are
// the standard library's.
void cmd_reset()
{
    for (size_t i = 0; i < resp_text_count; i++)
        heap_free(resp_texts[i]);
    heap_free_array(resp_texts);
    heap_free_array(resp_argv);
    heap_free(pm_base_file);
    // The settings are cleared together with the state, since their names can point into the
    // response texts just freed.
    cmd_state = CmdState{};
    settings = CompileSettings{};
}

// The largest member alignment "-a" accepts, so that pack + 1 stays a
// positive 32-bit value wherever layout code uses it.
enum : uint32_t { CMD_MAX_ALIGNMENT = 1u << 30 };

// Response texts of 256 MB or more are refused.
enum : long { RESPONSE_MAX_SIZE = 256L << 20 };

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    CMD_IE_memory_model = 1183,
    CMD_IE_too_many_predefined = 1134,
    CMD_IE_clock_text = 1502,
    CMD_IE_target_env = 1370,
    CMD_IE_macro_kind = 1360,
};

[[noreturn]] static void cmd_assert(int line)
{
    fatal_internal_error("getcmd", line);
}

void cmd_banner()
{
    printf("Korvalt %s Version %s\n", "Tessaro", "8.57.0n");
    printf("Copyright (C) the quillan developers.\n");
    printf("Distributed under the terms given in its documentation.\n");
    printf("https://quillan.invalid/\n");
}

static bool equal_nocase(const char *a, const char *b)
{
    // Stops at the first difference or the first end. The strings are then equal only if both have
    // ended, so ".d" does not match ".dx".
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return false;
    return *a == *b;
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Letters, underscore and digits: the characters of a macro name.
static bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c);
}

// The decimal number at p, saturated at `cap`.
static uint32_t parse_number(const char *p, uint32_t cap)
{
    // Clamping after each digit keeps n within 32 bits, so the next step cannot overflow 64. With
    // a cap of 1000, "2000" runs 2, 20, 200, 1000. Text without a leading digit gives 0, and
    // reading stops at the first other character.
    uint64_t n = 0;
    for (; is_digit(*p); p++) {
        n = n * 10 + (uint64_t)(*p - '0');
        if (n > cap)
            n = cap;
    }
    return (uint32_t)n;
}

static void set_bits(uint32_t &word, uint32_t bits, bool on)
{
    if (on)
        word |= bits;
    else
        word &= ~bits;
}

// A copy of n bytes in the front-end heap; a text too long for one block
// of that heap goes to the standard library's heap (the lists that hold
// these texts live for the whole run).
static char *cmd_heap_text(const char *s, size_t n)
{
    // The n bytes need no NUL of their own. The front-end heap must exist by now; cmd_parse starts
    // it before it makes the first list entry.
    char *t = (char *)(n + 1 < PH_MAX_REQUEST ? mem_alloc_bytes(n + 1) : heap_alloc(n + 1));
    memcpy(t, s, n);
    t[n] = 0;
    return t;
}

// ---------------------------------------------------------------------------
// Response expansion

// The chain of responses an argument came from, to stop a response that
// names itself.
struct RespOrigin {
    // Points behind the '@' of the argument, whose text lives longer than the expansion.
    const char *name;
    // Null when the response was named on the command line itself.
    RespOrigin *parent;
};

// Growable argument vector with the origin of each argument.
struct RespVector {
    char **args;
    // origins[i] belongs to args[i]; null marks a word of the original command line.
    RespOrigin **origins;
    size_t count, capacity;
};


static void resp_push(RespVector &v, char *arg, RespOrigin *origin)
{
    if (v.count == v.capacity) {
        v.capacity = v.capacity ? v.capacity * 2 : 16;
        // One slot more than the capacity is kept for the closing null, which the origins do not
        // need. Capacities run 16, 32, 64 and so on.
        v.args = (char **)heap_realloc_array(v.args, v.capacity + 1, sizeof *v.args);
        v.origins = (RespOrigin **)heap_realloc_array(v.origins, v.capacity, sizeof *v.origins);
    }
    v.args[v.count] = arg;
    v.origins[v.count] = origin;
    v.count++;
    // Closed after each push, so that args can be handed on as an argv without a further step.
    v.args[v.count] = nullptr;
}

static void resp_free_vector(RespVector &v)
{
    // Frees just the two arrays: the words belong to the caller's argv or to the kept texts, and
    // the origin nodes to response_expand.
    heap_free_array(v.args);
    heap_free_array(v.origins);
    v = RespVector{};
}

static void resp_keep_text(char *text)
{
    // Texts are appended in the order of reading, which lets response_expand undo a failed run by
    // cutting the list back to its earlier length.
    if (resp_text_count == resp_text_capacity) {
        resp_text_capacity = resp_text_capacity ? resp_text_capacity * 2 : 8;
        resp_texts = (char **)heap_realloc_array(resp_texts, resp_text_capacity, sizeof *resp_texts);
    }
    resp_texts[resp_text_count++] = text;
}

// The text of a response: the environment variable `name`, else the whole
// file `name` read in binary. A NUL follows the text. Null on failure.
static char *resp_read(const char *name, size_t *length)
{
    // An environment variable wins over a file of the same name. Its value is copied because
    // resp_split writes into the text.
    const char *value = getenv(name);
    if (value) {
        size_t n = strlen(value);
        char *text = (char *)heap_alloc(n + 1);
        memcpy(text, value, n + 1);
        *length = n;
        return text;
    }
    FILE *f = platform_fopen(name, "rb");
    if (!f)
        return nullptr;
    char *text = nullptr;
    // Stays -1 when the seek fails, so the size check below refuses the file.
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0)
        size = ftell(f);
    if (size >= 0 && size < RESPONSE_MAX_SIZE && fseek(f, 0, SEEK_SET) == 0) {
        text = (char *)heap_alloc((size_t)size + 1);
        // A short read counts as a failure and does not give a shorter text.
        if (fread(text, 1, (size_t)size, f) != (size_t)size || ferror(f)) {
            heap_free(text);
            text = nullptr;
        } else {
            text[size] = 0;
            *length = (size_t)size;
        }
    }
    fclose(f);
    return text;
}

// A lead byte of a multibyte character in the host's encoding (UTF-8).
static bool resp_lead_byte(unsigned char c)
{
    return c >= 0xC2 && c <= 0xF4;
}

// Splits a response text into words in place and appends them to v.
// Blanks, tabs, line feeds and NUL bytes separate words, 0x1A ends the
// text; inside a word a double quote toggles a section in which blanks and
// tabs do not separate, 2n backslashes before a quote give n backslashes
// and a toggle, 2n+1 give n backslashes and a literal quote, and carriage
// returns are dropped. Returns true when a word holds an '@'.
static bool resp_split(char *text, size_t length, RespVector &v, RespOrigin *origin)
{
    bool any_at = false;
    char *r = text;
    char *end = text + length;
    // The end is remembered here because the terminator written after a word can overwrite the
    // 0x1A that ended it.
    bool text_ended = false;
    while (r < end && !text_ended) {
        unsigned char c = (unsigned char)*r;
        if (c == 0x1A)
            break;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\0' || c == '\r') {
            r++;
            continue;
        }
        // The word is rewritten in place, with w at or behind r, as quotes, carriage returns and
        // halved backslashes drop out. A pair of quotes alone gives an empty word, which is still
        // pushed.
        char *start = r;
        char *w = r;
        bool quoted = false;
        while (r < end) {
            c = (unsigned char)*r;
            if (c == 0x1A) {
                text_ended = true;
                break;
            }
            // A line feed or NUL ends the word even inside quotes, so an unclosed quote does not
            // reach beyond its line; the next word starts unquoted.
            if (c == '\n' || c == '\0' || ((c == ' ' || c == '\t') && !quoted))
                break;
            if (c == '\r') {
                r++;
            } else if (c == '\\') {
                char *q = r;
                while (q < end && *q == '\\')
                    q++;
                // The whole run is counted first because its meaning depends on what follows.
                // Three backslashes and a quote give one backslash and a literal quote; four and a
                // quote give two backslashes and a toggle.
                size_t n = (size_t)(q - r);
                if (q < end && *q == '"') {
                    for (size_t k = 0; k < n / 2; k++)
                        *w++ = '\\';
                    if (n % 2)
                        *w++ = '"';
                    else
                        quoted = !quoted;
                    r = q + 1;
                } else {
                    // Without a quote behind it the run is kept in full, so the backslashes of a
                    // path come through unchanged.
                    for (size_t k = 0; k < n; k++)
                        *w++ = '\\';
                    r = q;
                }
            } else if (c == '"') {
                quoted = !quoted;
                r++;
            } else if (resp_lead_byte(c) && r + 1 < end) {
                *w++ = *r++;
                *w++ = *r++;
            } else {
                *w++ = *r++;
            }
        }
        // w never passes r, and the text has a NUL after its end, so the
        // terminator fits; it may overwrite the separator just examined.
        *w = 0;
        // Steps over the separator, which may already hold the terminator.
        if (r < end)
            r++;
        // A coarse test, since "a@b" also counts. It merely asks response_expand for another
        // round, which looks for a leading '@' and stops if there is none.
        if (strchr(start, '@'))
            any_at = true;
        resp_push(v, start, origin);
    }
    return any_at;
}

int response_expand(int *argc, char ***argv)
{
    // A working copy, so the caller's argc and argv stay as they were until the expansion has
    // succeeded.
    RespVector cur{};
    for (int i = 0; i < *argc; i++)
        resp_push(cur, (*argv)[i], nullptr);

    RespOrigin **nodes = nullptr;
    size_t node_count = 0, node_capacity = 0;
    // Texts from this index on belong to this call and are freed if it fails.
    size_t first_text = resp_text_count;
    bool expanded = false;
    bool failed = false;

    for (bool again = true; again && !failed;) {
        // One round opens one level of nesting: the words of a response take the place of the
        // argument that named it and are themselves examined in the next round.
        again = false;
        bool any_response = false;
        // Argument 0 is not examined and is carried over as it is.
        for (size_t i = 1; i < cur.count; i++)
            if (cur.args[i][0] == '@')
                any_response = true;
        if (!any_response)
            break;

        RespVector next{};
        resp_push(next, cur.args[0], nullptr);
        for (size_t i = 1; i < cur.count && !failed; i++) {
            char *arg = cur.args[i];
            RespOrigin *origin = cur.origins[i];
            if (arg[0] != '@') {
                resp_push(next, arg, origin);
                continue;
            }
            const char *name = arg + 1;
            // Walks the responses that led to this argument. If a names b and b names a, the inner
            // a finds b and then a in its chain and fails. Naming the same response twice side by
            // side is allowed.
            for (RespOrigin *o = origin; o; o = o->parent)
                if (strcmp(o->name, name) == 0)
                    failed = true;   // the response names itself
            size_t length = 0;
            char *text = failed ? nullptr : resp_read(name, &length);
            if (!text) {
                failed = true;
                break;
            }
            // The text must outlive this function, because the words pushed below point into it.
            resp_keep_text(text);
            if (node_count == node_capacity) {
                node_capacity = node_capacity ? node_capacity * 2 : 8;
                nodes = (RespOrigin **)heap_realloc_array(nodes, node_capacity, sizeof *nodes);
            }
            RespOrigin *node = (RespOrigin *)heap_alloc(sizeof *node);
            node->name = name;
            node->parent = origin;
            nodes[node_count++] = node;
            if (resp_split(text, length, next, node))
                again = true;
        }
        // Also runs after a failure: the half-made vector becomes cur and is freed below.
        resp_free_vector(cur);
        cur = next;
        expanded = true;
        // The count goes back to the caller through an int.
        if (cur.count > INT_MAX)
            failed = true;
    }

    // The origins serve to detect loops and nothing else, so the nodes can go before the vector is
    // handed over.
    for (size_t i = 0; i < node_count; i++)
        heap_free(nodes[i]);
    heap_free_array(nodes);

    if (failed) {
        resp_free_vector(cur);
        // Frees what this call read; texts kept by an earlier call remain.
        for (size_t i = first_text; i < resp_text_count; i++)
            heap_free(resp_texts[i]);
        resp_text_count = first_text;
        return 1;
    }
    if (expanded) {
        // The vector of an earlier expansion is replaced, and the new one stays with cmd_state
        // until cmd_reset.
        heap_free_array(resp_argv);
        resp_argv = cur.args;
        *argc = (int)cur.count;
        *argv = cur.args;
        heap_free_array(cur.origins);
    } else {
        resp_free_vector(cur);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Pass 1

struct CmdPass1 {
    char cpu;            // processor digit, 0 when none was given
    char tune;           // processor digit to schedule for, 0 when none
    // Needed beside align because "-a" and "-a1" leave align at 0, the same as no switch at all.
    bool align_given;
    int32_t align;       // "-a" alignment minus 1
    // Set by "-XL"; makes complete_settings check that the other debugger-expression switches are
    // there.
    bool xl_given;
};

[[noreturn]] static void bad_switch(const char *arg)
{
    // Ends the process, so a switch default that calls it needs no break and a value left unset
    // there is not read.
    err_cmdline(MSG_unrecognized_parameter, arg);
}

// A sense switch: what follows its letters must be nothing or "-".
static void check_sense_rest(const char *arg, const char *rest)
{
    // "-C" and "-C-" pass, while "-Cx" and "-C--" are refused.
    if (!(rest[0] == 0 || (rest[0] == '-' && rest[1] == 0)))
        bad_switch(arg);
}

// "-W": the Windows prolog and epilog options.
static void switch_windows(const char *arg, const char *rest)
{
    static const char letters[] = "123ADabdefmrstuvwx";
    // Runs parallel to letters: the position of a letter there is the index of its bits here, so
    // the two must be changed together.
    static const uint32_t values[] = {0x1615, 0x1655, 0x1435, 0x1461, 0x1cd3, WFL_a,
                                      WFL_b,  WFL_d,  WFL_e,  WFL_f,  WFL_m,  WFL_r,
                                      WFL_s,  WFL_t,  WFL_u,  WFL_v,  WFL_w,  WFL_x};
    if (rest[0] == 0) {
        settings.winflags = values[0];   // as "-W1"
        return;
    }
    if (strcmp(rest, "-") == 0) {
        settings.winflags = 0;
        return;
    }
    // A sign holds for the letters after it until the next sign: "-Wx-e" sets WFL_x and clears
    // WFL_e.
    bool set = true;
    for (const char *p = rest; *p; p++) {
        if (*p == '+' || *p == '-') {
            set = *p == '+';
            continue;
        }
        const char *at = strchr(letters, *p);
        if (!at)
            bad_switch(arg);
        uint32_t value = values[at - letters];
        // These five stand for whole sets and discard the flags gathered so far, those of earlier
        // switches included, so their place among the letters matters.
        if (strchr("123AD", *p))
            settings.winflags = 0;
        // WFL_a, WFL_d and WFL_s exclude one another: setting one clears the other two, while
        // clearing one leaves the others alone.
        if (!set)
            settings.winflags &= ~value;
        else if (*p == 'a')
            settings.winflags = (settings.winflags | WFL_a) & ~(uint32_t)(WFL_d | WFL_s);
        else if (*p == 'd')
            settings.winflags = (settings.winflags | WFL_d) & ~(uint32_t)(WFL_a | WFL_s);
        else if (*p == 's')
            settings.winflags = (settings.winflags | WFL_s) & ~(uint32_t)(WFL_a | WFL_d);
        else
            settings.winflags |= value;
    }
}

// "-m": the memory model letter and its suffixes.
static void switch_model(const char *p)
{
    if (p[1] == 0) {
        settings.model_letter = 'S';
        return;
    }
    // Upper and lower case mean the same here, so "-mn" and "-mN" agree.
    char letter = (char)toupper((unsigned char)p[1]);
    if (!strchr("TSMCRZLVFNPX", letter))
        err_cmdline(MSG_memory_models);
    settings.model_letter = letter;
    // The environment suffixes matter to the letters S, M, C, L and V; for the other letters
    // complete_settings sets target_env anew. "-mlo" thus gives model 3 with ENV_os2_16.
    for (const char *q = p + 2; *q; q++) {
        switch (*q) {
        case 'd': settings.target_env = ENV_dos16; break;
        case 'o': settings.target_env = ENV_os2_16; break;
        case 'u': settings.winflags |= WFL_u; break;
        case 'w': settings.winflags |= WFL_w; break;
        case 'i':
        case '-': break;
        default: err_cmdline(MSG_memory_models);
        }
    }
}

// "-A": the strict levels and the language feature letters.
static void switch_ansi(const char *arg, const char *p)
{
    const char *rest = p + 1;
    if (rest[0] == 0) {
        settings.ansi = 'c';
        return;
    }
    if (is_digit(rest[0])) {
        // In C mode the character kept here later picks __STDC_VERSION__: '_' gives 199409L, 'c'
        // gives 199901L and 'Y' gives none. A nonzero value also withholds certain predefined
        // names without a leading underscore.
        if (!strcmp(rest, "89") || !strcmp(rest, "90"))
            settings.ansi = 'Y';
        else if (!strcmp(rest, "94") || !strcmp(rest, "95"))
            settings.ansi = '_';
        else if (!strcmp(rest, "99"))
            settings.ansi = 'c';
        else
            bad_switch(arg);
        return;
    }
    const uint32_t all4 = CFG4_array_new | CFG4_bool_kw | CFG4_opt_Ad | CFG4_opt_Ai | CFG4_opt_Ak |
                          CFG4_opt_As | CFG4_opt_Av | CFG4_wchar_kw;
    // The letters act from left to right, so in "-A-b" the dash first clears the whole set and
    // CFG4_bool_kw is then switched on.
    for (const char *q = rest; *q; q++) {
        switch (*q) {
        case 'a': settings.flags4 |= CFG4_array_new; break;
        case 'b': settings.flags4 |= CFG4_bool_kw; break;
        // complete_settings inverts this bit, so setting it here leaves the feature off unless
        // strict C++ puts it back.
        case 'd': settings.flags4 |= CFG4_opt_Ad; break;
        case 'e': settings.flags3 |= CFG3_eh; break;
        case 'i': settings.flags4 |= CFG4_opt_Ai; break;
        case 'k': settings.flags4 |= CFG4_opt_Ak; break;
        case 'r': settings.flags3 |= CFG3_rtti; break;
        case 's': settings.flags4 |= CFG4_opt_As; break;
        case 'v': settings.flags4 |= CFG4_opt_Av; break;
        case 'w': settings.flags4 |= CFG4_wchar_kw; break;
        case '-':
            settings.flags4 &= ~all4;
            settings.flags3 &= ~(CFG3_eh | CFG3_rtti);
            break;
        default: bad_switch(arg);
        }
    }
}

// "-w": one warning, the two sense forms, or all warnings.
static void switch_warnings(const char *arg, const char *p, bool on)
{
    if (is_digit(p[1])) {
        // Numbers beyond the warning table, up to the cap, are ignored by err_set_warning.
        uint32_t n = parse_number(p + 1, 1000);
        // The on sense means silence: "-w3" disables warning 3 and "-w3-" enables it. The plain
        // "-w" and "-w-" below do the same for the whole table.
        err_set_warning(on ? 1 : 0, (int)n);
    } else if (p[1] == 'c') {
        check_sense_rest(arg, p + 2);
        set_bits(settings.flags4, CFG4_warn_c_cast, on);
    } else if (p[1] == 'x') {
        check_sense_rest(arg, p + 2);
        set_bits(settings.flags2, CFG2_warn_as_error, on);
    } else if (on) {
        err_set_warning(1, -1);
        settings.flags1 |= CMD1_warnings_off;
    } else {
        err_set_warning(0, -1);
    }
}

static void switch_n(const char *arg, const char *p, bool on)
{
    const char *rest = p + 2;
    switch (p[1]) {
    case 'C':
        check_sense_rest(arg, rest);
        set_bits(settings.flags2, CFG2_comdat, on);   // inverted later: clears comdat
        break;
    case 'D':
        check_sense_rest(arg, rest);
        set_bits(settings.flags4, CFG4_mt_dll, on);
        break;
    case 'F':
        check_sense_rest(arg, rest);
        set_bits(settings.flags3, CFG3_opt_NF, on);
        break;
    case 'L':
        // With a name: the default library, which this tool does not use.
        if (rest[0] == 0 || strcmp(rest, "-") == 0)
            set_bits(settings.flags2, CFG2_opt_NL, on);
        else
            settings.flags2 &= ~CFG2_opt_NL;
        break;
    // S, s, _, V and c take no off sense: a dash behind them is accepted and changes nothing.
    case 'S': settings.flags1 |= CMD1_opt_NS; break;
    case 's': settings.flags3 |= CMD3_opt_Ns; break;
    case '_': settings.flags4 &= ~CMD4_opt_N_; break;
    case 'T': break;   // code segment name: nothing reads it
    case 'V': settings.flags1 |= CFG1_far_vtables; break;
    case 'c': settings.flags4 |= CMD4_opt_Nc; break;
    case 't':
        check_sense_rest(arg, rest);
        set_bits(settings.flags4, CFG4_opt_Nt, on);
        break;
    default: bad_switch(arg);
    }
}

static void switch_x(const char *arg, char *p, bool on, CmdPass1 &st)
{
    char *rest = p + 2;
    switch (p[1]) {
    case 'D':
        check_sense_rest(arg, rest);
        set_bits(settings.flags4, CMD4_opt_XD, on);
        break;
    case 'N':
        check_sense_rest(arg, rest);
        set_bits(settings.flags4, CFG4_opt_XN, on);
        break;
    case 'E':
        if (!rest[0])
            bad_switch(arg);
        // The settings keep a pointer into the argument, not a copy, so the argument must last as
        // long as they do.
        settings.dbgexpr_file = rest;
        break;
    case 'T':
        if (!rest[0])
            bad_switch(arg);
        settings.dbgexpr_type = rest;
        break;
    case 'L': {
        uint32_t line = parse_number(rest, INT32_MAX);
        // Zero also stands for a missing number, so "-XL" alone is refused.
        if (line == 0)
            bad_switch(arg);
        settings.dbgexpr_line = (int32_t)line;
        settings.dbgexpr = 1;
        st.xl_given = true;
        break;
    }
    case 'I': break;   // template instances: pass 2
    default: bad_switch(arg);
    }
}

// One switch of pass 1: arg begins with '-'.
static void pass1_switch(char *arg, CmdPass1 &st)
{
    char *p = arg + 1;
    // The off sense: a '-' anywhere after the prefix.
    bool on = strchr(p, '-') == nullptr;
    switch (p[0]) {
    case '0': case '2': case '3': case '4': case '5': case '6':
        st.cpu = p[0];
        // A second digit changes the scheduling and not the target: "-36" targets '3' and tunes
        // for '6'.
        if (p[1] && strchr("023456", p[1]))
            st.tune = p[1];
        break;
    case 'a':
        st.align_given = true;
        st.align = 0;
        if (is_digit(p[1])) {
            // A number too large for 32 bits becomes 0xFFFFFFFF, which the power-of-two test
            // refuses. For 8, 8 & 7 is 0 and align becomes 7; for 6, 6 & 5 is 4 and the switch is
            // refused.
            uint32_t n = parse_number(p + 1, UINT32_MAX);
            if (n == 0 || (n & (n - 1)) || n > CMD_MAX_ALIGNMENT)
                err_cmdline(MSG_not_power_of_2);
            st.align = (int32_t)(n - 1);
        }
        break;
    case 'A':
        switch_ansi(arg, p);
        break;
    case 'B':
        // The value is a column of the message table; another letter leaves the language as it
        // was.
        switch (p[1]) {
        case 0: case 'e': settings.language = 0; break;
        case 'g': settings.language = 1; break;
        case 'f': settings.language = 2; break;
        case 'j': settings.language = 3; break;
        default: break;
        }
        break;
    case 'c':
        // Just the two letters after the c are compared, so a tail behind "-cpp" is accepted.
        if (strncmp(p + 1, "pp", 2) == 0)
            settings.flags3 |= CFG3_cplusplus;
        else if (!(p[1] == 0 || strcmp(p + 1, "-") == 0))
            bad_switch(arg);
        break;
    case 'C':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags1, CFG1_no_inline, on);
        break;
    case 'd':
        // The name points into the argument; the off sense drops a name given earlier.
        settings.dep_name = on ? p + 1 : nullptr;
        break;
    case 'D':
        break;   // pass 2
    case 'e':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags2, CFG2_expand, on);
        break;
    case 'E': {
        uint32_t *word = &settings.flags3;
        uint32_t bit;
        switch (p[1]) {
        case 'C': bit = CMD3_opt_EC; break;
        case 'H': bit = CFG3_eh; break;
        case 'L': bit = CMD3_opt_EL; break;
        case 'R': bit = CFG3_rtti; break;
        default: bad_switch(arg);
        }
        check_sense_rest(arg, p + 2);
        set_bits(*word, bit, on);
        break;
    }
    case 'f':
        switch (p[1]) {
        case 0: case '-': settings.inline8087 = on ? 1 : 0; break;
        case 'a': settings.flags4 |= CMD4_opt_fa; break;
        case 'd':
            // This form and the next turn inline8087 on as well, because complete_settings drops
            // CFG4_fast_float when inline8087 ends at 0.
            settings.inline8087 = 1;
            settings.flags4 |= CMD4_opt_fd;
            break;
        case 'f':
            settings.inline8087 = 1;
            settings.flags4 |= CFG4_fast_float;
            break;
        case 'w': settings.flags3 |= CFG3_opt_fw; break;
        default: break;
        }
        break;
    case 'g':
        break;
    case 'G':
        if (p[1] != 'T')
            bad_switch(arg);
        // Without a number the threshold goes back to 0xFFFF, the default that cmd_parse sets.
        settings.far_threshold = is_digit(p[2]) ? parse_number(p + 2, UINT32_MAX) : 0xFFFF;
        break;
    case 'h':
        switch (p[1]) {
        case 'c': settings.dwriter |= DW_hc; break;
        case 'i': settings.dwriter |= DW_hi; break;
        case 's': settings.dwriter |= DW_hs; break;
        case 't': settings.dwriter |= DW_ht; break;
        default: bad_switch(arg);
        }
        break;
    case 'H':
        // Refused here so that pass 2 can take the text after "-HI" as a name.
        if (p[1] == 'I' && p[2] == 0)
            err_cmdline(MSG_filespec_expected);
        if (p[1] == 'S') {
            check_sense_rest(arg, p + 2);
            set_bits(settings.flags3, CFG3_no_include_env, on);
        }
        break;   // -HI and -HN in pass 2; other letters are ignored
    case 'I':
        break;   // pass 2
    case 'j':
        if (p[1] == 0 || p[1] == '-') {
            settings.dbcs = 1;
        } else {
            // '/' is the character before '0', so the digits 0, 1 and 2 give 1, 2 and 3; a plain
            // "-j" gives 1 as well.
            int v = p[1] - '/';
            if (v < 1 || v > 3)
                bad_switch(arg);
            settings.dbcs = (uint8_t)v;
        }
        break;
    case 'J':
        switch (p[1]) {
        case 0: settings.flags1 |= CFG1_char_unsigned; break;
        case 'b':
            check_sense_rest(arg, p + 2);
            set_bits(settings.flags4, CFG4_opt_Jb, on);
            break;
        case 'm':
            check_sense_rest(arg, p + 2);
            // Both bits are set together, but complete_settings inverts CFG3_autoprototype and not
            // the other: after "-Jm" in C the inversion leaves it off while CFG3_relaxed_types
            // stays on.
            set_bits(settings.flags3, CFG3_relaxed_types | CFG3_autoprototype, on);
            break;
        case 'u':
            // The warning goes out while switches are still being read, so a "-w" that is to
            // silence it must stand earlier.
            err_warning(WARN_obsolete, "-Ju", "unsigned char type");
            check_sense_rest(arg, p + 2);
            set_bits(settings.flags3, CFG3_char_eq_uchar, on);
            break;
        default: bad_switch(arg);
        }
        break;
    case 'l':
        settings.list_name = on ? p + 1 : nullptr;
        break;
    case 'm':
        switch_model(p);
        break;
    case 'N':
        switch_n(arg, p, on);
        break;
    case 'o':
        settings.output_name = p + 1;
        break;
    case 'p':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags3, CFG3_autoprototype, on);   // inverted later
        break;
    case 'P':
        switch (p[1]) {
        case 0:
            // "-P" and "-Pz" clear each other's bit, and the later one wins. default_func_codes
            // depends on this, since it can work on the C codes just once.
            settings.flags4 |= CFG4_pascal_default;
            settings.flags4 &= ~CFG4_stdcall_default;
            break;
        case 's':
            check_sense_rest(arg, p + 2);
            set_bits(settings.flags4, CFG4_opt_Ps, on);
            break;
        case 'z':
            check_sense_rest(arg, p + 2);
            set_bits(settings.flags4, CFG4_stdcall_default, on);
            if (on)
                settings.flags4 &= ~CFG4_pascal_default;
            break;
        default: bad_switch(arg);
        }
        break;
    case 'r':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags3, CFG3_require_prototypes, on);
        break;
    case 'R':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags1, CFG1_opt_R, on);
        break;
    case 's':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags1, CFG1_stack_check, on);
        break;
    case 'S':
        check_sense_rest(arg, p + 1);
        set_bits(settings.flags1, CFG1_opt_S, on);
        break;
    case 'u':
        check_sense_rest(arg, p + 1);
        cmd_no_ident = on;
        break;
    case 'v':
        switch (p[1]) {
        case 0: case '2': settings.verbosity = 2; break;
        case '0': settings.verbosity = 0; break;
        case '1': case '-': settings.verbosity = 1; break;
        default: break;
        }
        break;
    case 'w':
        switch_warnings(arg, p, on);
        break;
    case 'W':
        switch_windows(arg, p + 1);
        break;
    case 'x':
        // A plain "-x" lifts the limit from the default 5 to 10000.
        settings.max_errors = is_digit(p[1]) ? (int32_t)parse_number(p + 1, INT32_MAX) : 10000;
        break;
    case 'X':
        switch_x(arg, p, on, st);
        break;
    default:
        bad_switch(arg);
    }
}

// A file argument: an output directory, an output file (".d") or the
// source (the last one wins).
static void pass1_file(char *arg)
{
    // The directory test comes first, so an existing directory whose name ends in ".d" is the
    // output directory and not an output file.
    if (file_is_directory(arg))
        settings.output_dir = arg;
    else if (equal_nocase(fname_ext(arg), ".d"))
        settings.output_name = arg;
    else
        settings.source_name = arg;
}

// ---------------------------------------------------------------------------
// Completing the settings

static int near_pointer_size()
{
    // complete_settings asks for this only after the backconfig call for the chosen model.
    return ty_size_table[ty_ptr];
}

// C++ mode puts the Pascal (42, 43) or stdcall (44, 45) function codes in
// place of the C codes (40, 41) in the default function type of each model.
static void default_func_codes(uint8_t near_code, uint8_t far_code)
{
    // An entry that is not ty_cfunc is taken for the far code. After one run no entry equals
    // ty_cfunc, so a second run would turn the whole table far; it must run once at most.
    for (uint8_t &code : ty_default_func_table)
        code = code == ty_cfunc ? near_code : far_code;
}

static void complete_settings(CmdPass1 &st)
{
    // Language mode from the source extension.
    const char *given = settings.source_name;
    // The name as given is kept for __BASE_FILE__; the settings get the result of the extension
    // step.
    cmd_base_file = given;
    settings.source_name = file_default_source_ext(given);
    const char *ext = fname_ext(settings.source_name);
    // Has to run before the tests of C++ mode below. An extension can turn the mode on, but a ".c"
    // name does not undo "-cpp".
    if (equal_nocase(ext, ".cpp") || equal_nocase(ext, ".cxx"))
        settings.flags3 |= CFG3_cplusplus;

    // The debugger-expression mode needs the Win32 model, -S, the file and
    // line of the expression and no optimization.
    if (st.xl_given) {
        settings.flags2 |= CFG2_opt_NL;
        // The conditions come from several switches that may stand in any order, so they can be
        // checked only once pass 1 has ended.
        bool usable = settings.model_letter == 'N' && (settings.flags1 & CFG1_opt_S) &&
                      settings.dbgexpr_file && settings.dbgexpr_line != 0 &&
                      !(settings.flags4 & (CMD4_opt_fa | CMD4_opt_space));
        if (!usable)
            err_cmdline(MSG_debugger_expression);
    }

    // The switches -NC, -p, -Jm and -Ad set the bits they clear.
    settings.flags2 ^= CFG2_comdat;
    // If the switches left this bit at 0 it becomes 1; "-p" or "-Jm" set it to 1 and it becomes 0.
    // The inversions must happen once, and before the lines below, which use these bits in their
    // final sense.
    settings.flags3 ^= CFG3_autoprototype;
    settings.flags4 ^= (uint32_t)CMD4_big_memory | (uint32_t)CFG4_opt_Ad;

    bool cplusplus = settings.flags3 & CFG3_cplusplus;
    if (cplusplus) {
        settings.flags3 &= ~CFG3_relaxed_types;
        settings.flags4 |= CFG4_bool_kw | CFG4_wchar_kw | CFG4_alt_tokens;
        settings.flags3 |= CFG3_digraphs | CFG3_require_prototypes;
        settings.default_linkage = 1;
        // Under a strict level C++ gets these features whatever the switches said, even after
        // "-EH-".
        if (settings.ansi) {
            settings.flags3 |= CFG3_eh | CFG3_rtti;
            settings.flags4 |= CFG4_opt_Ad | CFG4_opt_Ak | CFG4_opt_As | CFG4_array_new;
        }
    } else {
        // In C these features are cleared even when a switch asked for them. CFG4_opt_As is in the
        // second mask but is set again right after it, so it ends on.
        settings.flags3 &= ~(CFG3_eh | CFG3_rtti);
        settings.flags4 &= ~(CFG4_bool_kw | CFG4_wchar_kw | CFG4_array_new | CFG4_opt_As |
                             CFG4_warn_c_cast | CFG4_opt_Ak | CFG4_opt_Av);
        settings.flags4 |= CFG4_opt_As | CFG4_opt_Ai;
        settings.flags1 &= ~CFG1_far_vtables;
        settings.default_linkage = 0;
        if (!settings.ansi)
            settings.flags3 |= CFG3_digraphs;
    }

    // C++ changes the function codes in the type table, while C records the convention as the
    // default linkage: 2 for Pascal and 5 for stdcall.
    if (settings.flags4 & CFG4_pascal_default) {
        if (cplusplus)
            default_func_codes(ty_pascal_func, ty_far_pascal_func);
        else
            settings.default_linkage = 2;
    }
    if (settings.flags4 & CFG4_stdcall_default) {
        if (cplusplus)
            default_func_codes(ty_std_func, ty_far_std_func);
        else
            settings.default_linkage = 5;
    }

    if (settings.verbosity == 2)
        cmd_banner();

    // The memory model.
    char cpu = st.cpu;
    // Alignments are kept as the size minus 1: 1 means 2 bytes and stays for the models that do
    // not change it, while 7 and 3 below mean 8 and 4 bytes.
    int32_t model_align = 1;
    char letter = settings.model_letter;
    switch (letter) {
    case 'N': case 'P': case 'F': case 'X':
        settings.target_env = letter == 'N' ? ENV_mn : letter == 'P' ? ENV_mp
                            : letter == 'F' ? ENV_mf : ENV_mx;
        model_align = letter == 'N' ? 7 : 3;
        settings.model = 0;
        if (!cpu)
            cpu = '6';
        // Processor digits compare as characters: '0' and '2' are refused for these models, while
        // a missing digit has just become '6'.
        if (cpu < '3')
            err_cmdline(MSG_instruction_set, cpu, letter);
        backconfig_target32();
        cod3_setup_target32();
        break;
    case 'T':
        settings.target_env = ENV_mt;
        settings.model = 0;
        backconfig_nop();
        break;
    case 'R': case 'Z':
        settings.target_env = letter == 'R' ? ENV_mr : ENV_mz;
        if (!cpu)
            cpu = '2';
        settings.model = 3;
        backconfig_nop();
        break;
    case 'S': case 'M': case 'C': case 'L': case 'V':
        // The place in this string is the model number: S is 0, M 1, C 2, L 3 and V 4. The macro
        // code reads the numbers back in the same order.
        settings.model = (uint16_t)(strchr("SMCLV", letter) - "SMCLV");
        // ENV_os2_16 from the "o" suffix is kept; another value is replaced by ENV_dos16.
        if (settings.target_env == ENV_os2_16) {
            if (!cpu)
                cpu = '2';
        } else {
            settings.target_env = ENV_dos16;
        }
        backconfig_nop();
        break;
    default:
        cmd_assert(CMD_IE_memory_model);
    }

    // Still without a digit here are T and the DOS forms of S, M, C, L and V; the other models
    // have chosen one above.
    if (!cpu)
        cpu = '0';
    // Digit 6 is stored as 7 and the others as their own value, so "-5" gives 5;
    // cmd_predefined_macros maps 7 back to '6'.
    settings.target_cpu = (uint8_t)(cpu == '6' ? 7 : cpu - '0');
    settings.tune_cpu = st.tune ? (uint8_t)(st.tune == '6' ? 7 : st.tune - '0') : settings.target_cpu;

    settings.expand_listing = (settings.flags2 & CFG2_expand) ? 1 : 0;

    // Tests the flag and not the value, since 0 is a valid setting that stands for 1-byte
    // alignment.
    settings.struct_align = st.align_given ? st.align : model_align;
    settings.pack = settings.struct_align;

    // Far data: compact, large, -mv, -mr and -mz.
    if (settings.model & (MODEL_far_data | MODEL_vcm)) {
        settings.ptr_type = ty_far_ptr;
        // Far data brings in WFL_w unless WFL_x or WFL_s is already set.
        if (!(settings.winflags & (WFL_x | WFL_s)))
            settings.winflags |= WFL_w;
        if (settings.model == MODEL_vcm)
            settings.winflags |= WFL_t | WFL_m;
    } else {
        settings.ptr_type = ty_ptr;
    }
    if (!(settings.winflags & WFL_x))
        settings.winflags |= WFL_e;

    if (settings.target_env & (ENV_mn | ENV_mf)) {
        // Must come before the fast-float test below: these targets then keep CFG4_fast_float even
        // if "-f-" followed the switch that set it.
        settings.inline8087 = 1;
        settings.winflags &= ~(uint32_t)WFL_w;
        settings.flags1 &= ~CFG1_opt_R;
        settings.flags3 |= CFG3_opt_NF;
        if (settings.target_env == ENV_mn)
            settings.flags3 |= CMD3_flat;
    }
    if (!settings.inline8087)
        settings.flags4 &= ~CFG4_fast_float;

    // A Pascal default (2) is kept; otherwise C code for ENV_mf gets linkage 5, the same that
    // "-Pz" gives.
    if (!cplusplus && settings.target_env == ENV_mf && settings.default_linkage != 2)
        settings.default_linkage = 5;
    if ((settings.flags3 & CFG3_eh) && settings.target_env != ENV_mn)
        settings.flags1 |= CFG1_opt_S;
    if (settings.target_env == ENV_mn)
        settings.flags2 |= CFG2_win32;
    if (near_pointer_size() == 4)
        settings.flags1 &= ~CFG1_stack_check;
    else if (near_pointer_size() == 2)
        settings.flags2 &= ~CMD2_not_16bit;
    // Comes after the inversion above, so it turns CFG3_autoprototype on even if "-p" was given.
    if (!cplusplus && settings.target_env == ENV_mn && (settings.flags4 & CFG4_stdcall_default) &&
        !(settings.flags4 & CFG4_opt_Ps))
        settings.flags3 |= CFG3_autoprototype;
}

// ---------------------------------------------------------------------------
// Pass 2: macros, include directories and pre-include files

void cmd_define_switch(const char *text)
{
    // A bare "-D" switches on the debug checks and also defines DEBUG as 1.
    if (!text[0]) {
        settings.debug_checks |= DBG_debug | DBG_in | DBG_out | DBG_invariant;
        pragma_define_macro("1", "DEBUG");
        return;
    }
    enum : size_t { MAX_NAME = 900 };
    size_t n = 0;
    // The loop may run one step past the limit, so n = 901 shows a name that is too long, while
    // one of 900 characters still fits the buffer with its NUL.
    while (n <= MAX_NAME && is_name_char(text[n]))
        n++;
    if (n == 0 || n > MAX_NAME)
        err_cmdline(MSG_bad_define, "invalid identifier");
    char name[MAX_NAME + 1];
    memcpy(name, text, n);
    name[n] = 0;
    const char *rest = text + n;
    // "X" gives the text 1, "X=5" and "X#5" give 5, and "X=" gives an empty text.
    if (!rest[0])
        pragma_define_macro("1", name);
    else if (rest[0] == '=' || rest[0] == '#')
        pragma_define_macro(rest + 1, name);
    else
        err_cmdline(MSG_bad_define, "need '=' after macro name");
}

void cmd_add_include_paths(const char *text)
{
    // Null is what getenv returns for a variable that is not set.
    if (!text)
        return;
    size_t length = 0;
    while (text[length] && text[length] != 0x1A)
        length++;
    // Each entry is gathered in a working copy, without its quotes and
    // carriage returns, and then copied into the list.
    char *work = (char *)heap_alloc(length + 1);
    const char *p = text;
    const char *end = text + length;
    // Blanks before an entry go, blanks inside or behind it stay, and a semicolon separates even
    // inside quotes. The text a; "b c";;d gives the entries a, b c and d, since an empty entry is
    // dropped.
    while (p < end) {
        while (p < end && isspace((unsigned char)*p))
            p++;
        size_t n = 0;
        for (; p < end && *p != ';'; p++)
            if (*p != '"' && *p != '\r')
                work[n++] = *p;
        if (n)
            list_add_last(cmd_heap_text(work, n), &cmd_include_dirs);
        if (p < end)
            p++;   // the ';'
    }
    heap_free(work);
}

static bool one_applies(const char *name)
{
    // Under a strict level "MSDOS" is left out and "_MSDOS" stays.
    return name[0] == '_' || !settings.ansi;
}

void cmd_define_one(const char *name)
{
    if (one_applies(name))
        pragma_define_macro("1", name);
}

static void pass2(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        // File arguments and '+' switches were dealt with in pass 1, as were the letters that this
        // switch passes over.
        if (arg[0] != '-')
            continue;
        const char *p = arg + 1;
        switch (p[0]) {
        case 'D':
            cmd_define_switch(p + 1);
            break;
        case 'H':
            // "-HI" appends and "-HN" puts in front, so "-HIa -HIb -HNc" leaves the order c, a, b.
            if (p[1] == 'I')
                list_add_last(cmd_heap_text(p + 2, strlen(p + 2)), &cmd_preinclude_files);
            else if (p[1] == 'N')
                list_add_first(cmd_heap_text(p + 2, strlen(p + 2)), &cmd_preinclude_files);
            break;
        case 'I':
            cmd_add_include_paths(p + 1);
            break;
        case 'X':
            // "-XI" in C++ mode names a template instance for the template
            // module, which keeps the names; nothing in this tool reads them.
            if (settings.flags3 & CFG3_cplusplus)
                template_option_instances(p + 1);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Predefined macros

struct PredefBuilder {
    CmdMacro *out;
    int count;
};

static void pm_add(PredefBuilder &b, uint8_t kind, const char *name, const char *text)
{
    // The list has CMD_MAX_PREDEFINED places, and running over is an internal error. An entry
    // stores pointers, so names and texts must outlive the list.
    if (b.count >= CMD_MAX_PREDEFINED)
        cmd_assert(CMD_IE_too_many_predefined);
    b.out[b.count++] = CmdMacro{kind, name, text};
}

// Defined as "1" unless the name lacks the leading '_' under a strict level.
static void pm_one(PredefBuilder &b, const char *name)
{
    if (one_applies(name))
        pm_add(b, CMD_MACRO_one, name, "1");
}


// "Www Mmm dd hh:mm:ss yyyy\n" of the current local time.
static void pm_clock_text(char *text, size_t size)
{
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // time() gives -1 on failure, and a fixed moment is then used instead.
    time_t now = time(nullptr);
    if (now < 0)
        now = 852152259;   // 1 January 1997, 20:57:39 UTC
    struct tm *t = localtime(&now);
    if (!t || t->tm_wday < 0 || t->tm_wday > 6 || t->tm_mon < 0 || t->tm_mon > 11)
        cmd_assert(CMD_IE_clock_text);
    // The fixed widths matter: cmd_predefined_macros cuts the month and day out at offset 4, the
    // time at 11 and the year at 20.
    snprintf(text, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days + 3 * t->tm_wday,
             months + 3 * t->tm_mon, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec,
             t->tm_year + 1900);
}

// The source name as a string literal: quotes around it, each backslash
// (and each double quote) escaped.
static char *pm_quote_name(const char *name)
{
    size_t n = strlen(name);
    // Room for the worst case, with each character escaped, plus two quotes and the NUL: a name of
    // 5 characters with one backslash takes 9 of its 13 bytes.
    char *q = (char *)heap_alloc(2 * n + 3);
    char *w = q;
    *w++ = '"';
    for (const char *p = name; *p; p++) {
        if (*p == '\\' || *p == '"')
            *w++ = '\\';
        *w++ = *p;
    }
    *w++ = '"';
    *w = 0;
    return q;
}

int cmd_predefined_macros(CmdMacro out[CMD_MAX_PREDEFINED])
{
    PredefBuilder b{out, 0};
    // Undoes the storing of digit 6 as 7 in complete_settings.
    char cpu = settings.target_cpu == 7 ? '6' : (char)('0' + settings.target_cpu);
    bool ptr4 = near_pointer_size() == 4;
    uint32_t env = settings.target_env;
    bool cplusplus = settings.flags3 & CFG3_cplusplus;
    bool fast_float = settings.flags4 & CFG4_fast_float;

    // Identification, memory model and processor.
    if (!cmd_no_ident) {
        pm_one(b, "_M_I86");
        pm_one(b, "M_I86");
        // T shares model number 0 with S, so it is told apart by its letter. The letters N, P, F
        // and X have number 0 too and give S, so "-mn" defines _M_I86SM.
        char x = settings.model_letter == 'T' ? 'T' : "SMCLV"[settings.model % 5];
        snprintf(pm_model_macros[0], sizeof pm_model_macros[0], "_M_I86%cM", x);
        snprintf(pm_model_macros[1], sizeof pm_model_macros[1], "M_I86%cM", x);
        pm_one(b, pm_model_macros[0]);
        pm_one(b, pm_model_macros[1]);
        pm_one(b, cpu == '0' ? "_M_I8086" : "_M_I286");
        pm_one(b, cpu == '0' ? "M_I8086" : "M_I286");
        if (ptr4) {
            // Below '4' the text is 300; from there on the digit leads, so '5' gives 500.
            snprintf(pm_ix86, sizeof pm_ix86, "%c00", cpu >= '4' ? cpu : '3');
            pm_add(b, CMD_MACRO_plain, "_M_IX86", pm_ix86);
        }
        pm_add(b, CMD_MACRO_plain, "__VQ__", "0x857");
        pm_add(b, CMD_MACRO_plain, "__JVX__", "0x857");
        pm_add(b, CMD_MACRO_plain, "__QRX__", "0x857");
        pm_add(b, CMD_MACRO_plain, "__QRX_VERSION_STRING__", "\"Korvalt C/C++ 8.57.0\"");
    }

    // Operating system.
    if (env == ENV_mx || env == ENV_mp) {
        pm_one(b, "DOS386");
        pm_one(b, "_MSDOS");
        pm_one(b, "MSDOS");
    } else if (env == ENV_mz || env == ENV_mr) {
        pm_one(b, "DOS16RM");
        pm_one(b, "_MSDOS");
        pm_one(b, "MSDOS");
    } else if (env == ENV_mf || env == ENV_os2_16) {
        pm_one(b, "__OS2__");
    } else if (env == ENV_mn) {
        pm_one(b, "_WIN32");
        pm_one(b, "WIN32");
        pm_one(b, "__NT__");
    } else if (env == ENV_mt || env == ENV_dos16) {
        pm_one(b, "_MSDOS");
        pm_one(b, "MSDOS");
    } else {
        cmd_assert(CMD_IE_target_env);
    }

    // Features.
    if (settings.flags4 & CFG4_mt_dll) {
        pm_one(b, "_MT");
        pm_one(b, "_DLL");
    }
    if (settings.flags1 & CFG1_char_unsigned)
        pm_one(b, "_CHAR_UNSIGNED");
    if (settings.flags3 & CFG3_char_eq_uchar)
        pm_one(b, "_CHAR_EQ_UCHAR");
    if (settings.flags4 & CFG4_array_new)
        pm_one(b, "_ENABLE_ARRAYNEW");
    if (settings.flags4 & CFG4_bool_kw)
        pm_one(b, "_BOOL_DEFINED");
    if (settings.flags4 & CFG4_wchar_kw)
        pm_one(b, "_WCHAR_T_DEFINED");
    if (settings.flags3 & CFG3_rtti)
        pm_one(b, "_CPPRTTI");
    if (settings.flags3 & CFG3_eh)
        pm_one(b, "_CPPUNWIND");
    pm_one(b, "_STDCALL_SUPPORTED");
    pm_one(b, "_PUSHPOP_SUPPORTED");

    // Sizes. The default member alignment is the model's, whatever -a says.
    int int_size = ty_size_table[ty_int];
    pm_intsize[0] = (char)(int_size == 4 ? '4' : '2');
    pm_intsize[1] = 0;
    pm_add(b, CMD_MACRO_plain, "__INTSIZE", pm_intsize);
    // These match the defaults in complete_settings: 7 there gives 8 here, 3 gives 4 and 1 gives
    // 2.
    char align = env == ENV_mn ? '8' : (env & (ENV_mf | ENV_mp | ENV_mx)) ? '4' : '2';
    pm_defalign[0] = align;
    pm_defalign[1] = 0;
    pm_add(b, CMD_MACRO_plain, "__DEFALIGN", pm_defalign);
    pm_add(b, CMD_MACRO_plain, "_INTEGRAL_MAX_BITS", int_size == 4 ? "64" : "32");

    // 16-bit Windows.
    if (settings.winflags & WFL_windows16) {
        if (settings.winflags & WFL_x)
            pm_one(b, "_WINDOWS");
        if (settings.winflags & WFL_dll)
            pm_one(b, "_WINDLL");
    }

    // In the order of the model numbers 0 to 4 that complete_settings assigns.
    static const char *const model_names[] = {"__SMALL__", "__MEDIUM__", "__COMPACT__",
                                              "__LARGE__", "__VCM__"};
    pm_add(b, CMD_MACRO_protected, model_names[settings.model % 5], "1");
    pm_i86[0] = cpu;
    pm_i86[1] = 0;
    pm_add(b, CMD_MACRO_protected, "__I86__", pm_i86);

    if (settings.inline8087)
        pm_one(b, "__INLINE_8087");

    // Language and level.
    if (cplusplus) {
        pm_add(b, CMD_MACRO_protected, "__cplusplus", "199711L");
    } else {
        pm_add(b, CMD_MACRO_protected, "__STDC_HOSTED__", "0");
        // Level 'Y' matches neither test and so leaves __STDC_VERSION__ undefined.
        if (settings.ansi == '_')
            pm_add(b, CMD_MACRO_protected, "__STDC_VERSION__", "199409L");
        else if (settings.ansi == 0 || settings.ansi == 'c')
            pm_add(b, CMD_MACRO_protected, "__STDC_VERSION__", "199901L");
        if (!fast_float) {
            pm_add(b, CMD_MACRO_protected, "__STDC_IEC_559__", "1");
            pm_add(b, CMD_MACRO_protected, "__STDC_IEC_559_COMPLEX__", "1");
        }
    }

    pm_add(b, CMD_MACRO_defined, "defined", nullptr);

    // A dynamic macro carries no text; enter_predefined_macros passes null on for it.
    pm_add(b, CMD_MACRO_dynamic, "__LINE__", nullptr);
    pm_add(b, CMD_MACRO_dynamic, "__FILE__", nullptr);
    pm_add(b, CMD_MACRO_dynamic, "__FUNC__", nullptr);
    if (cplusplus) {
        pm_add(b, CMD_MACRO_protected, "__FUNCTION__", "__func__");
        pm_add(b, CMD_MACRO_protected, "__PRETTY_FUNCTION__", "__func__");
    } else {
        pm_add(b, CMD_MACRO_dynamic, "__FUNCTION__", nullptr);
        pm_add(b, CMD_MACRO_dynamic, "__PRETTY_FUNCTION__", nullptr);
    }

    pm_one(b, "__FPCE__");
    // A second call frees the text of the first, so the __BASE_FILE__ entry of an earlier list
    // must not be used after it.
    heap_free(pm_base_file);
    pm_base_file = pm_quote_name(cmd_base_file ? cmd_base_file : "");
    pm_add(b, CMD_MACRO_protected, "__BASE_FILE__", pm_base_file);
    if (!fast_float)
        pm_one(b, "__FPCE_IEEE__");

    char clock[64];
    pm_clock_text(clock, sizeof clock);
    // The pieces are cut from the clock text by fixed offsets, and %.24s leaves out its line feed.
    snprintf(pm_date, sizeof pm_date, "\"%.6s %.4s\"", clock + 4, clock + 20);
    snprintf(pm_time, sizeof pm_time, "\"%.8s\"", clock + 11);
    snprintf(pm_timestamp, sizeof pm_timestamp, "\"%.24s\"", clock);
    pm_add(b, CMD_MACRO_protected, "__DATE__", pm_date);
    pm_add(b, CMD_MACRO_protected, "__TIME__", pm_time);
    pm_add(b, CMD_MACRO_protected, "__TIMESTAMP__", pm_timestamp);

    if (settings.ansi)
        pm_add(b, CMD_MACRO_protected, "__STDC__", "1");
    pm_add(b, CMD_MACRO_protected, "__QUILLAN__", "1");
    return b.count;
}

static void enter_predefined_macros()
{
    // -J: plain char is unsigned and compares with unsigned char.
    if (settings.flags1 & CFG1_char_unsigned) {
        ty_attr_table[ty_char] |= TYA_unsigned;
        ty_samesize_table[ty_char] = ty_uchar;
    }
    CmdMacro list[CMD_MAX_PREDEFINED];
    int n = cmd_predefined_macros(list);
    for (int i = 0; i < n; i++) {
        const CmdMacro &m = list[i];
        switch (m.kind) {
        case CMD_MACRO_plain: pragma_define_macro(m.text, m.name); break;
        // Applies the underscore test a second time; pm_one has already left out the names that
        // fail it, so nothing more is lost.
        case CMD_MACRO_one: cmd_define_one(m.name); break;
        case CMD_MACRO_protected: pragma_define_protected(m.text, m.name); break;
        case CMD_MACRO_dynamic: pragma_define_protected(nullptr, m.name); break;
        case CMD_MACRO_defined: pragma_define_defined(); break;
        default: cmd_assert(CMD_IE_macro_kind);
        }
    }
}

// ---------------------------------------------------------------------------

void cmd_parse(char **argv, int argc)
{
    // Defaults go in before the first switch is read, so that switches can clear or replace them;
    // "-A-", for one, clears the four CFG4 bits set here.
    settings.flags4 |= CFG4_array_new | CFG4_opt_As | CFG4_opt_Ak | CFG4_opt_Av | CMD4_opt_N_;
    settings.target_env = ENV_dos16;
    settings.far_threshold = 0xFFFF;
    settings.output_name = empty_text;
    settings.verbosity = 1;
    settings.max_errors = 5;
    settings.model_letter = 'N';

    if (argc < 2) {
        cmd_banner();
        fatal_exit(1);
    }
    // Runs before both passes, so they see the same words in the same order and the settings can
    // keep pointers to them.
    if (response_expand(&argc, &argv))
        err_cmdline(MSG_response_file);

    CmdPass1 st{};
    cmd_no_ident = false;
    for (int i = 1; i < argc; i++) {
        char *arg = argv[i];
        if (arg[0] == '-') {
            // go_parse_switch has the first say: a '-' switch that it declines goes to pass 1,
            // while a '+' switch that it declines is an error.
            if (!go_parse_switch(arg))
                pass1_switch(arg, st);
        } else if (arg[0] == '+') {
            if (!go_parse_switch(arg))
                bad_switch(arg);
        } else {
            pass1_file(arg);
        }
    }

    // Needs the switches and the source name from the loop above, and has to precede the RTTI test
    // and pass 2, which depend on the final language mode.
    complete_settings(st);

    // The list entries and macros of the steps below are stored in these, so both must exist
    // before the first of them.
    phheap_startup(0, nullptr);
    pragma_macro_table_create();

    // Entered before pass 2, so typeinfo.h comes ahead of the "-HI" files, while a "-HN" file
    // still goes in front of it.
    if (settings.flags3 & CFG3_rtti)
        list_add_last(cmd_heap_text("typeinfo.h", strlen("typeinfo.h")), &cmd_preinclude_files);

    pass2(argc, argv);

    // Appended after the "-I" directories, so those are searched first.
    if (!(settings.flags3 & CFG3_no_include_env))
        cmd_add_include_paths(getenv("INCLUDE"));

    enter_predefined_macros();

    settings.cur_linkage = settings.default_linkage;
}
