// Shared set-up of the preprocessor tests: a fresh macro table with the
// keywords and "defined", an empty input stack, no open conditional, and
// helpers that run the lexer over texts and files and spell the tokens it
// returns.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/getcmd.h"
#include "foundation/ph.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/inblock.h"
#include "include/macrodef.h"
#include "include/settings.h"
#include "include/srcpos.h"
#include "include/token.h"
#include "input/blklst.h"
#include "input/file.h"
#include "input/filename.h"
#include "input/pragma.h"
#include "input/token.h"
#include "repr/backconfig.h"

namespace pptest {

namespace fs = std::filesystem;

// Death-test children print their diagnostics where the matcher looks.
inline void stdout_to_stderr()
{
    fflush(stdout);
    dup2(2, 1);
}

class PreprocessorTest : public ::testing::Test {
protected:
    CompileSettings saved_settings{};
    ListCell *saved_dirs = nullptr;
    std::deque<std::string> texts;   // static texts outlive their blocks
    std::string saved_cwd;
    std::string dir;                 // the test's own directory, once made
    FILE *d_file = nullptr;

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (!phheap_base)
            phheap_startup(0, nullptr);
        mem_startup();
        list_startup();
        backconfig_target32();
        saved_settings = settings;
        saved_dirs = cmd_include_dirs;
        cmd_include_dirs = nullptr;
        filetab_add("t.h");   // a main source file for definitions outside files
        mode(0, 0);
    }

    void TearDown() override
    {
        reset_input();
        if (d_file) {
            fclose(d_file);
            file_d_stream = nullptr;
        }
        quillan_first_line_seen = 0;
        if (!saved_cwd.empty())
            fs::current_path(saved_cwd);
        if (!dir.empty()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        settings = saved_settings;
        cmd_include_dirs = saved_dirs;
    }

    static void reset_input()
    {
        while (blklst_top)
            blklst_pop(blklst_top);
        blklst_file_block = nullptr;
        blklst_last_file_pos = {0, nullptr};
        blklst_cur_char = 0;
        do
            token_replay_end();
        while (token_replay_list);
        heap_free(blklst_listing_buf);
        blklst_listing_buf = nullptr;
        blklst_listing_len = blklst_listing_cap = 0;
        blklst_listing_suspend = 0;
        quillan_include_depth = 0;
        quillan_angle_depth = 0;
        file_include_depth = 0;
        lexer_mode = 0;
        token_filename_mode = 0;
        pragma_cond_depth = 0;
        err_count = 0;
        err_last_line = -1;
    }

    // Settings of one language mode, a fresh macro table and the lexer's
    // start-up; the input is emptied.
    void mode(uint32_t flags3, char ansi)
    {
        reset_input();
        settings = CompileSettings{};
        settings.target_env = 0x100;
        settings.max_errors = 1 << 30;
        settings.flags3 = flags3;
        settings.ansi = ansi;
        pragma_macro_table_create();
        pragma_define_defined();
        token_startup();
    }

    void push(const std::string &text)
    {
        texts.push_back(text);
        blklst_push_text(BLK_static, texts.back().c_str());
        blklst_cur_char = 0;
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
            std::string templ = (fs::temp_directory_path() / "quillan-pp-XXXXXX").string();
            ASSERT_NE(mkdtemp(templ.data()), nullptr);
            dir = templ;
            saved_cwd = fs::current_path();
            fs::current_path(dir);
        }
        fs::path p(path);
        if (p.has_parent_path())
            fs::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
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

}  // namespace pptest
