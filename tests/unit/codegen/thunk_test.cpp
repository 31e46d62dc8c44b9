// The this-adjusting thunks: their bytes as the recording object writer
// receives them, decoded with capstone, in each memory model, and what the
// thunk symbol records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dwriter/out.h"
#include "iasm/aa.h"
#include "iasm/cgen_fixup.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "tests/unit/codegen/support/backend.h"

namespace {

using testsupport::BackEndTest;
using testsupport::stdout_to_stderr;

// Each test builds one or more small thunks, which adjust `this` and jump to a function directly
// or through a table, and compares the recorded bytes with expected ones. The fixture saves the
// global settings and pointer sizes, places a target function at 0x100 and routes data entries
// into a file-level list. A test picks the model first, then makes a thunk symbol of the wanted
// function type, then generates the code at a chosen segment offset. Tables of cases go through
// shared helpers that check bytes, symbol fields and, if the disassembler is available, the
// decoded text.
constexpr int DIRECT = -1;   // the table entry of a direct jump

struct DataEntry {
    int seg;
    Symbol *sym;
    unsigned offset;
};
// Shared by the whole file, so `SetUp` empties it; otherwise entries from an earlier test would
// upset the tests that count them.
std::vector<DataEntry> data_entries;
void record_data_a(int seg, Symbol *s, unsigned offset) { data_entries.push_back({seg, s, offset}); }

class ThunkTest : public BackEndTest {
protected:
    testsupport::OwnedSymbols syms;
    TypeNode types[4]{};
    // The default jump target. Its offset fixes the displacements in the tables: an 8-byte thunk
    // at 0 ends its jump at 8, so the field holds 0x100 - 8 = 0xF8.
    Symbol *target_fn = nullptr;
    CompileSettings saved_settings{};
    int8_t saved_ptr_size = 0, saved_far_size = 0;

    void SetUp() override
    {
        BackEndTest::SetUp();
        // Saved after the base `SetUp`, so `TearDown` brings back the settings as the base fixture
        // left them, before the base `TearDown` runs.
        saved_settings = settings;
        // The size table is global and separate from `settings`, and `model16` overwrites these
        // two entries, so they need their own copies.
        saved_ptr_size = ty_size_table[ty_ptr];
        saved_far_size = ty_size_table[ty_far_ptr];
        settings.model = 0;
        settings.winflags = 0;
        data_entries.clear();
        writer_hooks.obj.data_a = record_data_a;
        // A function already placed in the code segment: its displacement
        // is written at once.
        target_fn = syms.make("target", sc_global);
        target_fn->segment = SEG_code;
        target_fn->offset = 0x100;
    }
    void TearDown() override
    {
        ty_size_table[ty_ptr] = saved_ptr_size;
        ty_size_table[ty_far_ptr] = saved_far_size;
        settings = saved_settings;
        BackEndTest::TearDown();
    }

    // Sets the pointer sizes as well as the word size: a near pointer is a 2-byte offset, a far
    // one adds a 2-byte segment. It leaves `winflags` alone, so a caller that needs flags sets
    // them itself.
    void model16(uint16_t memory_class)
    {
        target(2);
        ty_size_table[ty_ptr] = 2;
        ty_size_table[ty_far_ptr] = 4;
        settings.model = memory_class;
    }

    // The types come from a pool of four indexed by `code % 4`. A later call with a code of the
    // same remainder rewrites the type an earlier thunk points to, so finish with one thunk before
    // making the next.
    Symbol *thunk_of(unsigned code)
    {
        TypeNode *t = &types[code % 4];
        t->ty = code;
        Symbol *s = syms.make("thunk", sc_static);
        s->type = t;
        return s;
    }

    // Builds the thunk at code offset `at` and returns its bytes.
    std::vector<uint8_t> thunk_bytes(Symbol *thunk, int adjust, int entry, int table_offset = 0, int this_type = ty_ptr,
                                     uint32_t at = 0, Symbol *target = nullptr)
    {
        rec.clear();
        out_segments[SEG_code].offset = at;
        cod_gen_thunk(thunk, target ? target : target_fn, 0, this_type, adjust, entry, table_offset);
        std::vector<uint8_t> &all = rec.bytes[SEG_code];
        // Read after generation, when the segment offset has moved past the thunk. It can lie
        // beyond the recorded bytes when a reference advances the offset without storing any; the
        // resize then fills the gap with zeros so the slice below stays in range.
        uint32_t end = out_segments[SEG_code].offset;
        if (all.size() < end)
            all.resize(end);
        return std::vector<uint8_t>(all.begin() + at, all.begin() + end);
    }

