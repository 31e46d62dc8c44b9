// A function with __try/__finally built from the registration-frame pieces
// and run in the emulator: the registration is linked into the exception
// list and unlinked again, the finally handler runs on the normal path, and
// a local unwind, through a small stand-in of the run time's routine that
// walks the scope table, runs the finally handlers of the levels it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codegen/cgcod_frame.h"
#include "dwriter/out.h"
#include "include/block.h"
#include "include/dt.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/nteh.h"
#include "parser/rtlsym.h"
#include "repr/symbol.h"
#include "tests/unit/codegen/support/blockrun.h"
#include "tests/unit/codegen/support/function.h"

namespace {

using testsupport::FunctionTest;

// Where the test puts the head of the exception list and the scope table.
constexpr uint32_t LIST_SLOT = testsupport::RUN_DATA_BASE + 0x100;
constexpr uint32_t SCOPE_TABLE = testsupport::RUN_DATA_BASE + 0x200;
constexpr uint32_t LIST_SENTINEL = 0xC0FFEE;

// The stand-in of the local unwind: (registration, target level). While the
// try level is neither the target nor -1, the level becomes the enclosing
// one of the scope-table entry and an entry without a filter has its
// handler called.
const uint8_t local_unwind[] = {
    0x53,                     // push ebx
    0x56,                     // push esi
    0x8B, 0x5C, 0x24, 0x0C,   // mov ebx, [esp+12]   the registration
    0x8B, 0x74, 0x24, 0x10,   // mov esi, [esp+16]   the target level
    0x8B, 0x43, 0x0C,         // loop: mov eax, [ebx+12]   the try level
    0x3B, 0xC6,               // cmp eax, esi
    0x74, 0x1E,               // je done
    0x83, 0xF8, 0xFF,         // cmp eax, -1
    0x74, 0x19,               // je done
    0x8B, 0x4B, 0x08,         // mov ecx, [ebx+8]    the scope table
    0x8D, 0x04, 0x40,         // lea eax, [eax+eax*2]
    0x8D, 0x0C, 0x81,         // lea ecx, [ecx+eax*4]
    0x8B, 0x01,               // mov eax, [ecx]      the enclosing level
    0x89, 0x43, 0x0C,         // mov [ebx+12], eax
    0x83, 0x79, 0x04, 0x00,   // cmp dword [ecx+4], 0
    0x75, 0xE0,               // jne loop
    0xFF, 0x51, 0x08,         // call [ecx+8]
    0xEB, 0xDB,               // jmp loop
    0x5E,                     // done: pop esi
    0x5B,                     // pop ebx
    0xC3,                     // ret
};

void put32(std::vector<uint8_t> &v, uint32_t at, uint32_t value)
{
    if (v.size() < at + 4)
        v.resize(at + 4);
    memcpy(&v[at], &value, 4);
}

class SehRunTest : public FunctionTest {
protected:
    Symbol *context = nullptr, *ecode = nullptr;

    void SetUp() override
    {
        FunctionTest::SetUp();
        enter_function();
        cg_frame_reset();
        nteh_reset();
        rtlsym_reset();
        settings.flags2 |= CFG2_win32;
        cgcod.eh_usage = 0x1;
    }
    void TearDown() override
    {
        nteh_reset();
        rtlsym_reset();
        cgcod.eh_usage = 0;
        cg_frame_reset();
        leave_function();
        FunctionTest::TearDown();
    }

    static CodeItem *bytes(CodeItem *list, std::vector<uint8_t> b)
    {
        return cgen_append_bytes(list, b.data(), b.size());
    }
    static std::vector<uint8_t> with_address(std::vector<uint8_t> b, uint32_t address)
    {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(address >> (8 * i)));
        return b;
    }
};

