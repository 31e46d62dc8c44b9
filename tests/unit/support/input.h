// Shared set-up of the tests of the input layer: an emptied input stack,
// a fresh macro table with the keywords of a language mode, static texts
// and hand-made file blocks to read; and the preprocessor tests' fixture,
// which adds "defined", a main source file, files in a directory of the
// test's own, the D writer's output, and helpers that run the lexer over
// texts and files and spell the tokens it returns.
#pragma once

#include "repr/el.h"
#include "repr/type.h"
#include "tests/unit/support/fixtures.h"

#include <cstdint>
#include <deque>

#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/util.h"
#include "include/inblock.h"
#include "include/macrodef.h"
#include "input/file.h"
#include "input/filename.h"
#include "input/pragma.h"
#include "repr/backconfig.h"

namespace testsupport {

namespace fs = std::filesystem;

// Where a stack emptied by hand reads from.
inline unsigned char no_text[1] = {0};

// The input stack emptied without popping its blocks.
inline void empty_input_stack()
{
    blklst_reset();
}

// Pops every block and ends every replay (their texts and saved tokens go
// back), puts the input stack and the reporters back to their start, and
// the depths and the lexer's modes to 0; the keywords, the macro table and
// the D writer's output stay as they are.
inline void reset_input()
{
    while (blklst_top)
        blklst_pop(blklst_top);
    do
        token_replay_end();
    while (token_replay_list);
    blklst_reset();
    err_reset();
    quillan_include_depth = 0;
    quillan_angle_depth = 0;
    file_include_depth = 0;
    lexer_mode = 0;
    token_filename_mode = 0;
    pragma_cond_depth = 0;
}

// A fresh macro table with the keywords of the current settings, and the
// "defined" operator when asked for.
inline void fresh_keywords(bool with_defined = false)
{
    pragma_macro_table_create();
    if (with_defined)
        pragma_define_defined();
    token_startup();
}

// The settings of one language mode, then the lexer's start-up.
inline void start_lexer(uint32_t flags3, uint32_t flags4, char ansi, bool with_defined = false)
{
    settings = CompileSettings{};
    settings.target_env = 0x100;
    settings.max_errors = 1 << 30;
    settings.flags3 = flags3;
    settings.flags4 = flags4;
    settings.ansi = ansi;
    fresh_keywords(with_defined);
}

// Links a file block made by hand on top of the stack, as the file layer
// would, and starts reading its text.
inline void link_file_block(InputBlock *b)
{
    if (blklst_top)
        blklst_top->saved_ptr = blklst_read_ptr;
    b->next = blklst_top;
    blklst_top = b;
    blklst_read_ptr = b->text;
    blklst_file_block = b;
}

// A source file laid out as the file layer keeps it, read line by line,
// pushed on top of the stack; the writer echoes none of its lines.
inline InputBlock *push_file_text(const std::string &text, SourceFile **slot, uint32_t line_size)
{
    InputBlock *b = (InputBlock *)mem_alloc_zeroed(sizeof(InputBlock));
    b->kind = BLK_file;
    b->line_size = line_size;
    size_t n = text.size();
    unsigned char *buf = (unsigned char *)heap_alloc(n + 5);
    memset(buf, 0, 3);
    memcpy(buf + 3, text.data(), n);
    if (n == 0 || text.back() != '\n')
        buf[3 + n++] = '\n';
    buf[3 + n] = 0x1A;
    b->to_free = buf;
    b->text = buf + 1;
    b->line_next = buf + 3;
    b->pos = {0, slot};
    link_file_block(b);
    blklst_cur_char = 0;
    quillan_include_depth = 100;
    return b;
}

// The lexer's tests: the 32-bit target, the input emptied before and
// after, static texts that outlive their blocks, and a source file "t.h"
// for hand-made file blocks.
class InputTest : public FrontEndTest {
protected:
    std::deque<std::string> texts;
    SourceFile file_entry{};
    SourceFile *file_slot = &file_entry;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        backconfig_target32();
        file_entry.name = const_cast<char *>("t.h");
        reset_input();
    }

    void TearDown() override
    {
        reset_input();
        FrontEndTest::TearDown();
    }

    static void mode(uint32_t flags3, uint32_t flags4, char ansi)
    {
        start_lexer(flags3, flags4, ansi);
    }

    void push(const std::string &text)
    {
        texts.push_back(text);
        blklst_push_text(BLK_static, texts.back().c_str());
        blklst_cur_char = 0;
    }
};

class PreprocessorTest : public InputTest {
protected:
    ListCell *saved_dirs = nullptr;
    std::string saved_cwd;
    std::string dir;                 // the test's own directory, once made
    FILE *d_file = nullptr;
    bool saved_frontend = false;