    // Decodes one instruction at a time from the remaining bytes. Passing `at + pos` as the
    // address makes relative jumps print their absolute target: E9 F8 00 00 00 at 3 shows as `jmp
    // 0x100`.
    static std::string listing(const std::vector<uint8_t> &bytes, DisasmMode mode, uint64_t at = 0)
    {
        std::string out;
        size_t pos = 0;
        while (pos < bytes.size()) {
            Decoded d = disasm(std::vector<uint8_t>(bytes.begin() + (long)pos, bytes.end()), mode, at + pos);
            // A failed decode must end the loop here, because `pos` might not advance and the loop
            // would not finish.
            if (!d.count)
                return out + "; (undecodable)";
            if (!out.empty())
                out += "; ";
            out += d.text;
            pos += d.length;
        }
        return out;
    }

    struct Case {
        const char *what;
        unsigned code;        // basic type code of the thunk's type
        // `adjust` is added to `this`. `entry` is `DIRECT` or the byte offset of the slot in the
        // table, so 0 is a valid virtual entry. `table_offset` is where the object holds its table
        // pointer, and direct rows leave it 0.
        int adjust, entry, table_offset;
        const char *hex;
        const char *text;
    };

    // Builds at offset 0, so the symbol must record offset 0 and a size equal to the bytes
    // returned. The bytes are compared even without a disassembler; only the text depends on it.
    void check(const Case &k, DisasmMode mode)
    {
        Symbol *t = thunk_of(k.code);
        std::vector<uint8_t> bytes = thunk_bytes(t, k.adjust, k.entry, k.table_offset);
        EXPECT_EQ(hex_of(bytes), k.hex) << k.what;
        EXPECT_EQ(t->offset, 0u) << k.what;
        EXPECT_EQ(t->code_size, bytes.size()) << k.what;
        EXPECT_EQ(t->segment, SEG_code) << k.what;
        if (disasm_unavailable().empty()) {
            EXPECT_EQ(listing(bytes, mode), k.text) << k.what;
        }
    }
};

// The type code decides where `this` is found: ECX, EAX, or the stack slot above the return
// address, at 4 for a near function and 8 for a far one. Small adjustments take a one-byte
// immediate and 0x1000 takes four. That changes the jump field: -0x1000 on the stack makes an
// 8-byte SUB, so the jump ends at 13 and holds 0x100 - 13 = 0xF3.
TEST_F(ThunkTest, ThirtyTwoBitThunks)
{
    const Case cases[] = {
        {"member function, adjust -8", ty_member_func, -8, DIRECT, 0, "83 E9 08 E9 F8 00 00 00",
         "sub ecx, 8; jmp 0x100"},
        {"member function, adjust 0: the jump alone", ty_member_func, 0, DIRECT, 0, "E9 FB 00 00 00", "jmp 0x100"},
        {"member function, a large adjustment", ty_member_func, 0x1000, DIRECT, 0,
         "81 C1 00 10 00 00 E9 F5 00 00 00", "add ecx, 0x1000; jmp 0x100"},
        {"D function: this in EAX", ty_d_func, 4, DIRECT, 0, "83 C0 04 E9 F8 00 00 00", "add eax, 4; jmp 0x100"},
        {"C function: this on the stack", ty_cfunc, 16, DIRECT, 0, "83 44 24 04 10 E9 F6 00 00 00",
         "add dword ptr [esp + 4], 0x10; jmp 0x100"},
        {"C function, a negative adjustment", ty_cfunc, -0x1000, DIRECT, 0,
         "81 6C 24 04 00 10 00 00 E9 F3 00 00 00", "sub dword ptr [esp + 4], 0x1000; jmp 0x100"},
        {"far function: this past the far return address", ty_far_cfunc, 8, DIRECT, 0,
         "83 44 24 08 08 E9 F6 00 00 00", "add dword ptr [esp + 8], 8; jmp 0x100"},
        {"virtual, this in ECX", ty_member_func, -4, 8, 0, "83 E9 04 8B 01 FF 60 08",
         "sub ecx, 4; mov eax, dword ptr [ecx]; jmp dword ptr [eax + 8]"},
        {"virtual, this on the stack", ty_cfunc, 8, 0x10, 4, "83 44 24 04 08 8B 44 24 04 8B 40 04 FF 60 10",
         "add dword ptr [esp + 4], 8; mov eax, dword ptr [esp + 4]; mov eax, dword ptr [eax + 4]; "
         "jmp dword ptr [eax + 0x10]"},
        {"virtual, a far table entry", ty_member_func, 0, 0x200, 0x90, "8B 81 90 00 00 00 FF A0 00 02 00 00",
         "mov eax, dword ptr [ecx + 0x90]; jmp dword ptr [eax + 0x200]"},
        {"virtual, entry 0", ty_d_func, 0, 0, 0, "8B 00 FF 20", "mov eax, dword ptr [eax]; jmp dword ptr [eax]"},
    };
    for (const Case &k : cases)
        check(k, DisasmMode::m32);
    // None of these thunks may report a data entry; that is expected only in the 8-byte-slot model
    // tested further down.
    EXPECT_TRUE(data_entries.empty());
}

// The ADD on the stack is built also for an adjustment of 0; with its
// flags unused, the peephole pass then removes it.
TEST_F(ThunkTest, AStackAddOfZeroLeavesTheJump)
{
    Symbol *t = thunk_of(ty_cfunc);
    EXPECT_EQ(hex_of(thunk_bytes(t, 0, DIRECT)), "E9 FB 00 00 00");
    // The recorded size must be that of the code after the removal: the 5-byte jump alone, whose
    // displacement is 0x100 - 5 = 0xFB.
    EXPECT_EQ(t->code_size, 5u);
}

// The third argument of the generator is added to the stack offset of `this`: 4 for the return
// address plus 8 gives the 0C byte.
TEST_F(ThunkTest, ThisBaseMovesTheStackSlot)
{
    Symbol *t = thunk_of(ty_cfunc);
    rec.clear();
    out_segments[SEG_code].offset = 0;
    cod_gen_thunk(t, target_fn, 8, ty_ptr, 1, DIRECT, 0);
    EXPECT_EQ(hex_of(rec.bytes[SEG_code]), "83 44 24 0C 01 E9 F6 00 00 00");
}

TEST_F(ThunkTest, AnUnplacedTargetIsASelfRelativeReference)
{
    Symbol *ext = syms.make("ext", sc_extern);
    Symbol *t = thunk_of(ty_member_func);
    std::vector<uint8_t> bytes = thunk_bytes(t, -8, DIRECT, 0, ty_ptr, 0x20, ext);
    EXPECT_EQ(hex_of(bytes), "83 E9 08 E9 00 00 00 00");
    ASSERT_EQ(rec.refs.size(), 1u);
    // The reference sits at 0x24: the thunk starts at 0x20, the SUB takes three bytes and the E9
    // opcode one. The displacement bytes stay zero because the target has no address yet.
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 0x24, 0, 0, ext, ci_self_rel | ci_fix_off}));
    EXPECT_EQ(t->offset, 0x20u);
    EXPECT_EQ(t->code_size, 8u);
}

