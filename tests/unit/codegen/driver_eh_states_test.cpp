// The exception states of a function's blocks: states handed along the
// successors (a try block's body, its first handler and its later ones
// differently from other blocks), objects constructed and destroyed by the
// code's markers, the try-level stores that the Win32 frame needs, and the
// internal errors of a handler without its try block and of a range left
// open; then a C++ file compiled through the driver, whose table and code
// carry the states.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "codegen/cgcod.h"
#include "include/block.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/eh.h"
#include "tests/unit/codegen/support/function.h"
#include "tests/unit/codegen/support/runcase.h"
#ifdef QUILLAN_HAVE_UNICORN
#include "tests/cgrun/harness.h"
#endif

namespace {

using testsupport::FunctionTest;
using testsupport::stdout_to_stderr;

class EhStatesTest : public FunctionTest {
protected:
    static constexpr int N = 8;
    BasicBlock blk[N]{};
    ListCell cells[4 * N]{};
    int used = 0;
    ExprNode obj{};   // a constructed object's destruction marker

    void SetUp() override
    {
        FunctionTest::SetUp();
        target(4);
        enter_function();
        finfo.first_block = &blk[0];
        for (int i = 0; i + 1 < N; i++)
            blk[i].next = &blk[i + 1];
        for (BasicBlock &b : blk)
            b.kind = BK_goto;
        obj.op = op_dtor_mark;
        eh_index_state_reset();
        settings.flags2 &= ~CFG2_win32;
        cgcod.eh_usage = 0x20;
    }
    void TearDown() override
    {
        eh_reset();
        cgcod.eh_usage = 0;
        leave_function();
        FunctionTest::TearDown();
    }
    // Appends `to` to the successors of `from` and `from` to the
    // predecessors of `to`.
    void link(int from, int to)
    {
        ListCell *s = &cells[used++], *p = &cells[used++];
        s->data = &blk[to];
        p->data = &blk[from];
        ListCell **end = &blk[from].succ;
        while (*end)
            end = &(*end)->next;
        *end = s;
        end = &blk[to].pred;
        while (*end)
            end = &(*end)->next;
        *end = p;
    }
    static std::string message(int number) { return "Internal error: cgcod " + std::to_string(number); }

    // "in/out" of every block.
    std::string states() const
    {
        std::string out;
        for (const BasicBlock &b : blk)
            out += (out.empty() ? "" : " ") + std::to_string(b.eh_state_in) + "/" + std::to_string(b.eh_state_out);
        return out;
    }
    // The block's code: markers by name, try-level stores as "L n".
    static std::string code_of(const BasicBlock &b)
    {
        std::string out;
        for (CodeItem *c = b.code; c; c = c->next) {
            std::string w;
            switch (c->opcode) {
            case ps_ctor: w = "ctor"; break;
            case ps_dtor: w = "dtor"; break;
            case ps_begin4: w = "begin"; break;
            case ps_end5: w = "end"; break;
            case ps_eh_index: w = "index"; break;
            case 0xC7: w = "L " + std::to_string(c->opnd2.value); break;
            default: w = "?"; break;
            }
            out += (out.empty() ? "" : " ") + w;
        }
        return out;
    }
    CodeItem *marker(uint32_t opcode)
    {
        CodeItem *c = item(opcode);
        c->opnd1.expr = &obj;
        return c;
    }
    static CodeItem *chain(std::initializer_list<CodeItem *> items)
    {
        CodeItem *head = nullptr, **end = &head;
        for (CodeItem *c : items) {
            *end = c;
            end = &c->next;
        }
        return head;
    }

