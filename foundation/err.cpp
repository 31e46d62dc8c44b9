// The diagnostic reporters: errors, lexical and preprocessor errors,
// warnings, fatal and command-line errors, and continuation lines.
#include "foundation/err.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/inblock.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "input/blklst.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "repr/tytostr.h"

// Prints diagnostics on standard output and keeps the count that can end a run. The error,
// lexical, preprocessor and warning entry points pass a message number and a prefix to report(),
// which shows the source line, the position and the text. It allows one error per source line and
// stops the run once the count reaches settings.max_errors. The type-detail reporters build names
// and type texts, go through the same path and, where they add continuation lines, do so after
// report() has said that the error was printed. The fatal and command-line reporters bypass
// report() and end the process.
ErrState err_state;

void err_reset()
{
    // Assigns into the same object, so the references err_count, err_last_line and
    // err_warning_disabled stay bound.
    err_state = ErrState{};
}

// Warning number -> message number; warning 0 is never issued.
const int16_t err_warning_map[WARNING_COUNT] = {
    -1,   // warning 0 is never issued
#define WARN_DEF(number, name) MSG_##name,
#include "foundation/err_warnings.def"
#undef WARN_DEF
};

// The warning rows' own numbers: 1, 2, 3, ... in order, one per map entry.
static constexpr int err_warning_numbers[] = {
    0,
#define WARN_DEF(number, name) number,
#include "foundation/err_warnings.def"
#undef WARN_DEF
};

static consteval bool err_warnings_in_order()
{
    for (int i = 0; i < (int)(sizeof err_warning_numbers / sizeof err_warning_numbers[0]); i++)
        if (err_warning_numbers[i] != i)
            return false;
    return true;
}

// A missing row would otherwise compile: the tail of err_warning_map would be filled with 0, which
// is message 0. This array takes its size from the rows, so 26 rows and the leading 0 make the 27
// required.
static_assert(sizeof err_warning_numbers / sizeof err_warning_numbers[0] == WARNING_COUNT,
              "one map entry per warning number");
static_assert(err_warnings_in_order(), "warning rows are numbered 1, 2, 3, ... in order");

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    ERR_IE_warning_number = 437,
};

[[noreturn]] static void err_assert(int line)
{
    fatal_internal_error("err", line);
}

// Prints the line being read, for a diagnostic on that line, followed by a
// caret line under the column being read.
static void print_source_line(const SourcePos &pos)
{
    InputBlock *b = blklst_current_file();
    // The line is shown only while the current block still holds it; otherwise the text would
    // belong to another line number.
    if (!b || !b->text || b->pos.Slinnum != pos.Slinnum)
        return;

    const unsigned char *line;
    size_t column;
    if (settings.flags2 & CFG2_expand) {
        blklst_listing_flush(stdout);
        line = (const unsigned char *)blklst_listing_buf;
        column = blklst_listing_len;
        if (!line)
            column = 0;
    } else {
        line = b->text;
        for (const unsigned char *p = line; *p; p++) {
            int c = *p;
            if (c == '\r' || c == '\n')
                continue;
            putchar(char_is_stray(c) ? ' ' : c);
        }
        putchar('\n');
        // The block on top is read through blklst_read_ptr; for another block the position comes
        // from its saved_ptr.
        const unsigned char *rp = b == blklst_top ? blklst_read_ptr : b->saved_ptr;
        column = rp && rp >= line ? (size_t)(rp - line) : 0;
        for (size_t i = 0; i < column; i++)
            if (!line[i]) {         // the read position never lies past the line's end
                column = i;
                break;
            }
    }
    fflush(stdout);

    // No caret is put under a line with nothing but line ends, nor under one without a number; a
    // null listing buffer counts as empty too.
    bool empty = true;
    for (const unsigned char *p = line; p && *p; p++)
        if (*p != '\r' && *p != '\n') {
            empty = false;
            break;
        }
    if (pos.Slinnum == 0 || empty)
        return;
    // The caret goes two columns back from the read position: column 5 gives three filler
    // characters and the caret under the fourth. Columns 0 and 1 are used as they are.
    if (column >= 2)
        column -= 2;
    // Tabs are repeated as tabs, so the caret lines up at whatever width the terminal gives them.
    for (size_t i = 0; i < column && line[i] && line[i] != '\n'; i++)
        putchar(line[i] == '\t' ? '\t' : ' ');
    puts("^");
}