// Under -fa the code segment is first aligned to 16 bytes when that costs
// fewer than 8; the padding is not part of the thunk.
TEST_F(ThunkTest, UnderFaTheThunkStartsAligned)
{
    settings.flags4 = 0x1;
    Symbol *t = thunk_of(ty_member_func);
    rec.clear();
    // Rounding 0x2A up to 0x30 costs 6 bytes, within the limit. The symbol must then start at
    // 0x30, and the jump, ending at 0x38, holds 0x100 - 0x38 = 0xC8.
    out_segments[SEG_code].offset = 0x2A;
    cod_gen_thunk(t, target_fn, 0, ty_ptr, -8, DIRECT, 0);
    EXPECT_EQ(rec.appended, std::vector<unsigned>{6});
    EXPECT_EQ(t->offset, 0x30u);
    EXPECT_EQ(t->code_size, 8u);
    std::vector<uint8_t> &all = rec.bytes[SEG_code];
    ASSERT_EQ(all.size(), 0x38u);
    EXPECT_EQ(hex_of({all.begin() + 0x2A, all.end()}), "90 90 90 90 90 90 83 E9 08 E9 C8 00 00 00");
    if (disasm_unavailable().empty()) {
        EXPECT_EQ(listing({all.begin() + 0x30, all.end()}, DisasmMode::m32, 0x30), "sub ecx, 8; jmp 0x100");
    }

    // Thirteen bytes of padding would be too many.
    rec.clear();
    // From 0x23 the next multiple of 16 is 0x30, 13 bytes away, so the thunk starts where the
    // segment stands.
    out_segments[SEG_code].offset = 0x23;
    cod_gen_thunk(t, target_fn, 0, ty_ptr, 0, 8, 0);
    EXPECT_TRUE(rec.appended.empty());
    EXPECT_EQ(t->offset, 0x23u);
    EXPECT_EQ(hex_of({rec.bytes[SEG_code].begin() + 0x23, rec.bytes[SEG_code].end()}), "8B 01 FF 60 08");
}

