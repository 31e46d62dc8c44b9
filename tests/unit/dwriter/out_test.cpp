// The output layer: the thunk hand-off, static data definitions, segment
// alignment, the pool of string literals and the conversion of expression
// trees to the back end's form.
#include "tests/unit/support/fixtures.h"

#include <string>
#include <vector>

#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/type.h"
#include "input/token.h"
#include "repr/backconfig.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/type.h"

namespace {

class OutputLayer : public testsupport::FrontEndTest {
protected:
    testsupport::OwnedSymbols symbols;
    uint32_t saved_lexer_mode = 0;
    SegmentRecord saved_data{};
    bool saved_mode = false;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        backconfig_target32();
        settings.ptr_type = ty_ptr;
        settings.flags3 = 0;
        typenode_module_init();
        saved_lexer_mode = lexer_mode;
        saved_data = out_segments[SEG_data];
        saved_mode = el_frontend_mode;
        el_frontend_mode = true;
    }

    void TearDown() override
    {
        lexer_mode = saved_lexer_mode;
        out_segments[SEG_data] = saved_data;
        el_frontend_mode = saved_mode;
        FrontEndTest::TearDown();
    }

    Symbol *sym(const char *name, int sclass, TypeNode *type)
    {
        Symbol *s = symbols.make(name, sclass);
        s->type = type;
        type->refcount++;
        return s;
    }

    // A literal that no other call makes: the text and a running number.
    static std::string unique_literal(const char *text)
    {
        static int n = 0;
        return std::string(text) + std::to_string(n++);
    }
    static Symbol *literal(const std::string &bytes)
    {
        return out_string_literal(ty_char, bytes.data(), (int)bytes.size());
    }
};

// The thunk builder places the thunk in the code segment. The object
// writer's byte entry takes no bytes in this tool, so only the 4-byte
// reference to the target advances the offset.
TEST_F(OutputLayer, ThunkHandOffGoesToTheThunkBuilder)
{
    Symbol *thunk = sym("f__1", sc_global, typenode_basic(ty_int));
    Symbol *target = sym("f", sc_global, typenode_basic(ty_int));
    uint32_t at = out_segments[SEG_code].offset;
    out_code_label(thunk, target, 0, ty_ptr, -8, -1, 0);
    EXPECT_EQ(thunk->segment, SEG_code);
    EXPECT_EQ(thunk->offset, at);
    EXPECT_EQ(thunk->code_size, 4u);
    EXPECT_EQ(out_segments[SEG_code].offset, at + 4);
}

TEST_F(OutputLayer, DataDefinitions)
{
    // Nothing for no bytes.
    Symbol *none = sym("none", sc_global, typenode_basic(ty_int));
    out_data_definition(none, 0);
    EXPECT_EQ(none->sclass, sc_global);

    // Ordinary data becomes a common definition.
    lexer_mode = 0;
    Symbol *common = sym("common", sc_global, typenode_basic(ty_int));
    out_data_definition(common, 4);
    EXPECT_EQ(common->sclass, sc_comdef);
    EXPECT_EQ(common->location, 10);
    EXPECT_EQ(common->segment, -1);
    EXPECT_EQ(common->offset, 0u);
    EXPECT_TRUE(lexer_mode & 0x1000);
    Symbol *far_data = sym("far", sc_global, typenode_new(ty_int | mTYfar));
    out_data_definition(far_data, 4);
    EXPECT_EQ(far_data->location, 24);

    // Code-segment and thread-local data get their zero bytes.
    lexer_mode = 0;
    Symbol *cs = sym("cs", sc_global, typenode_new(ty_int | mTYcs));
    out_data_definition(cs, 6);
    EXPECT_EQ(cs->sclass, sc_global);
    EXPECT_EQ(datadef_size(cs->dt), 6u);
    EXPECT_TRUE(lexer_mode & 0x40);
    Symbol *tls = sym("tls", sc_global, typenode_new(ty_int | mTYthread));
    out_data_definition(tls, 8);
    EXPECT_EQ(tls->sclass, sc_comdat);
    EXPECT_EQ(datadef_size(tls->dt), 8u);

    Symbol *ext = sym("ext", sc_extern, typenode_basic(ty_int));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), out_data_definition(ext, 4)), ::testing::ExitedWithCode(1),
                "^Internal error: out 444\n$");
}

TEST_F(OutputLayer, SegmentAlignment)
{
    out_segments[SEG_data].offset = 5;
    EXPECT_EQ(out_align_segment(SEG_data, 4), 3);
    EXPECT_EQ(out_align_segment(SEG_data, 8), 3);
    EXPECT_EQ(out_align_segment(SEG_data, 1), 0);
    // The offset itself is the object writer's to advance.
    EXPECT_EQ(out_segments[SEG_data].offset, 5u);
}