// The common reporter. A negative message number is a warning: it is not
// subject to the one-error-per-line rule. Returns 1 when the diagnostic was
// printed and counted, 0 when it was suppressed.
static int report(MessageId id, const char *prefix, va_list ap)
{
    if (util_interrupt_flag)
        fatal_exit(255);

    bool warning = id < 0;
    if (warning)
        id = -id;
    SourcePos pos = token_srcpos();
    // Line number 0 means no source position: such errors are neither suppressed nor remembered.
    // Warnings leave err_last_line alone, so a warning does not hide an error on the same line.
    if (!warning && pos.Slinnum != 0) {
        if ((int)pos.Slinnum == err_last_line)
            return 0;
        err_last_line = (int)pos.Slinnum;
    }

    const char *text = msg_text(id);
    print_source_line(pos);
    if (pos.Slinnum != 0) {
        const char *name = pos.Sfilptr && *pos.Sfilptr ? (*pos.Sfilptr)->name : "";
        printf(msg_text(MSG_location), name, (int)pos.Slinnum);
    }
    fputs(prefix, stdout);
    vprintf(text, ap);
    putchar('\n');
    fflush(stdout);

    err_count++;
    // The diagnostic that reaches the limit is itself printed; with a limit of 5 the fifth error
    // is followed by the fatal message, and report() does not return.
    if (err_count >= settings.max_errors)
        err_report_fatal(MSG_too_many_errors);
    return 1;
}

bool err_error_suppressed()
{
    // This is the test that report() applies to errors, and it has to change together with it.
    SourcePos pos = token_srcpos();
    return pos.Slinnum != 0 && (int)pos.Slinnum == err_last_line;
}

int err_error(MessageId id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = report(id, msg_text(MSG_error_prefix), ap);
    va_end(ap);
    return r;
}

int err_error_alt(MessageId id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = report(id, msg_text(MSG_error_prefix), ap);
    va_end(ap);
    return r;
}

int err_error_alt2(MessageId id, ...)
{
    va_list ap;
    va_start(ap, id);
    int r = report(id, msg_text(MSG_error_prefix), ap);
    va_end(ap);
    return r;
}

void err_lexical(MessageId id, ...)
{
    va_list ap;
    va_start(ap, id);
    report(id, msg_text(MSG_lexical_prefix), ap);
    va_end(ap);
}

void err_preprocessor(MessageId id, ...)
{
    va_list ap;
    va_start(ap, id);
    report(id, msg_text(MSG_preprocessor_prefix), ap);
    va_end(ap);
}

void err_warning(int n, ...)
{
    if (n < 0 || n >= WARNING_COUNT)
        err_assert(ERR_IE_warning_number);
    // This return must come before the count is lowered, since report() would then not raise it
    // again. Warning 0 leaves here through its -1 entry.
    if (err_warning_disabled[n] || err_warning_map[n] < 0)
        return;
    // A warning leaves the error count as it was unless warnings count as errors.
    if (!(settings.flags2 & CFG2_warn_as_error))
        err_count--;
    char prefix[64];
    snprintf(prefix, sizeof prefix, msg_text(MSG_warning_prefix), n);
    va_list ap;
    va_start(ap, n);
    // The negative number tells report() that this is a warning. With a count of 4, the step above
    // made it 3 and report() brings it back to 4, so a limit of 5 is not reached.
    report(-err_warning_map[n], prefix, ap);
    va_end(ap);
}

void err_set_warning(int value, int n)
{
    // A nonzero value switches warnings off. The number -1 addresses the whole table; other
    // numbers outside it are ignored.
    if (n == -1) {
        for (int i = 0; i < WARNING_COUNT; i++)
            err_warning_disabled[i] = (unsigned char)value;
    } else if (n >= 0 && n < WARNING_COUNT) {
        err_warning_disabled[n] = (unsigned char)value;
    }
}

void err_report_fatal(MessageId id, ...)
{
    // report() itself calls this at the error limit, so nothing here goes through report() or the
    // count.
    fputs(msg_text(MSG_fatal_prefix), stdout);
    va_list ap;
    va_start(ap, id);
    vprintf(msg_text(id), ap);
    va_end(ap);
    putchar('\n');
    fflush(stdout);
    fatal_exit(1);
}

int err_fatal_out_of_memory()
{
    err_report_fatal(MSG_out_of_memory);
}

void err_cmdline(MessageId id, ...)
{
    fputs(msg_text(MSG_cmdline_prefix), stdout);
    va_list ap;
    va_start(ap, id);
    vprintf(msg_text(id), ap);
    va_end(ap);
    fflush(stdout);
    fatal_exit(1);
}