// The same type code can use another register than in 32 bits: `ty_d_func` finds `this` in RDI
// here, not EAX. The stack slot is at 8 because the return address is 8 bytes. The REX prefix 48
// lengthens each adjustment by one byte, so the jump after a 4-byte SUB holds 0x100 - 9 = 0xF7.
TEST_F(ThunkTest, SixtyFourBitThunks)
{
    target(8);
    const Case cases[] = {
        {"member function", ty_member_func, -8, DIRECT, 0, "48 83 E9 08 E9 F7 00 00 00", "sub rcx, 8; jmp 0x100"},
        {"C function: this in RDI", ty_cfunc, 0x10, DIRECT, 0, "48 83 C7 10 E9 F7 00 00 00",
         "add rdi, 0x10; jmp 0x100"},
        {"Pascal function: this on the stack", ty_pascal_func, 8, DIRECT, 0, "48 83 44 24 08 08 E9 F5 00 00 00",
         "add qword ptr [rsp + 8], 8; jmp 0x100"},
        {"virtual, this in RDI", ty_d_func, 0x10, 0x18, 8, "48 83 C7 10 48 8B 47 08 FF 60 18",
         "add rdi, 0x10; mov rax, qword ptr [rdi + 8]; jmp qword ptr [rax + 0x18]"},
    };
    for (const Case &k : cases)
        check(k, DisasmMode::m64);
    EXPECT_TRUE(data_entries.empty());
}

// In the model whose parameters take 8-byte slots `this` arrives in RCX,
// and the object writer's data entry learns where the thunk is.
TEST_F(ThunkTest, EightByteSlotModelUsesRcxAndTellsTheWriter)
{
    target(8);
    settings.target_env = 0x4000;
    check({"D function", ty_d_func, -0x20, 0, 0x10, "48 83 E9 20 48 8B 41 10 FF 20",
           "sub rcx, 0x20; mov rax, qword ptr [rcx + 0x10]; jmp qword ptr [rax]"},
          DisasmMode::m64);
    // The size must be exactly one, since the lines below index the first entry. The symbol is
    // recognised by name because `check` makes it and does not return it.
    ASSERT_EQ(data_entries.size(), 1u);
    EXPECT_EQ(data_entries[0].seg, SEG_code);
    EXPECT_EQ(data_entries[0].offset, 0u);
    EXPECT_STREQ(data_entries[0].sym->name, "thunk");
}

