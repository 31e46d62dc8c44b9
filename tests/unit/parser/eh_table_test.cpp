// The per-function exception table: when a function gets one, and its
// layout (frame, exception specification, code-position index, try blocks
// with their handlers, one entry per state), read back from its static
// data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "foundation/tk.h"
#include "include/block.h"
#include "include/code.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/eh.h"
#include "parser/init.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"
#include "tests/unit/support/fixtures.h"
#include "tests/unit/support/unit.h"

namespace {

using testsupport::TranslationUnitTest;

class EhTableTest : public TranslationUnitTest {
protected:
    Symbol *func = nullptr, *dtor = nullptr;
    FuncInfo finfo{};
    TypeNode *ftype = nullptr;
    Symbol *saved_function = nullptr;
    CgFrame saved_frame{};
    CgcodState saved_cgcod{};
    int32_t saved_pushed = 0;
    std::vector<BasicBlock *> blocks;
    int8_t saved_sizes[3] = {};

    void SetUp() override
    {
        TranslationUnitTest::SetUp();
        start_unit(language(true));
        settings.target_env = ENV_mn;
        settings.flags2 |= CFG2_win32;
        eh_index_state_reset();
        saved_sizes[0] = ty_size_table[ty_int];
        saved_sizes[1] = ty_size_table[ty_ptr];
        saved_sizes[2] = ty_size_table[ty_near_ptr];
        saved_function = sym_current_function;
        saved_frame = cg_frame;
        saved_cgcod = cgcod;
        saved_pushed = cg_layout.pushed_bytes;
        ftype = typenode_new(ty_cfunc);
        ftype->refcount++;
        func = sym_create("f", sc_global, nullptr);
        func->type = ftype;
        func->finfo = &finfo;
        sym_current_function = func;
        dtor = sym_create("dtor", sc_extern, typenode_basic_types[ty_int]);
        // A frame of 12 bytes of locals below 8 bytes of pushed registers,
        // the function placed at code offset 0x100.
        cg_frame.has_frame_pointer = 1;
        cg_frame.auto_offset = -12;
        cg_frame.local_size = 12;
        cg_layout.pushed_bytes = 8;
        cgcod.start_offset = 0x100;
        cg_eh_table_frame = 0x55;
    }

    void TearDown() override
    {
        for (BasicBlock *b : blocks) {
            list_release(&b->succ);
            delete b;
        }
        eh_index_state_reset();
        ty_size_table[ty_int] = saved_sizes[0];
        ty_size_table[ty_ptr] = saved_sizes[1];
        ty_size_table[ty_near_ptr] = saved_sizes[2];
        cg_eh_table_frame = 0;
        cg_layout.pushed_bytes = saved_pushed;
        cgcod = saved_cgcod;
        cg_frame = saved_frame;
        func->finfo = nullptr;
        func->type = nullptr;
        sym_current_function = saved_function;
        TranslationUnitTest::TearDown();
    }

    BasicBlock *block(int kind, uint32_t offset)
    {
        BasicBlock *b = new BasicBlock{};
        b->kind = (uint8_t)kind;
        b->code_offset = offset;
        if (!blocks.empty())
            blocks.back()->next = b;
        else
            finfo.first_block = b;
        blocks.push_back(b);
        return b;
    }

    Symbol *local(const char *name, uint32_t offset)
    {
        Symbol *s = sym_create(name, sc_auto, typenode_basic_types[ty_int]);
        s->location = kind_auto;
        s->offset = offset;
        return s;
    }

    ExprNode *mark(ExprNode *address)
    {
        ExprNode *m = expr_make_unary(op_dtor_mark, typenode_basic_types[ty_int], address);
        m->dtor = dtor;
        return m;
    }

