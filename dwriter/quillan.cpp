// The D module writer: the module header, the emit test, the include hooks
// with their import lines, the echo of every source line and the constants
// and aliases of object-like macros. Every hook appends its text to the D
// stream at once.
#include "dwriter/quillan.h"

#include <cstdlib>
#include <cstring>

#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/inblock.h"
#include "include/macrodef.h"
#include "include/settings.h"
#include "input/blklst.h"
#include "input/file.h"

int quillan_include_depth = 0;
int quillan_angle_depth = 0;
int quillan_first_line_seen = 0;
int quillan_in_comment = 0;
uint8_t quillan_linkage = 0;
int quillan_indent_level = 0;

enum : uint8_t { LINKAGE_D = 7 };

void quillan_assert(int line)
{
    fatal_internal_error("quillan", line);
}

// ---------------------------------------------------------------------------
// Module header and end

static bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Writes the module name made from the output file name: the extension is
// dropped and the directory part kept, but a D module name cannot hold a
// path separator, so the separators become "." and the segments that name
// no package (empty ones, "." and "..") are left out.
static void write_module_name(FILE *f, const char *output_name)
{
    char *stripped = fname_strip_ext(output_name ? output_name : "");
    bool first = true;
    const char *p = stripped;
    while (*p) {
        if (is_separator(*p)) {
            p++;
            continue;
        }
        const char *q = p;
        while (*q && !is_separator(*q))
            q++;
        size_t n = (size_t)(q - p);
        bool dots = (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.');
        if (!dots) {
            if (!first)
                fputc('.', f);
            fwrite(p, 1, n, f);
            first = false;
        }
        p = q;
    }
    mem_release(stripped);
}

void quillan_begin_module(const char *output_name)
{
    FILE *f = file_d_stream;
    if (f) {
        const char *source = settings.source_name ? settings.source_name : "";
        fprintf(f, "/* Converted to D from %s by quillan */\n", source);
        fputs("module ", f);
        write_module_name(f, output_name);
        fputs(";\n", f);
    }
    quillan_linkage = LINKAGE_D;
}

void quillan_end_module()
{
}

// ---------------------------------------------------------------------------
// Emit test and indentation

// 1 when the text being read now is translated: the main file itself, all
// text under "-hs", and under "-hi" all text outside angle-bracket includes.
int quillan_should_emit()
{
    if (quillan_include_depth == 1)
        return 1;
    if (settings.dwriter & DW_hs)
        return 1;
    if ((settings.dwriter & DW_hi) && quillan_angle_depth == 0)
        return 1;
    return 0;
}

void quillan_indent(int n)
{
    FILE *f = file_d_stream;
    if (!f)
        return;
    for (int i = 0; i < n; i++)
        fputc(' ', f);
}

// ---------------------------------------------------------------------------
// Declarations

// Declarations are handed over here; none is written yet.
void quillan_write_declaration(Symbol *s)
{
    if (!s)
        return;
}

// ---------------------------------------------------------------------------
// Include hooks

void quillan_include_open(const char *name, unsigned flags)
{
    // The test describes the including text: the depths are not raised yet.
    bool translated = quillan_should_emit();
    bool angle = (flags & QUILLAN_INC_angle) != 0;
    quillan_include_depth++;
    if (quillan_angle_depth != 0 || angle)
        quillan_angle_depth++;
    if (!translated || (settings.dwriter & DW_hs))
        return;
    if ((settings.dwriter & DW_hi) && !angle)
        return;
    FILE *f = file_d_stream;
    if (!f)
        return;
    char *stripped = fname_strip_ext(name ? name : "");
    fprintf(f, angle ? "import std.c.%s;\n" : "import %s;\n", fname_base(stripped));
    mem_release(stripped);
}

void quillan_include_close()
{
    quillan_include_depth--;
    if (quillan_include_depth < 0)
        quillan_assert(__LINE__);
    if (quillan_angle_depth != 0)
        quillan_angle_depth--;
}

// ---------------------------------------------------------------------------
// Line echo

static bool is_blank_char(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_line_end(unsigned char c)
{
    return c == 0 || c == '\r' || c == '\n';
}

// Writes one line of the D file: the prefix of an echoed code line when
// asked, the characters [from, to) without carriage returns and line
// feeds, and a line feed; the stream is flushed so that the file is
// complete up to the last line read.
static void write_echo(const unsigned char *from, const unsigned char *to, bool code)
{
    FILE *f = file_d_stream;
    if (!f)
        return;
    if (code)
        fputs("//C     ", f);
    for (const unsigned char *p = from; p < to; p++)
        if (*p != '\r' && *p != '\n')
            fputc(*p, f);
    fputc('\n', f);
    fflush(f);
}

// Echoes the line that the file layer has just produced. Code is written
// behind the "//C     " prefix, comment and blank text as it stands. A line
// that holds both is cut where a block comment that stays open begins after
// code, and where a block comment closes before code, so that every D line
// is either code or comment. String and character literals are not
// recognised: a comment marker inside one counts as a marker.
void quillan_echo_line()
{
    if (!quillan_should_emit())
        return;
    quillan_first_line_seen = 1;
    InputBlock *b = blklst_file_block;
    if (!b || !b->text)
        return;
    bool hc = (settings.dwriter & DW_hc) != 0;
    const unsigned char *seg = b->text;
    const unsigned char *p = seg;
    bool code = false;
    while (*p) {
        unsigned char c = *p;
        if (is_blank_char(c)) {
            p++;
        } else if (c == '*') {
            if (!quillan_in_comment) {
                code = true;
                p++;
            } else if (p[1] != '/') {
                p++;
            } else {
                quillan_in_comment = 0;
                p++;   // onto the '/'
                if (!code && !is_line_end(p[1])) {
                    // The comment part becomes a line of its own; what
                    // follows is scanned as if a new line began.
                    write_echo(seg, p + 1, false);
                    seg = p + 1;
                }
                p++;
            }
        } else if (c == '/' && p[1] == '/') {
            if (!quillan_in_comment)
                break;   // the rest is a line comment
            p += 2;
        } else if (c == '/' && p[1] == '*') {
            quillan_in_comment = 1;
            if (code && !strstr((const char *)p + 2, "*/")) {
                // Code followed by a comment that stays open: the code part
                // is a line of its own, and the comment is scanned again
                // with a clear code flag as the last segment.
                if (!hc)
                    write_echo(seg, p, true);
                quillan_in_comment = 0;
                seg = p;
                code = false;
            } else {
                p += 2;
            }
        } else {
            if (!quillan_in_comment)
                code = true;
            p++;
        }
    }
    if (code && hc)
        return;
    write_echo(seg, seg + strlen((const char *)seg), code);
}

// ---------------------------------------------------------------------------
// Macro constants and aliases

static bool is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

static int digit_value(unsigned char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Where the unsigned 64-bit conversion at automatic base stops: leading
// white space and a "+" are skipped; "0x" gives base 16, "0b" base 2, a
// leading "0" base 8, anything else base 10. No minus sign is taken. When
// no digit is converted the result is the start of the text. The value is
// of no interest, so an overflow needs no care.
static const unsigned char *unsigned_conversion_end(const unsigned char *text)
{
    const unsigned char *p = text;
    while (is_blank_char(*p))
        p++;
    if (*p == '+')
        p++;
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B') && digit_value(p[2]) < 2) {
        base = 2;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const unsigned char *digits = p;
    while (digit_value(*p) < base)
        p++;
    return p == digits ? text : p;
}

static bool is_int_suffix(unsigned char c)
{
    return c == 'u' || c == 'U' || c == 'l' || c == 'L';
}

// Writes the macro's line when its text is a single integer, a single
// identifier or a single floating constant; returns without writing for
// any other text.
static void write_macro_value(FILE *f, const char *name, const unsigned char *text)
{
    const char *t = (const char *)text;

    // An integer, possibly with a suffix of "u" and "l" letters.
    const unsigned char *end = unsigned_conversion_end(text);
    if (*end == 0) {
        fprintf(f, "const %s = %s;\n", name, t);
        return;
    }
    if (end != text && is_int_suffix(*end)) {
        int u = 0, l = 0;
        for (const unsigned char *q = end; *q; q++) {
            if (*q == 'u' || *q == 'U')
                u++;
            else if (*q == 'l' || *q == 'L')
                l++;
            else
                return;
        }
        if (u > 1 || l > 2)
            return;
        // D has no "LL": its long is 64 bits, while a C long here is 32.
        fprintf(f, "const %s = %.*s%s%s;\n", name, (int)(end - text), t, u ? "U" : "",
                l == 2 ? "L" : "");
        return;
    }

    // An identifier becomes an alias.
    if (is_letter(text[0]) || text[0] == '_') {
        for (const unsigned char *q = text + 1; *q; q++)
            if (!is_letter(*q) && !is_digit(*q) && *q != '_')
                return;
        fprintf(f, "alias %s %s;\n", t, name);
        return;
    }

    // A floating constant keeps its text, with at most one suffix letter.
    char *fend = nullptr;
    strtod(t, &fend);
    bool suffix = (fend[0] == 'f' || fend[0] == 'F' || fend[0] == 'l' || fend[0] == 'L') &&
                  fend[1] == 0;
    if (*fend == 0 || suffix)
        fprintf(f, "const %s = %s;\n", name, t);
}

void quillan_define_macro(MacroDef *m)
{
    if (!m || !quillan_should_emit() || !quillan_first_line_seen)
        return;
    if (m->mflags & (MAC_protected | MAC_variadic | MAC_keyword))
        return;
    if (!(m->mflags & MAC_object_like))
        return;
    if (!m->text || !m->text[0])
        return;
    FILE *f = file_d_stream;
    if (!f)
        return;
    write_macro_value(f, m->name, m->text);
    fflush(f);
}

// ---------------------------------------------------------------------------
// Object-module writer hooks: this tool writes no object module.

void quillan_stub_term() {}
void quillan_stub_symbol(Symbol *) {}
int quillan_stub_func(int, Symbol *) { return 0; }
void quillan_stub_expr(ExprNode *) {}
void quillan_stub_eh(void *, void *, void *) {}
void quillan_stub_pragma_a() {}
void quillan_stub_pragma_b(char *) {}
void quillan_stub_pragma_c() {}
int quillan_stub_pragma_query(const char *) { return 0; }
void quillan_stub_pragma_symbol(Symbol *) {}
void quillan_stub_pragma_text(char *, char *) {}
int quillan_stub_query_a(Symbol *, char *) { return 0; }