// SP cannot be a base register in 16-bit addressing, so each thunk copies it to BX first. Negative
// adjustments stay an ADD of a negative immediate here, unlike the SUB of the wider models. A far
// `this` is loaded with LES, and the table is then read through ES; the two rows with `winflags`
// set need an SS override on the stack accesses.
TEST_F(ThunkTest, SixteenBitThunks)
{
    struct Case16 {
        const char *what;
        uint16_t memory_class;
        uint32_t winflags;
        int this_type, adjust, entry, table_offset;
        const char *hex;
        const char *text;
    } cases[] = {
        {"small model, direct", 0, 0, ty_ptr, -8, DIRECT, 0, "89 E3 83 47 02 F8 E9 F7 00",
         "mov bx, sp; add word ptr [bx + 2], -8; jmp 0x100"},
        {"small model, virtual", 0, 0, ty_ptr, 2, 4, 0, "89 E3 83 47 02 02 8B 5F 02 8B 1F FF 67 04",
         "mov bx, sp; add word ptr [bx + 2], 2; mov bx, word ptr [bx + 2]; mov bx, word ptr [bx]; "
         "jmp word ptr [bx + 4]"},
        {"stack-segment pointers", 0, 0x800, ty_ptr, 0x100, 6, 2,
         "89 E3 36 81 47 02 00 01 36 8B 5F 02 8B 5F 02 FF 67 06",
         "mov bx, sp; add word ptr ss:[bx + 2], 0x100; mov bx, word ptr ss:[bx + 2]; mov bx, word ptr [bx + 2]; "
         "jmp word ptr [bx + 6]"},
        {"compact model, a far this", 2, 0, ty_far_ptr, 2, 4, 0, "89 E3 83 47 02 02 C4 5F 02 26 C4 1F 26 FF 67 04",
         "mov bx, sp; add word ptr [bx + 2], 2; les bx, ptr [bx + 2]; les bx, ptr es:[bx]; "
         "jmp word ptr es:[bx + 4]"},
        {"DS variant with far data", 2, 0x20, ty_ptr, 2, 4, 0, "89 E3 36 83 47 02 02 36 8B 5F 02 8B 1F FF 67 04",
         "mov bx, sp; add word ptr ss:[bx + 2], 2; mov bx, word ptr ss:[bx + 2]; mov bx, word ptr [bx]; "
         "jmp word ptr [bx + 4]"},
        {"large model, far code", 4, 0, ty_far_ptr, 2, 4, 0, "89 E3 83 47 04 02 C4 5F 04 26 C4 1F 26 FF 6F 04",
         "mov bx, sp; add word ptr [bx + 4], 2; les bx, ptr [bx + 4]; les bx, ptr es:[bx]; "
         "ljmp es:[bx + 4]"},
    };
    for (const Case16 &k : cases) {
        model16(k.memory_class);
        // Set for each row, since `model16` does not reset it and the flags of the row before
        // would carry over.
        settings.winflags = k.winflags;
        // A far function's return address is a far pointer.
        Symbol *t = thunk_of(k.memory_class & 5 ? ty_far_cfunc : ty_cfunc);
        std::vector<uint8_t> bytes = thunk_bytes(t, k.adjust, k.entry, k.table_offset, k.this_type);
        EXPECT_EQ(hex_of(bytes), k.hex) << k.what;
        EXPECT_EQ(t->code_size, bytes.size()) << k.what;
        if (disasm_unavailable().empty()) {
            EXPECT_EQ(listing(bytes, DisasmMode::m16), k.text) << k.what;
        }
    }
}

// With far code the direct jump is a far JMP, whose pointer is a
// reference the object writer fills in.
TEST_F(ThunkTest, FarCodeJumpsFar)
{
    model16(1);
    rec.reference_result = 4;
    Symbol *t = thunk_of(ty_far_cfunc);
    rec.clear();
    rec.reference_result = 4;
    out_segments[SEG_code].offset = 0;
    cod_gen_thunk(t, target_fn, 0, ty_ptr, 2, DIRECT, 0);
    // The size counts the 4-byte far pointer although only the reference stands for it: 2 + 4 + 1
    // recorded bytes and 4 more make 11. The recorded bytes are therefore read directly, not
    // through `thunk_bytes`, which would pad them with zeros.
    EXPECT_EQ(t->code_size, 11u);
    EXPECT_EQ(hex_of(rec.bytes[SEG_code]), "89 E3 83 47 04 02 EA");
    ASSERT_EQ(rec.refs.size(), 1u);
    EXPECT_EQ(rec.refs[0], (RecordedRef{RecordedRef::symbol, SEG_code, 7, 0, 0, target_fn, ci_fix_seg | ci_fix_off}));
}