    // The table's data as text: literal bytes in hex, a symbol's address as
    // "&name+offset", in order.
    static std::string image(Symbol *table)
    {
        std::string out;
        char buf[64];
        for (DataDef *d = table->dt; d; d = d->next) {
            const unsigned char *bytes = nullptr;
            uint32_t n = 0;
            switch (d->kind) {
            case DD_inline_bytes: n = d->data.inl[0]; bytes = d->data.inl + 1; break;
            case DD_bytes: n = d->size; bytes = d->data.bytes; break;
            case DD_zeros:
                for (uint32_t i = 0; i < d->data.count; i++)
                    out += "00 ";
                continue;
            case DD_sym_addr:
                snprintf(buf, sizeof buf, "&%s+%u ", d->data.sym->name, d->offset);
                out += buf;
                continue;
            default: continue;
            }
            for (uint32_t i = 0; i < n; i++) {
                snprintf(buf, sizeof buf, "%02x ", bytes[i]);
                out += buf;
            }
        }
        if (!out.empty())
            out.pop_back();
        return out;
    }
};

TEST_F(EhTableTest, NoTableWithoutStatesEntriesOrMark)
{
    EXPECT_EQ(eh_gen_table(), nullptr);
    // A function marked as using C++ exception handling gets one anyway:
    // the head, no specification, no try blocks.
    finfo.fflags2 |= FF2_cpp_eh;
    Symbol *t = eh_gen_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sclass, sc_static);
    EXPECT_EQ(image(t), "14 00 00 00 55 00 00 00 00 00 00 00 00 00");
}

TEST_F(EhTableTest, EmptyExceptionSpecificationIsMinusOne)
{
    finfo.fflags2 |= FF2_cpp_eh;
    ftype->tflags |= TF_nothrow;
    Symbol *t = eh_gen_table();
    ASSERT_NE(t, nullptr);
    // Frame 20, frame value, four bytes of -1, no try blocks.
    EXPECT_EQ(image(t), "14 00 00 00 55 00 00 00 ff ff ff ff 00 00");

    // A list names each type's information, then a null pointer ends it.
    eh_reset();
    ftype->tflags &= ~TF_nothrow;
    list_add_last(typenode_basic_types[ty_char], &ftype->except_list);
    t = eh_gen_table();
    ASSERT_NE(t, nullptr);
    std::string ti = init_typeinfo_symbol(typenode_basic_types[ty_char])->name;
    EXPECT_EQ(image(t), "14 00 00 00 55 00 00 00 &" + ti + "+0 00 00 00 00 00 00");
    list_release(&ftype->except_list);
}

TEST_F(EhTableTest, ObjectsInSequenceGetStatesChainedOutward)
{
    int insn[2];
    Symbol *a = local("a", 0), *b = local("b", 4);
    eh_state_push(&insn[0], mark(expr_make_address(a)), nullptr, nullptr);
    eh_state_push(&insn[1], mark(expr_make_address(b)), nullptr, nullptr);
    Symbol *t = eh_gen_table();
    ASSERT_NE(t, nullptr);
    // The head, then per state: the previous state, kind 3 (a frame
    // object), its frame offset, no further offset, the destructor.
    EXPECT_EQ(image(t), "14 00 00 00 55 00 00 00 00 00 00 00 00 00 "
                        "ff ff ff ff 03 f4 ff ff ff 00 00 00 00 &dtor+0 "
                        "00 00 00 00 03 f8 ff ff ff 00 00 00 00 &dtor+0");
}

TEST_F(EhTableTest, ObjectShapesGiveTheirKinds)
{
    Symbol *p = local("p", 8);
    Symbol *g = sym_create("g", sc_global, typenode_basic_types[ty_int]);
    struct Case {
        const char *what;
        ExprNode *address;
        const char *entry;
    } cases[] = {
        {"through a pointer variable", expr_make_var(p), "02 fc ff ff ff 00 00 00 00"},
        {"through a pointer plus a constant",
         expr_make_binary(op_add, typenode_basic_types[ty_int], expr_make_var(p),
                          expr_make_int_const(typenode_basic_types[ty_int], 16)),
         "02 fc ff ff ff 10 00 00 00"},
        {"a static object", expr_make_address_offset(g, 4), "04 &g+4 00 00 00 00"},
    };
    for (const Case &c : cases) {
        eh_reset();
        int insn;
        eh_state_push(&insn, mark(c.address), nullptr, nullptr);
        Symbol *t = eh_gen_table();
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(image(t), std::string("14 00 00 00 55 00 00 00 00 00 00 00 00 00 ff ff ff ff ") + c.entry +
                                " &dtor+0")
            << c.what;
    }
    // Any other shape of the address is an internal error.
    eh_reset();
    int insn;
    eh_state_push(&insn, mark(expr_make_int_const(typenode_basic_types[ty_int], 0)), nullptr, nullptr);
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_gen_table()), ::testing::ExitedWithCode(1), "eh 45");
}

