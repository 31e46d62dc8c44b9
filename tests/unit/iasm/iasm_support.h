// The fixture of the inline-assembler tests: a translation unit holding one
// function whose body is an asm block, the 32-bit target of the encoder,
// and the records and bytes that the block gives.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "iasm/cgen.h"
#include "iasm/iasm_int.h"
#include "include/block.h"
#include "include/code.h"
#include "include/symbol.h"
#include "parser/func.h"
#include "parser/nwc.h"
#include "tests/unit/codegen/support/recorder.h"
#include "tests/unit/codegen/support/target_state.h"
#include "tests/unit/support/unit.h"

namespace testsupport {

class AsmTest : public TranslationUnitTest {
protected:
    WriterRecorder rec;
    SavedTarget saved;
    WriterHooks saved_hooks{};

    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        // The tests inspect the blocks of functions already output.
        func_keep_bodies = true;
        saved.save();
        saved_hooks = writer_hooks;
        cgen_reset();
        cod3_reset();
        iasm_reset();
        rec.install();
        ty_size_table[ty_near_ptr] = 4;
        cod_frame_rm = 6;
        cod_long_regs = 0x5;
        cod_long2_regs = 0xA;
        cod_quad_regs = 0xF;
        cod_stack_align = 2;
        opcode_props_before_setup32();
        cod3_setup_target32();
        cod_alloc_regs = 0xCF;
        cod_byte_regs = 0x0F;
    }

    void TearDown() override
    {
        func_keep_bodies = false;
        iasm_reset();
        saved.restore();
        writer_hooks = saved_hooks;
        cgen_reset();
        cod3_reset();
        TranslationUnitTest::TearDown();
    }

    // Reads a translation unit that defines f; returns the diagnostics.
    std::string parse_function(const std::string &text, bool cpp = false, bool capture = true)
    {
        start_unit(language(cpp));
        settings.target_env = 0x100;
        settings.target_cpu = 7;
        push(text);
        if (!capture) {
            token_next();
            nwc_extdecl_loop(0);
            return "";
        }
        return output_of([] {
            token_next();
            nwc_extdecl_loop(0);
        });
    }

    // f's body is a __asm block holding `body`, one statement a line.
    std::string diagnostics_of(const char *body, const char *decls = "", const char *params = "void",
                               const char *ret = "void", bool cpp = false)
    {
        std::string text = std::string(decls) + ret + " f(" + params + ") { __asm {\n" + body + "\n} }\n";
        return parse_function(text, cpp);
    }

    static std::vector<BasicBlock *> code_blocks()
    {
        std::vector<BasicBlock *> v;
        Symbol *f = global("f");
        if (f && f->finfo)
            for (BasicBlock *b = f->finfo->first_block; b; b = b->next)
                if (b->code)
                    v.push_back(b);
        return v;
    }

    // The instruction and data records of f, in order.
    static std::vector<CodeItem *> records()
    {
        std::vector<CodeItem *> v;
        for (BasicBlock *b : code_blocks())
            for (CodeItem *c = b->code; c; c = c->next)
                if (c->opcode != ps_line)
                    v.push_back(c);
        return v;
    }

    // The bytes of one record, encoded alone at offset 0.
    std::string encoded(const CodeItem *c)
    {
        CodeItem copy = *c;
        copy.next = nullptr;
        rec.clear();
        out_segments[SEG_code].offset = 0;
        uint32_t end = cod_emit_code(&copy);
        std::vector<uint8_t> &all = rec.bytes[SEG_code];
        if (all.size() < end)
            all.resize(end);
        return hex_of(all);
    }

    std::string bytes_at(size_t i)
    {
        std::vector<CodeItem *> v = records();
        return i < v.size() ? encoded(v[i]) : "none";
    }

    // The bytes of all records of a body, or the diagnostics it gave.
    std::string bytes_of(const char *body)
    {
        std::string out = diagnostics_of(body);
        if (!out.empty())
            return out;
        std::string all;
        for (CodeItem *c : records()) {
            if (!all.empty())
                all += ' ';
            all += encoded(c);
        }
        return all;
    }
};

}  // namespace testsupport