TEST_F(ThunkTest, ImpossibleVirtualThunksAreInternalErrors)
{
    struct Case {
        const char *what;
        int word_size;
        uint16_t memory_class;
        int this_type;
        const char *message;
    } cases[] = {
        {"a handle this, 32 bits", 4, 0, ty_handle_ptr, "Internal error: cod3 17"},
        {"a handle this, 16 bits", 2, 0, ty_handle_ptr, "Internal error: cod3 17"},
        {"a far this, 32 bits", 4, 0, ty_far_ptr, "Internal error: cod3 18"},
        {"far code, 32 bits", 4, 1, ty_ptr, "Internal error: cod3 18"},
    };
    for (const Case &k : cases) {
        if (k.word_size == 2)
            model16(k.memory_class);
        else
            target(k.word_size);
        // A 32-bit far pointer is a 4-byte offset and a 2-byte selector. The entry has to be set
        // again because a 16-bit row before leaves 4 in it.
        if (k.word_size == 4)
            ty_size_table[ty_far_ptr] = 6;
        // The 32-bit rows do not go through `model16`, so their memory class is set here.
        settings.model = k.memory_class;
        Symbol *t = thunk_of(ty_member_func);
        // The entry 8 selects the virtual path, where the kind of `this` pointer matters. The call
        // runs in a child process that must exit with 1; the matcher reads only stderr, so stdout
        // is redirected there first.
        EXPECT_EXIT((stdout_to_stderr(), cod_gen_thunk(t, target_fn, 0, k.this_type, 0, 8, 0)),
                    ::testing::ExitedWithCode(1), k.message)
            << k.what;
    }
}

// The output layer's road: the thunk is built, placed, its function record
// marked as output, and the references waiting for it are settled.
TEST_F(ThunkTest, TheOutputLayerPlacesTheThunkAndSettlesItsFixups)
{
    Symbol *t = thunk_of(ty_member_func);
    FuncInfo fi{};
    fi.fflags = FF_queued;
    t->finfo = &fi;

    // A call to the thunk written earlier at code offset 0x10.
    AssocNode *buckets[1] = {nullptr};
    // A table built by hand with a single bucket, so whatever the key hashes to, its node belongs
    // in bucket 0. The key is the symbol pointer itself, and the value is a pointer to the waiting
    // fixup.
    AssocArray table{};
    table.keyti = aa_type_pointer;
    table.buckets = buckets;
    table.bucket_count = 1;
    // Key and value lie behind the node header at computed offsets, so the node is allocated as
    // raw memory up to the end of the value and both are copied in by offset.
    size_t vo = assoc_value_offset(&table);
    auto *node = (AssocNode *)mem_alloc_zeroed(vo + sizeof(Fixup *));
    node->hash = table.keyti->hash(&t);
    memcpy((char *)node + assoc_key_offset(), &t, sizeof t);
    auto *f = (Fixup *)mem_alloc_zeroed(sizeof(Fixup));
    *f = Fixup{SEG_code, ci_self_rel, 0x10, 0, nullptr};
    *(Fixup **)((char *)node + vo) = f;
    buckets[0] = node;
    cgen_state.fixups = &table;

    rec.clear();
    out_segments[SEG_code].offset = 0x40;
    out_code_label(t, target_fn, 0, ty_ptr, -8, DIRECT, 0);
    EXPECT_EQ(t->offset, 0x40u);
    EXPECT_EQ(t->code_size, 8u);
    EXPECT_EQ(t->segment, SEG_code);
    EXPECT_EQ(out_segments[SEG_code].offset, 0x48u);
    // The queued flag must be gone and the emitted one set; masking with both checks the two at
    // once and ignores other flags.
    EXPECT_EQ(fi.fflags & (FF_queued | FF_emitted), FF_emitted);
    // 0x40 - 0x10 - 4 = 0x2C.
    std::vector<uint8_t> &code = rec.bytes[SEG_code];
    ASSERT_GE(code.size(), 0x48u);
    EXPECT_EQ(hex_of({code.begin() + 0x10, code.begin() + 0x14}), "2C 00 00 00");
    // The thunk's own jump ends at 0x48, so its field is 0x100 - 0x48 = 0xB8.
    EXPECT_EQ(hex_of({code.begin() + 0x40, code.begin() + 0x48}), "83 E9 08 E9 B8 00 00 00");
    // A settled fixup must leave the table, so that it is not applied a second time.
    EXPECT_EQ(assoc_get(&table, &t), nullptr);
    // The table and the function record are locals of this test, so the global state and the
    // symbol, which outlives the test body, must drop their pointers before they go out of scope.
    cgen_state.fixups = nullptr;
    t->finfo = nullptr;
}

}  // namespace
