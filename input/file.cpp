// The file layer: finding and reading source files, handing out their
// logical lines, the output names and the D output file, and the run's
// unique name.
#include "input/file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/os.h"
#include "foundation/tdbx.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/bytebuf.h"
#include "include/inblock.h"
#include "include/list.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/srcpos.h"
#include "input/blklst.h"
#include "input/file_dstream.h"
#include "input/filename.h"
#include "input/html.h"
#include "input/token.h"
#include "platform/win32.h"

// The module's state: the D stream, the depth of open files and the unique
// temporary name (the standard library's).
struct FileState {
    FILE *d_stream = nullptr;
    int include_depth = 0;
    char *temp_name = nullptr;
};
static FileState file_state;

FILE *&file_d_stream = file_state.d_stream;
int &file_include_depth = file_state.include_depth;
static char *&temp_name = file_state.temp_name;

void file_reset()
{
    if (file_d_stream)
        fclose(file_d_stream);
    heap_free(temp_name);
    file_state = FileState{};
}

enum : size_t {
    FILE_HEAD = 3,                 // zero bytes before the text of a file buffer
    FILE_EXTRA = 5,                // the head, the added '\n' and the end marker
    FILE_MAX_SIZE = 0x7FFFFFFF,    // the largest file that is read
    FILE_TRACE_MAX_INDENT = 31,
};

enum : unsigned char { FILE_EOF_CHAR = 0x1A };

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    FILE_IE_text_alignment = 587,
    FILE_IE_open_no_name = 256,
    FILE_IE_no_file_block = 701,
    FILE_IE_no_source_name = 393,
};

[[noreturn]] static void file_assert(int line)
{
    fatal_internal_error("file", line);
}

// ---------------------------------------------------------------------------
// Names and file types

int file_type(const char *name)
{
    return name ? os_file_type(name) : 0;
}

bool file_is_directory(const char *name)
{
    if (name && *name) {
        char last = name[strlen(name) - 1];
        if (last == ':' || last == '/' || last == '\\')
            return true;
    }
    return file_type(name) == 2;
}

void file_delete(const char *name)
{
    if (!name)
        return;
    std::string path;
    platform_resolve_path(name, path);
    std::remove(path.c_str());
}

// A name that starts at a root or a drive is never searched for.
static bool file_is_absolute(const char *name)
{
    return name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':');
}

