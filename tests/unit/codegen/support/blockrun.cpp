/*
 * Lays out hand-built blocks, turns them into a linked code and data image, and calls that image
 * in the unicorn emulator. link_blocks assigns offsets, emits through the recorder, which must
 * already be installed, and patches the recorded references. run_image maps the result at the same
 * RUN_ bases, so the two must agree on them. Without unicorn, run_image sets the error and returns
 * zeroed registers.
 */
#include "tests/unit/codegen/support/blockrun.h"

#include <cstring>

#include "codegen/cod3.h"
#include "codegen/cod3_switch.h"
#include "dwriter/out.h"
#include "include/block.h"
#include "tests/unit/codegen/support/recorder.h"

#ifdef QUILLAN_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace testsupport {

std::string unicorn_unavailable()
{
#ifdef QUILLAN_HAVE_UNICORN
    return "";
#else
    return "unicorn is not installed";
#endif
}

namespace {

void put32(std::vector<uint8_t> &v, unsigned at, uint32_t value)
{
    if (v.size() < at + 4)
        v.resize(at + 4);
    memcpy(&v[at], &value, 4);
}

uint32_t base_of(int seg)
{
    return seg == SEG_code ? RUN_CODE_BASE : RUN_DATA_BASE;
}

}  // namespace

BlockImage link_blocks(BasicBlock *first, WriterRecorder &rec)
{
    rec.clear();
    uint32_t at = 0, data_at = 0;
    // Offsets are settled for the whole list before anything is emitted, because a jump to a later
    // block needs that block's code_offset.
    for (BasicBlock *b = first; b; b = b->next) {
        cod_jump_displacements(b->code);
        b->code_offset = at;
        at += cod_code_size(b->code);
        if (b->kind == BK_switch9) {
            // Tables start on 4-byte boundaries: after one that ends at 5 the next begins at 8.
            data_at = (data_at + 3) & ~3u;
            b->switch_offset = data_at;
            data_at += b->switch_size;
        }
    }
    for (BasicBlock *b = first; b; b = b->next) {
        out_segments[SEG_code].offset = b->code_offset;
        cod_emit_code(b->code);
    }
    out_segments[SEG_data].offset = 0;
    for (BasicBlock *b = first; b; b = b->next)
        if (b->kind == BK_switch9)
            cod_out_jump_table(b);
    BlockImage image;
    image.code = rec.bytes[SEG_code];
    image.code.resize(at);
    image.data = rec.bytes[SEG_data];
    image.data.resize(data_at);
    // Symbol and line references are passed over, so their fields keep the bytes already there. A
    // segment reference to the data segment with value 8 becomes 0x200000 + 8.
    for (const RecordedRef &r : rec.refs) {
        std::vector<uint8_t> &seg = r.seg == SEG_code ? image.code : image.data;
        if (r.kind == RecordedRef::segment)
            put32(seg, r.offset, base_of((int)r.value2) + (uint32_t)r.value);
        else if (r.kind == RecordedRef::code_address)
            put32(seg, r.offset, RUN_CODE_BASE + (uint32_t)r.value);
    }
    return image;
}

Regs32 run_image(const BlockImage &image, const Regs32 &in, std::string *error)
{
    Regs32 out;
#ifdef QUILLAN_HAVE_UNICORN
    uc_engine *uc;
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
        *error = "uc_open failed";
        return out;
    }
    auto mapped = [&](uint32_t base, const std::vector<uint8_t> &bytes) {
        // Rounds up to 64 KB, as unicorn maps whole pages: 1 byte gives 0x10000. An empty segment
        // would round to 0, so it gets one unit.
        size_t size = (bytes.size() + 0xFFFF) & ~size_t(0xFFFF);
        if (!size)
            size = 0x10000;
        uc_mem_map(uc, base, size, UC_PROT_ALL);
        if (!bytes.empty())
            uc_mem_write(uc, base, bytes.data(), bytes.size());
    };
    mapped(RUN_CODE_BASE, image.code);
    mapped(RUN_DATA_BASE, image.data);
    uc_mem_map(uc, RUN_STACK_TOP - 0x10000, 0x10000, UC_PROT_READ | UC_PROT_WRITE);
    uc_mem_map(uc, RUN_RETURN, 0x1000, UC_PROT_ALL);
    uint32_t esp = RUN_STACK_TOP - 0x100;
    uint32_t ret = RUN_RETURN;
    uc_mem_write(uc, esp, &ret, 4);
    const int ids[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                        UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
    for (int i = 0; i < 8; i++) {
        // Register 4 is ESP, so the caller's in.r[4] is ignored.
        uint32_t v = i == 4 ? esp : in.r[i];
        uc_reg_write(uc, ids[i], &v);
    }
    // The run stops at RUN_RETURN, where the return address on the stack leads, or after 100000
    // instructions, which bounds an endless loop.
    uc_err err = uc_emu_start(uc, RUN_CODE_BASE, RUN_RETURN, 0, 100000);
    if (err != UC_ERR_OK)
        *error = uc_strerror(err);
    for (int i = 0; i < 8; i++)
        uc_reg_read(uc, ids[i], &out.r[i]);
    uc_close(uc);
#else
    (void)image;
    (void)in;
    *error = unicorn_unavailable();
#endif
    return out;
}

}  // namespace testsupport