static void continue_line(const char *format, va_list ap)
{
    vprintf(format, ap);
    putchar('\n');
    fflush(stdout);
}

void err_continue_line(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    continue_line(format, ap);
    va_end(ap);
}

void err_continue_line_alt(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    continue_line(format, ap);
    va_end(ap);
}

// ---------------------------------------------------------------------------
// Type-detail reporters

// The name of a symbol in a message: printable in C++, plain in C. The
// printable name lives in a shared buffer, so it is copied out at once.
static std::string message_name(Symbol *s)
{
    return (settings.flags3 & CFG3_cplusplus) ? cpp_pretty_name(s) : s->name;
}

int err_type_mismatch(MessageId id, TypeNode *t1, TypeNode *t2, ...)
{
    va_list ap;
    va_start(ap, t2);
    int printed = report(id, msg_text(MSG_error_prefix), ap);
    va_end(ap);
    if (!printed)
        return 0;
    bool conversion = id == MSG_illegal_cast || id == MSG_explicit_cast ||
                      id == MSG_explicit_cast_param || id == MSG_reinterpret_constness;
    // One buffer serves both types because the first text is printed before the second is made.
    ByteBuffer text;
    err_continue_line("%s: %s", conversion ? "from" : "Had", typetext_of_type(t1, &text));
    if (t2)
        err_continue_line("%s: %s", conversion ? "to  " : "and", typetext_of_type(t2, &text));
    return 1;
}

void err_no_ctor_match(ListCell *args, Symbol *class_sym)
{
    std::string name = message_name(class_sym);
    ByteBuffer text;
    err_error(MSG_no_ctor_match, name.c_str(), name.c_str(), typetext_of_args(args, &text));
}

void err_no_function_match(ListCell *args, const char *name)
{
    ByteBuffer text;
    err_error(MSG_no_function_match, name, typetext_of_args(args, &text));
}

// A further symbol of an overloaded function name stands for the function
// it points back to.
static Symbol *overload_target(Symbol *s)
{
    if (s && s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of)
        return s->finfo->alias_of;
    return s;
}

static void candidate_line(const char *label, Symbol *s)
{
    std::string name = message_name(s);
    ByteBuffer text;
    err_continue_line("%s: %s%s", label, name.c_str(), typetext_of_params(s->type, &text));
}

void err_ambiguous_symbol(Symbol *s1, Symbol *s2)
{
    if (!err_error(MSG_ambiguous_symbol))
        return;
    candidate_line("Had", overload_target(s1));
    if (s2)
        candidate_line("and", overload_target(s2));
    else
        err_continue_line("and: Built-in operator");
}

void err_no_class_instance(Symbol *member_sym, Symbol *class_sym)
{
    std::string class_name = message_name(class_sym);
    std::string member_name = message_name(member_sym);
    err_error(MSG_no_class_instance, class_name.c_str(), member_name.c_str());
}

void err_redeclared(TypeNode *new_type, TypeNode *old_type, Symbol *sym)
{
    if (!err_error(MSG_previously_declared, message_name(sym).c_str()))
        return;
    ByteBuffer text;
    err_continue_line(msg_text(MSG_declared_as), typetext_of_type(old_type, &text));
    err_continue_line(msg_text(MSG_now_declared), typetext_of_type(new_type, &text));
}

void err_override_return_type(Symbol *first, Symbol *second)
{
    std::string second_name = message_name(second);
    std::string first_name = message_name(first);
    if (!err_error(MSG_override_return_type, second_name.c_str(), first_name.c_str()))
        return;
    ByteBuffer text;
    // The second symbol's type is shown as the declared one and the first symbol's as the new one,
    // the reverse of the parameter order.
    err_continue_line(msg_text(MSG_declared_as), typetext_of_type(second->type, &text));
    err_continue_line(msg_text(MSG_now_declared), typetext_of_type(first->type, &text));
}

void err_not_member(Symbol *suggestion, Symbol *class_sym, const char *name)
{
    bool undefined = class_sym->type && (class_sym->type->tflags & TF_forward);
    // Two conditions pick one of four messages: a class still marked TF_forward takes the
    // undefined forms, and a suggestion takes the forms made for one. The same three arguments go
    // to each; printf ignores those a format does not use.
    MessageId id = undefined ? (suggestion ? MSG_not_member_undefined_suggest : MSG_not_member_undefined)
                             : (suggestion ? MSG_not_member_suggest : MSG_not_member);
    std::string class_name = message_name(class_sym);
    err_error(id, name, class_name.c_str(), suggestion ? suggestion->name : "");
}