static bool file_ext_is(const char *name, const char *ext)
{
    const char *e = fname_ext(name);
    size_t n = strlen(ext);
    if (strlen(e) != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)e[i]) != tolower((unsigned char)ext[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Search

// The directory part of the innermost file being read, with its separator;
// empty when no file is being read or its name has no directory.
static std::string file_includer_directory()
{
    InputBlock *b = blklst_current_file();
    if (!b || !b->pos.Sfilptr || !*b->pos.Sfilptr || !(*b->pos.Sfilptr)->name)
        return std::string();
    const char *name = (*b->pos.Sfilptr)->name;
    return std::string(name, (size_t)(fname_base(name) - name));
}

// Tests the directory joined with the name; on success *found holds the
// joined path (front-end heap).
static int file_try(const char *directory, const char *name, char **found)
{
    char *path = fname_join(directory, name);
    int type = file_type(path);
    if (type)
        *found = path;
    else
        mem_release(path);
    return type;
}

int file_find_include(int flags, char **name)
{
    if (flags & FILE_FIND_as_is) {
        *name = mem_copy_string(*name);
        return 1;
    }
    if (!*name)
        return 0;
    int mode = flags & (FILE_FIND_given | FILE_FIND_list);
    if ((settings.flags3 & CFG3_no_include_env) && (mode & FILE_FIND_given))
        mode = FILE_FIND_list;
    if (flags & FILE_FIND_resolved)
        mode = FILE_FIND_given;

    std::string work = *name;
    for (;;) {
        int m = file_is_absolute(work.c_str()) ? FILE_FIND_given : mode;
        char *found = nullptr;
        int type = 0;
        if (m == FILE_FIND_given)
            type = file_try(nullptr, work.c_str(), &found);
        else if (m == (FILE_FIND_given | FILE_FIND_list) || (m == FILE_FIND_list && !cmd_include_dirs))
            type = file_try(file_includer_directory().c_str(), work.c_str(), &found);
        if (!type && (m & FILE_FIND_list))
            for (ListCell *c = cmd_include_dirs; c && !type; c = c->next)
                type = file_try((const char *)c->data, work.c_str(), &found);
        if (type) {
            *name = found;
            return type;
        }
        // "x.hpp" is looked for as "x.h" when it does not exist.
        if (!file_ext_is(work.c_str(), ".hpp"))
            return 0;
        work.resize(work.size() - 2);
    }
}

// ---------------------------------------------------------------------------
// Reading

static bool file_read_fully(HANDLE h, unsigned char *to, size_t size)
{
    uint32_t done = 0;
    return ReadFile(h, to, (uint32_t)size, &done, nullptr) && done == size;
}

// The buffer: three zero bytes, the text, a '\n' when the text does not end
// with one, and the end marker 0x1A. The text starts at an address that is
// 3 more than a multiple of 4.
void file_read_whole(InputBlock *block, const char *name)
{
    int fd = platform_open_read(name);
    if (fd < 0)
        err_report_fatal(MSG_cannot_open_input, name);
    HANDLE h = platform_fd_handle(fd);
    uint32_t high = 0;
    uint32_t low = GetFileSize(h, &high);
    uint64_t size = (uint64_t)high << 32 | low;
    if (size > FILE_MAX_SIZE) {
        // Too large to hold (or the size is unknown): refused, never cut.
        CloseHandle(h);
        err_report_fatal(MSG_cannot_open_input, name);
    }
    size_t n = (size_t)size;

    unsigned char *buf;
    size_t text_length;
    if (file_ext_is(name, ".htm") || file_ext_is(name, ".html")) {
        unsigned char *page = (unsigned char *)heap_alloc(n + 1);
        if (!file_read_fully(h, page, n)) {
            heap_free(page);
            CloseHandle(h);
            err_report_fatal(MSG_premature_eof);
        }
        CloseHandle(h);
        ByteBuffer out;
        bytebuf_reserve(&out, n + FILE_EXTRA);
        for (size_t i = 0; i < FILE_HEAD; i++)
            bytebuf_put_char(&out, 0);
        HtmlReader reader = html_reader_init(name, page, n);
        html_to_source(&reader, &out);
        heap_free(page);
        // The NUL that ends the converted text is no part of the source:
        // counting it would make the last line lack its '\n'.
        out.cur--;
        bytebuf_reserve(&out, 2);
        text_length = out.length() - FILE_HEAD;
        buf = out.start;
        out.start = out.end = out.cur = nullptr;   // the block owns the storage now
        out.capacity = 0;
    } else {
        buf = (unsigned char *)heap_alloc(n + FILE_EXTRA);
        memset(buf, 0, FILE_HEAD);
        if (!file_read_fully(h, buf + FILE_HEAD, n)) {
            heap_free(buf);
            CloseHandle(h);
            err_report_fatal(MSG_premature_eof);
        }
        CloseHandle(h);
        text_length = n;
    }

    unsigned char *text = buf + FILE_HEAD;
    if (((uintptr_t)text & 3) != 3)
        file_assert(FILE_IE_text_alignment);
    text[text_length] = FILE_EOF_CHAR;
    // The first end marker ends the file, also one inside it.
    unsigned char *eof = (unsigned char *)memchr(text, FILE_EOF_CHAR, text_length + 1);
    if (eof == text || eof[-1] != '\n') {
        // An empty file has no last line to miss its line end.
        if (eof != text && settings.ansi && !(settings.flags3 & CFG3_cplusplus))
            err_lexical(MSG_no_final_newline);
        eof[0] = '\n';
        eof[1] = FILE_EOF_CHAR;
    }
    block->to_free = buf;
    block->text = buf + 1;   // an empty line before the first one is read
    block->line_next = text;
}

void file_open_source(int flags, InputBlock *block, const char *name)
{
    if (!name || !block)
        file_assert(FILE_IE_open_no_name);
    char *path = const_cast<char *>(name);
    if (!file_find_include(flags, &path))
        err_report_fatal(MSG_cannot_open_input, name);
    // The writer hears of the file once it is found, with the name it was
    // opened by.
    writer_hooks.d.include_open(name, (unsigned)flags);

    SourceFile *file = filetab_add(path);
    block->pos.Slinnum = 0;
    block->pos.Sfilptr = filetab_index_of(file);
    if (flags & FILE_FIND_as_is)
        file->fflags |= SF_main;
    file_read_whole(block, path);

    InputBlock *includer = blklst_current_file();
    if (includer && includer != block && includer->pos.Sfilptr && *includer->pos.Sfilptr)
        list_add_last(file, &(*includer->pos.Sfilptr)->includes);

    if (settings.verbosity == 2) {
        int indent = file_include_depth < (int)FILE_TRACE_MAX_INDENT ? file_include_depth
                                                                      : (int)FILE_TRACE_MAX_INDENT;
        printf("%*s'%s'\n", indent, "", path);
    }
    file_include_depth++;
    mem_release(path);
}

// The lead bytes of the double-byte code page in force, as the lexer's
// character classes mark them.
static bool file_is_lead_byte(unsigned char c)
{
    return (token_class(c) & CC_lead) != 0;
}

static unsigned char file_trigraph(unsigned char c)
{
    switch (c) {
    case '=': return '#';
    case '(': return '[';
    case '/': return '\\';
    case ')': return ']';
    case '\'': return '^';
    case '<': return '{';
    case '!': return '|';
    case '>': return '}';
    case '-': return '~';
    default: return 0;
    }
}

// Replaces the trigraphs of [from, to) in place, left to right; returns the
// new end.
static unsigned char *file_replace_trigraphs(unsigned char *from, unsigned char *to)
{
    unsigned char *w = from;
    for (unsigned char *r = from; r < to;) {
        unsigned char t;
        if (to - r >= 3 && r[0] == '?' && r[1] == '?' && (t = file_trigraph(r[2])) != 0) {
            *w++ = t;
            r += 3;
        } else {
            *w++ = *r++;
        }
    }
    return w;
}

// Is the backslash at `last` the second byte of a double-byte character?
// The bytes are paired from `*from`, a character's start; when the answer
// is no, `*from` moves up to `last`, so that the check after the next
// splice goes on from there instead of from the line's start.
static bool file_is_trail_byte(const unsigned char **from, const unsigned char *last)
{
    const unsigned char *p = *from;
    for (; p < last; p++)
        if (file_is_lead_byte(*p)) {
            if (p + 1 == last)
                return true;
            p++;
        }
    *from = p;
    return false;
}

// Assembles the next logical line at the front of the file buffer. Every
// step only shortens what it copies (the buffer's head, dropped carriage
// returns, replaced trigraphs, joined lines), so the copy never reaches the
// text not read yet.
int file_next_line()
{
    InputBlock *b = blklst_file_block;
    if (!b || !b->to_free)
        file_assert(FILE_IE_no_file_block);
    if (!b->line_next)
        return 0;   // ended already: the end is reported once
    b->pos.Slinnum++;
    unsigned char *line = b->to_free + 1;
    b->text = line;
    if (b == blklst_top)
        blklst_read_ptr = line;
    unsigned char *dst = line;
    unsigned char *src = b->line_next;
    const unsigned char *paired = line;   // bytes before it are paired
    for (;;) {
        if (*src == FILE_EOF_CHAR) {
            // No line follows: the position stays on the file's last line,
            // which is where diagnostics after its end point.
            b->pos.Slinnum--;
            *line = 0;
            b->line_next = nullptr;
            file_include_depth--;
            writer_hooks.d.include_close();
            return 0;
        }
        // The line moves down to the line buffer at the start of the text;
        // the text always ends with a line feed before the end mark.
        unsigned char *part = dst;
        unsigned char *nl = (unsigned char *)rawmemchr(src, '\n');
        size_t len = (size_t)(nl - src);
        memmove(dst, src, len);
        // A NUL byte would end the line's text early, and reading on from
        // it would run past the line's end (and the file's end) before the
        // line is done with: it reads as a blank.
        for (unsigned char *z = dst; (z = (unsigned char *)memchr(z, 0, (size_t)(dst + len - z))) != nullptr;)
            *z++ = ' ';
        dst += len;
        src = nl + 1;
        if (dst > part && dst[-1] == '\r')
            dst--;
        if (settings.ansi)
            dst = file_replace_trigraphs(part, dst);
        if (dst > line && dst[-1] == '\\' && !file_is_trail_byte(&paired, dst - 1)) {
            dst--;
            b->pos.Slinnum++;
            continue;
        }
        break;
    }
    dst[0] = '\n';
    dst[1] = 0;
    b->line_next = src;
    return 1;
}

// ---------------------------------------------------------------------------
// The source name, the output names and the D file

char *file_default_source_ext(const char *name)
{
    if (!name || !*name)
        err_cmdline(MSG_no_input_file);
    static const char *const extensions[] = {"cpp", "c", "cxx", "htm", "html"};
    size_t n = strlen(name);
    char *copy = (char *)heap_alloc(n + 6);   // room for ".html"
    memcpy(copy, name, n + 1);
    if (*fname_ext(copy))
        return copy;
    for (const char *ext : extensions) {
        copy[n] = '.';
        strcpy(copy + n + 1, ext);
        if (file_type(copy) == 1)
            return copy;
    }
    copy[n] = 0;
    return copy;
}

// The same file by name (without regard to case and a leading "./"), or
// by identity when both exist: another spelling, a hard or symbolic link.
static bool file_same_file(const char *a, const char *b)
{
    if (filetab_compare_names(a, b) == 0)
        return true;
    std::string pa, pb;
    if (!platform_resolve_path(a, pa) || !platform_resolve_path(b, pb))
        return false;
    std::error_code ec;
    bool same = std::filesystem::equivalent(pa, pb, ec);
    return same && !ec;
}

void file_output_name(const char *extension, char **name)
{
    if (!*name)
        return;
    const char *source = settings.source_name ? settings.source_name : "";
    const char *dir = settings.output_dir;
    const char *given = *name;
    char *candidate = fname_replace_ext(extension, fname_base(source));
    char *result;
    if (*given && file_is_directory(given)) {
        result = fname_join(given, candidate);
    } else if (*given && dir && !file_is_absolute(given)) {
        char *named = fname_default_ext(extension, given);
        result = fname_join(dir, named);
        mem_release(named);
    } else if (*given) {
        result = fname_default_ext(extension, given);
    } else {
        result = dir ? fname_join(dir, candidate) : mem_copy_string(candidate);
    }
    mem_release(candidate);
    // The tool never writes over its input.
    if (file_same_file(result, source)) {
        mem_release(result);
        *name = nullptr;
        err_cmdline(MSG_duplicate_names, source);
    }
    *name = result;
}

FILE *file_open_output(const char *mode, const char *name)
{
    if (!name)
        return nullptr;
    // The only output file is the D file; it gets the buffer of the D
    // stream, which the exit path and the crash signals write out.
    FILE *f = mode[0] == 'w' ? file_d_open(name) : nullptr;
    if (!f)
        err_cmdline(MSG_cannot_open_output, name);
    return f;
}

void file_init_outputs()
{
    if (!settings.source_name)
        file_assert(FILE_IE_no_source_name);
    // The name comes from file_default_source_ext on the C heap; from here on
    // it lives on the front-end heap.
    char *heap_name = settings.source_name;
    settings.source_name = mem_copy_string(heap_name);
    heap_free(heap_name);
    filetab_add(settings.source_name);

    file_output_name("dep", &settings.dep_name);
    file_output_name("lst", &settings.list_name);
    file_output_name("d", &settings.output_name);
    char *tdb = mem_copy_string(tdb_name ? tdb_name : "pvlk.tdb");
    file_output_name("tdb", &tdb);
    tdb_name = tdb;

    file_d_stream = file_open_output("w", settings.output_name);
}

// ---------------------------------------------------------------------------
// The unique name

// "?%" followed by the source name and the low bits of the performance
// counter, with every character after the first two that is not a letter or
// a digit replaced by '_'. Made once per run.
char *file_temp_name()
{
    if (!temp_name) {
        const char *src = settings.source_name ? settings.source_name : "";
        unsigned long counter = os_perf_counter();
        int n = snprintf(nullptr, 0, "?%%%s%lu", src, counter);
        temp_name = (char *)heap_alloc((size_t)n + 1);
        snprintf(temp_name, (size_t)n + 1, "?%%%s%lu", src, counter);
        for (char *p = temp_name + 2; *p; p++)
            if (!isalnum((unsigned char)*p))
                *p = '_';
    }
    return temp_name;
}

// Released at the end of the run, on the normal road and on the exit path;
// the second call finds nothing to release.
void file_free_temp_name()
{
    heap_free(temp_name);
    temp_name = nullptr;
}