TEST_F(OutputLayer, StringLiteralPool)
{
    // Fill the pool with literals of this test, so that the entry the next
    // literal takes is the one the sixteenth after it overwrites.
    for (int i = 0; i < OUT_POOL_ENTRIES; i++)
        literal(unique_literal("fill"));

    std::string a = unique_literal("hello");
    Symbol *first = literal(a);
    EXPECT_EQ(first->sclass, sc_locstat);
    EXPECT_EQ(first->segment, SEG_data);
    EXPECT_TRUE(first->type->ty & mTYconst);
    EXPECT_EQ(literal(a), first);
    EXPECT_NE(literal(a + "x"), first);   // same start, other length

    // 32 bytes are pooled, 33 are not.
    std::string b32(32, 'b'), b33(33, 'c');
    EXPECT_EQ(literal(b32), literal(b32));
    EXPECT_NE(literal(b33), literal(b33));

    // "hello", its longer copy and b32 hold three entries; fourteen more
    // fill the pool without touching "hello", the next one replaces it.
    for (int i = 0; i < OUT_POOL_ENTRIES - 3; i++)
        literal(unique_literal("more"));
    EXPECT_EQ(literal(a), first);
    literal(unique_literal("last"));
    EXPECT_NE(literal(a), first);
}

// A recorder in the object-writer half of the hook table sees the bytes of
// each literal that is not pooled, once, in the data segment.
struct DataRecord {
    static inline std::vector<std::string> bytes;
    static inline std::vector<SegmentRecord *> segments;
    static void data_b(SegmentRecord *seg, unsigned count, const void *p)
    {
        segments.push_back(seg);
        bytes.emplace_back((const char *)p, count);
    }
};

TEST_F(OutputLayer, LiteralBytesReachTheObjectWriterHook)
{
    DataRecord::bytes.clear();
    DataRecord::segments.clear();
    writer_hooks.obj.data_b = DataRecord::data_b;
    std::string a = unique_literal("rec");
    Symbol *first = literal(a);
    EXPECT_EQ(literal(a), first);   // pooled: not written again
    literal(std::string("\0z", 2));
    writer_hooks_reset();
    literal(unique_literal("after"));   // the default again: not recorded

    ASSERT_EQ(DataRecord::bytes.size(), 2u);
    EXPECT_EQ(DataRecord::bytes[0], a);
    EXPECT_EQ(DataRecord::bytes[1], std::string("\0z", 2));
    EXPECT_EQ(DataRecord::segments[0], &out_segments[SEG_data]);
    EXPECT_EQ(writer_hooks.obj.data_b, quillan_stub_data_b);
    EXPECT_EQ(writer_hooks.d.write_declaration, quillan_write_declaration);
}

TEST_F(OutputLayer, TreeConversion)
{
    Symbol *g = sym("g", sc_global, typenode_basic(ty_int));
    ExprNode *var = expr_make_var(g);
    out_convert_tree(var);
    EXPECT_EQ(var->eflags, ty_int);
    EXPECT_EQ(var->type, nullptr);
    EXPECT_TRUE(g->flags & 0x1000);

    // The address of a variable becomes a symbol-address node.
    Symbol *h = sym("h", sc_global, typenode_basic(ty_int));
    TypeNode *pint = typenode_pointer_to(typenode_basic(ty_int));
    ExprNode *addr = expr_make_unary(op_addr, pint, expr_make_var(h));
    out_convert_tree(addr);
    EXPECT_EQ(addr->op, op_relconst);
    EXPECT_EQ(addr->sym, h);
    EXPECT_EQ(tybasic(addr->eflags), ty_ptr);

    // A binary tree converts both operands; a bool type takes its back-end code.
    ExprNode *sum = expr_make_binary(op_add, typenode_basic(ty_bool), expr_make_var(g),
                                     expr_make_int_const(typenode_basic(ty_int), 2));
    out_convert_tree(sum);
    EXPECT_EQ(sum->eflags, ty_char);
    EXPECT_EQ(sum->left->eflags, ty_int);
    EXPECT_EQ(sum->right->eflags, ty_int);

    // A member used without an object is reported and becomes an int constant.
    Symbol *cls = symbols.make("C", sc_struct);
    Symbol *m = sym("m", sc_member, typenode_basic(ty_int));
    m->scope = cls;
    ExprNode *mv = expr_make_var(m);
    settings.max_errors = 1 << 30;
    testsupport::NoSourcePosition nopos;
    nopos.enter();
    std::string printed = testsupport::output_of([&] { out_convert_tree(mv); });
    nopos.leave();
    EXPECT_NE(printed.find("no instance of class 'C' for member 'm'"), std::string::npos) << printed;
    EXPECT_EQ(mv->op, op_const);
    EXPECT_EQ(mv->eflags, ty_int);
}

// Trees the parser never hands over: each fault has its own number.
TEST_F(OutputLayer, MalformedTreesAreInternalErrors)
{
    EXPECT_EXIT((testsupport::stdout_to_stderr(), out_convert_tree(nullptr)), ::testing::ExitedWithCode(1),
                "^Internal error: out 546\n$");
    ExprNode *untyped = expr_make_var(sym("u", sc_global, typenode_basic(ty_int)));
    untyped->type = nullptr;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), out_convert_tree(untyped)), ::testing::ExitedWithCode(1),
                "^Internal error: out 558\n$");
    ExprNode *nameless = expr_make_var(sym("n", sc_global, typenode_basic(ty_int)));
    nameless->sym = nullptr;
    EXPECT_EXIT((testsupport::stdout_to_stderr(), out_convert_tree(nameless)), ::testing::ExitedWithCode(1),
                "^Internal error: out 636\n$");
    ExprNode *type_name = expr_make_var(sym("t", sc_typedef, typenode_basic(ty_int)));
    EXPECT_EXIT((testsupport::stdout_to_stderr(), out_convert_tree(type_name)), ::testing::ExitedWithCode(1),
                "^Internal error: out 697\n$");
}

}  // namespace