TEST_F(EhTableTest, TryBlocksListTheirHandlersAndTheirStatesPointBack)
{
    BasicBlock *t = block(BK_try, 0x110);
    BasicBlock *body = block(BK_goto, 0x118);
    BasicBlock *h1 = block(BK_catch, 0x130);
    BasicBlock *h2 = block(BK_catch, 0x140);
    list_add_last(body, &t->succ);
    list_add_last(h1, &t->succ);
    list_add_last(h2, &t->succ);
    h1->kind_data.catch_type = typenode_basic_types[ty_int];
    h2->kind_data.catch_type = nullptr;
    int insn;
    eh_state_push(&insn, nullptr, t, nullptr);
    Symbol *table = eh_gen_table();
    ASSERT_NE(table, nullptr);
    // The try block's entry starts after the head (14 bytes); the state
    // refers to that offset.
    EXPECT_EQ(t->eh_table_offset, 14u);
    std::string img = image(table);
    std::string ti_int = "&" + std::string(init_typeinfo_symbol(typenode_basic_types[ty_int])->name) + "+0";
    EXPECT_EQ(img, "14 00 00 00 55 00 00 00 00 00 00 00 01 00 "
                   "10 00 00 00 02 00 30 00 00 00 " + ti_int + " 40 00 00 00 &__tiX+0 "
                   "ff ff ff ff 01 0e 00 00 00 00 00 00 00 00 00 00 00");

    // A handler that is not a catch block is an internal error.
    h2->kind = BK_goto;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_gen_table()), ::testing::ExitedWithCode(1), "eh 44");
}

TEST_F(EhTableTest, OutsideWin32TheIndexOfCodePositionsIsWritten)
{
    settings.flags2 &= ~CFG2_win32;
    settings.target_env = ENV_mf;
    int insn[2];
    eh_state_push(&insn[0], mark(expr_make_address(local("a", 0))), nullptr, nullptr);
    eh_index_record(&insn[1], -1);
    eh_patch_index(&insn[0], 0x20);
    // One entry still without its position is an internal error.
    EXPECT_EXIT((testsupport::stdout_to_stderr(), eh_gen_table()), ::testing::ExitedWithCode(1), "eh 43");
    eh_patch_index(&insn[1], 0x28);
    Symbol *t = eh_gen_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(image(t), "14 00 00 00 55 00 00 00 00 00 00 00 "
                        "02 00 00 00 20 00 00 00 00 00 28 00 00 00 ff ff "
                        "00 00 ff ff ff ff 03 f4 ff ff ff 00 00 00 00 &dtor+0");
}

TEST_F(EhTableTest, SixteenBitTablesNameTheFunctionAndWidenTryStates)
{
    ty_size_table[ty_int] = ty_size_table[ty_ptr] = ty_size_table[ty_near_ptr] = 2;
    settings.target_env = 0;
    settings.model = 0;
    settings.flags2 &= ~CFG2_win32;
    BasicBlock *t = block(BK_try, 0x110);
    list_add_last(block(BK_goto, 0x118), &t->succ);
    int insn;
    eh_state_push(&insn, nullptr, t, nullptr);
    Symbol *table = eh_gen_table();
    ASSERT_NE(table, nullptr);
    // A near function: kind 1 and its address, two-byte frame words, no
    // specification, an empty index; the try state's last field is two
    // bytes wider in the segmented models. The table lives in the code
    // segment.
    EXPECT_EQ(image(table), "01 00 &f+0 14 00 55 00 00 00 00 00 01 00 10 00 00 00 "
                            "ff ff 01 0e 00 00 00 00 00 00 00");
    EXPECT_TRUE(table->type->ty & mTYcs);
}

}  // namespace