    // The conditions of #if and #elif are parsed into expression trees, so
    // the type and expression modules run in front-end mode.
    void SetUp() override
    {
        InputTest::SetUp();
        saved_dirs = cmd_include_dirs;
        cmd_include_dirs = nullptr;
        filetab_add("t.h");   // a main source file for definitions outside files
        mode(0, 0);
        typenode_module_init();
        saved_frontend = el_frontend_mode;
        el_frontend_mode = true;
        expr_module_init();
    }

    void TearDown() override
    {
        el_frontend_mode = saved_frontend;
        InputTest::TearDown();
        if (d_file) {
            fclose(d_file);
            file_d_stream = nullptr;
        }
        quillan_first_line_seen = 0;
        if (!saved_cwd.empty())
            fs::current_path(saved_cwd);
        if (!dir.empty())
            remove_dir(dir);
        cmd_include_dirs = saved_dirs;
    }

    // Settings of one language mode, a fresh macro table with "defined" and
    // the lexer's start-up; the input is emptied.
    void mode(uint32_t flags3, char ansi)
    {
        reset_input();
        start_lexer(flags3, 0, ansi, true);
    }

    static MacroDef *find(const char *name)
    {
        return *pragma_macro_slot(name_hash(name), name);
    }

    // The spelling of the current token: names and numbers as they are,
    // string literals in double quotes with their bytes escaped.
    static std::string spell()
    {
        static const struct {
            int code;
            const char *text;
        } punct[] = {
            {tok_lpar, "("},   {tok_rpar, ")"},     {tok_lbracket, "["}, {tok_rbracket, "]"},
            {tok_lbrace, "{"}, {tok_rbrace, "}"},   {tok_comma, ","},    {tok_semi, ";"},
            {tok_plus, "+"},   {tok_minus, "-"},    {tok_star, "*"},     {tok_div, "/"},
            {tok_plpl, "++"},  {tok_minmin, "--"},  {tok_dot, "."},      {tok_assign, "="},
            {tok_lt, "<"},     {tok_gt, ">"},       {tok_not, "!"},      {tok_and, "&"},
            {tok_colon, ":"},  {tok_question, "?"}, {tok_eqeq, "=="},    {tok_mod, "%"},
            {tok_addass, "+="}, {tok_or, "|"},     {tok_eol, "<eol>"},
        };
        const Token &t = token_cur;
        switch (t.code) {
        case tok_ident:
            return t.ident;
        case tok_int_const:
            return std::to_string(t.int_value);
        case tok_string: {
            std::string s = "\"";
            for (uint32_t i = 0; i + 1 < t.length; i++) {
                unsigned char c = (unsigned char)t.string[i];
                char hex[8];
                if (c == '"' || c == '\\') {
                    s += '\\';
                    s += (char)c;
                } else if (c < 0x20 || c >= 0x7F) {
                    snprintf(hex, sizeof hex, "\\x%02X", c);
                    s += hex;
                } else {
                    s += (char)c;
                }
            }
            return s + "\"";
        }
        default:
            break;
        }
        for (const auto &p : punct)
            if (p.code == t.code)
                return p.text;
        for (const TokenKeyword &k : token_c_keywords)
            if (k.code == t.code)
                return k.name;
        return "<" + std::to_string(t.code) + ">";
    }

    // The tokens the parser would see up to the end of input, spelled and
    // separated by blanks.
    static std::string read_all()
    {
        std::string s;
        for (int i = 0; i < 100000 && token_next() != tok_eof; i++) {
            if (!s.empty())
                s += ' ';
            s += spell();
        }
        return s;
    }

    // Lexes `text`; what the diagnostics printed goes to *out when asked
    // for, and must be nothing otherwise.
    std::string run(const std::string &text, std::string *out = nullptr)
    {
        push(text);
        testing::internal::CaptureStdout();
        std::string tokens = read_all();
        std::string printed = testing::internal::GetCapturedStdout();
        if (out)
            *out = printed;
        else
            EXPECT_EQ(printed, "") << text;
        return tokens;
    }

    // Files: every test that writes one works in a fresh directory.
    void write(const std::string &path, const std::string &bytes)
    {
        if (dir.empty()) {
            dir = make_temp_dir("quillan-pp");
            ASSERT_NE(dir, "");
            saved_cwd = fs::current_path();
            fs::current_path(dir);
        }
        write_file(path, bytes);
    }

    // Opens `name` as the main source file (its lines are read on demand).
    static void push_main(const char *name)
    {
        blklst_push(8, BLK_file, name);
        blklst_cur_char = 0;
    }

    // The D writer writes to a temporary file, as for the main file's text.
    void capture_d_output()
    {
        d_file = tmpfile();
        ASSERT_NE(d_file, nullptr);
        file_d_stream = d_file;
        quillan_first_line_seen = 1;
    }

    std::string d_output()
    {
        fflush(d_file);
        rewind(d_file);
        std::string s;
        for (int c; (c = fgetc(d_file)) != EOF;)
            s += (char)c;
        return s;
    }
};

}  // namespace testsupport