TEST_F(SehRunTest, FinallyRunsOnTheNormalPathAndALocalUnwindRunsTheLevelsLeft)
{
    if (!testsupport::unicorn_unavailable().empty())
        GTEST_SKIP() << testsupport::unicorn_unavailable();
    // The blocks: the function, the two finally handlers, the stand-in.
    BasicBlock f{}, fin0{}, fin1{}, unwind{}, seh0{}, seh1{}, leave{};
    f.next = &fin0;
    fin0.next = &fin1;
    fin1.next = &unwind;
    fin0.kind = fin1.kind = BK_finally;
    // The scope table's function: two nested __try blocks with __finally.
    finfo.first_block = &seh0;
    seh0.next = &seh1;
    seh0.kind = seh1.kind = BK_seh_try;
    seh0.outer_index = -1;
    seh1.outer_index = 0;
    list_add_last(&leave, &seh0.succ);
    list_add_last(&fin0, &seh0.succ);
    list_add_last(&leave, &seh1.succ);
    list_add_last(&fin1, &seh1.succ);

    // x lives at [ebp-28], below the registration.
    CodeItem *c = cgen_append_op(nullptr, 0x55);              // push ebp
    c = bytes(c, {0x8B, 0xEC});                               // mov ebp, esp
    c = codelist_join(c, seh_gen_prolog());
    c = bytes(c, {0x83, 0xEC, 0x08});                         // sub esp, 8: the locals
    c = codelist_join(c, seh_gen_sindex(0x89));
    c = bytes(c, {0xC7, 0x45, 0xE4, 0, 0, 0, 0});             // x = 0
    c = bytes(c, with_address({0x64, 0x8B, 0x1D}, LIST_SLOT)); // mov ebx, fs:[list]
    c = bytes(c, {0x2B, 0xDD});                               // sub ebx, ebp
    // __try { x = 1; } __finally { x += 10; }
    c = codelist_join(c, seh_gen_set_trylevel(0));
    c = bytes(c, {0xC7, 0x45, 0xE4, 1, 0, 0, 0});
    c = codelist_join(c, seh_gen_set_trylevel(-1));
    c = cod_gen_jump(c, 0xE8, kind_block, &fin0);
    // __try { __try { goto out; } __finally { x += 100; } } __finally { x += 10; }
    c = codelist_join(c, seh_gen_set_trylevel(0));
    c = codelist_join(c, seh_gen_set_trylevel(1));
    c = codelist_join(c, seh_gen_local_unwind(&leave, -1));
    c = bytes(c, {0x8B, 0x45, 0xE4});                         // mov eax, x
    c = bytes(c, {0x8B, 0x55, 0xFC});                         // mov edx, [ebp-4]
    c = bytes(c, {0x8B, 0x7D, 0xE8, 0x2B, 0xFD});             // edi = saved esp - ebp
    c = codelist_join(c, seh_gen_epilog());
    c = bytes(c, with_address({0x64, 0x8B, 0x35}, LIST_SLOT)); // mov esi, fs:[list]
    c = bytes(c, {0x8B, 0xE5, 0x5D, 0xC3});                   // mov esp, ebp; pop ebp; ret
    f.code = c;
    fin0.code = bytes(nullptr, {0x83, 0x45, 0xE4, 10, 0xC3});
    fin1.code = bytes(nullptr, {0x83, 0x45, 0xE4, 100, 0xC3});
    unwind.code = cgen_append_bytes(nullptr, local_unwind, sizeof local_unwind);

    Symbol *table = seh_scope_table_sym();
    testsupport::BlockImage image = testsupport::link_blocks(&f, rec);
    // The scope table, laid out now that the handlers are placed.
    seh_scope_table();
    std::vector<uint8_t> scope;
    for (DataDef *d = table->dt; d; d = d->next) {
        if (d->kind == DD_code_offset) {
            put32(scope, (uint32_t)scope.size(), testsupport::RUN_CODE_BASE + d->offset);
        } else {
            ASSERT_EQ(d->kind, DD_inline_bytes);
            scope.insert(scope.end(), d->data.inl + 1, d->data.inl + 1 + d->data.inl[0]);
        }
    }
    ASSERT_EQ(scope.size(), 24u);
    image.data.resize(0x300);
    memcpy(&image.data[SCOPE_TABLE - testsupport::RUN_DATA_BASE], scope.data(), scope.size());
    put32(image.data, LIST_SLOT - testsupport::RUN_DATA_BASE, LIST_SENTINEL);
    // The references to the run time and to the table.
    for (const RecordedRef &r : rec.refs) {
        if (r.kind != RecordedRef::symbol)
            continue;
        const Symbol *s = (const Symbol *)r.ptr;
        if (s == table)
            put32(image.code, r.offset, SCOPE_TABLE);
        else if (s == rtlsym_table[RTLSYM_except_list])
            put32(image.code, r.offset, LIST_SLOT);
        else if (s == rtlsym_table[RTLSYM_local_unwind2])
            put32(image.code, r.offset, unwind.code_offset - (r.offset + 4));
        else if (s == rtlsym_table[RTLSYM_except_handler3])
            put32(image.code, r.offset, 0);
        else
            FAIL() << "unexpected reference to " << s->name;
    }

    std::string error;
    testsupport::Regs32 out = testsupport::run_image(image, testsupport::Regs32{}, &error);
    ASSERT_EQ(error, "");
    // 1, then 10 on the normal path, then 100 and 10 by the unwind.
    EXPECT_EQ(out.r[0], 121u);
    // While the function ran, the list's head was its registration.
    EXPECT_EQ((int32_t)out.r[3], -16);
    // The unwind left the try level at -1.
    EXPECT_EQ(out.r[2], 0xFFFFFFFFu);
    // The stack pointer kept for the handlers is that of the whole frame.
    EXPECT_EQ((int32_t)out.r[7], -32);
    // The epilog put the previous head back.
    EXPECT_EQ(out.r[6], LIST_SENTINEL);
    EXPECT_EQ(out.r[4], testsupport::RUN_STACK_TOP - 0x100 + 4);
    for (BasicBlock *b : {&seh0, &seh1})
        list_release(&b->succ);
    for (BasicBlock *b : {&f, &fin0, &fin1, &unwind})
        code_list_free(b->code);
}

}  // namespace