    // Blocks: 0 entry; 1 try with the body 2 and the handlers 4 and 5;
    // 2 constructs and destroys an object; 3 after the try; 4 and 5 the
    // handlers (their first predecessor the try block); 6 a return that
    // leaves an object constructed; 7 a block no predecessor reaches.
    void try_function()
    {
        blk[1].kind = BK_try;
        blk[2].try_context = &blk[1];
        blk[4].kind = blk[5].kind = BK_catch;
        blk[6].kind = BK_retexp;
        link(0, 1);
        link(1, 2);
        link(1, 4);
        link(1, 5);
        link(2, 3);
        link(3, 6);
        link(4, 6);
        link(5, 6);
        blk[2].code = chain({marker(ps_ctor), marker(ps_dtor)});
        blk[6].code = chain({marker(ps_ctor)});
    }
};

TEST_F(EhStatesTest, StatesFollowTheSuccessorsOfTryAndOtherBlocks)
{
    try_function();
    cg_assign_eh_states();
    // The try pushes state 0 (position 1) for its body; the object inside
    // it is state 1 and is left again; the block after the try leaves the
    // try; each handler starts where the try block started; the block
    // after the return takes the last state, not the return's.
    EXPECT_EQ(states(), "0/0 0/1 1/1 1/0 0/0 0/0 0/3 0/0");
    ASSERT_EQ(eh_index.state_count, 3);
    EXPECT_EQ(eh_index.states[0].previous, -1);
    EXPECT_EQ(eh_index.states[0].try_block, &blk[1]);
    EXPECT_EQ(eh_index.states[1].previous, 0);
    EXPECT_EQ(eh_index.states[1].record, &obj);
    for (const BasicBlock &b : blk)
        EXPECT_TRUE(b.bflags & BF_eh_done);
    // Without the Win32 frame no try-level stores are made.
    for (int i = 0; i < N; i++)
        EXPECT_EQ(code_of(blk[i]), i == 2 ? "ctor dtor" : i == 6 ? "ctor" : "") << i;
}

TEST_F(EhStatesTest, LaterSuccessorsOfATryTakeItsEntryState)
{
    try_function();
    // Handlers that are not taken from their try block's first
    // predecessor keep what the try block handed them: the second
    // successor the try's own state, the third the try's entry state.
    // The second stays inside the try; the third leaves a try it was
    // never inside without complaint.
    blk[4].try_context = &blk[1];
    cg_assign_eh_states();
    EXPECT_EQ(states(), "0/0 0/1 1/1 1/0 1/1 0/0 0/3 0/0");
}

TEST_F(EhStatesTest, TryLevelStoresUnderTheWin32Frame)
{
    settings.flags2 |= CFG2_win32;
    try_function();
    // A range whose state differs at its end gets a store; one whose
    // state is the same at its end gets none.
    blk[3].code = chain({item(ps_begin4), marker(ps_ctor), item(ps_end5), item(ps_begin4), item(ps_end5)});
    cg_assign_eh_states();
    EXPECT_EQ(code_of(blk[1]), "L 0");
    EXPECT_EQ(code_of(blk[2]), "ctor L 1 dtor L 0");
    // Block 3 starts where the body ended, so nothing is stored at its
    // front; the object it makes is state 2.
    EXPECT_EQ(code_of(blk[3]), "begin ctor L 2 end L -1 begin end");
    // A handler entered from the try block at another state.
    EXPECT_EQ(code_of(blk[4]), "L -1");
    EXPECT_EQ(code_of(blk[5]), "L -1");
    EXPECT_EQ(code_of(blk[6]), "ctor L 3");
    EXPECT_EQ(code_of(blk[0]), "");
    EXPECT_EQ(code_of(blk[7]), "");
}

TEST_F(EhStatesTest, RangeEndWithoutTryLevelRecordsAnIndexEntry)
{
    blk[0].code = chain({item(ps_begin4), marker(ps_ctor), item(ps_end5)});
    int before = eh_index.entry_count;
    cg_assign_eh_states();
    EXPECT_EQ(code_of(blk[0]), "begin ctor index");
    ASSERT_GT(eh_index.entry_count, before);
    EXPECT_EQ(eh_index.entries[eh_index.entry_count - 1].state, -1);
    EXPECT_EQ(blk[0].eh_state_out, 0);
}

TEST_F(EhStatesTest, NothingWithoutObjectStates)
{
    cgcod.eh_usage = 0x10;
    blk[0].eh_state_in = 7;
    cg_assign_eh_states();
    EXPECT_EQ(blk[0].eh_state_in, 7);
    EXPECT_EQ(eh_index.state_count, 0);
}

TEST_F(EhStatesTest, InternalErrors)
{
    // A handler whose first predecessor is not a try block.
    blk[1].kind = BK_catch;
    link(0, 1);
    EXPECT_EXIT((stdout_to_stderr(), cg_assign_eh_states()), ::testing::ExitedWithCode(1),
                message(CGCOD_eh_catch_pred));
    blk[1].kind = BK_goto;
    // A range begun and not ended in its block.
    blk[2].code = chain({item(ps_begin4)});
    EXPECT_EXIT((stdout_to_stderr(), cg_assign_eh_states()), ::testing::ExitedWithCode(1),
                message(CGCOD_eh_state_mark));
}

#ifdef QUILLAN_HAVE_UNICORN
// A table's contents: literal bytes as hex pairs, a symbol's address as
// " & ", anything else as " ? ".
std::string table_bytes(const DataDef *d)
{
    std::string out;
    char buf[4];
    auto hex = [&](const uint8_t *b, size_t n) {
        for (size_t i = 0; i < n; i++) {
            snprintf(buf, sizeof buf, "%02x", b[i]);
            out += buf;
        }
    };
    for (; d; d = d->next) {
        if (d->kind == DD_inline_bytes)
            hex(d->data.inl + 1, d->data.inl[0]);
        else if (d->kind == DD_bytes)
            hex(d->data.bytes, d->size);
        else if (d->kind == DD_zeros)
            out += std::string(2 * d->data.count, '0');
        else
            out += d->kind == DD_sym_addr ? " & " : " ? ";
    }
    return out;
}

// For each function, "name: TABLE" for the tables its code or its stub
// refers to, then the disassembly.
std::string compile_report(const char *file)
{
    return runcase::in_child([&] {
        cgrun::Program p;
        std::string err = cgrun::compile(runcase::case_path(file), {"-Ae"}, &p);
        std::string text = err + "\n";
        if (err.empty()) {
            // The table is named by the frame-handler stub after the
            // function's code.
            for (size_t i = 0; i < p.functions.size(); i++) {
                const cgrun::Function &f = p.functions[i];
                uint32_t next = i + 1 < p.functions.size() ? p.functions[i + 1].offset : (uint32_t)p.code.size();
                for (const cgrun::Program::Ref &r : p.refs)
                    if (r.kind == cgrun::Program::Ref::absolute && r.sym && r.sym->dt &&
                        r.sym->dt->kind != DD_head && r.at >= f.offset && r.at < next)
                        text += f.name + ": " + table_bytes(r.sym->dt) + "\n";
            }
            text += cgrun::disassemble(p);
        }
        return text;
    });
}

// The try-level stores of a function's disassembly, in order.
std::string try_level_stores(const std::string &text, const std::string &func)
{
    size_t at = text.find("\n" + func + ":\n");
    if (at == std::string::npos)
        return "no " + func;
    size_t end = text.find(":\n", at + func.size() + 3);
    end = end == std::string::npos ? text.size() : text.rfind('\n', end);
    std::string body = text.substr(at, end - at), out;
    std::regex store("mov dword ptr \\[ebp - 4\\], (\\S+)");
    for (std::sregex_iterator i(body.begin(), body.end(), store), e; i != e; ++i)
        out += (out.empty() ? "" : " ") + (*i)[1].str();
    return out;
}
#endif

TEST(DriverEhStates, ObjectsAndTryBlockThroughTheDriver)
{
    if (!runcase::have_harness)
        GTEST_SKIP();
#ifdef QUILLAN_HAVE_UNICORN
    std::string text = compile_report("eh_states.cpp");
    // two_objects: the frame words, no exception specification, no try
    // block, then state 0 (previous -1) and state 1 (previous 0), each a
    // frame object with its destructor.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("two_objects: [0-9a-f]{16}00000000" "0000"
                                                      "ffffffff03([0-9a-f]{8})00000000 & "
                                                      "0000000003([0-9a-f]{8})00000000 & \n")))
        << text;
    EXPECT_NE(m[1].str(), m[2].str());
    // guarded: one try block with one handler (its code offset and the
    // caught type), the try's state 0 outside every state, and the state
    // of the exception-object temporary inside the handler, which starts
    // outside the try.
    EXPECT_TRUE(std::regex_search(text, std::regex("guarded: [0-9a-f]{16}00000000" "0100"
                                                   "[0-9a-f]{8}0100[0-9a-f]{8} & "
                                                   "ffffffff01[0-9a-f]{8}0000000000000000"
                                                   "ffffffff03[0-9a-f]{8}00000000 & \n")))
        << text;
    // Each object's construction enters its state and each destruction
    // goes back to the enclosing one.
    EXPECT_EQ(try_level_stores(text, "two_objects"), "0 1 0 0xffffffff");
    // The try block enters state 0; the handler starts outside it, makes
    // its temporary (state 1) and leaves it again.
    EXPECT_EQ(try_level_stores(text, "guarded"), "0 0xffffffff 1 0xffffffff");
#endif
}

}  // namespace
